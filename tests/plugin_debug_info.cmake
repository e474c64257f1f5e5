# A plug-in's debug information in a Release build, as wyciszak_add_plugin's DEBUG_INFO keeps it:
# the DLLs of one source built with STRIP, BESIDE and INSIDE, read back; then the values that
# the function refuses, each naming what was given and what it takes.
#   -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -DSTRIP=<dll> -DBESIDE=<dll> -DINSIDE=<dll>
#   -DFUNCTIONS=<WyciszakPlugin.cmake> -DTOOLCHAIN=<toolchain file> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/consumer_steps.cmake)
set(failures "")

# The names of a file's sections in `sections`, and "<name> <size>" of each in `sizes`.
function(read_sections file)
  must(${OBJDUMP} -h ${file})
  string(REGEX MATCHALL "\n +[0-9]+ [.a-z_]+ +[0-9a-f]+" rows "${output}")
  set(names "")
  set(name_sizes "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "\n +[0-9]+ ([.a-z_]+) +([0-9a-f]+)" "\\1;\\1 \\2" row "${row}")
    list(GET row 0 name)
    list(GET row 1 name_size)
    list(APPEND names ${name})
    list(APPEND name_sizes "${name_size}")
  endforeach()
  set(sections "${names}" PARENT_SCOPE)
  set(sizes "${name_sizes}" PARENT_SCOPE)
endfunction()

# "<DLL>|<sections it must have>|<sections it must not have>|<a file beside it: yes or no>"
foreach(case "${STRIP}|.text|.debug_info,.debug_line,.gnu_debuglink|no"
             "${BESIDE}|.text,.gnu_debuglink|.debug_info,.debug_line|yes"
             "${INSIDE}|.text,.debug_info,.debug_line|.gnu_debuglink|no")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 dll)
  list(GET case 1 present)
  list(GET case 2 absent)
  list(GET case 3 beside)
  string(REPLACE "," ";" present "${present}")
  string(REPLACE "," ";" absent "${absent}")
  read_sections(${dll})
  foreach(section IN LISTS present)
    if(NOT section IN_LIST sections)
      string(APPEND failures "${dll} has no section ${section}: ${sections}\n")
    endif()
  endforeach()
  foreach(section IN LISTS absent)
    if(section IN_LIST sections)
      string(APPEND failures "${dll} has the section ${section}\n")
    endif()
  endforeach()
  if(EXISTS ${dll}.debug AND beside STREQUAL "no")
    string(APPEND failures "${dll}.debug lies beside ${dll}\n")
  elseif(NOT EXISTS ${dll}.debug AND beside STREQUAL "yes")
    string(APPEND failures "no ${dll}.debug beside ${dll}\n")
  endif()
endforeach()

# BESIDE: the file beside holds the information, the DLL's link names that file, and the DLL
# is the stripped build's, section for section and size for size, but for the link. (Not byte
# for byte, nor the export table: ld bases each DLL at an address picked from its name, which
# the export table holds.)
if(EXISTS ${BESIDE}.debug)
  read_sections(${BESIDE}.debug)
  foreach(section .debug_info .debug_line)
    if(NOT section IN_LIST sections)
      string(APPEND failures "${BESIDE}.debug has no section ${section}: ${sections}\n")
    endif()
  endforeach()
endif()
get_filename_component(folder ${WORK} ABSOLUTE)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
must(${OBJCOPY} --dump-section .gnu_debuglink=${folder}/link ${BESIDE} ${folder}/copy.dll)
file(STRINGS ${folder}/link link LIMIT_COUNT 1)
get_filename_component(beside_name ${BESIDE}.debug NAME)
if(NOT link STREQUAL beside_name)
  string(APPEND failures "${BESIDE}'s debug link names '${link}', not ${beside_name}\n")
endif()
read_sections(${STRIP})
set(stripped "${sizes}")
read_sections(${BESIDE})
list(FILTER sizes EXCLUDE REGEX "^\\.(gnu_debuglink|edata) ")
list(FILTER stripped EXCLUDE REGEX "^\\.edata ")
if(NOT sizes STREQUAL stripped)
  string(APPEND failures "${BESIDE}'s sections '${sizes}' are not the stripped build's '${stripped}'\n")
endif()

# Refused as the project is configured: "<the call's arguments after its name, ! between
# them>|<WYCISZAK_DEBUG_INFO, - for none>|<what the refusal says>".
file(WRITE ${folder}/project/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(refused LANGUAGES C)\n"
     "include(${FUNCTIONS})\nstring(REPLACE ! \";\" arguments \"\${ARGUMENTS}\")\n"
     "wyciszak_add_plugin(refused \${arguments})\n")
foreach(case "refused.c!DEBUG_INFO!OUTSIDE|-|DEBUG_INFO is 'OUTSIDE'. it is STRIP, BESIDE or INSIDE"
             "refused.c!DEBUG_INFO|-|DEBUG_INFO is ''. it is STRIP, BESIDE or INSIDE"
             "DEBUG_INFO!refused.c|-|DEBUG_INFO is 'refused.c'. it is STRIP, BESIDE or INSIDE"
             "refused.c|yes|WYCISZAK_DEBUG_INFO is 'yes'. it is STRIP, BESIDE or INSIDE")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 call)
  list(GET case 1 variable)
  list(GET case 2 expected)
  set(arguments -DARGUMENTS=${call})
  if(NOT variable STREQUAL "-")
    list(APPEND arguments -DWYCISZAK_DEBUG_INFO=${variable})
  endif()
  set(expected "wyciszak_add_plugin\\(refused\\): ${expected}")
  run(${CMAKE_COMMAND} -S ${folder}/project -B ${folder}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
      -UWYCISZAK_DEBUG_INFO ${arguments})
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(status EQUAL 0 OR NOT flat MATCHES "${expected}")
    string(APPEND failures "'${arguments}' was not refused with '${expected}' (${status}):\n${output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
