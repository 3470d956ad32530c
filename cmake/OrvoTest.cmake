# orvo_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; its cases are discovered when CTest runs.
include(GoogleTest OPTIONAL)
function(orvo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(props ENVIRONMENT "ORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_LABELS)
    # Discovered tests take their properties through a generated script that flattens lists,
    # so the labels travel as one label joined by "."; `ctest -L threading` still matches it.
    list(JOIN T_LABELS "." joined)
    list(APPEND props LABELS "${joined}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
