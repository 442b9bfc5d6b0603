# What `cmake --install` puts where: GNU install directories, the plug-in in
# a directory of its own (it is loaded, never linked), and the files host
# developers find it by.
include(CMakePackageConfigHelpers)

# pkg-config spyr: the header's Cflags and the plug-in's path. Written when
# installing, for the prefix installed to; first, so that a prefix it cannot
# name stops the install before any file is in place.
set(SPYR_PLUGIN_FILE_NAME "libSpyr${CMAKE_SHARED_LIBRARY_SUFFIX}")
install(CODE "
  set(spyr_pc_template [[${PROJECT_SOURCE_DIR}/cmake/spyr.pc.in]])
  set(spyr_pc_output [[${PROJECT_BINARY_DIR}/pkgconfig/spyr.pc]])
  set(spyr_pc_libdir [[${CMAKE_INSTALL_LIBDIR}]])
  set(spyr_pc_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(spyr_pc_plugindir [[${SPYR_INSTALL_PLUGINDIR}]])
  set(spyr_pc_plugin_file [[${SPYR_PLUGIN_FILE_NAME}]])
  set(spyr_pc_version [[${PROJECT_VERSION}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/WritePkgConfig.cmake]])
")

# The plug-in: no SONAME and no version links, since nothing links it.
install(TARGETS Spyr LIBRARY DESTINATION ${SPYR_INSTALL_PLUGINDIR})
install(FILES include/spyr.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET spyr)
  install(TARGETS spyr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SPYR_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SPYR_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME spyr)
endif()

# The designer page, when `make web` has built it.
set(SPYR_DESIGNER_PAGE "${PROJECT_SOURCE_DIR}/build-web/spyr-designer.html" CACHE FILEPATH
    "The built designer page, installed if it exists")
install(FILES ${SPYR_DESIGNER_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/spyr OPTIONAL)

# Under the package's name, as Debian has it (GNUInstallDirs' DOCDIR would
# take the project's, Spyr).
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/spyr)

# find_package(Spyr): Spyr::headers and Spyr::plugin, relocatable with the
# prefix. Architecture-dependent, as the plug-in is.
set(spyr_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Spyr)
configure_package_config_file(cmake/SpyrConfig.cmake.in ${PROJECT_BINARY_DIR}/SpyrConfig.cmake
  INSTALL_DESTINATION ${spyr_cmakedir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR SPYR_INSTALL_PLUGINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SpyrConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SpyrConfig.cmake ${PROJECT_BINARY_DIR}/SpyrConfigVersion.cmake
  DESTINATION ${spyr_cmakedir})
