# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC 12 reports -Wrestrict falsely inside libstdc++ when a literal is put before a temporary
# string ("k" + std::to_string(i)), after the inlining of -O3, the Release build's (GCC bugs
# 105329 and 105651, mended in GCC 13). A real overlap of copied ranges is still reported by the
# other build types and found at run time by AddressSanitizer.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
# Warnings as errors: CI builds the normal stage so, to keep every build type free of warnings.
option(ORVO_WERROR "Treat compiler warnings as errors" OFF)
if(ORVO_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVO_SANITIZE)
  add_compile_options(-fsanitize=${ORVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ORVO_SANITIZE})
endif()
# A fuzzing build instruments every target for libFuzzer's coverage and the sanitizers; each fuzz
# target adds libFuzzer's driver (-fsanitize=fuzzer) when it links.
if(ORVO_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
