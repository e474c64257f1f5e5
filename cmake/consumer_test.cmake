# A plug-in author's first build: the template configured as a project of its own in a fresh
# build folder, against the Wyciszak package in PREFIX (installed there from this build, or
# unpacked from the SDK archive), built, and its scenario test run with ctest. With CHANGE, the
# template's expected transcript then gets one line changed (the first holding CHANGE), and the same ctest must fail
# with a unified diff that shows it.
#   -DPREFIX=<package folder> -DTEMPLATE=<template sources> -DWORK=<scratch folder>
#   [-DSOURCE=<the Wyciszak tree, for EMBED>]
#   [-DINSTALL_FROM=<build folder to install into PREFIX first>]
#   [-DSDK_ARCHIVE=<zip to unpack into WORK; PREFIX and TEMPLATE are then inside it>]
#   [-DEMBED=<a project that takes the Wyciszak tree -DWYCISZAK_SOURCE=<dir> and the template
#    -DTEMPLATE=<dir> in, to configure instead of the template; with -DTOOLCHAIN=<file>>]
#   [-DCHANGE=<text, no regular expression, of the line of hello.expected to change>]
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  set(output "${output}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()
function(must)
  run(${ARGN})
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${output}")
  endif()
endfunction()

# A fresh folder for each run; the project that takes the tree in keeps its build folder, which
# holds a build of the whole tree and is brought up to date like any author's.
if(EMBED)
  file(REMOVE_RECURSE ${WORK}/hello-plugin)
else()
  file(REMOVE_RECURSE ${WORK})
endif()
file(MAKE_DIRECTORY ${WORK})
if(INSTALL_FROM)
  must(${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${PREFIX})
endif()
if(SDK_ARCHIVE)
  must(${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -E tar xf ${SDK_ARCHIVE})
endif()
# The author's copy of the template, which the change below edits.
file(COPY ${TEMPLATE}/ DESTINATION ${WORK}/hello-plugin)
if(EMBED)
  must(${CMAKE_COMMAND} -S ${EMBED} -B ${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
       -DWYCISZAK_SOURCE=${SOURCE} -DTEMPLATE=${WORK}/hello-plugin -DCMAKE_BUILD_TYPE=Release)
else()
  must(${CMAKE_COMMAND} -S ${WORK}/hello-plugin -B ${WORK}/build
       -DCMAKE_TOOLCHAIN_FILE=${PREFIX}/lib/cmake/Wyciszak/mingw-i686.cmake
       -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release)
endif()
must(${CMAKE_COMMAND} --build ${WORK}/build -j 4)
file(GLOB_RECURSE built ${WORK}/build/hello.dll)
if(NOT built)
  message(FATAL_ERROR "no hello.dll in ${WORK}/build")
endif()
must(${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
message("${output}")

if(DEFINED CHANGE)
  set(expected ${WORK}/hello-plugin/hello.expected)
  file(READ ${expected} text)
  # The first line holding the text (not read as a list: a transcript line may hold '[').
  if(NOT text MATCHES "\n([^\n]*${CHANGE}[^\n]*)\n")
    message(FATAL_ERROR "${expected} has no line with '${CHANGE}'")
  endif()
  set(line "${CMAKE_MATCH_1}")
  string(REPLACE "${line}\n" "${line} (changed)\n" text "${text}")
  file(WRITE ${expected} "${text}")
  run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
  message("${output}")
  string(REPLACE "\r" "" output "${output}")
  string(FIND "${output}" "\n-${line} (changed)\n+${line}\n" diff_at)
  if(status EQUAL 0 OR diff_at EQUAL -1 OR NOT output MATCHES "the transcript differs from")
    message(FATAL_ERROR "a changed transcript did not fail the template's scenario test "
                        "with a diff of the changed line '${line}'")
  endif()
endif()
