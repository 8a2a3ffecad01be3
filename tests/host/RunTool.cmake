# Runs a command line and checks what a script calling it would see: the exit status, and the
# text on stdout and on stderr apart (CTest's own pass expression sees them mixed and ignores the
# status). cmake -P RunTool.cmake with
#   COMMAND   the program and its arguments, separated by '|'
#   EXIT      the exit status expected
#   STDOUT    a regular expression stdout must match (optional; "^$" for nothing)
#   STDERR    a regular expression stderr must match (optional)
#   NO_FILE   a file that must not exist afterwards (optional; removed before the run)
# Windows programs write CRLF; the carriage returns are dropped before matching.
string(REPLACE "|" ";" command "${COMMAND}")
if(DEFINED NO_FILE)
  file(REMOVE "${NO_FILE}")
endif()
execute_process(COMMAND ${command}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
set(failures "")
if(NOT status STREQUAL EXIT)
  string(APPEND failures "exit status ${status}, expected ${EXIT}\n")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  string(APPEND failures "stdout does not match: ${STDOUT}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  string(APPEND failures "stderr does not match: ${STDERR}\n")
endif()
if(DEFINED NO_FILE AND EXISTS "${NO_FILE}")
  string(APPEND failures "${NO_FILE} was written\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}--- stdout:\n${out}--- stderr:\n${err}")
endif()
