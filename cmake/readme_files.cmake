# Writes the code blocks of README.md that are named as files into a folder,
# so that tests build the README's own code: a fenced block whose line before
# is an HTML comment naming a path, which the rendered README does not show,
#
#   <!-- file: c-host/read_movie.c -->
#   ```c
#   ...
#   ```
#
# becomes OUT_DIR/c-host/read_movie.c. The folder is emptied first.
# Run as: cmake -DREADME=<README.md> -DOUT_DIR=<folder> -P cmake/readme_files.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${README}" text)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
set(marker "<!-- file: ")
set(written 0)
while(TRUE)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    break()
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" " -->" end)
  string(SUBSTRING "${text}" 0 ${end} name)
  # The block opens on the next line ("```c") and its text starts after it.
  string(FIND "${text}" "\n```" open)
  string(SUBSTRING "${text}" ${open} -1 text)
  string(SUBSTRING "${text}" 1 -1 text)
  string(FIND "${text}" "\n" open)
  math(EXPR open "${open} + 1")
  string(SUBSTRING "${text}" ${open} -1 text)
  string(FIND "${text}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "README.md: the block of ${name} does not end")
  endif()
  math(EXPR close "${close} + 1")
  string(SUBSTRING "${text}" 0 ${close} block)
  string(SUBSTRING "${text}" ${close} -1 text)
  file(WRITE "${OUT_DIR}/${name}" "${block}")
  math(EXPR written "${written} + 1")
endwhile()
if(written EQUAL 0)
  message(FATAL_ERROR "README.md names no code block as a file")
endif()
message(STATUS "${written} files from README.md in ${OUT_DIR}")
