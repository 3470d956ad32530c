# Install rules of the whole project, included by the top level after every folder: the CMake
# package `orvo` (orvoConfig.cmake, orvoConfigVersion.cmake, orvoTargets.cmake), one pkg-config
# file per deliverable package, the documents every package carries and the Debian packages of
# CPack. The libraries and programs install themselves (orvo_add_library, orvo_add_program), the
# man pages with orvo_add_manpage (OrvoManpage.cmake), the API reference with the target orvo_doc
# (OrvoDoc.cmake).
#
# The target orvo_packaged builds everything the packages hold; `cpack -G DEB` after it.
include(CMakePackageConfigHelpers)

set(ORVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvo)
set(ORVO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(ORVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Only the run-time's libraries (component runtime) are exported: a design-time library is not
# (_orvo_install_library), so that liborvo-dev names no file of another package.
install(TARGETS orvo_package1 orvo_package2 EXPORT orvoTargets)
install(EXPORT orvoTargets NAMESPACE orvo:: DESTINATION ${ORVO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvoConfig.cmake INSTALL_DESTINATION ${ORVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvoConfig.cmake ${PROJECT_BINARY_DIR}/orvoConfigVersion.cmake
  DESTINATION ${ORVO_CMAKE_DIR} COMPONENT dev)

# pkg-config files name the prefix they are installed under, in canonical paths (-I/usr/include,
# as pkg-config then leaves out, rather than a path walking up from their own folder): the
# configured file keeps @ORVO_PC_PREFIX@, which the install fills with the install prefix (that of
# `cmake --install --prefix`, /usr in the packages).
set(ORVO_PC_PREFIX "@ORVO_PC_PREFIX@")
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
  # uuid) themselves, and no installed header includes a header of those: the packages require
  # nothing but the base run-time (and the C++ library's threads, -pthread).
  if(pkg STREQUAL "base")
    set(ORVO_PC_REQUIRES "")
  else()
    set(ORVO_PC_REQUIRES "orvo-base = ${PROJECT_VERSION}")
  endif()
  set(template ${PROJECT_BINARY_DIR}/pkgconfig/orvo-${pkg}.pc.in)
  set(installed ${PROJECT_BINARY_DIR}/pkgconfig/install/orvo-${pkg}.pc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/orvo.pc.in ${template} @ONLY)
  install(CODE "string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" ORVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${template}\" \"${installed}\" @ONLY)" COMPONENT dev)
  install(FILES ${installed} DESTINATION ${ORVO_PKGCONFIG_DIR} COMPONENT dev)
endforeach()

# The components and their Debian packages: each component some install rule names (editor,
# design and tools only when their folders are built; doc when the API reference can be built,
# OrvoDoc.cmake) becomes its package.
get_cmake_property(installed COMPONENTS)
set(ORVO_COMPONENTS runtime dev)
foreach(component design editor tools doc)
  if(component IN_LIST installed)
    list(APPEND ORVO_COMPONENTS ${component})
  endif()
endforeach()
list(REMOVE_ITEM installed ${ORVO_COMPONENTS} Unspecified)
if(installed)
  message(FATAL_ERROR "OrvoInstall: install components without a Debian package: ${installed}")
endif()
set(ORVO_DEB_NAME_runtime liborvo${PROJECT_VERSION_MAJOR})
set(ORVO_DEB_NAME_dev liborvo-dev)
set(ORVO_DEB_NAME_design orvo-design)
set(ORVO_DEB_NAME_editor orvo-sessioneditor)
set(ORVO_DEB_NAME_tools orvo-tools)
set(ORVO_DEB_NAME_doc orvo-doc)

# Every package's /usr/share/doc/<package>/: the copyright and the changelog (compressed, as
# Debian ships it); the lintian overrides of the package, one line with its reason each.
set(ORVO_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${ORVO_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${ORVO_PACKAGING_DIR}/changelog' > '${ORVO_CHANGELOG_GZ}'"
  DEPENDS ${ORVO_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog" VERBATIM)
# Built by `all`: a plain build installs.
add_custom_target(orvo_package_docs ALL DEPENDS ${ORVO_CHANGELOG_GZ})
foreach(component ${ORVO_COMPONENTS})
  if(NOT DEFINED ORVO_DEB_NAME_${component})
    message(FATAL_ERROR "OrvoInstall: no Debian package named for the install component '${component}'")
  endif()
  set(deb ${ORVO_DEB_NAME_${component}})
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb})
  install(FILES ${ORVO_PACKAGING_DIR}/copyright ${ORVO_CHANGELOG_GZ} DESTINATION ${docdir} COMPONENT ${component})
  if(EXISTS ${ORVO_PACKAGING_DIR}/lintian/${component})
    install(FILES ${ORVO_PACKAGING_DIR}/lintian/${component} RENAME ${deb}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
  endif()
endforeach()
# The developer's documents: the README, the architecture (with its pictures when built) and the
# examples, the consumer program among them.
set(ORVO_DEV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORVO_DEB_NAME_dev})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  DESTINATION ${ORVO_DEV_DOCDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/sessions.ini DESTINATION ${ORVO_DEV_DOCDIR}/examples COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/tests/consumer/CMakeLists.txt ${PROJECT_SOURCE_DIR}/tests/consumer/consumer.cpp
  DESTINATION ${ORVO_DEV_DOCDIR}/examples/consumer COMPONENT dev)
if(TARGET orvo_pictures)
  install(FILES ${ORVO_PICTURES} DESTINATION ${ORVO_DEV_DOCDIR} COMPONENT dev OPTIONAL)
endif()

# Everything the packages hold but the API reference (orvo_doc, built on its own for the
# packages): the libraries, the programs, the design-time layer, the man pages and the documents
# (the tests, benchmarks and examples are not packaged).
add_custom_target(orvo_packaged)
add_dependencies(orvo_packaged orvo_libraries orvo_package_docs)
function(_orvo_collect_packaged dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" OR t MATCHES "^orvo_manpage_")
      add_dependencies(orvo_packaged ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _orvo_collect_packaged(${sub})
  endforeach()
endfunction()
foreach(top platform base apis design tools)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
    _orvo_collect_packaged(${PROJECT_SOURCE_DIR}/${top})
  endif()
endforeach()
if(TARGET orvo_pictures)
  add_dependencies(orvo_packaged orvo_pictures)
endif()

# Debian packages (cpack -G DEB), in /usr with the libraries under /usr/lib/<triplet>.
set(ORVO_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>" CACHE STRING
  "The Maintainer field of the Debian packages, 'Name <address>' (default: DEBFULLNAME and DEBEMAIL)")
if(ORVO_PACKAGE_MAINTAINER STREQUAL " <>")
  set_property(CACHE ORVO_PACKAGE_MAINTAINER PROPERTY VALUE "ORVO maintainers <maintainers@orvo.invalid>")
endif()
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "ORVO")
set(CPACK_PACKAGE_CONTACT "${ORVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${ORVO_PACKAGING_PREFIX})
# Stripped as Debian's dh_strip does, .comment and .note included, once the components are in
# their staging folders (OrvoDebStrip.cmake); CPack's own strip would leave those sections.
set(CPACK_STRIP_FILES OFF)
set(CPACK_ORVO_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/OrvoDebStrip.cmake)
# The Multi-Arch field, which CPack cannot write: each package named here is repacked with
# dpkg-deb once made (OrvoDebMultiArch.cmake). The run-time and development packages can be
# installed for several architectures side by side (their files lie in the architecture's folders
# or are the same for every architecture); the API reference serves every architecture.
set(CPACK_ORVO_MULTIARCH "${ORVO_DEB_NAME_runtime}=same;${ORVO_DEB_NAME_dev}=same;${ORVO_DEB_NAME_doc}=foreign")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/OrvoDebMultiArch.cmake)
# xz, as Debian's own packages: the API reference's package shrinks about six times against gzip.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ORVO_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps for every package: the libraries of liborvo4 are found in its staging folder
# (OrvoCPackConfig.cmake names it), its shlibs file gives their package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/OrvoCPackConfig.cmake)
set(CPACK_ORVO_RUNTIME_LIBDIR ${CMAKE_INSTALL_LIBDIR})
# The shlibs file of liborvo4, one line per library of the run-time: a newer 4.x keeps the ABI of
# 4.68 (same SONAME), so a user needs at least this version. Written here rather than by CPack,
# whose switch holds for every package (the design-time layer's private libraries have no place
# in a shlibs file).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
get_property(libs GLOBAL PROPERTY ORVO_RUNTIME_LIBRARIES)
set(shlibs "")
foreach(lib ${libs})
  get_target_property(out ${lib} OUTPUT_NAME)
  if(NOT out)
    set(out ${lib})
  endif()
  string(APPEND shlibs "lib${out} ${PROJECT_VERSION_MAJOR} ${ORVO_DEB_NAME_runtime} (>= ${PROJECT_VERSION})\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/shlibs CONTENT "${shlibs}")

# One description per package: a synopsis and what the package holds (no project-wide summary,
# which CPack would put above each).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ORVO_DEB_NAME_runtime})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "C++ client library for the marketplace's XML web services
ORVO calls the marketplace's XML web services (Trading, Shopping, Finding,
the Large Merchant Services, the post-order services and more) from C++:
a component per service, a schema object model generated from each
service's schema, an XML engine and HTTPS transports on libcurl.
.
This package holds the shared libraries: the base run-time and the
libraries of each service.")
# The ldconfig trigger (instead of maintainer scripts calling ldconfig).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/shlibs ${ORVO_PACKAGING_DIR}/triggers
  ${ORVO_PACKAGING_DIR}/postinst ${ORVO_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${ORVO_DEB_NAME_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# What the installed headers, the CMake package and the .pc files need: the compiler's C++20
# library (libstdc++-dev comes with any C++ compiler) and nothing else; pkg-config and the API
# reference are suggested.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "pkgconf | pkg-config, cmake (>= 3.25)")
if(doc IN_LIST ORVO_COMPONENTS)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS ", ${ORVO_DEB_NAME_doc}")
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION "C++ client library for the marketplace's XML web services - development
ORVO calls the marketplace's XML web services from C++.
.
This package holds what programs using the libraries are built with: the
headers under /usr/include/orvo (generated schema headers among them), the
development links, the CMake package orvo and the pkg-config files
orvo-base, orvo-package1 and orvo-package2, with the README, the
architecture and an example program.")
set(CPACK_DEBIAN_DESIGN_PACKAGE_NAME ${ORVO_DEB_NAME_design})
set(CPACK_DEBIAN_DESIGN_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_DESIGN_DEPENDS runtime)
set(CPACK_DEBIAN_DESIGN_DESCRIPTION "ORVO design-time layer and its IDE host
The design-time packages of ORVO's components (ORVO11AD.so, ORVO11AD1.so,
ORVO11AD2.so), the IDE plug-in that loads them and the host program
orvo_ide_host standing in for the IDE, with the IDE's design-time
interfaces (libdesignide280.so) and a file-backed registry, all in the
private folder /usr/lib/<triplet>/orvo/design.")
set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME ${ORVO_DEB_NAME_editor})
set(CPACK_DEBIAN_EDITOR_PACKAGE_SECTION net)
set(CPACK_COMPONENT_EDITOR_DEPENDS runtime)
set(CPACK_DEBIAN_EDITOR_DESCRIPTION "ORVO session editor
A Qt 6 program that creates, edits and saves ORVO session settings files
section by section and tries a section against the services.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${ORVO_DEB_NAME_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "ORVO command-line program
The program orvo calls the marketplace's XML web services from the
command line through the ORVO libraries, with its man page and bash
completion.")
set(CPACK_DEBIAN_DOC_PACKAGE_NAME ${ORVO_DEB_NAME_doc})
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DOC_DESCRIPTION "ORVO API reference
The reference of ORVO's C++ interface in HTML, made by Doxygen from the
headers, the generated schema classes included (each property with its
type, list element class and enumeration values), with the architecture
and its pictures, under /usr/share/doc/orvo-doc.")
include(CPack)
