# libSpyr.dll: the plug-in for Windows hosts, linked by the C compiler
# driver, so that no C++ runtime can come in. The .def file exports the
# three entry points by their plain names and nothing else; after the link
# the DLL's exports and imports are held against the committed lists
# (windows/imports-ARCH.txt) and the build fails on any other.
if(NOT WIN32)
  message(FATAL_ERROR "SPYR_PLUGIN_ONLY builds the Windows plug-in (a mingw-w64 toolchain file)")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SPYR_WINDOWS_ARCH i686)
else()
  set(SPYR_WINDOWS_ARCH x86_64)
endif()
set(def ${PROJECT_SOURCE_DIR}/plugin/libSpyr-${SPYR_WINDOWS_ARCH}.def)
set(imports ${PROJECT_SOURCE_DIR}/windows/imports-${SPYR_WINDOWS_ARCH}.txt)

add_library(Spyr SHARED plugin/DllEntry.cpp ${def})
target_link_libraries(Spyr PRIVATE spyr_entry)
spyr_room(Spyr plugin)
set_target_properties(Spyr PROPERTIES PREFIX "lib" OUTPUT_NAME Spyr LINKER_LANGUAGE C)
# The C++ objects bring no C++ library with them.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
set(CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "")
# Our own entry point (plugin/DllEntry.cpp) and none of the C runtime's
# start-up; libgcc's helpers (64-bit division on i686, the stack probe)
# linked in; address-space randomisation and no-execute data, as Windows
# expects of a DLL today; no data imported behind the code's back (auto-import
# and the start-up's run-time relocations); no symbols, no time stamp, so that a build
# is reproducible.
if(SPYR_WINDOWS_ARCH STREQUAL i686)
  set(entry _SpyrDllEntry@12)
else()
  set(entry SpyrDllEntry)
endif()
target_link_options(Spyr PRIVATE -nostartfiles -static-libgcc -s LINKER:--entry=${entry} LINKER:--no-undefined
  LINKER:--disable-auto-import LINKER:--disable-runtime-pseudo-reloc LINKER:--dynamicbase LINKER:--nxcompat
  LINKER:--no-insert-timestamp)
if(SPYR_WINDOWS_ARCH STREQUAL x86_64)
  target_link_options(Spyr PRIVATE LINKER:--high-entropy-va)
endif()
set_property(TARGET Spyr APPEND PROPERTY LINK_DEPENDS ${def} ${imports})

find_program(SPYR_OBJDUMP NAMES ${SPYR_WINDOWS_ARCH}-w64-mingw32-objdump objdump REQUIRED)
add_custom_command(TARGET Spyr POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:Spyr> -DOBJDUMP=${SPYR_OBJDUMP} -DIMPORTS=${imports}
          "-DEXPORTS=PluginExecHQ2;PluginNameHQ2;PluginRgstHQ2" -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsDll.cmake
  VERBATIM)

if(SPYR_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
