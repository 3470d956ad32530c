# The API reference, built by the target orvo_doc only (the packaging stage builds it; `all` does
# not): Doxygen (Debian package doxygen) over the installed headers, the generated schema headers
# included, then docs/doxygen_trim.py, which shows the schema object model's own members once
# instead of on every schema class's page. The architecture's pictures, drawn by Graphviz
# (graphviz) from docs/*.dot, come with `all` (liborvo-dev carries them beside the architecture).
# Both are installed by the component doc (package orvo-doc) under share/doc/orvo-doc/.
#
# ORVO_DOC_WARN_AS_ERROR (default ON) makes a Doxygen warning fail the build.
find_package(Doxygen QUIET)
find_program(ORVO_DOT dot)
option(ORVO_DOC_WARN_AS_ERROR "A Doxygen warning fails the API reference" ON)
if(NOT DOXYGEN_FOUND OR NOT ORVO_DOT)
  message(STATUS "Doxygen or Graphviz not found: no API reference (Debian packages doxygen, graphviz)")
  return()
endif()

set(ORVO_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(ORVO_PICTURES "")
foreach(picture layers call-path)
  set(svg ${ORVO_DOC_DIR}/${picture}.svg)
  add_custom_command(OUTPUT ${svg}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVO_DOC_DIR}
    COMMAND ${ORVO_DOT} -Tsvg -o ${svg} ${PROJECT_SOURCE_DIR}/docs/${picture}.dot
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${picture}.dot
    COMMENT "Drawing docs/${picture}.dot" VERBATIM)
  list(APPEND ORVO_PICTURES ${svg})
endforeach()
add_custom_target(orvo_pictures ALL DEPENDS ${ORVO_PICTURES})

# What the reference reads: the public headers as installed (through the include root, so they
# are named <orvo/...>), not the design-time layer's nor the HTTP engine's internal ones.
if(ORVO_DOC_WARN_AS_ERROR)
  set(ORVO_DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
else()
  set(ORVO_DOXYGEN_WARN_AS_ERROR NO)
endif()
set(ORVO_DOXYFILE ${ORVO_DOC_DIR}/Doxyfile)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ORVO_DOXYFILE} @ONLY)
set(ORVO_DOC_FULL_DOCDIR ${ORVO_PACKAGING_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/orvo-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/doc-base.in ${ORVO_DOC_DIR}/doc-base.configured @ONLY)
set(ORVO_DOC_STAMP ${ORVO_DOC_DIR}/html.stamp)
# The reference is made again when an installed header changes, a generated one among them.
set(ORVO_DOC_SOURCES "")
get_property(libs GLOBAL PROPERTY ORVO_RUNTIME_LIBRARIES)
foreach(lib ${libs})
  get_target_property(sets ${lib} INTERFACE_HEADER_SETS)
  foreach(set ${sets})
    if(set STREQUAL "HEADERS")
      get_target_property(files ${lib} HEADER_SET)
    else()
      get_target_property(files ${lib} HEADER_SET_${set})
    endif()
    list(APPEND ORVO_DOC_SOURCES ${files})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${ORVO_DOC_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVO_DOC_DIR}/html ${ORVO_DOC_DIR}/doc-base
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVO_PICTURES} ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md ${ORVO_DOC_DIR}
  COMMAND ${DOXYGEN_EXECUTABLE} ${ORVO_DOXYFILE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/docs/doxygen_trim.py ${ORVO_DOC_DIR}/html
    ${PROJECT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVO_DOC_DIR}/doc-base.configured ${ORVO_DOC_DIR}/doc-base
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVO_DOC_STAMP}
  DEPENDS ${ORVO_DOXYFILE} ${ORVO_DOC_SOURCES} ${ORVO_PICTURES} ${PROJECT_SOURCE_DIR}/docs/mainpage.md
    ${PROJECT_SOURCE_DIR}/docs/doxygen_filter.py ${PROJECT_SOURCE_DIR}/docs/doxygen_trim.py
    ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md ${ORVO_DOC_DIR}/doc-base.configured
  WORKING_DIRECTORY ${ORVO_DOC_DIR}
  COMMENT "API reference (Doxygen)" VERBATIM)
add_custom_target(orvo_doc DEPENDS ${ORVO_DOC_STAMP})
# The generated schema headers come with the libraries' build.
add_dependencies(orvo_doc orvo_libraries)

set(ORVO_DOC_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvo-doc)
install(DIRECTORY ${ORVO_DOC_DIR}/html DESTINATION ${ORVO_DOC_DOCDIR} COMPONENT doc OPTIONAL)
install(FILES ${ORVO_PICTURES} ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md DESTINATION ${ORVO_DOC_DOCDIR}
  COMPONENT doc OPTIONAL)
# The reference's registration with doc-base, as Debian's documentation packages have it: it names
# the reference where the packages put it, and is there once the reference is built.
install(FILES ${ORVO_DOC_DIR}/doc-base DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base RENAME orvo-doc
  COMPONENT doc OPTIONAL)
