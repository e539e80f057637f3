# The shipped library as consumers meet it: a versioned soname, the public
# include directory on the target (for add_subdirectory consumers too), and
# install rules for the library, its header, a pkg-config file and a CMake
# package giving qovra::qovra. The version comes from project() alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(qovra PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(qovra PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(qovra::qovra ALIAS qovra)

install(TARGETS qovra EXPORT qovraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qovra/qovra.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qovra)

set(QOVRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qovra)
install(EXPORT qovraTargets NAMESPACE qovra:: DESTINATION ${QOVRA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qovraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qovraConfig.cmake
  INSTALL_DESTINATION ${QOVRA_CMAKE_DIR})
# The soname changes with the major version only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qovraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qovraConfig.cmake ${PROJECT_BINARY_DIR}/qovraConfigVersion.cmake
  DESTINATION ${QOVRA_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so an install to
# another prefix (cmake --install --prefix) still points at itself.
file(RELATIVE_PATH QOVRA_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QOVRA_PC_TO_PREFIX "${QOVRA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qovra.pc.in ${PROJECT_BINARY_DIR}/qovra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qovra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
