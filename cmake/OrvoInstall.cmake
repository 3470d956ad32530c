# Install rules of the whole project, included by the top level after every folder: the CMake
# package `orvo` (orvoConfig.cmake, orvoConfigVersion.cmake, orvoTargets.cmake), one pkg-config
# file per deliverable package and the Debian packages of CPack. The libraries install themselves
# (orvo_add_library).
include(CMakePackageConfigHelpers)

set(ORVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvo)
set(ORVO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS orvo_package1 orvo_package2 EXPORT orvoTargets)
install(EXPORT orvoTargets NAMESPACE orvo:: DESTINATION ${ORVO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvoConfig.cmake INSTALL_DESTINATION ${ORVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvoConfig.cmake ${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake
  DESTINATION ${ORVO_CMAKE_DIR} COMPONENT dev)

# pkg-config files find the prefix from their own place, so the installed tree can move.
file(RELATIVE_PATH ORVO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVO_PC_TO_PREFIX "${ORVO_PC_TO_PREFIX}")
foreach(pkg ${ORVO_LINKED_PACKAGES})
  set(ORVO_PC_NAME orvo-${pkg})
  set(ORVO_PC_DESCRIPTION "ORVO ${ORVO_PACKAGE_DESCRIPTION_${pkg}}")
  set(ORVO_PC_LIBS "")
  get_property(libs GLOBAL PROPERTY ORVO_PACKAGE_LIBS_${pkg})
  foreach(lib ${libs})
    get_target_property(out ${lib} OUTPUT_NAME)
    if(NOT out)
      set(out ${lib})
    endif()
    string(APPEND ORVO_PC_LIBS " -l${out}")
  endforeach()
  # The libraries are shared and name what they link privately (libcurl, libxml2, zlib, OpenSSL,
  # uuid) themselves, and no installed header includes one of those but libcurl's, which lives
  # on the compiler's own path: the packages require nothing but the base run-time.
  if(pkg STREQUAL "base")
    set(ORVO_PC_REQUIRES "")
  else()
    set(ORVO_PC_REQUIRES "orvo-base = ${PROJECT_VERSION}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/orvo.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/orvo-${pkg}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/orvo-${pkg}.pc DESTINATION ${ORVO_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

# Debian packages (cpack -G DEB): the shared libraries, and a -dev package with the headers, the
# namelinks, the CMake package and the pkg-config files; the design-time layer (its packages, the
# plug-in and the host standing in for the IDE) and the session editor in packages of their own.
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "ORVO")
set(CPACK_PACKAGE_CONTACT "ORVO maintainers <orvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++ client library for the marketplace's XML web services")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
get_property(ORVO_INSTALL_COMPONENTS GLOBAL PROPERTY ORVO_INSTALL_COMPONENTS)
set(CPACK_COMPONENTS_ALL runtime dev ${ORVO_INSTALL_COMPONENTS})
list(REMOVE_DUPLICATES CPACK_COMPONENTS_ALL)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DESIGN_DEPENDS runtime)
set(CPACK_COMPONENT_EDITOR_DEPENDS runtime)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liborvo${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "ORVO shared libraries: the base run-time and the service packages")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME liborvo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What the CMake package looks for (orvoConfig.cmake): the development files of the libraries the
# run-time links, and pkg-config for uuid.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libcurl4-openssl-dev, libxml2-dev, zlib1g-dev, libssl-dev, uuid-dev, pkgconf | pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION "ORVO headers, CMake package and pkg-config files")
set(CPACK_DEBIAN_DESIGN_PACKAGE_NAME orvo-design)
set(CPACK_DEBIAN_DESIGN_PACKAGE_SECTION devel)
# These two use the libraries of liborvo4, which dpkg-shlibdeps does not see from their own
# staging folders: their dependencies are listed (liborvo4 itself comes with the component's).
set(CPACK_DEBIAN_DESIGN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DESIGN_DESCRIPTION "ORVO design-time packages, the IDE plug-in and the host program standing in for the IDE")
set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME orvo-sessioneditor)
set(CPACK_DEBIAN_EDITOR_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EDITOR_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_EDITOR_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4)")
set(CPACK_DEBIAN_EDITOR_DESCRIPTION "ORVO session editor: creates, edits, saves and tests session settings files")
include(CPack)
