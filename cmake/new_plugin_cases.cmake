# new-plugin.cmake from the tree, without a build: what it refuses, each with the cause named;
# a made project holding nothing of the template's name, ids or version; the same name giving
# the same project byte for byte, other names other blocks of ids, each outside Wyciszak's and
# the templates' ids.
#   -DGENERATOR=<new-plugin.cmake> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/first ${WORK}/second)

function(generate folder)
  run(${CMAKE_COMMAND} -E chdir ${WORK}/${folder} ${CMAKE_COMMAND} ${ARGN} -P ${GENERATOR})
  set(output "${output}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Refused: "<arguments, ! for a space>|<what the refusal says>".
file(MAKE_DIRECTORY ${WORK}/first/taken)
foreach(case
    "|give the plug-in's name: cmake -D NAME=<name>"
    "-DNAME=9lives|'9lives' is not a name for a plug-in: letters, digits and underscores, starting with a letter"
    "-DNAME=quiet-notes|'quiet-notes' is not a name for a plug-in"
    "-DNAME=a.b|'a.b' is not a name for a plug-in"
    "-DNAME=abcdefghijklmnopqrstuvwxyz0123456|at most 32 characters"
    "-DNAME=test|'test' names a target CMake or the scenario tests keep for themselves"
    "-DNAME=Install|'Install' names a target CMake"
    "-DNAME=update_transcripts|'update_transcripts' names a target CMake or the scenario tests keep"
    "-DNAME=nul|'nul' is a device name on Windows, which no DLL can have"
    "-DNAME=COM1|'COM1' is a device name on Windows"
    "-DNAME=notes!-DLANGUAGE=Rust|LANGUAGE is C or CXX \\(the default\\), not 'Rust'"
    "-DNAME=taken|/first/taken already exists: give another NAME")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 expected)
  string(REPLACE "!" ";" arguments "${arguments}")
  generate(first ${arguments})
  string(REPLACE "\n" " " flat "${output}")
  string(REGEX REPLACE " +" " " flat "${flat}")
  if(status EQUAL 0 OR NOT flat MATCHES "new-plugin: [^\n]*${expected}")
    message(FATAL_ERROR "'${arguments}' was not refused with '${expected}' (${status}):\n${output}")
  endif()
endforeach()

# Made in each language, twice, in two folders.
set(blocks)
foreach(name_language notes_cpp|CXX notes_c|C Ab1|CXX z_9|C)
  string(REPLACE "|" ";" name_language "${name_language}")
  list(GET name_language 0 name)
  list(GET name_language 1 language)
  foreach(folder first second)
    generate(${folder} -DNAME=${name} -DLANGUAGE=${language})
    if(NOT status EQUAL 0 OR NOT output MATCHES "ids ([0-9]+) to ([0-9]+)")
      message(FATAL_ERROR "${name} (${language}) was not made:\n${output}")
    endif()
  endforeach()
  set(block ${CMAKE_MATCH_1})
  math(EXPR end "${block} + 99")
  if(NOT CMAKE_MATCH_2 EQUAL end OR block LESS 1000000 OR block GREATER 2147483547
     OR (block LESS_EQUAL 285212672 AND end GREATER_EQUAL 285212672))
    message(FATAL_ERROR "${name}'s ids ${block} to ${CMAKE_MATCH_2}: not a block of 100 of its own")
  endif()
  list(APPEND blocks ${block})
  file(GLOB_RECURSE made RELATIVE ${WORK}/first/${name} ${WORK}/first/${name}/*)
  # The ids, the presets' SDK and the name are the only things that differ from the template;
  # the made project must say nothing of the template.
  foreach(file IN LISTS made)
    file(READ ${WORK}/first/${name}/${file} text)
    file(READ ${WORK}/second/${name}/${file} again)
    string(REPLACE "${WORK}/second" "${WORK}/first" again "${again}")
    if(NOT text STREQUAL again)
      message(FATAL_ERROR "${name}/${file} differs when made again from the same name")
    endif()
    if(text MATCHES "[Hh]ello|HELLO|42420[01]|1\\.0\\.0\\.0")
      message(FATAL_ERROR "${name}/${file} still holds the template's '${CMAKE_MATCH_0}'")
    endif()
  endforeach()
  foreach(file ${name}.expected CMakeLists.txt ci.sh CMakePresets.json cmake/wyciszak-sdk.cmake
          .github/workflows/ci.yml)
    if(NOT file IN_LIST made)
      message(FATAL_ERROR "${name} (${language}) has no ${file}: ${made}")
    endif()
  endforeach()
  file(READ ${WORK}/first/${name}/${name}.expected expected)
  math(EXPR column "${block} + 1")
  if(NOT expected MATCHES "group ${block} \"${name}\" added under 46\n"
     OR NOT expected MATCHES "column ${column} defined in configuration\n"
     OR NOT expected MATCHES "-> \"0\\.1\\.0\\.0\"\n")
    message(FATAL_ERROR "${name}.expected lacks its group ${block}, column ${column} or version:\n${expected}")
  endif()
endforeach()
# The unit tests' fixture is named as a C++ type is: the name's words capitalised, joined.
foreach(name_type notes_cpp|StartedNotesCpp Ab1|StartedAb1)
  string(REPLACE "|" ";" name_type "${name_type}")
  list(GET name_type 0 name)
  list(GET name_type 1 type)
  file(READ ${WORK}/first/${name}/${name}_test.cpp text)
  if(NOT text MATCHES "struct ${type} : ::testing::Test" OR NOT text MATCHES "TEST_F\\(${type}, ")
    message(FATAL_ERROR "${name}_test.cpp's fixture is not named ${type}:\n${text}")
  endif()
endforeach()
list(REMOVE_DUPLICATES blocks)
list(LENGTH blocks count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "four names got the blocks ${blocks}")
endif()
message("made and refused as expected; blocks ${blocks}")
