#pragma once
// Narrow silencing of compiler warnings that are known false positives.
//
// GCC 12 at -O2/-O3 reports -Wrestrict ("__builtin_memcpy ... may overlap") inside libstdc++
// when a std::string is built from a literal and another string ("x" + s, s.assign("x") then
// append); the copies never overlap (GCC bug 105651). The pair below brackets only the functions
// where it arises; every other use of the warning stays on.
#if defined(__GNUC__) && !defined(__clang__)
#define ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define ORVO_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
#define ORVO_GCC12_RESTRICT_FALSE_POSITIVE_END
#endif
