# orvo_add_tree_folders(): adds every folder below the current one that has a CMakeLists.txt,
# in sorted order (nested folders too: they do not add their own subfolders). The hand-written
# fixture schema is added by the top level, and ORVO_DIR_FILTER (a regular expression) limits a
# development build to some folders.
function(orvo_add_tree_folders)
  file(GLOB_RECURSE all LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(dirs "")
  foreach(d ${all})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt AND NOT "${d}" STREQUAL "${PROJECT_SOURCE_DIR}/tests/base/fixture")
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
