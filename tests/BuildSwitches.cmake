# A host developer's configurations of the source tree, each in a build
# folder of its own: -DBUILD_TESTING=OFF, CMake's own switch, leaves the
# tests out; a build made 32-bit by the compiler flags alone assembles the
# tests' thunk for 32 bits as well. Run with -DSOURCE=... -DWORK=...
# -DGENERATOR=...
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK})

function(configure dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} -G ${GENERATOR} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure ${ARGN} failed:\n${out}")
  endif()
endfunction()

# No tests at all: no test folder, nothing for ctest.
configure(${WORK}/no-tests -DBUILD_TESTING=OFF)
if(EXISTS ${WORK}/no-tests/tests)
  message(FATAL_ERROR "-DBUILD_TESTING=OFF still configures the tests")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N WORKING_DIRECTORY ${WORK}/no-tests OUTPUT_VARIABLE listed)
if(NOT listed MATCHES "Total Tests: 0")
  message(FATAL_ERROR "-DBUILD_TESTING=OFF still lists tests:\n${listed}")
endif()

# 32-bit by -m32 in the C and C++ flags: the thunk assembles (only it is built).
file(WRITE ${WORK}/probe.c "int main(void) { return 0; }\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -m32 -o ${WORK}/probe ${WORK}/probe.c RESULT_VARIABLE probe
                OUTPUT_QUIET ERROR_QUIET)
if(NOT probe EQUAL 0)
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "the C compiler cannot link -m32 programs (install g++-multilib)")
  endif()
  message("SKIPPED: the C compiler cannot link -m32 programs (g++-multilib)")
  return()
endif()
configure(${WORK}/m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/m32 --target
                        tests/CMakeFiles/spyr_abi_tests.dir/abi/StdcallThunk.S.o
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the thunk does not assemble in a -m32 build:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
