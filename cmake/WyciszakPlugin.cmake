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
# "<dll> <function>" lines the file lists; with BUDGET, it is at most that many bytes; its
# flags are those of wyciszak_finish_image. A DLL that fails is deleted, so that nothing loads
# it by mistake.
# The checking and finishing scripts: the tree's scripts/, or the package's copies beside this
# file. Kept as global properties, so that the functions work in any folder of a project that
# includes the tree (add_subdirectory, FetchContent) or finds the package.
if(NOT DEFINED WYC_DLL_TABLES)
  set(WYC_DLL_TABLES ${CMAKE_CURRENT_LIST_DIR}/dll-tables.sh)
endif()
if(NOT DEFINED WYC_PE_FINISH)
  set(WYC_PE_FINISH ${CMAKE_CURRENT_LIST_DIR}/pe-finish.pl)
endif()
set_property(GLOBAL PROPERTY WYC_DLL_TABLES ${WYC_DLL_TABLES})
set_property(GLOBAL PROPERTY WYC_PE_FINISH ${WYC_PE_FINISH})

# wyciszak_finish_image(<target> [SEH_HANDLERS])
#
# What every Windows image that is shipped gets: NO_SEH (it registers no structured exception
# handler, so none in it may be called), beside the DYNAMIC_BASE and NX_COMPAT that ld sets,
# unless SEH_HANDLERS says that it registers handlers of its own; after the link its resources
# are made read-only and its checksum recomputed (pe-finish.pl). Relinked when the source's
# date, which stamps it, changes.
function(wyciszak_finish_image target)
  cmake_parse_arguments(PARSE_ARGV 1 image "SEH_HANDLERS" "" "")
  if(NOT image_SEH_HANDLERS)
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
  if(DEFINED WYC_SOURCE_DATE_FILE)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${WYC_SOURCE_DATE_FILE})
  endif()
  get_property(finish GLOBAL PROPERTY WYC_PE_FINISH)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${finish} $<TARGET_FILE:${target}>
                     COMMENT "Finishing ${target}: read-only resources, checksum"
                     VERBATIM)
endfunction()

function(wyciszak_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "IMPORTS;BUDGET" "")
  if(NOT plugin_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): no sources")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): plug-ins are 32-bit Windows DLLs; "
                        "configure with the toolchain file mingw-i686.cmake")
  endif()
  set(files ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin)
  get_property(tables GLOBAL PROPERTY WYC_DLL_TABLES)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  configure_file(${files}/export.def.in ${def} @ONLY)
  add_library(${name} SHARED ${plugin_UNPARSED_ARGUMENTS} ${files}/dll_entry.cpp ${def})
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
  set(check ${tables} --check --map ${map} --remove-on-failure)
  if(plugin_IMPORTS)
    get_filename_component(imports ${plugin_IMPORTS} ABSOLUTE)
    list(APPEND check --imports ${imports})
  endif()
  if(plugin_BUDGET)
    list(APPEND check --budget ${plugin_BUDGET})
  endif()
  wyciszak_finish_image(${name})
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${check} $<TARGET_FILE:${name}>
                     COMMENT "Checking ${name}.dll: export, imports, runtime, flags"
                     VERBATIM)
endfunction()

# wyciszak_add_scenario_test(<name> <plug-in target> <scenario> <expected> [OPTIONS <option>...])
#
# A CTest test that plays <scenario> with the plug-in in the emulated host (under the
# toolchain's emulator, Wine) and compares the transcript with <expected>
# (wyciszak-host --expect): where they differ the test prints a unified diff and fails.
# OPTIONS go to the host before the plug-in (--trace for the calls field by field). Relative
# paths are taken from the current source folder.
function(wyciszak_add_scenario_test name plugin scenario expected)
  cmake_parse_arguments(PARSE_ARGV 4 scenario_test "" "" "OPTIONS")
  if(scenario_test_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wyciszak_add_scenario_test(${name}): unexpected "
                        "'${scenario_test_UNPARSED_ARGUMENTS}'")
  endif()
  if(NOT TARGET Wyciszak::host)
    message(FATAL_ERROR "wyciszak_add_scenario_test(${name}): no emulated host (Wyciszak::host)")
  endif()
  get_filename_component(scenario ${scenario} ABSOLUTE)
  get_filename_component(expected ${expected} ABSOLUTE)
  add_test(NAME ${name}
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:Wyciszak::host>
                   --expect ${expected} ${scenario_test_OPTIONS} -- $<TARGET_FILE:${plugin}>
                   ${scenario})
endfunction()
