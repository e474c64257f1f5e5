# Runs the emulated host once and compares what it did with what is expected.
#   -DHOST=<wyciszak-host.exe> [-DEMULATOR=wine] -DARGS=<arguments, |-separated>
#   [-DWORKDIR=<dir>] [-DINPUT=<file for standard input>]
#   -DSTATUS=<expected exit status>
#   [-DEXPECTED=<file with the expected standard output>] [-DOUTPUT_MATCHES=<regular expression>]
#   [-DERROR=<expected standard error, exactly>] [-DERROR_MATCHES=<regular expression>]
#   [-DACTUAL=<where to leave the output when it differs>] [-DOUTPUT_FILE=<file for standard output>]
# The first argument may be <empty>, for an empty one.
# A ';' in the expected texts arrives as <semicolon>. Wine may turn \n into \r\n on the way out; \r is dropped before comparing.
string(REPLACE "|" ";" ARGS "${ARGS}")
foreach(text ERROR ERROR_MATCHES OUTPUT_MATCHES)
  if(DEFINED ${text})
    string(REPLACE "<semicolon>" ";" ${text} "${${text}}")
  endif()
endforeach()
if(NOT WORKDIR)
  set(WORKDIR .)
endif()
set(input_option)
if(INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
set(output_option OUTPUT_VARIABLE output)
if(OUTPUT_FILE)
  set(output_option OUTPUT_FILE ${OUTPUT_FILE})
endif()
set(run_options WORKING_DIRECTORY ${WORKDIR} ${input_option} ${output_option}
                ERROR_VARIABLE error RESULT_VARIABLE status)
# Wine reads the command line in the locale's character set: UTF-8, as in a terminal, so that
# every letter of a path arrives.
set(ENV{LC_ALL} C.UTF-8)
# A list drops an empty argument: a first argument <empty> stands for one.
if(ARGS MATCHES "^<empty>(;|$)")
  string(REGEX REPLACE "^<empty>;?" "" ARGS "${ARGS}")
  execute_process(COMMAND ${EMULATOR} ${HOST} "" ${ARGS} ${run_options})
else()
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGS} ${run_options})
endif()
string(REPLACE "\r" "" output "${output}")
string(REPLACE "\r" "" error "${error}")

set(failures)
if(NOT "${status}" STREQUAL "${STATUS}")
  list(APPEND failures "exit status ${status}, expected ${STATUS}")
endif()
if(DEFINED ERROR AND NOT "${error}" STREQUAL "${ERROR}")
  list(APPEND failures "standard error differs")
endif()
if(DEFINED ERROR_MATCHES AND NOT "${error}" MATCHES "${ERROR_MATCHES}")
  list(APPEND failures "standard error does not match ${ERROR_MATCHES}")
endif()
if(NOT DEFINED ERROR AND NOT DEFINED ERROR_MATCHES AND NOT "${error}" STREQUAL "")
  list(APPEND failures "unexpected standard error")
endif()
if(DEFINED OUTPUT_MATCHES AND NOT "${output}" MATCHES "${OUTPUT_MATCHES}")
  list(APPEND failures "standard output does not match ${OUTPUT_MATCHES}")
endif()
if(EXPECTED)
  file(READ ${EXPECTED} expected)
  # The transcript names the plug-in by its full path, which differs between checkouts and
  # build folders: the expected transcripts hold its file name there.
  string(REGEX REPLACE "(^|\n)loaded [A-Za-z]:[^\n]*\\\\([^\n]+)\n" "\\1loaded \\2\n" output
         "${output}")
  if(NOT "${output}" STREQUAL "${expected}")
    list(APPEND failures "the transcript differs from ${EXPECTED}")
    if(ACTUAL)
      file(WRITE ${ACTUAL} "${output}")
      execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    endif()
  endif()
endif()

if(failures)
  message("standard error:\n${error}")
  if(NOT EXPECTED)
    message("standard output:\n${output}")
  endif()
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "\n  ${failures}")
endif()
