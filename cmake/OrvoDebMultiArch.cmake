# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS, set in OrvoInstall.cmake):
# CPack 3.25 writes no Multi-Arch field, so each package named in CPACK_ORVO_MULTIARCH
# ("<package>=<same|foreign>;...") is unpacked, given the field after its Architecture and built
# again with dpkg-deb, xz-compressed as CPack made it, its files owned by root.
foreach(deb ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND dpkg-deb --field "${deb}" Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(value "")
  foreach(entry ${CPACK_ORVO_MULTIARCH})
    if(entry MATCHES "^${package}=(.+)$")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT value)
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/multiarch/${package}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/multiarch")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  if(control MATCHES "(^|\n)Multi-Arch:" OR NOT control MATCHES "(^|\n)Architecture: [^\n]*\n")
    message(FATAL_ERROR "${deb}: a Multi-Arch field already, or no Architecture")
  endif()
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: ${value}\n" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
