# The file that zebavi_dll_host writes is the same byte for byte from the
# Linux and the Windows build, and each build reads the other's.
# Run as: cmake -DLINUX_HOST=... -DWINDOWS_HOST=... -DEMULATOR=... -DWORK_DIR=... -P this
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(linux_file ${WORK_DIR}/linux.avi)
set(windows_file ${WORK_DIR}/windows.avi)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: ${result}\n${out}${err}")
  endif()
endfunction()

run("the Linux build writes" ${LINUX_HOST} write ${linux_file})
run("the Windows build writes" ${EMULATOR} ${WINDOWS_HOST} write ${windows_file})
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${linux_file} ${windows_file}
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the two builds wrote different files: ${linux_file} ${windows_file}")
endif()
run("the Linux build reads the Windows file" ${LINUX_HOST} read ${windows_file})
run("the Windows build reads the Linux file" ${EMULATOR} ${WINDOWS_HOST} read ${linux_file})
file(SIZE ${linux_file} size)
message(STATUS "both builds wrote the same ${size} bytes and read each other's file")
