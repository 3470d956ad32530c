# Man pages written in scdoc (Debian package scdoc), turned into roff and compressed at build time.
#
#   orvo_add_manpage(<source.N.scd> COMPONENT <install component>)
#       <source> relative to the current folder; with ORVO_INSTALL the page <name>.N.gz is built
#       with `all` and installed into share/man/manN of the component. Without scdoc the page
#       is left out (with a message once): the libraries and the tests do not need it, the
#       packages do.
find_program(ORVO_SCDOC scdoc)
find_program(ORVO_GZIP gzip)
if(NOT ORVO_SCDOC)
  message(STATUS "scdoc not found: no man pages (Debian package scdoc)")
endif()

function(orvo_add_manpage source)
  cmake_parse_arguments(M "" "COMPONENT" "" ${ARGN})
  if(NOT M_COMPONENT)
    message(FATAL_ERROR "orvo_add_manpage(${source}): COMPONENT is required")
  endif()
  get_filename_component(file ${source} NAME)
  if(NOT file MATCHES "^(.+)\\.([1-9])\\.scd$")
    message(FATAL_ERROR "orvo_add_manpage(${source}): the file name is <name>.<section>.scd")
  endif()
  set(page ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  # Only installed pages are made (a subproject's build makes none).
  if(NOT ORVO_INSTALL OR NOT ORVO_SCDOC OR NOT ORVO_GZIP)
    return()
  endif()
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set(roff ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.${section})
  set(out ${roff}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND sh -c "'${ORVO_SCDOC}' < '${source}' > '${roff}' && '${ORVO_GZIP}' -9nf '${roff}'"
    DEPENDS ${source}
    COMMENT "Man page ${page}(${section})" VERBATIM)
  string(MAKE_C_IDENTIFIER ${page} id)
  add_custom_target(orvo_manpage_${id}_${section} ALL DEPENDS ${out})
  if(ORVO_INSTALL)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${M_COMPONENT})
  endif()
endfunction()
