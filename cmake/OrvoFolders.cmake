# orvo_add_tree_folders(): adds every folder below the current one that has a CMakeLists.txt,
# in sorted order (nested folders too: they do not add their own subfolders). Folders kept apart
# are left out with everything below them: the hand-written fixture schema (added by the top
# level) and the consumer project of tests/consumer (a project of its own, built against the
# installed library). ORVO_DIR_FILTER (a regular expression) limits a development build to some
# folders.
set(ORVO_TREE_APART ${PROJECT_SOURCE_DIR}/tests/base/model/fixture ${PROJECT_SOURCE_DIR}/tests/consumer)

function(orvo_add_tree_folders)
  file(GLOB_RECURSE all LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(dirs "")
  foreach(d ${all})
    if(NOT IS_DIRECTORY ${d} OR NOT EXISTS ${d}/CMakeLists.txt)
      continue()
    endif()
    set(apart FALSE)
    foreach(a ${ORVO_TREE_APART})
      if(d STREQUAL a OR d MATCHES "^${a}/")
        set(apart TRUE)
      endif()
    endforeach()
    if(NOT apart)
      list(APPEND dirs ${d})
    endif()
  endforeach()
  if(ORVO_DIR_FILTER)
    list(FILTER dirs INCLUDE REGEX "${ORVO_DIR_FILTER}")
  endif()
  list(SORT dirs)
  foreach(d ${dirs})
    add_subdirectory(${d})
  endforeach()
endfunction()
