# Makes the man page zebavi.1 from the program's own help (help2man): the
# overview of `zebavi --help` and the version, and a COMMANDS section with
# each command's `zebavi help COMMAND`, so that the page says what the help
# says and nothing else.
# Run as: cmake -DZEBAVI=... -DHELP2MAN=... -DINCLUDE=zebavi.h2m -DWORK=... -DOUT=zebavi.1 -P this
execute_process(COMMAND ${ZEBAVI} --help OUTPUT_VARIABLE overview RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zebavi --help failed: ${status}")
endif()
file(MAKE_DIRECTORY ${WORK})
file(READ ${INCLUDE} text)
string(APPEND text "\n[COMMANDS]\n")
string(REGEX MATCHALL "\n  [a-z]+ " lines "${overview}")
foreach(line IN LISTS lines)
  string(STRIP "${line}" command)
  execute_process(COMMAND ${ZEBAVI} help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zebavi help ${command} failed: ${status}")
  endif()
  # roff: backslashes doubled, a line that begins with a dot or a quote escaped.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
  string(REGEX REPLACE "\nexit status:.*" "" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}\n.fi\n")
endforeach()
file(WRITE ${WORK}/zebavi.h2m "${text}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1
  "--name=inspect, extract, make and mend AVI files" --include=${WORK}/zebavi.h2m
  --output=${OUT} ${ZEBAVI} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${status}")
endif()
