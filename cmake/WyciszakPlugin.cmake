# wyciszak_add_plugin(<name> [VERSION <a.b.c.d> DESCRIPTION <text> [COMPANY <text>]]
#                     [IMPORTS <file>] [BUDGET <bytes>] [DEBUG_INFO STRIP|BESIDE|INSIDE]
#                     <source>...)
#
# Builds <name>.dll, a plug-in the host loads, from the plug-in's own sources over the support
# library, the lean way: no C++ runtime, no thread library, no C start-up files. The sources
# hold IMessageProc and nothing of the DLL's frame: the entry point (a DllMain that succeeds)
# and the export of exactly "_IMessageProc@4" come from here. Texts in the sources are written
# in UTF-8 and stored in Windows-1250, the host's code page. A call to what needs the C++
# runtime (the string flavour of the extended parameters) does not build, and the error names
# what to use instead. The sources may be C (C11) as well as C++: a C source includes
# <wyciszak/protocol.h> and the support library's headers that C reads (wyciszak/support/:
# log.h, cells.h, items.h, send.h, host_link.h), and gets the C flags only.
#
# With VERSION and DESCRIPTION the DLL gets a version resource, what Windows shows in the
# file's properties: the version (one to four numbers, the missing ones 0), the description
# and the company (UTF-8), the DLL's name as product and file name. The sources see the
# version as WYCISZAK_PLUGIN_VERSION ("a.b.c.d"), the answer to the version query.
#
# After the link the DLL is checked (dll-tables.sh --check): it exports exactly
# "_IMessageProc@4", has no TLS directory, asks for no Windows newer than XP, links no object of
# the C++ runtime or a thread library (the refusal names the plug-in's file and the symbol of it
# that pulled the runtime in, and what to use instead), and imports only system DLLs: with
# IMPORTS, only the "<dll> <function>" lines the file lists; without, only those of
# plugin/default.imports beside this file, the support library's few imports and a few other
# calls that Windows XP has, no stdio: a call to printf, puts, fprintf and the like then does
# not build, and the error points to writeLog. With BUDGET it is at most that many bytes (in
# the builds without debug information); its flags are those of wyciszak_finish_image. A DLL
# that fails is deleted, so that nothing loads it by mistake.
#
# Warnings: the sources are compiled with -Wall -Wextra, unless WYCISZAK_PLUGIN_WARNINGS is OFF
# (-DWYCISZAK_PLUGIN_WARNINGS=OFF, or set before the call). Debug and Release refuse the same:
# an allocation the optimiser could drop (new and delete, or malloc and free, in one function)
# is kept, and so refused in either. An entry that is not stdcall (IMessageProc declared without
# WYC_STDCALL, which the link would quietly bind to the export) is refused after the link,
# and so is a call to the C library's formatting functions (snprintf, sprintf, vsnprintf and
# the rest), named with what to use instead: formatText or writeLog.
#
# The build types: Release and MinSizeRel strip the DLL; Debug and RelWithDebInfo keep the
# debug information in it (the DWARF sections gdb reads). A build folder configured without a
# build type is built as Release, and the configure step says so. DEBUG_INFO changes what
# Release and MinSizeRel do: STRIP keeps nothing; BESIDE compiles with -g and moves the debug
# information into <name>.dll.debug beside the DLL (objcopy --only-keep-debug), leaving a debug
# link in it, so that the emulated host's reports and gdb name functions and source lines while
# the DLL stays as lean as a stripped one; INSIDE keeps it in the DLL, as Debug does. Without
# DEBUG_INFO, the variable WYCISZAK_DEBUG_INFO as it stands where the plug-in is added, and
# STRIP without either. The release archive (wyciszak_add_release) holds the DLL alone, not
# <name>.dll.debug, unless its FILES name that.
# The checking and finishing scripts: the tree's scripts/, or the package's copies beside this
# file. Kept as global properties, so that the functions work in any folder of a project that
# includes the tree (add_subdirectory, FetchContent) or finds the package.
if(NOT DEFINED WYC_DLL_TABLES)
  set(WYC_DLL_TABLES ${CMAKE_CURRENT_LIST_DIR}/dll-tables.sh)
endif()
if(NOT DEFINED WYC_PE_FINISH)
  set(WYC_PE_FINISH ${CMAKE_CURRENT_LIST_DIR}/pe-finish.pl)
endif()
if(NOT DEFINED WYC_RELEASE_PACKING)
  set(WYC_RELEASE_PACKING ${CMAKE_CURRENT_LIST_DIR}/ReleasePacking.cmake)
endif()
# The kit's own folder: the tree's root, or the package's prefix (lib/cmake/Wyciszak/ in it).
if(NOT DEFINED WYC_KIT_ROOT)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../wyciszak/protocol)
    get_filename_component(WYC_KIT_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  else()
    get_filename_component(WYC_KIT_ROOT ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  endif()
endif()
set_property(GLOBAL PROPERTY WYC_KIT_ROOT ${WYC_KIT_ROOT})
set_property(GLOBAL PROPERTY WYC_DLL_TABLES ${WYC_DLL_TABLES})
set_property(GLOBAL PROPERTY WYC_PE_FINISH ${WYC_PE_FINISH})
set_property(GLOBAL PROPERTY WYC_RELEASE_PACKING ${WYC_RELEASE_PACKING})

# The compiler's warnings for a plug-in's sources, on unless the project turns them off.
option(WYCISZAK_PLUGIN_WARNINGS "Compile plug-ins' sources with -Wall -Wextra (wyciszak_add_plugin)" ON)

# An author's build folder configured without a build type would get no optimisation at all:
# it is built as Release, and says so.
get_property(wyc_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(WIN32 AND NOT wyc_multi_config AND NOT CMAKE_BUILD_TYPE)
  message(NOTICE "Wyciszak: no build type given (CMAKE_BUILD_TYPE), so plug-ins are built as "
                 "Release; give -DCMAKE_BUILD_TYPE=Debug to keep their debug information")
  set(CMAKE_BUILD_TYPE Release CACHE STRING "The build type: Release, Debug, RelWithDebInfo or MinSizeRel" FORCE)
endif()
unset(wyc_multi_config)

# wyciszak_finish_image(<target>)
#
# What every Windows image that is shipped gets: NO_SEH (it registers no structured exception
# handler, so none in it may be called), beside the DYNAMIC_BASE and NX_COMPAT that ld sets;
# after the link its resources are made read-only and its checksum recomputed (pe-finish.pl).
# Relinked when the source's date, which stamps it, changes.
function(wyciszak_finish_image target)
  target_link_options(${target} PRIVATE -Wl,--no-seh)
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
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "IMPORTS;BUDGET;VERSION;DESCRIPTION;COMPANY;DEBUG_INFO" "")
  # What a Release build keeps of the debug information; asked first, so that a source taken
  # for its value is named as such.
  if(DEFINED plugin_DEBUG_INFO OR "DEBUG_INFO" IN_LIST plugin_KEYWORDS_MISSING_VALUES)
    set(debug_mode "${plugin_DEBUG_INFO}")
    set(debug_said "DEBUG_INFO is")
  elseif(DEFINED WYCISZAK_DEBUG_INFO)
    set(debug_mode "${WYCISZAK_DEBUG_INFO}")
    set(debug_said "WYCISZAK_DEBUG_INFO is")
  else()
    set(debug_mode STRIP)
  endif()
  if(NOT debug_mode MATCHES "^(STRIP|BESIDE|INSIDE)$")
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): ${debug_said} '${debug_mode}'; it is "
                        "STRIP, BESIDE or INSIDE")
  endif()
  if(NOT plugin_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): no sources")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): plug-ins are 32-bit Windows DLLs; "
                        "configure a fresh build folder with -DCMAKE_TOOLCHAIN_FILE="
                        "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mingw-i686.cmake")
  endif()
  set(files ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin)
  get_property(tables GLOBAL PROPERTY WYC_DLL_TABLES)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  configure_file(${files}/export.def.in ${def} @ONLY)
  add_library(${name} SHARED ${plugin_UNPARSED_ARGUMENTS} ${files}/dll_entry.c ${def})
  target_link_libraries(${name} PRIVATE Wyciszak::support)
  # The entry point is C, or C++ in a project without C; a project without C++ links its C
  # plug-in as C (the support library needs no C++ runtime).
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT C IN_LIST languages)
    set_source_files_properties(${files}/dll_entry.c PROPERTIES LANGUAGE CXX)
  endif()
  if(NOT CXX IN_LIST languages)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  if(plugin_VERSION OR plugin_DESCRIPTION OR plugin_COMPANY)
    wyc_version_resource(${name} "${plugin_VERSION}" "${plugin_DESCRIPTION}" "${plugin_COMPANY}")
  endif()
  # Lets the library's headers refuse, with a message, what needs the C++ runtime.
  target_compile_definitions(${name} PRIVATE WYC_PLUGIN_DLL)
  # C sources get the C flags only: exceptions and RTTI are C++'s. An allocation the optimiser
  # could drop with its release (new and delete, malloc and free in one function) is kept, so
  # that a Release build refuses what a Debug build refuses.
  target_compile_options(${name} PRIVATE
                         "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-allocation-dce>"
                         -fno-builtin-malloc -fno-builtin-calloc -fno-builtin-realloc
                         -fno-builtin-free -ffunction-sections -fdata-sections
                         -fno-asynchronous-unwind-tables -finput-charset=UTF-8
                         -fexec-charset=CP1250)
  if(WYCISZAK_PLUGIN_WARNINGS)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
  endif()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  set(debug_info $<CONFIG:Debug,RelWithDebInfo>)
  set(kept_info 0)
  if(debug_mode MATCHES "^(BESIDE|INSIDE)$")
    set(kept_info 1)
    # The folders a release is built in stay out of its debug information, and so out of the
    # DLL, whose debug link holds the CRC of the file beside it: the same sources give the same
    # DLL wherever they and the kit lie. A source is named from the project's folder (as the
    # tree's own builds name theirs), the build's folder is ".", the kit's "wyciszak"; gdb then
    # wants `directory <project folder>` to show the sources. The build folder comes last, so
    # that it wins where it lies inside the project's.
    get_property(kit GLOBAL PROPERTY WYC_KIT_ROOT)
    set(release_info -g -fdebug-prefix-map=${kit}=wyciszak
                     -fdebug-prefix-map=${CMAKE_SOURCE_DIR}/= -fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
    target_compile_options(${name} PRIVATE "$<$<NOT:${debug_info}>:${release_info}>")
  endif()
  target_link_options(${name} PRIVATE -static $<$<NOT:$<OR:${debug_info},${kept_info}>>:-s>
                      -Wl,--gc-sections
                      -nostartfiles -Wl,--entry=_DllMain@12 -Wl,-Map,${map})
  set(check ${tables} --check --map ${map} --remove-on-failure)
  if(plugin_IMPORTS)
    get_filename_component(imports ${plugin_IMPORTS} ABSOLUTE)
  else()
    set(imports ${files}/default.imports)
    # Calls to stdio refused as the sources are compiled, by name.
    target_compile_options(${name} PRIVATE "SHELL:-include ${files}/no_stdio.h")
  endif()
  list(APPEND check --imports ${imports})
  if(plugin_BUDGET)
    # Counted where the DLL holds no debug information: not in Debug, nor with it kept inside.
    set(budgeted $<NOT:$<OR:${debug_info},$<BOOL:$<STREQUAL:${debug_mode},INSIDE>>>>)
    list(APPEND check $<${budgeted}:--budget> $<${budgeted}:${plugin_BUDGET}>)
  endif()
  if(debug_mode STREQUAL "BESIDE")
    # Named as a product of the build, so that a release's FILES may list it. The folder is
    # the DLL's as it stands here (a target-dependent expression cannot name a product).
    get_target_property(folder ${name} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
      set(folder ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    # Before the image is finished: the link changes its bytes, and so its checksum.
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}>
                               -DOBJCOPY=${CMAKE_OBJCOPY} -DSPLIT=$<NOT:${debug_info}>
                               -P ${files}/debug_file.cmake
                       BYPRODUCTS ${folder}/${name}.dll.debug
                       COMMENT "Keeping the debug information of ${name}.dll beside it"
                       VERBATIM)
  endif()
  wyciszak_finish_image(${name})
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${check} $<TARGET_FILE:${name}>
                     COMMENT "Checking ${name}.dll: export, imports, runtime, flags"
                     VERBATIM COMMAND_EXPAND_LISTS)
endfunction()

# The version resource of a plug-in (wyciszak_add_plugin's VERSION, DESCRIPTION, COMPANY),
# compiled with the toolchain's resource compiler into an object the DLL links.
function(wyc_version_resource name version description company)
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$" OR description STREQUAL "")
    message(FATAL_ERROR "wyciszak_add_plugin(${name}): a version resource needs VERSION "
                        "<a.b.c.d> (one to four numbers) and DESCRIPTION <text>, "
                        "not '${version}' and '${description}'")
  endif()
  string(REPLACE "." ";" numbers "${version}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(number IN LISTS numbers)
    if(number GREATER 65535)
      message(FATAL_ERROR "wyciszak_add_plugin(${name}): VERSION ${version}: each number is "
                          "at most 65535")
    endif()
  endforeach()
  list(JOIN numbers "." version)
  list(JOIN numbers ", " version_numbers)
  # The resource compiler's strings: a quote doubled, a backslash written twice.
  foreach(text description company)
    string(REPLACE "\\" "\\\\" ${text} "${${text}}")
    string(REPLACE "\"" "\"\"" ${text} "${${text}}")
  endforeach()
  set(company_value "")
  if(NOT company STREQUAL "")
    set(company_value "      VALUE \"CompanyName\", \"${company}\"\n")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.res.obj)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin/version.rc.in ${rc} @ONLY)
  if(CMAKE_RC_COMPILER)
    set(windres ${CMAKE_RC_COMPILER})
  else()
    find_program(WYC_WINDRES NAMES i686-w64-mingw32-windres windres REQUIRED)
    set(windres ${WYC_WINDRES})
  endif()
  add_custom_command(OUTPUT ${object}
                     COMMAND ${windres} -O coff -i ${rc} -o ${object}
                     DEPENDS ${rc}
                     COMMENT "Compiling the version resource of ${name}.dll"
                     VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  target_sources(${name} PRIVATE ${object})
  target_compile_definitions(${name} PRIVATE WYCISZAK_PLUGIN_VERSION="${version}")
  set_target_properties(${name} PROPERTIES WYC_PLUGIN_VERSION ${version})
endfunction()

# wyciszak_add_release(<plug-in target> README <file> LICENSE <file> [FILES <file>...]
#                      [DATE <yyyy-mm-dd>])
#
# The plug-in's release: <name>-<version>-win32.zip with the DLL, README.txt and LICENSE.txt
# (with Windows line ends and a byte-order mark, which every Notepad since Windows XP reads;
# Markdown as plain text) and the FILES, and SHA256SUMS beside it, in
# <build folder>/<name>-release/. Packed as Wyciszak's own release is: entries sorted, no
# extra fields, every file dated by the release's date, so that the same sources give the same
# archive byte for byte; the DLL is stamped with the same date. The date: DATE, else
# SOURCE_DATE_EPOCH from the environment, else that of a Wyciszak tree the project takes in,
# else the last commit of the project's sources, else 1980-01-02 (and the configure says so). The
# version is the plug-in's VERSION. Built with the project (target <name>_release).
function(wyciszak_add_release target)
  cmake_parse_arguments(PARSE_ARGV 1 release "" "README;LICENSE;DATE" "FILES")
  if(release_UNPARSED_ARGUMENTS OR NOT release_README OR NOT release_LICENSE)
    message(FATAL_ERROR "wyciszak_add_release(${target}): wants README <file> LICENSE <file> "
                        "[FILES <file>...] [DATE <yyyy-mm-dd>]")
  endif()
  get_target_property(version ${target} WYC_PLUGIN_VERSION)
  if(NOT version)
    message(FATAL_ERROR "wyciszak_add_release(${target}): the plug-in has no VERSION "
                        "(wyciszak_add_plugin(${target} VERSION <a.b.c.d> DESCRIPTION <text> ...))")
  endif()
  if(release_DATE)
    execute_process(COMMAND date -u -d "${release_DATE} 00:00:00" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    # With the Wyciszak tree: its date, which stamps every link already.
    get_property(epoch GLOBAL PROPERTY WYC_SOURCE_DATE_EPOCH)
  endif()
  if(NOT epoch)
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    # Still the same archive from the same files, dated by the earliest day a zip holds.
    set(epoch 315619200)
    message(NOTICE "wyciszak_add_release(${target}): no date for the release (DATE <yyyy-mm-dd>, "
                   "SOURCE_DATE_EPOCH or a git checkout): dated 1980-01-02")
  endif()
  # The DLL's time stamps are the release's date too (ld reads SOURCE_DATE_EPOCH).
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}")
  get_target_property(output_name ${target} OUTPUT_NAME)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${output_name}-release)
  set(archive ${folder}/${output_name}-${version}-win32.zip)
  get_filename_component(readme ${release_README} ABSOLUTE)
  get_filename_component(license ${release_LICENSE} ABSOLUTE)
  set(extra)
  foreach(file IN LISTS release_FILES)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND extra ${file})
  endforeach()
  set(inputs ${readme} ${license} ${extra})
  string(REPLACE ";" "|" extra "${extra}")
  get_property(packing GLOBAL PROPERTY WYC_RELEASE_PACKING)
  add_custom_command(
    OUTPUT ${archive} ${folder}/SHA256SUMS
    COMMAND ${CMAKE_COMMAND} -DPACKING=${packing} -DDLL=$<TARGET_FILE:${target}>
            -DREADME=${readme} -DLICENSE=${license} -DFILES=${extra}
            -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/${output_name}-release-stage -DARCHIVE=${archive}
            -DSUMS=${folder}/SHA256SUMS -DEPOCH=${epoch}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin/make_release.cmake
    DEPENDS ${target} ${inputs} ${packing}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin/make_release.cmake
    COMMENT "Packing ${archive}"
    VERBATIM)
  add_custom_target(${target}_release ALL DEPENDS ${archive})
endfunction()

# wyciszak_add_scenario_test(<name> <plug-in target> <scenario> <expected> [OPTIONS <option>...])
#
# A CTest test that plays <scenario> with the plug-in in the emulated host (under the
# toolchain's emulator, Wine) and compares the transcript with <expected>
# (wyciszak-host --expect): where they differ the test prints a unified diff and fails.
# OPTIONS go to the host before the plug-in (--trace for the calls field by field). Relative
# paths are taken from the current source folder.
#
# The build target update_transcripts writes the expected transcript of every scenario test
# made so that has none or one that differs, printing each diff (wyciszak-host --update);
# update_<name> does it for one test. Read the diffs before committing the files.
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
  add_custom_target(update_${name}
                    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:Wyciszak::host>
                            --expect ${expected} --update ${scenario_test_OPTIONS}
                            -- $<TARGET_FILE:${plugin}> ${scenario}
                    COMMENT "Updating ${expected}"
                    VERBATIM)
  if(NOT TARGET update_transcripts)
    add_custom_target(update_transcripts)
  endif()
  add_dependencies(update_transcripts update_${name})
endfunction()

# wyciszak_add_verify_test(<name> <plug-in target> [LEVEL n] [SEED s])
#
# A CTest test that runs the verifier (wyciszak-host --verify, under the toolchain's emulator)
# on the plug-in at level n (default 5) with seed s (default 1): it fails when a check finds
# something, and prints each finding with the command that replays it. The log, a reproducer
# per finding and junit.xml go to verify/<name>/ in the current binary folder.
function(wyciszak_add_verify_test name plugin)
  cmake_parse_arguments(PARSE_ARGV 2 verify_test "" "LEVEL;SEED" "")
  if(verify_test_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wyciszak_add_verify_test(${name}): unexpected "
                        "'${verify_test_UNPARSED_ARGUMENTS}'")
  endif()
  if(NOT TARGET Wyciszak::host)
    message(FATAL_ERROR "wyciszak_add_verify_test(${name}): no emulated host (Wyciszak::host)")
  endif()
  if(NOT DEFINED verify_test_LEVEL)
    set(verify_test_LEVEL 5)
  endif()
  if(NOT DEFINED verify_test_SEED)
    set(verify_test_SEED 1)
  endif()
  set(report ${CMAKE_CURRENT_BINARY_DIR}/verify/${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:Wyciszak::host> --verify
                   --level ${verify_test_LEVEL} --seed ${verify_test_SEED} --report ${report}
                   --junit ${report}/junit.xml $<TARGET_FILE:${plugin}>)
endfunction()
