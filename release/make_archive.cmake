# Packs the release archive.
#   -DDLL=<Wyciszak.dll> -DREADME=<user's read-me> -DLICENSE=<file> -DCHANGELOG=<CHANGELOG.md>
#   -DVERSION=<version> -DSTAGE=<folder to gather the files in> -DARCHIVE=<zip to write>
# The text files get Windows line ends and a UTF-8 byte-order mark, which every Notepad since
# Windows XP reads; the change log is turned into plain text. Every file is dated by this
# version's change-log entry, the release date, rather than by the build; a version without an
# entry is not packed. The same sources give the same archive, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/ReleasePacking.cmake)
wyc_release_date(${CHANGELOG} ${VERSION} date)

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${DLL} ${STAGE}/Wyciszak.dll)
string(ASCII 239 187 191 byte_order_mark)
foreach(pair "${README}|README.txt" "${LICENSE}|LICENSE.txt" "${CHANGELOG}|CHANGELOG.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ ${source} text)  # reading as text drops any carriage return
  if(name STREQUAL "CHANGELOG.txt")
    wyc_plain_text("${text}" text)
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${STAGE}/${name} "${byte_order_mark}${text}")
endforeach()

wyc_pack_zip(${ARCHIVE} ${STAGE} "${date} 00:00:00")
