# Builds the README's Windows host (windows/load_by_ordinal.c) with the cross
# compiler, every warning an error, as C99.
# Run as: cmake -DREADME=... -DSOURCE_DIR=... -DWORK_DIR=... -DCOMPILER=...
#         -P tests/readme_windows_test.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DREADME=${README} -DOUT_DIR=${WORK_DIR}
  -P ${SOURCE_DIR}/cmake/readme_files.cmake RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's files could not be written")
endif()
execute_process(COMMAND ${COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic
  -I${SOURCE_DIR}/include ${WORK_DIR}/windows/load_by_ordinal.c -o ${WORK_DIR}/load_by_ordinal.exe
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's windows/load_by_ordinal.c does not build")
endif()
message(STATUS "the README's Windows host builds")
