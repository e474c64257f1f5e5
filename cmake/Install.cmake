# What `cmake --install` gives a plug-in author: every header under include/wyciszak/, the
# targets' file sets (`#include <wyciszak/support/log.h>`, as in the tree), the static libraries, the package that
# find_package(Wyciszak CONFIG) finds (imported targets Wyciszak::support and the rest,
# wyciszak_add_plugin, wyciszak_add_scenario_test), the toolchain file the libraries were built
# with, the emulated host bin/wyciszak-host.exe, the recording fake host with GoogleTest, and
# share/Wyciszak/wine-env.sh, which prepares Wine for the tests, and share/Wyciszak/new-plugin.cmake,
# which makes a new plug-in project from the templates installed beside it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(WYC_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Wyciszak)

set_target_properties(wyc_protocol PROPERTIES EXPORT_NAME protocol)
set_target_properties(wyc_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(wyc_support PROPERTIES EXPORT_NAME support)
set_target_properties(wyc_heap PROPERTIES EXPORT_NAME heap)
install(TARGETS wyc_protocol wyc_platform wyc_support wyc_heap EXPORT WyciszakTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/wyciszak-heap
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET wyc_test_hosts AND WYC_TEST_HOST)  # with GoogleTest, which the fake host reports through
  # It copies what a request points to as the emulated host's table of request codes says.
  set_target_properties(wyc_test_hosts PROPERTIES EXPORT_NAME test_host)
  set_target_properties(wyc_requests PROPERTIES EXPORT_NAME requests)
  install(TARGETS wyc_test_hosts wyc_requests EXPORT WyciszakTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # GoogleTest, which the fake host reports through, as the package's own: its headers under
  # include/wyciszak/googletest (still <gtest/gtest.h> to a test), its libraries as
  # Wyciszak::gtest and Wyciszak::gtest_main.
  set(gtest_include ${CMAKE_INSTALL_INCLUDEDIR}/wyciszak/googletest)
  foreach(library gtest gtest_main)
    foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${library} ${property})
      if(dirs)
        list(FILTER dirs EXCLUDE REGEX "INSTALL_INTERFACE")
        set_target_properties(${library} PROPERTIES
                              ${property} "${dirs};$<INSTALL_INTERFACE:${gtest_include}>")
      endif()
    endforeach()
  endforeach()
  install(TARGETS gtest gtest_main EXPORT WyciszakTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY /usr/src/googletest/googletest/include/gtest DESTINATION ${gtest_include})
endif()
if(TARGET wyciszak-host)
  set_target_properties(wyciszak-host PROPERTIES EXPORT_NAME host)
  install(TARGETS wyciszak-host EXPORT WyciszakTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT WyciszakTargets NAMESPACE Wyciszak:: DESTINATION ${WYC_PACKAGE_DIR})
configure_package_config_file(cmake/WyciszakConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/WyciszakConfig.cmake
                              INSTALL_DESTINATION ${WYC_PACKAGE_DIR})
# Of any pointer size, so that a project configured without the toolchain file finds the
# package and is told where that file lies (WyciszakConfig.cmake) rather than that the package
# is for 32 bits.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WyciszakConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/WyciszakConfig.cmake
              ${PROJECT_BINARY_DIR}/WyciszakConfigVersion.cmake cmake/WyciszakPlugin.cmake
        DESTINATION ${WYC_PACKAGE_DIR})
if(CMAKE_TOOLCHAIN_FILE)
  install(FILES ${CMAKE_TOOLCHAIN_FILE} DESTINATION ${WYC_PACKAGE_DIR})
endif()
install(PROGRAMS scripts/dll-tables.sh scripts/pe-finish.pl DESTINATION ${WYC_PACKAGE_DIR})
# How wyciszak_add_release packs an author's release, as Wyciszak's own is packed.
install(FILES release/ReleasePacking.cmake DESTINATION ${WYC_PACKAGE_DIR})
# Sourced by an author's shell or CI before ctest: a quiet Wine prefix for the tests.
install(FILES scripts/wine-env.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/Wyciszak)
install(FILES cmake/plugin/dll_entry.c cmake/plugin/export.def.in cmake/plugin/version.rc.in
              cmake/plugin/default.imports cmake/plugin/no_stdio.h cmake/plugin/make_release.cmake
              cmake/plugin/debug_file.cmake
        DESTINATION ${WYC_PACKAGE_DIR}/plugin)
# A new plug-in project in one command (new-plugin.cmake), made from the two templates beside it.
install(FILES cmake/new-plugin.cmake DESTINATION ${CMAKE_INSTALL_DATADIR}/Wyciszak)
install(DIRECTORY examples/hello-plugin/ DESTINATION ${CMAKE_INSTALL_DATADIR}/Wyciszak/template
        PATTERN build EXCLUDE)
install(DIRECTORY examples/hello-c-plugin/ DESTINATION ${CMAKE_INSTALL_DATADIR}/Wyciszak/template-c
        PATTERN build EXCLUDE)
