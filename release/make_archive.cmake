# Packs the release archive.
#   -DDLL=<Wyciszak.dll> -DREADME=<user's read-me> -DLICENSE=<file> -DCHANGELOG=<CHANGELOG.md>
#   -DVERSION=<version> -DSTAGE=<folder to gather the files in> -DARCHIVE=<zip to write>
# The text files get Windows line ends and a UTF-8 byte-order mark, which every Notepad since
# Windows XP reads. Every file is dated by this version's change-log entry, the release date,
# rather than by the build; a version without an entry is not packed.
string(REPLACE "." "\\." version_pattern "${VERSION}")
file(READ ${CHANGELOG} changelog)
if(NOT changelog MATCHES "\n## ${version_pattern} - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
  message(FATAL_ERROR "${CHANGELOG} has no entry '## ${VERSION} - <yyyy-mm-dd>'")
endif()
set(date ${CMAKE_MATCH_1})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${DLL} ${STAGE}/Wyciszak.dll)
string(ASCII 239 187 191 byte_order_mark)
foreach(pair "${README}|README.txt" "${LICENSE}|LICENSE.txt" "${CHANGELOG}|CHANGELOG.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ ${source} text)  # reading as text drops any carriage return
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${STAGE}/${name} "${byte_order_mark}${text}")
endforeach()

file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip "--mtime=${date} 00:00:00"
                        Wyciszak.dll README.txt LICENSE.txt CHANGELOG.txt
                WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing ${ARCHIVE} failed")
endif()
