# orvo_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [OWN_MAIN])
# One GoogleTest executable; its cases are discovered when CTest runs. With OWN_MAIN the sources
# bring their own main (one that sets up an application object first, for example). Each label
# also names a target that builds the executables carrying it (orvo_tests_threading builds what
# `ctest -L threading` runs, and the libraries under them).
include(GoogleTest OPTIONAL)
function(orvo_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(main GTest::gtest_main)
  if(T_OWN_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest ${main} Threads::Threads)
  target_compile_definitions(${name} PRIVATE ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(props ENVIRONMENT "ORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  foreach(label ${T_LABELS})
    # The dot joins labels below: one inside a label would make two, and its target would miss
    # what `ctest -L` finds.
    if(label MATCHES "[.]")
      message(FATAL_ERROR "${name}: label '${label}' holds a dot; labels are separate words")
    endif()
    if(NOT TARGET orvo_tests_${label})
      add_custom_target(orvo_tests_${label})
    endif()
    add_dependencies(orvo_tests_${label} ${name})
  endforeach()
  if(T_LABELS)
    # Discovered tests take their properties through a generated script that flattens lists,
    # so the labels travel as one label joined by "."; `ctest -L threading` still matches it.
    list(JOIN T_LABELS "." joined)
    list(APPEND props LABELS "${joined}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
