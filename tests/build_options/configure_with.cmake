# Configures the source tree with the options given, in a folder of its own
# under the system's temporary folder, and checks that the build it wrote
# knows how to build the program (a dry run: nothing is compiled). Fails with
# cmake's own output when a step does; the folder is removed either way.
#
#   cmake -DSOURCE=<tree> -DGENERATOR=<name> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         -DPROGRAMS=<target>,<target> -DOPTIONS=-DX=1,-DY=2 -P configure_with.cmake
# (lists with commas: a test's command line keeps no semicolons).
foreach(var SOURCE GENERATOR PROGRAMS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "configure_with.cmake: ${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" OPTIONS "${OPTIONS}")

set(tmp "$ENV{TMPDIR}")
if(NOT tmp OR NOT IS_DIRECTORY "${tmp}")
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 tag)
set(dir "${tmp}/qm_configure_${tag}")
file(MAKE_DIRECTORY "${dir}")

set(compilers)
if(C_COMPILER)
  list(APPEND compilers "-DCMAKE_C_COMPILER=${C_COMPILER}")
endif()
if(CXX_COMPILER)
  list(APPEND compilers "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${dir}" -G "${GENERATOR}" ${compilers} ${OPTIONS}
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(planned 0)
if(configured EQUAL 0 AND GENERATOR STREQUAL "Ninja")
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${dir}" --target ${PROGRAMS} -- -n
                  RESULT_VARIABLE planned OUTPUT_VARIABLE plan ERROR_VARIABLE plan)
endif()
file(REMOVE_RECURSE "${dir}")
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring with ${OPTIONS} failed (status ${configured}):\n${out}")
endif()
if(NOT planned EQUAL 0)
  message(FATAL_ERROR "configured with ${OPTIONS}, the build cannot make ${PROGRAMS} (status ${planned}):\n${plan}")
endif()
message(STATUS "configured with ${OPTIONS}; the build makes ${PROGRAMS}")
