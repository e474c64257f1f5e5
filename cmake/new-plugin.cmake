# A new plug-in project, made from the template in one command:
#
#   cmake -D NAME=<name> [-D LANGUAGE=C] -P <prefix>/share/Wyciszak/new-plugin.cmake
#
# makes ./<name>/ (in the folder it is run from): the template (C++, or with LANGUAGE=C the C
# template) with its name, its files and its texts renamed to <name>; a block of 100 ids of
# its own for its columns and groups, picked from the name (the same name always gets the same
# block; none of Wyciszak's or the templates' ids lies in one); version 0.1.0.0; presets that
# find the Wyciszak SDK this script lies in, or the one $WYCISZAK_SDK names at the build; the
# verifier's test where the kit offers one; ci.sh, which configures, builds and tests it, and a
# CI workflow (.github/workflows/ci.yml) whose one step runs ci.sh. As made, ci.sh passes.
#
# <name> is a C identifier of letters, digits and underscores, starting with a letter, at most
# 32 characters: it names the DLL, the CMake target and the texts the plug-in shows. Names that
# CMake keeps for its own targets (test, install, ...) and Windows' device names (con, nul,
# com1, ...) are refused.
cmake_minimum_required(VERSION 3.25)

function(wyc_new_plugin_refuse)
  string(CONCAT text ${ARGV})
  message(FATAL_ERROR "new-plugin: ${text}")
endfunction()

if(NOT DEFINED NAME OR NAME STREQUAL "")
  wyc_new_plugin_refuse("give the plug-in's name: cmake -D NAME=<name> [-D LANGUAGE=C] -P "
                        "${CMAKE_CURRENT_LIST_FILE}")
endif()
string(LENGTH "${NAME}" name_length)
if(NOT NAME MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR name_length GREATER 32)
  wyc_new_plugin_refuse("'${NAME}' is not a name for a plug-in: letters, digits and "
                        "underscores, starting with a letter, at most 32 characters")
endif()
# Names CMake keeps for targets of its own (and update_transcripts, the scenario tests'), and
# the device names Windows gives no file, whatever its extension.
string(TOLOWER "${NAME}" lower_name)
if(lower_name MATCHES "^(all|clean|help|install|test|package|package_source|edit_cache|rebuild_cache|list_install_components|all_build|zero_check|run_tests|update_transcripts)$")
  wyc_new_plugin_refuse("'${NAME}' names a target CMake or the scenario tests keep for "
                        "themselves: give the plug-in another name")
endif()
if(lower_name MATCHES "^(con|prn|aux|nul|com[1-9]|lpt[1-9])$")
  wyc_new_plugin_refuse("'${NAME}' is a device name on Windows, which no DLL can have: give the "
                        "plug-in another name")
endif()
if(NOT DEFINED LANGUAGE OR LANGUAGE STREQUAL "" OR LANGUAGE MATCHES "^(CXX|C\\+\\+|cxx|c\\+\\+)$")
  set(language CXX)
elseif(LANGUAGE MATCHES "^(C|c)$")
  set(language C)
else()
  wyc_new_plugin_refuse("LANGUAGE is C or CXX (the default), not '${LANGUAGE}'")
endif()

# The templates: beside this script in a package (share/Wyciszak/), or the tree's examples.
set(here ${CMAKE_CURRENT_LIST_DIR})
if(language STREQUAL "C")
  set(candidates ${here}/template-c ${here}/../examples/hello-c-plugin)
  set(template_name hello_c)
else()
  set(candidates ${here}/template ${here}/../examples/hello-plugin)
  set(template_name hello)
endif()
set(template)
foreach(candidate IN LISTS candidates)
  if(EXISTS ${candidate}/CMakeLists.txt)
    get_filename_component(template ${candidate} ABSOLUTE)
    break()
  endif()
endforeach()
if(NOT template)
  wyc_new_plugin_refuse("no template beside ${CMAKE_CURRENT_LIST_FILE} (looked in ${candidates})")
endif()
# The SDK this script belongs to: the package's prefix, two folders up from share/Wyciszak.
get_filename_component(sdk ${here}/../.. ABSOLUTE)

set(project_dir ${CMAKE_CURRENT_BINARY_DIR}/${NAME})
if(EXISTS ${project_dir})
  wyc_new_plugin_refuse("${project_dir} already exists: give another NAME or run it elsewhere")
endif()

# The block of ids: 100 numbers from 10,000,000 + 100 * (the name's hash modulo 1,000,000),
# above Wyciszak's (136012 to 136017) and the templates' (424200, 424201), below the option
# items' id (0x11000000) and a signed 32-bit integer's end.
string(SHA256 hash "${NAME}")
string(SUBSTRING ${hash} 0 7 hash)
math(EXPR block "10000000 + (0x${hash} % 1000000) * 100")
math(EXPR block_end "${block} + 99")
math(EXPR group_id "${block}")
math(EXPR column_id "${block} + 1")
string(TOUPPER "${NAME}" upper_name)
# The name as a C++ type is named: each word between underscores capitalised, joined.
set(type_name)
string(REPLACE "_" ";" words "${NAME}")
foreach(word IN LISTS words)
  string(SUBSTRING "${word}" 0 1 first)
  string(SUBSTRING "${word}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND type_name "${first}${rest}")
endforeach()
set(version 0.1.0.0)

# A template's text with the template's name, ids and version replaced by the project's.
function(wyc_new_plugin_text text out)
  if(template_name STREQUAL "hello_c")
    string(REPLACE "Hello in C" "${NAME}" text "${text}")
    string(REPLACE "hello_c" "${NAME}" text "${text}")
  endif()
  string(REPLACE "StartedHello" "Started${type_name}" text "${text}")
  string(REPLACE "Hello" "${NAME}" text "${text}")
  string(REPLACE "HELLO" "${upper_name}" text "${text}")
  string(REPLACE "hello" "${NAME}" text "${text}")
  string(REPLACE "424200" "${group_id}" text "${text}")
  string(REPLACE "424201" "${column_id}" text "${text}")
  string(REPLACE "1.0.0.0" "${version}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each file of the template, renamed, but the presets (written below) and any build folder.
file(GLOB files RELATIVE ${template} ${template}/*)
foreach(file IN LISTS files)
  if(IS_DIRECTORY ${template}/${file} OR file STREQUAL "CMakePresets.json")
    continue()
  endif()
  file(READ ${template}/${file} text)
  wyc_new_plugin_text("${text}" text)
  string(REPLACE "${template_name}" "${NAME}" target "${file}")
  if(file STREQUAL "CMakeLists.txt")
    # The template's opening words are about the template; the project gets its own.
    string(FIND "${text}" "cmake_minimum_required" at)
    string(SUBSTRING "${text}" ${at} -1 text)
    set(text "# ${NAME}, a plug-in for the messenger over Wyciszak's support library, made from the
# template by new-plugin.cmake. ./ci.sh configures, builds and tests it, as the CI workflow
# (.github/workflows/ci.yml) does; by hand:
#   cmake --workflow --preset default
# The presets find the Wyciszak SDK through cmake/wyciszak-sdk.cmake: the folder the
# environment variable WYCISZAK_SDK names, else the SDK it was made from. Debug builds keep the
# debug information in ${NAME}.dll (cmake --preset default -DCMAKE_BUILD_TYPE=Debug).
# `cmake --build build --target update_transcripts` writes ${NAME}.expected anew from a run,
# printing what changed.
#
# The ids of its columns and groups are its own block, ${block} to ${block_end}: take new ones
# from there, and never change one that users' data is kept under.
${text}
# The verifier's test of the DLL, where the kit offers one.
if(COMMAND wyciszak_add_verify_test)
  wyciszak_add_verify_test(${NAME}_verify ${NAME})
endif()
")
  elseif(file STREQUAL "README.txt")
    # The title's underline as long as the title.
    string(REGEX REPLACE "^[^\n]*\n=+\n" "" text "${text}")
    string(LENGTH "${NAME} ${version}" title_length)
    string(REPEAT "=" ${title_length} underline)
    set(text "${NAME} ${version}\n${underline}\n${text}")
  endif()
  file(WRITE ${project_dir}/${target} "${text}")
endforeach()

file(WRITE ${project_dir}/cmake/wyciszak-sdk.cmake
"# The toolchain of the Wyciszak SDK this project builds against: the folder the environment
# variable WYCISZAK_SDK names, else the SDK it was made from. Its package is found there too.
if(NOT \"\$ENV{WYCISZAK_SDK}\" STREQUAL \"\")
  set(WYCISZAK_SDK \"\$ENV{WYCISZAK_SDK}\")
else()
  set(WYCISZAK_SDK \"${sdk}\")
endif()
if(NOT EXISTS \"\${WYCISZAK_SDK}/lib/cmake/Wyciszak/mingw-i686.cmake\")
  message(FATAL_ERROR \"no Wyciszak SDK in \${WYCISZAK_SDK}: set the environment variable \"
                      \"WYCISZAK_SDK to the folder of the unpacked SDK (or an installed package)\")
endif()
include(\"\${WYCISZAK_SDK}/lib/cmake/Wyciszak/mingw-i686.cmake\")
list(APPEND CMAKE_PREFIX_PATH \"\${WYCISZAK_SDK}\")
")

file(WRITE ${project_dir}/CMakePresets.json
"{
  \"version\": 6,
  \"cmakeMinimumRequired\": {\"major\": 3, \"minor\": 25, \"patch\": 0},
  \"configurePresets\": [
    {
      \"name\": \"default\",
      \"displayName\": \"${NAME}.dll against the Wyciszak SDK (\$WYCISZAK_SDK, else the one it was made from)\",
      \"binaryDir\": \"\${sourceDir}/build\",
      \"toolchainFile\": \"\${sourceDir}/cmake/wyciszak-sdk.cmake\",
      \"cacheVariables\": {\"CMAKE_BUILD_TYPE\": \"Release\"}
    }
  ],
  \"buildPresets\": [{\"name\": \"default\", \"configurePreset\": \"default\", \"jobs\": 4}],
  \"testPresets\": [
    {\"name\": \"default\", \"configurePreset\": \"default\", \"output\": {\"outputOnFailure\": true}}
  ],
  \"workflowPresets\": [
    {
      \"name\": \"default\",
      \"steps\": [
        {\"type\": \"configure\", \"name\": \"default\"},
        {\"type\": \"build\", \"name\": \"default\"},
        {\"type\": \"test\", \"name\": \"default\"}
      ]
    }
  ]
}
")

file(WRITE ${project_dir}/ci.sh
"#!/usr/bin/env bash
# ${NAME}'s CI in one script, run the same way on a machine of one's own and by the workflow
# (.github/workflows/ci.yml): configures, builds and tests the plug-in (the workflow preset)
# against the Wyciszak SDK, with a quiet Wine prefix of its own in build/wine.
# The SDK: the folder \$WYCISZAK_SDK names, else the one it was made from, else the archive
# \$WYCISZAK_SDK_URL names, downloaded and unpacked into .wyciszak-sdk/.
# Where the tools are missing (cmake, the mingw-w64 cross compiler, Wine, unzip) on a CI machine
# (\$CI set), they are installed from Debian's or Ubuntu's packages first.
set -euo pipefail
cd \"\$(dirname \"\$0\")\"
missing=
for tool in cmake i686-w64-mingw32-g++-posix wine unzip curl; do
  command -v \"\$tool\" >/dev/null 2>&1 || missing=yes
done
if [ -n \"\${CI:-}\" ] && [ -n \"\$missing\" ]; then
  sudo dpkg --add-architecture i386
  sudo apt-get update
  sudo apt-get install -y --no-install-recommends cmake make g++-mingw-w64-i686-posix \\
    gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32 unzip curl ca-certificates
fi
sdk=\${WYCISZAK_SDK:-${sdk}}
if [ ! -f \"\$sdk/lib/cmake/Wyciszak/WyciszakConfig.cmake\" ] && [ -n \"\${WYCISZAK_SDK_URL:-}\" ]; then
  rm -rf .wyciszak-sdk && mkdir -p .wyciszak-sdk
  curl -fsSL \"\$WYCISZAK_SDK_URL\" -o .wyciszak-sdk/sdk.zip
  (cd .wyciszak-sdk && unzip -q sdk.zip && rm sdk.zip)
  sdk=\$(dirname \"\$(dirname \"\$(dirname \"\$(find \"\$PWD/.wyciszak-sdk\" -path '*/lib/cmake/Wyciszak' | head -1)\")\")\")
fi
if [ ! -f \"\$sdk/lib/cmake/Wyciszak/WyciszakConfig.cmake\" ]; then
  echo \"ci.sh: no Wyciszak SDK in \$sdk: set WYCISZAK_SDK to the unpacked SDK's folder, or\" \\
       \"WYCISZAK_SDK_URL to the address of its archive\" >&2
  exit 1
fi
export WYCISZAK_SDK=\$sdk
# shellcheck source=/dev/null
. \"\$sdk/share/Wyciszak/wine-env.sh\" \"\$PWD/build/wine\"
cmake --workflow --preset default
")
file(CHMOD ${project_dir}/ci.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(WRITE ${project_dir}/.github/workflows/ci.yml
"# ${NAME}'s CI: one step, ./ci.sh, the script that is run by hand too. Give the repository
# the variable WYCISZAK_SDK_URL, the address of the Wyciszak SDK's archive to build against.
name: ci
on: [push, pull_request]
jobs:
  build:
    runs-on: ubuntu-latest
    env:
      WYCISZAK_SDK_URL: \${{ vars.WYCISZAK_SDK_URL }}
    steps:
      - uses: actions/checkout@v4
      - run: ./ci.sh
")
file(WRITE ${project_dir}/.gitignore "/build/\n/.wyciszak-sdk/\n")

set(sdk_words "against the SDK in ${sdk} (or \$WYCISZAK_SDK)")
if(NOT EXISTS ${sdk}/lib/cmake/Wyciszak/WyciszakConfig.cmake)
  # Run from a tree rather than a package: nothing there to build against.
  set(sdk_words "against the SDK \$WYCISZAK_SDK names at the build (${sdk} holds none)")
endif()
message("new-plugin: made ${project_dir} (${language}): ${NAME}.dll version ${version}, ids "
        "${block} to ${block_end}, ${sdk_words}. Build and test it: cd ${NAME} && ./ci.sh")
