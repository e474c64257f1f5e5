# What `cmake --install` gives a plug-in author: the headers in their source layout (so that
# `#include "support/log.h"` works), the static libraries, the package that
# find_package(Wyciszak CONFIG) finds (imported targets Wyciszak::support and the rest,
# wyciszak_add_plugin, wyciszak_add_scenario_test), the toolchain file the libraries were built
# with, the emulated host bin/wyciszak-host.exe, the recording fake host with GoogleTest, and
# share/Wyciszak/wine-env.sh, which prepares Wine for the tests.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(WYC_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Wyciszak)

install(DIRECTORY protocol support DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
install(FILES platform/platform.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/platform)

set_target_properties(wyc_protocol PROPERTIES EXPORT_NAME protocol)
set_target_properties(wyc_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(wyc_support PROPERTIES EXPORT_NAME support)
set_target_properties(wyc_heap PROPERTIES EXPORT_NAME heap)
install(TARGETS wyc_protocol wyc_platform wyc_support wyc_heap EXPORT WyciszakTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/wyciszak-heap)
if(TARGET wyc_test_hosts AND INSTALL_GTEST)  # the fake host reports through GoogleTest
  # It copies what a request points to as the emulated host's table of request codes says.
  set_target_properties(wyc_test_hosts PROPERTIES EXPORT_NAME test_host)
  set_target_properties(wyc_requests PROPERTIES EXPORT_NAME requests)
  install(TARGETS wyc_test_hosts wyc_requests EXPORT WyciszakTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES testing/fake_host.h testing/programmed_host.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/testing)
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
        DESTINATION ${WYC_PACKAGE_DIR}/plugin)
