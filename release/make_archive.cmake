# Packs the release archive.
#   -DDLL=<Wyciszak.dll> -DREADME=<user's read-me> -DLICENSE=<file> -DCHANGELOG=<CHANGELOG.md>
#   -DVERSION=<version> -DSTAGE=<folder to gather the files in> -DARCHIVE=<zip to write>
# The text files get Windows line ends and a UTF-8 byte-order mark (wyc_release_text); the
# change log is turned into plain text. Every file is dated by this version's change-log
# entry, the release date, rather than by the build; a version without an entry is not packed. The same sources give the same archive, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/ReleasePacking.cmake)
wyc_release_date(${CHANGELOG} ${VERSION} date)

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${DLL} ${STAGE}/Wyciszak.dll)
wyc_release_text(${README} ${STAGE}/README.txt)
wyc_release_text(${LICENSE} ${STAGE}/LICENSE.txt)
wyc_release_text(${CHANGELOG} ${STAGE}/CHANGELOG.txt PLAIN)

wyc_pack_zip(${ARCHIVE} ${STAGE} "${date} 00:00:00")
