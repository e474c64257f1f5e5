# Unpacks the release archive into an empty folder as a user would, checks that it holds
# exactly the files a user is given (the DLL the build made, text files with Windows line
# ends), then plays a scenario with the unpacked DLL through run_scenario.cmake.
#   -DARCHIVE=<zip> -DFOLDER=<folder to unpack into> -DBUILT_DLL=<the build's Wyciszak.dll>
#   -DSCENARIO=<file> -DRUN_SCENARIO=<run_scenario.cmake> and its -DHOST, -DEMULATOR,
#   -DEXPECTED, -DACTUAL
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE}
                WORKING_DIRECTORY ${FOLDER}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
endif()

file(GLOB_RECURSE unpacked LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT unpacked)
set(expected CHANGELOG.txt LICENSE.txt README.txt Wyciszak.dll)
if(NOT unpacked STREQUAL expected)
  message(FATAL_ERROR "the archive holds '${unpacked}', not '${expected}'")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FOLDER}/Wyciszak.dll ${BUILT_DLL}
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the archive's Wyciszak.dll is not the one this build made")
endif()
# Read as hexadecimal bytes: file(READ) as text drops carriage returns.
foreach(name CHANGELOG.txt LICENSE.txt README.txt)
  file(READ ${FOLDER}/${name} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" without_line_ends "${bytes}")
  if(NOT bytes MATCHES "^ef bb bf " OR " ${without_line_ends}" MATCHES " 0a ")
    message(FATAL_ERROR "${name} lacks the byte-order mark or has a line not ended by CR LF")
  endif()
endforeach()

set(ARGS "${FOLDER}/Wyciszak.dll|${SCENARIO}")
set(STATUS 0)
include(${RUN_SCENARIO})
