# orvo_schema_unit(<target> UNIT <file.unit> HEADER <include path of the header> [SHARDS <n>])
#
# Generates the C++ of a schema unit at build time into ${CMAKE_BINARY_DIR}/generated and adds the
# generated sources to <target>, which also gets the generated tree as a public include directory:
# the unit is included as "<HEADER>". The generator fails the build on any problem of the
# description, a computed id that differs from a stated one among them. Description files that the
# unit includes or uses are tracked through a depfile.
set(ORVO_SCHEMAGEN_DIR ${CMAKE_CURRENT_LIST_DIR})

function(orvo_schema_unit target)
  cmake_parse_arguments(S "" "UNIT;HEADER;SHARDS" "" ${ARGN})
  if(NOT S_UNIT OR NOT S_HEADER)
    message(FATAL_ERROR "orvo_schema_unit: UNIT and HEADER are required")
  endif()
  if(NOT S_SHARDS)
    set(S_SHARDS 16)
  endif()
  get_filename_component(unit_file ${S_UNIT} ABSOLUTE)
  set(gen_root ${CMAKE_BINARY_DIR}/generated)
  string(REGEX REPLACE "\\.h$" "" stem ${S_HEADER})
  set(outputs ${gen_root}/${S_HEADER} ${gen_root}/${stem}_register.cpp ${gen_root}/${stem}_names.cpp)
  math(EXPR last "${S_SHARDS} - 1")
  foreach(k RANGE ${last})
    if(k LESS 10)
      set(k "0${k}")
    endif()
    list(APPEND outputs ${gen_root}/${stem}_shard${k}.cpp)
  endforeach()
  file(GLOB gen_sources CONFIGURE_DEPENDS ${ORVO_SCHEMAGEN_DIR}/*.py ${ORVO_SCHEMAGEN_DIR}/orvoschema/*.py)
  get_filename_component(unit_name ${S_HEADER} NAME_WE)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${unit_name}.schema.d)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${ORVO_SCHEMAGEN_DIR}/schemagen.py ${unit_file}
            --header ${S_HEADER} --out ${gen_root} --shards ${S_SHARDS}
            --depfile ${depfile} --source-root ${PROJECT_SOURCE_DIR}
    DEPENDS ${unit_file} ${gen_sources}
    DEPFILE ${depfile}
    COMMENT "Generating schema unit ${unit_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${gen_root})
endfunction()
