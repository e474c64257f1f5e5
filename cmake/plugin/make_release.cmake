# Packs a plug-in's release archive (wyciszak_add_release), as Wyciszak's own is packed.
#   -DPACKING=<ReleasePacking.cmake> -DDLL=<the plug-in's DLL> -DREADME=<read-me>
#   -DLICENSE=<licence> [-DFILES=<file>|<file>...] -DSTAGE=<folder to gather the files in>
#   -DARCHIVE=<zip to write> -DSUMS=<SHA256SUMS to write beside it> -DEPOCH=<seconds since 1970>
# The read-me and the licence become README.txt and LICENSE.txt with Windows line ends and a
# byte-order mark (Markdown as plain text); every file is dated by EPOCH. The same files and
# date give the same archive, byte for byte.
include(${PACKING})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
get_filename_component(folder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
get_filename_component(dll_name ${DLL} NAME)
file(COPY_FILE ${DLL} ${STAGE}/${dll_name})
foreach(pair "${README}|README.txt" "${LICENSE}|LICENSE.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(plain)
  if(source MATCHES "\\.md$")
    set(plain PLAIN)
  endif()
  wyc_release_text(${source} ${STAGE}/${name} ${plain})
endforeach()
if(FILES)
  string(REPLACE "|" ";" FILES "${FILES}")
  foreach(extra IN LISTS FILES)
    file(COPY ${extra} DESTINATION ${STAGE})
  endforeach()
endif()

wyc_pack_zip(${ARCHIVE} ${STAGE} @${EPOCH})
file(SHA256 ${ARCHIVE} sum)
get_filename_component(archive_name ${ARCHIVE} NAME)
file(WRITE ${SUMS} "${sum}  ${archive_name}\n")
