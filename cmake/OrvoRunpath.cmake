# Run at install time after an installed library or program got its RUNPATH (orvo_install_runpath
# in OrvoLibrary.cmake): drops the entries that name a folder the dynamic linker searches anyway,
# as Debian wants of files in the system folders. Each $ORIGIN-relative entry is resolved against
# the folder the file is installed in; an entry reaching /usr/lib/<triplet> (the packages' prefix
# /usr) goes, one reaching the design-time layer's private folder or a folder under another
# prefix (/opt/orvo, /usr/local) stays. A file left with no entry loses its RUNPATH.
#
# Set by the caller: ORVO_RUNPATH_FILE (the installed file, DESTDIR included), ORVO_RUNPATH_DIR
# (its folder as the loader sees it, DESTDIR left out), ORVO_RUNPATH (the entries given to the
# file), ORVO_RUNPATH_SYSTEM (the loader's default folders).
string(REPLACE ":" ";" entries "${ORVO_RUNPATH}")
set(kept "")
foreach(entry ${entries})
  string(REPLACE "$ORIGIN" "${ORVO_RUNPATH_DIR}" folder "${entry}")
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  list(FIND ORVO_RUNPATH_SYSTEM "${folder}" system)  # (no IN_LIST: install scripts run without policies)
  if(system EQUAL -1)
    list(APPEND kept "${entry}")
  endif()
endforeach()
if(NOT kept STREQUAL entries)
  list(JOIN kept ":" runpath)
  file(RPATH_SET FILE "${ORVO_RUNPATH_FILE}" NEW_RPATH "${runpath}")
endif()
