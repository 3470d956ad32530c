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
# Debian's hardening, as dpkg-buildflags gives it to a package built with hardening=+all: the
# stack protector, fortified C library calls and format checks when compiling, read-only
# relocations bound at start-up (relro, bindnow) when linking. On by default for the project's
# own build, which the packages come from; off in the instrumented builds (the sanitizers and
# libFuzzer bring checks of their own, and _FORTIFY_SOURCE would hide calls from them). The C
# library's fortified calls need the optimiser: those flags go to the optimised build types only
# (an unoptimised build would get glibc's warning, an error with ORVO_WERROR).
option(ORVO_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ${PROJECT_IS_TOP_LEVEL})
if(ORVO_HARDENING AND NOT ORVO_SANITIZE AND NOT ORVO_BUILD_FUZZ)
  find_program(ORVO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(ORVO_DPKG_BUILDFLAGS)
    # Only what the hardening adds: the base flags (-g -O2) stay the build type's, and the
    # reproducibility flags (a file prefix map of the current folder) are left out.
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env
          "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all" "DEB_${kind}_MAINT_STRIP=-g -O2"
          ${ORVO_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(ORVO_HARDENING_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    add_compile_options(${ORVO_HARDENING_CXXFLAGS}
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${ORVO_HARDENING_CPPFLAGS}>")
    add_link_options(${ORVO_HARDENING_LDFLAGS})
  else()
    message(STATUS "dpkg-buildflags not found: no hardening flags (Debian package dpkg-dev)")
  endif()
endif()
