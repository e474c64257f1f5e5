# A plug-in author's new project, made by new-plugin.cmake as the author makes it: the package
# installed from this build into PREFIX (INSTALL_FROM), or the SDK archive unpacked into WORK
# (SDK_ARCHIVE, PREFIX then inside it); the generator run from the package's share/Wyciszak/ in
# WORK; then the project's own ci.sh, the one step of its CI workflow, with no WYCISZAK_SDK in
# the environment, so that the presets must find the SDK the project was made from. It must
# configure, build and pass ctest as made, the DLL carrying version 0.1.0.0.
#   -DPREFIX=<package folder> -DWORK=<scratch folder> -DNAME=<the plug-in's name>
#   [-DLANGUAGE=C] [-DINSTALL_FROM=<build folder>] [-DSDK_ARCHIVE=<zip>]
include(${CMAKE_CURRENT_LIST_DIR}/consumer_steps.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(INSTALL_FROM)
  file(REMOVE_RECURSE ${PREFIX})
  must(${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${PREFIX})
endif()
if(SDK_ARCHIVE)
  must(${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -E tar xf ${SDK_ARCHIVE})
endif()
set(language)
set(tests 3)  # the scenario test, the verifier's and the unit tests
if(LANGUAGE STREQUAL "C")
  set(language -D LANGUAGE=C)
  set(tests 2)
endif()
must(${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -D NAME=${NAME} ${language}
     -P ${PREFIX}/share/Wyciszak/new-plugin.cmake)
message("${output}")
set(project ${WORK}/${NAME})
# The workflow's steps: the checkout and ci.sh, nothing else to keep in step with ci.sh.
file(STRINGS ${project}/.github/workflows/ci.yml steps REGEX "^ *- (run|uses):")
if(NOT steps MATCHES "^ *- uses: actions/checkout@v[0-9]+; *- run: \\./ci\\.sh$")
  message(FATAL_ERROR "the workflow's steps are '${steps}', not the checkout and ./ci.sh")
endif()
must(${CMAKE_COMMAND} -E env --unset=WYCISZAK_SDK --unset=WINEPREFIX ${project}/ci.sh)
message("${output}")
if(NOT output MATCHES "100% tests passed, 0 tests failed out of ${tests}\n")
  message(FATAL_ERROR "${NAME}'s ci.sh did not pass its ${tests} test(s)")
endif()
# $WYCISZAK_SDK, when set, is the SDK the presets build against.
run(${CMAKE_COMMAND} -E env WYCISZAK_SDK=${WORK}/no-sdk-here
    ${CMAKE_COMMAND} -S ${project} --preset default -B ${WORK}/elsewhere)
string(REGEX REPLACE "[ \n]+" " " flat "${output}")  # CMake breaks a message over lines
if(status EQUAL 0 OR NOT flat MATCHES "no Wyciszak SDK in ${WORK}/no-sdk-here: set the environment")
  message(FATAL_ERROR "the presets did not take the SDK from WYCISZAK_SDK (${status}):\n${output}")
endif()
must(i686-w64-mingw32-windres -i ${project}/build/${NAME}.dll -O rc)
if(NOT output MATCHES "FILEVERSION 0, 1, 0, 0")
  message(FATAL_ERROR "${NAME}.dll's version resource is not 0.1.0.0:\n${output}")
endif()
