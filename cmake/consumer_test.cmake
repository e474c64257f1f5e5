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
#   [-DPLUGIN=<the template's plug-in: hello (the default), or hello_c, the C template>]
#   [-DBUILD_TYPE=<Release (the default), Debug, or NONE for none given>]
#   [-DWORKFLOW=ON: the template configured, built and tested in place, in TEMPLATE, by its
#    workflow preset (cmake --workflow --preset default), as in the unpacked SDK]
#   [-DSHIP_DEBUG=ON: the author's copy asks for the DLL's debug file in its release (FILES)]
#   [-DGENERATOR=<CMake generator for the author's build folder>]
#   [-DELSEWHERE=ON: the author's copy copied to another folder and built in another, which
#    must give the same release archive; not with EMBED or WORKFLOW]
# After the build: hello.dll's version resource as the resource compiler reads it back; its
# sections (debug information kept in a Debug build, and beside the DLL in hello.dll.debug in
# the others); its release archive, holding the DLL, the read-me and the licence (and the debug
# file with SHIP_DEBUG), with SHA256SUMS beside it; and the same archive again, byte for byte,
# when the DLL is linked once more. With CHANGE, after the failing ctest, the build
# target update_transcripts must write the expected transcript back, and ctest pass again.
# The template's plug-in: its name, its one source and the description its version resource
# carries.
if(NOT DEFINED PLUGIN OR PLUGIN STREQUAL "hello")
  set(plugin hello)
  set(plugin_source hello.cpp)
  set(description "Hello: a log line for each chat message")
else()
  set(plugin ${PLUGIN})
  set(plugin_source ${PLUGIN}.c)
  set(description "Hello in C: a log line for each chat message")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)

# A fresh folder for each run; the project that takes the tree in keeps its build folder, which
# holds a build of the whole tree and is brought up to date like any author's.
if(EMBED)
  file(REMOVE_RECURSE ${WORK}/template)
else()
  file(REMOVE_RECURSE ${WORK})
endif()
file(MAKE_DIRECTORY ${WORK})
if(INSTALL_FROM)
  file(REMOVE_RECURSE ${PREFIX})  # a fresh prefix, holding only what this install puts there
  must(${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${PREFIX})
endif()
if(SDK_ARCHIVE)
  must(${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -E tar xf ${SDK_ARCHIVE})
endif()
# The package's include folder holds its own folder alone, the headers all under it.
if(INSTALL_FROM OR SDK_ARCHIVE)
  file(GLOB top RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
  if(NOT top STREQUAL "wyciszak")
    message(FATAL_ERROR "${PREFIX}/include holds '${top}', not the folder wyciszak alone")
  endif()
endif()
if(NOT DEFINED BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()
set(build_type -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
if(BUILD_TYPE STREQUAL "NONE")
  set(build_type)
endif()
if(WORKFLOW)
  # The template as the SDK holds it, with the presets it carries.
  set(project ${TEMPLATE})
  set(build ${TEMPLATE}/build)
  must(${CMAKE_COMMAND} -E chdir ${TEMPLATE} ${CMAKE_COMMAND} --workflow --preset default)
else()
  # The author's copy of the template, which the change below edits.
  set(project ${WORK}/template)
  set(build ${WORK}/build)
  file(COPY ${TEMPLATE}/ DESTINATION ${project})
  if(SHIP_DEBUG)
    file(READ ${project}/CMakeLists.txt text)
    string(REGEX REPLACE "(wyciszak_add_release\\([^)]*)\\)"
           "\\1 FILES \${CMAKE_CURRENT_BINARY_DIR}/${plugin}.dll.debug)" asked "${text}")
    if(asked STREQUAL text)
      message(FATAL_ERROR "${project}/CMakeLists.txt has no wyciszak_add_release(...)")
    endif()
    file(WRITE ${project}/CMakeLists.txt "${asked}")
  endif()
  set(generator)
  if(GENERATOR)
    set(generator -G ${GENERATOR})
  endif()
  if(EMBED)
    must(${CMAKE_COMMAND} -S ${EMBED} -B ${build} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
         -DWYCISZAK_SOURCE=${SOURCE} -DTEMPLATE=${project} ${build_type})
  else()
    must(${CMAKE_COMMAND} -S ${project} -B ${build} ${generator}
         -DCMAKE_TOOLCHAIN_FILE=${PREFIX}/lib/cmake/Wyciszak/mingw-i686.cmake
         -DCMAKE_PREFIX_PATH=${PREFIX} ${build_type})
  endif()
  if(BUILD_TYPE STREQUAL "NONE" AND NOT output MATCHES "no build type given[^\n]*built as Release")
    message(FATAL_ERROR "configured without a build type, but not told it is built as Release:\n${output}")
  endif()
  must(${CMAKE_COMMAND} --build ${build} -j 4)
  must(${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
endif()
message("${output}")
file(GLOB_RECURSE built ${build}/${plugin}.dll)
list(FILTER built EXCLUDE REGEX "/${plugin}-release-stage/")  # the copy packed into the release
if(NOT built)
  message(FATAL_ERROR "no ${plugin}.dll in ${build}")
endif()

# The version resource, read back from the DLL.
must(i686-w64-mingw32-windres -i ${built} -O rc)
foreach(field "FILEVERSION 1, 0, 0, 0" "VALUE \"FileDescription\", \"${description}\""
        "VALUE \"CompanyName\", \"The authors of hello\"" "VALUE \"OriginalFilename\", \"${plugin}.dll\"")
  string(FIND "${output}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${plugin}.dll's version resource lacks ${field}:\n${output}")
  endif()
endforeach()
# Debug information in a Debug build; in the others, as the template asks (DEBUG_INFO BESIDE),
# in <plug-in>.dll.debug beside the DLL, which links it.
must(i686-w64-mingw32-objdump -h ${built})
string(FIND "${output}" ".debug_info" debug_at)
string(FIND "${output}" ".gnu_debuglink" link_at)
if((BUILD_TYPE STREQUAL "Debug") EQUAL (debug_at EQUAL -1)
   OR (BUILD_TYPE STREQUAL "Debug") EQUAL (link_at GREATER -1)
   OR (BUILD_TYPE STREQUAL "Debug") EQUAL (EXISTS ${built}.debug))
  message(FATAL_ERROR "a ${BUILD_TYPE} build of ${plugin}.dll: .debug_info at ${debug_at}, the "
                      "debug link at ${link_at}, ${plugin}.dll.debug beside it: "
                      "'${built}.debug'\n${output}")
endif()
file(SIZE ${built} size)
message("${plugin}.dll (${BUILD_TYPE}): ${size} bytes")

# The release: the archive's entries, the sums beside it, and the archive packed again from a
# DLL linked again.
file(GLOB_RECURSE archive ${build}/${plugin}-1.0.0.0-win32.zip)
if(NOT archive)
  message(FATAL_ERROR "no release archive ${plugin}-1.0.0.0-win32.zip in ${build}")
endif()
get_filename_component(release_folder ${archive} DIRECTORY)
must(unzip -Z1 ${archive})
string(REPLACE "\n" ";" entries "${output}")
list(REMOVE_ITEM entries "")
# The DLL's debug file only when asked for.
set(shipped LICENSE.txt README.txt ${plugin}.dll)
if(SHIP_DEBUG)
  list(APPEND shipped ${plugin}.dll.debug)
endif()
if(NOT entries STREQUAL shipped)
  message(FATAL_ERROR "${archive} holds '${entries}', not '${shipped}'")
endif()
file(SHA256 ${archive} sum)
file(READ ${release_folder}/SHA256SUMS sums)
if(NOT sums STREQUAL "${sum}  ${plugin}-1.0.0.0-win32.zip\n")
  message(FATAL_ERROR "SHA256SUMS reads '${sums}', the archive's sum is ${sum}")
endif()
file(TOUCH ${project}/${plugin_source})
file(REMOVE ${built})
must(${CMAKE_COMMAND} --build ${build} -j 4)
file(SHA256 ${archive} again)
if(NOT again STREQUAL sum)
  message(FATAL_ERROR "the release archive differs when ${plugin}.dll is linked again")
endif()

# The same sources copied to another folder and built in another: the same archive, byte for
# byte (no folder is recorded in the DLL, nor in the debug file whose CRC its link holds).
if(ELSEWHERE)
  file(COPY ${project}/ DESTINATION ${WORK}/elsewhere/sources PATTERN build EXCLUDE)
  must(${CMAKE_COMMAND} -S ${WORK}/elsewhere/sources -B ${WORK}/elsewhere/build ${generator}
       -DCMAKE_TOOLCHAIN_FILE=${PREFIX}/lib/cmake/Wyciszak/mingw-i686.cmake
       -DCMAKE_PREFIX_PATH=${PREFIX} ${build_type})
  must(${CMAKE_COMMAND} --build ${WORK}/elsewhere/build -j 4)
  file(GLOB_RECURSE elsewhere ${WORK}/elsewhere/build/${plugin}-1.0.0.0-win32.zip)
  file(SHA256 ${elsewhere} elsewhere_sum)
  if(NOT elsewhere_sum STREQUAL sum)
    message(FATAL_ERROR "the release archive built from ${WORK}/elsewhere differs from ${archive}")
  endif()
endif()

if(DEFINED CHANGE)
  set(expected ${project}/${plugin}.expected)
  file(READ ${expected} text)
  # The first line holding the text (not read as a list: a transcript line may hold '[').
  if(NOT text MATCHES "\n([^\n]*${CHANGE}[^\n]*)\n")
    message(FATAL_ERROR "${expected} has no line with '${CHANGE}'")
  endif()
  set(line "${CMAKE_MATCH_1}")
  string(REPLACE "${line}\n" "${line} (changed)\n" text "${text}")
  file(WRITE ${expected} "${text}")
  run(${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
  message("${output}")
  string(REPLACE "\r" "" output "${output}")
  string(FIND "${output}" "\n-${line} (changed)\n+${line}\n" diff_at)
  if(status EQUAL 0 OR diff_at EQUAL -1 OR NOT output MATCHES "the transcript differs from")
    message(FATAL_ERROR "a changed transcript did not fail the template's scenario test "
                        "with a diff of the changed line '${line}'")
  endif()
  # Written anew from a run, the diff shown, and the test passing again.
  must(${CMAKE_COMMAND} --build ${build} --target update_transcripts)
  message("${output}")
  string(REPLACE "\r" "" output "${output}")
  string(FIND "${output}" "\n-${line} (changed)\n+${line}\n" diff_at)
  file(READ ${expected} updated)
  string(FIND "${updated}" "\n${line}\n" line_at)
  if(diff_at EQUAL -1 OR line_at EQUAL -1 OR NOT output MATCHES "wrote the expected transcript")
    message(FATAL_ERROR "update_transcripts did not write the changed line '${line}' back")
  endif()
  must(${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
endif()
