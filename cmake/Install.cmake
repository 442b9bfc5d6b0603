# What `cmake --install` puts where: GNU install directories, the plug-in in
# a directory of its own (it is loaded, never linked), libSpyrMesh where the
# linker and the loader look, and the files host developers find them by.
include(CMakePackageConfigHelpers)

# pkg-config spyr (the header's Cflags and the plug-in's path) and spyr-mesh
# (libSpyrMesh's). Written when installing, for the prefix installed to;
# first, so that a prefix they cannot name stops the install before any file
# is in place.
set(SPYR_PLUGIN_FILE_NAME "libSpyr${CMAKE_SHARED_LIBRARY_SUFFIX}")
install(CODE "
  set(spyr_pc_names spyr spyr-mesh)
  set(spyr_pc_templates [[${PROJECT_SOURCE_DIR}/cmake]])
  set(spyr_pc_outputs [[${PROJECT_BINARY_DIR}/pkgconfig]])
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
# libSpyrMesh, which hosts link: the versioned file, its soname link and the
# link to build with; its header beside spyr.h, which it includes.
install(TARGETS SpyrMesh LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES capi/spyr_mesh.h ${SPYR_MESH_GENERATED_DIR}/spyr_mesh_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
# take the project's, Spyr). host.md and cli.md go to docs/ beside the
# README, as in the source, so that the links between them lead somewhere.
set(spyr_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/spyr)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${spyr_docdir})
install(FILES docs/host.md docs/cli.md DESTINATION ${spyr_docdir}/docs)

# find_package(Spyr): Spyr::headers, Spyr::plugin and Spyr::SpyrMesh,
# relocatable with the prefix. Architecture-dependent, as the libraries are.
set(spyr_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Spyr)
if(APPLE)
  set(SPYR_MESH_FILE_NAME "libSpyrMesh.${PROJECT_VERSION}.dylib")
  set(SPYR_MESH_SONAME "@rpath/libSpyrMesh.${PROJECT_VERSION_MAJOR}.dylib")
else()
  set(SPYR_MESH_FILE_NAME "libSpyrMesh${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION}")
  set(SPYR_MESH_SONAME "libSpyrMesh${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR}")
endif()
configure_package_config_file(cmake/SpyrConfig.cmake.in ${PROJECT_BINARY_DIR}/SpyrConfig.cmake
  INSTALL_DESTINATION ${spyr_cmakedir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR SPYR_INSTALL_PLUGINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SpyrConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SpyrConfig.cmake ${PROJECT_BINARY_DIR}/SpyrConfigVersion.cmake
  DESTINATION ${spyr_cmakedir})
