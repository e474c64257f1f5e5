# wyciszak_add_plugin(<name> [IMPORTS <file>] [BUDGET <bytes>] <source>...)
#
# Builds <name>.dll, a plug-in the host loads, from the plug-in's own sources over the support
# library, the lean way: no C++ runtime, no thread library, no C start-up files. The sources
# hold IMessageProc and nothing of the DLL's frame: the entry point (a DllMain that succeeds)
# and the export of exactly "_IMessageProc@4" come from here. Texts in the sources are written
# in UTF-8 and stored in Windows-1250, the host's code page. A call to what needs the C++
# runtime (the string flavour of the extended parameters) does not build, and the error names
# what to use instead.
#
# After the link the DLL is checked (dll-tables.sh --check): it exports exactly
# "_IMessageProc@4", has no TLS directory, asks for no Windows newer than XP, links no object of
# the C++ runtime or a thread library, and imports only system DLLs; with IMPORTS, only the
# "<dll> <function>" lines the file lists; with BUDGET, it is at most that many bytes. A DLL that
# fails is deleted, so that nothing loads it by mistake.
set(WYC_PLUGIN_FILES ${CMAKE_CURRENT_LIST_DIR}/plugin)

function(wyciszak_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "IMPORTS;BUDGET" "")
  if(NOT plugin_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): no sources")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): plug-ins are 32-bit Windows DLLs; "
                        "configure with the toolchain file mingw-i686.cmake")
  endif()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  configure_file(${WYC_PLUGIN_FILES}/export.def.in ${def} @ONLY)
  add_library(${name} SHARED ${plugin_UNPARSED_ARGUMENTS} ${WYC_PLUGIN_FILES}/dll_entry.cpp ${def})
  target_link_libraries(${name} PRIVATE Wyciszak::support)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  # Lets the library's headers refuse, with a message, what needs the C++ runtime.
  target_compile_definitions(${name} PRIVATE WYC_PLUGIN_DLL)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -ffunction-sections
                         -fdata-sections -fno-asynchronous-unwind-tables
                         -finput-charset=UTF-8 -fexec-charset=CP1250)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  target_link_options(${name} PRIVATE -static -s -Wl,--gc-sections -nostartfiles
                      -Wl,--entry=_DllMain@12 -Wl,-Map,${map})
  set(check ${WYC_DLL_TABLES} --check --map ${map} --remove-on-failure)
  if(plugin_IMPORTS)
    get_filename_component(imports ${plugin_IMPORTS} ABSOLUTE)
    list(APPEND check --imports ${imports})
  endif()
  if(plugin_BUDGET)
    list(APPEND check --budget ${plugin_BUDGET})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${check} $<TARGET_FILE:${name}>
                     COMMENT "Checking ${name}.dll: export, imports, runtime"
                     VERBATIM)
endfunction()
