# The zebavi program of the Linux build and of the Windows build, each run
# in a folder of its own with the same commands on the same relative names,
# write the same files byte for byte and print the same bytes with the same
# exit status: demo, info (text and JSON), frames (BMP, and PNG by a name
# pattern), audio, make, sheet (BMP and PNG), crop, repair into another file
# and in place, retime, and two refusals. Two names
# hold the euro sign, which the ANSI code page 1252 holds at a byte (0x80)
# that Latin-1 reads as another character: a Windows build that took the
# name in any other way than the library writes another name. What those
# steps (marked ~) print is not compared, only their status: the Windows
# program prints the name in its code page.
# Run as: cmake -DLINUX_TOOL=... -DWINDOWS_TOOL=... -DEMULATOR=... -DWORK_DIR=... -P this
file(REMOVE_RECURSE ${WORK_DIR})

set(steps
  "demo out.avi"
  "info out.avi"
  "info out.avi --json"
  "frames out.avi frames --count 3"
  "~frames out.avi frames€é --first 40"
  "audio out.avi out.wav"
  "make made.avi frames/frame_000000.bmp frames/frame_000001.bmp frames/frame_000002.bmp --audio out.wav --fps 10 --codec rle8"
  "info made.avi --json"
  "retime made.avi --fps 12"
  "sheet out.avi sheet.bmp --count 6 --width 80"
  "sheet out.avi sheet.png --count 4 --width 40"
  "frames out.avi png/%03d.png --count 2"
  "crop frames/frame_000001.bmp crop.bmp"
  "~repair cut.avi -o fixed€.avi"
  "repair cut.avi"
  "info missing.avi"
  "frames out.avi out.avi")

# Runs every step on one side: its files in WORK_DIR/side/files, what each
# step printed and its exit status in WORK_DIR/side/printed. The output goes
# to files, not pipes: a wineserver that the first step starts holds what it
# inherits open for seconds after the step ends.
function(run_side side)
  set(files ${WORK_DIR}/${side}/files)
  set(printed ${WORK_DIR}/${side}/printed)
  set(unprinted ${WORK_DIR}/${side}.unprinted)
  file(MAKE_DIRECTORY ${files} ${printed} ${unprinted})
  set(number 0)
  foreach(step IN LISTS steps)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "^~" "" command "${step}")
    separate_arguments(args UNIX_COMMAND "${command}")
    if(command STREQUAL "repair cut.avi -o fixed€.avi")
      # A copy of the demo cut in the middle of a chunk, as a writer that
      # died would leave it.
      execute_process(COMMAND head -c 30001 out.avi OUTPUT_FILE cut.avi WORKING_DIRECTORY ${files})
    endif()
    set(to ${printed})
    if(step MATCHES "^~")
      set(to ${unprinted})
    endif()
    execute_process(COMMAND ${ARGN} ${args} WORKING_DIRECTORY ${files} RESULT_VARIABLE status
      OUTPUT_FILE ${to}/${number}.out ERROR_FILE ${to}/${number}.err)
    file(WRITE ${printed}/${number}.status "${command}\nexit ${status}\n")
  endforeach()
endfunction()

run_side(linux ${LINUX_TOOL})
run_side(windows ${EMULATOR} ${WINDOWS_TOOL})

file(GLOB_RECURSE linux_files RELATIVE ${WORK_DIR}/linux LIST_DIRECTORIES true ${WORK_DIR}/linux/*)
file(GLOB_RECURSE windows_files RELATIVE ${WORK_DIR}/windows LIST_DIRECTORIES true ${WORK_DIR}/windows/*)
if(NOT linux_files STREQUAL windows_files)
  message(FATAL_ERROR "the two programs wrote different names:\nLinux:   ${linux_files}\nWindows: ${windows_files}")
endif()
set(compared 0)
foreach(name IN LISTS linux_files)
  if(IS_DIRECTORY ${WORK_DIR}/linux/${name})
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/linux/${name} ${WORK_DIR}/windows/${name}
    RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs: ${WORK_DIR}/linux/${name} ${WORK_DIR}/windows/${name}")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
# Steps whose output is lost would compare equal: each must have done its part.
file(READ ${WORK_DIR}/linux/printed/3.out json)
file(READ ${WORK_DIR}/linux/printed/15.out in_place)
if(NOT json MATCHES "^{\"file\":\"out.avi\"" OR NOT in_place MATCHES "cut.avi: added idx1"
   OR NOT EXISTS ${WORK_DIR}/linux/files/frames€é/frame_000044.bmp
   OR NOT EXISTS ${WORK_DIR}/linux/files/png/001.png OR NOT EXISTS ${WORK_DIR}/linux/files/sheet.png)
  message(FATAL_ERROR "the steps did not do what they should: see ${WORK_DIR}/linux/printed")
endif()
message(STATUS "both programs wrote and printed the same ${compared} files")
