# Runs flex with -b on the scanner and fails when it reports backing up or
# prints any warning (such as an input that no rule matches).
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(
  COMMAND ${FLEX} -b -o ${WORKDIR}/check.cc ${SOURCE}
  WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "flex failed:\n${output}${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "flex warns about the scanner:\n${errors}")
endif()
file(READ ${WORKDIR}/lex.backup report)
if(NOT report MATCHES "^No backing up\\.")
  message(FATAL_ERROR "The scanner backs up; flex -b reports:\n${report}")
endif()
file(TOUCH ${STAMP})
