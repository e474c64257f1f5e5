# The package as another author meets it: the template built in a fresh folder against the
# package installed from this build. Each configures and builds a project of its own, so they
# share a lock and a label.
add_test(NAME package_builds_template
         COMMAND ${CMAKE_COMMAND} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                 -DPREFIX=${PROJECT_BINARY_DIR}/consumer/installed
                 -DTEMPLATE=${PROJECT_SOURCE_DIR}/examples/hello-plugin
                 -DWORK=${PROJECT_BINARY_DIR}/consumer/from-package
                 -P ${PROJECT_SOURCE_DIR}/cmake/consumer_test.cmake)
set_tests_properties(package_builds_template PROPERTIES LABELS consumer RESOURCE_LOCK consumer)
