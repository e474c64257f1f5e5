# Moves a plug-in DLL's debug information into <dll>.debug beside it and leaves a debug link
# in the DLL (its file name and CRC-32), by which the emulated host and gdb find it.
#   cmake -DDLL=<file> -DOBJCOPY=<objcopy> -DSPLIT=<1, or 0 for a build that keeps it inside>
#         -P debug_file.cmake
if(NOT SPLIT)
  return()
endif()
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${DLL} ${DLL}.debug
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(folder ${DLL} DIRECTORY)
get_filename_component(debug_name ${DLL}.debug NAME)
# The link names the file without its folder: objcopy is run from the DLL's own.
execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${debug_name} ${DLL}
                WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
