# Moves a plug-in DLL's debug information into <dll>.debug beside it and leaves a debug link
# in the DLL (its file name and CRC-32), by which the emulated host and gdb find it.
#   cmake -DDLL=<file> -DOBJCOPY=<objcopy> -DSPLIT=<1, or 0 for a build that keeps it inside>
#         -P debug_file.cmake
# A build that keeps it inside removes the file an earlier build left, which no longer matches.
if(NOT SPLIT)
  file(REMOVE ${DLL}.debug)
  return()
endif()
# objcopy stamps what it writes with the time it runs, or with SOURCE_DATE_EPOCH: both files get
# the link's stamp, so that the same sources give the same DLL (the link holds the CRC of the
# file beside it). The stamp: the COFF header's TimeDateStamp, after the PE signature.
file(READ ${DLL} header_at OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" header_at "${header_at}")
math(EXPR stamp_at "${header_at} + 8")
file(READ ${DLL} stamp OFFSET ${stamp_at} LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" stamp "${stamp}")
math(EXPR stamp "${stamp}")
set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${stamp} ${OBJCOPY})
execute_process(COMMAND ${objcopy} --only-keep-debug ${DLL} ${DLL}.debug
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(folder ${DLL} DIRECTORY)
get_filename_component(debug_name ${DLL}.debug NAME)
# The link names the file without its folder: objcopy is run from the DLL's own.
execute_process(COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${debug_name} ${DLL}
                WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
