# The tree as other authors meet it: the template built in a fresh folder against the package
# installed from this build (configured without a build type), and, as a Debug build, inside a
# project that takes the tree in. Each configures and
# builds a project of its own in a folder of its own, so they run side by side; they share a
# label (ctest -L consumer). Each runs again only when what it builds from changed since it
# last passed (wyc_unless_passed).
wyc_unless_passed(unless package_builds_template)
add_test(NAME package_builds_template
         COMMAND ${unless} ${CMAKE_COMMAND} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                 -DPREFIX=${PROJECT_BINARY_DIR}/consumer/installed
                 -DTEMPLATE=${PROJECT_SOURCE_DIR}/examples/hello-plugin
                 -DWORK=${PROJECT_BINARY_DIR}/consumer/from-package -DBUILD_TYPE=NONE
                 -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
set_tests_properties(package_builds_template PROPERTIES LABELS consumer SKIP_REGULAR_EXPRESSION "^unchanged since it last passed")
# The C template, a project in C alone, built the same way against a package of its own, its
# release asked to carry the DLL's debug file too, and built again from another folder in
# another, which must give the same archive; with Ninja where it is installed, which wants each
# file a rule depends on named as some rule's product.
find_program(WYC_NINJA ninja)
set(c_generator)
if(WYC_NINJA)
  set(c_generator -DGENERATOR=Ninja)
endif()
wyc_unless_passed(unless package_builds_c_template)
add_test(NAME package_builds_c_template
         COMMAND ${unless} ${CMAKE_COMMAND} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                 -DPREFIX=${PROJECT_BINARY_DIR}/consumer/installed-c
                 -DTEMPLATE=${PROJECT_SOURCE_DIR}/examples/hello-c-plugin -DPLUGIN=hello_c
                 -DWORK=${PROJECT_BINARY_DIR}/consumer/from-package-c -DSHIP_DEBUG=ON
                 -DELSEWHERE=ON ${c_generator} -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
set_tests_properties(package_builds_c_template PROPERTIES LABELS consumer SKIP_REGULAR_EXPRESSION "^unchanged since it last passed")
# The tree taken into another project with FetchContent, the template built inside that project.
wyc_unless_passed(unless embedded_tree_builds_template)
add_test(NAME embedded_tree_builds_template
         COMMAND ${unless} ${CMAKE_COMMAND} -DEMBED=${PROJECT_SOURCE_DIR}/cmake/embedding
                 -DSOURCE=${PROJECT_SOURCE_DIR} -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
                 -DTEMPLATE=${PROJECT_SOURCE_DIR}/examples/hello-plugin
                 -DWORK=${PROJECT_BINARY_DIR}/consumer/embedded -DBUILD_TYPE=Debug
                 -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
set_tests_properties(embedded_tree_builds_template PROPERTIES LABELS consumer SKIP_REGULAR_EXPRESSION "^unchanged since it last passed")
# A new project from new-plugin.cmake, in C++ and in C, against a package installed from this
# build: made, then built and tested by its own ci.sh. (The same from the SDK archive is beside
# the archive, release/sdk/.)
foreach(language CXX C)
  string(TOLOWER ${language} suffix)
  wyc_unless_passed(unless package_new_plugin_${suffix})
  add_test(NAME package_new_plugin_${suffix}
           COMMAND ${unless} ${CMAKE_COMMAND} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                   -DPREFIX=${PROJECT_BINARY_DIR}/consumer/installed-new-${suffix}
                   -DWORK=${PROJECT_BINARY_DIR}/consumer/new-plugin-${suffix}
                   -DNAME=quiet_${suffix} -DLANGUAGE=${language}
                   -P ${PROJECT_SOURCE_DIR}/cmake/new_plugin_test.cmake)
  set_tests_properties(package_new_plugin_${suffix} PROPERTIES LABELS consumer
                       SKIP_REGULAR_EXPRESSION "^unchanged since it last passed")
endforeach()
# What new-plugin.cmake refuses, and what it makes of a name, from the tree, without a build.
add_test(NAME new_plugin_refuses_and_renames
         COMMAND ${CMAKE_COMMAND} -DGENERATOR=${PROJECT_SOURCE_DIR}/cmake/new-plugin.cmake
                 -DWORK=${PROJECT_BINARY_DIR}/consumer/new-plugin-cases
                 -P ${PROJECT_SOURCE_DIR}/cmake/new_plugin_cases.cmake)
