# Run by cpack once every component is installed into its staging folder and before the packages
# are made (CPACK_PRE_BUILD_SCRIPTS, set in OrvoInstall.cmake): strips each ELF file as Debian's
# dh_strip does, with the .comment and .note sections (the compiler's version strings): shared
# objects keep what the dynamic linker needs (--strip-unneeded), programs lose every symbol.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(f ${files})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(name "${f}" NAME)
  if(name MATCHES "\\.so(\\.[0-9.]+)?$")
    set(what --strip-unneeded)
  else()
    set(what --strip-all)
  endif()
  execute_process(COMMAND "${CPACK_ORVO_STRIP}" --remove-section=.comment --remove-section=.note ${what} "${f}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
