# A 32-bit x86 build on a 64-bit host whose kernel cannot run 32-bit
# programs runs its tests under qemu-i386 user-mode emulation. (Windows
# builds run theirs under Wine.)
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4 OR DEFINED CMAKE_CROSSCOMPILING_EMULATOR OR WIN32)
  return()
endif()
try_run(spyr_i386_runs spyr_i386_compiles ${CMAKE_BINARY_DIR}/i386-probe
        ${CMAKE_CURRENT_LIST_DIR}/probe.c COPY_FILE ${CMAKE_BINARY_DIR}/i386-probe-program)
if(spyr_i386_compiles AND spyr_i386_runs EQUAL 0)
  message(STATUS "32-bit programs run natively on this kernel")
  set(SPYR_I386_PROBE ${CMAKE_BINARY_DIR}/i386-probe-program CACHE INTERNAL "A 32-bit program that runs here")
elseif(spyr_i386_compiles)
  find_program(SPYR_QEMU_I386 qemu-i386)
  if(NOT SPYR_QEMU_I386)
    message(FATAL_ERROR "This kernel cannot run 32-bit x86 programs and qemu-i386 is missing "
                        "(Debian: qemu-user)")
  endif()
  message(STATUS "32-bit programs run under ${SPYR_QEMU_I386}")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SPYR_QEMU_I386};-L;/" CACHE STRING "Runs 32-bit test programs" FORCE)
endif()
