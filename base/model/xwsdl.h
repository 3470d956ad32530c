// The schema object model in one include: objects, values, lists and binary values.
#pragma once

#include <orvo/base/model/orvo_rtti.h>
#include <orvo/base/model/xwsdl_array.h>
#include <orvo/base/model/xwsdl_class.h>
#include <orvo/base/model/xwsdl_stream.h>
#include <orvo/base/model/xwsdl_values.h>

// Flag sets of the schema families, for the class objects of generated classes.
namespace orvo {
// Generated classes add no members of their own, so all but binary values are plain.
inline constexpr uint16_t kFlagsComplex = kClassComponent | kClassSchema | kClassPlain;
inline constexpr uint16_t kFlagsValue = kClassComponent | kClassSchema | kClassValue | kClassPlain;
inline constexpr uint16_t kFlagsEnum = kClassComponent | kClassSchema | kClassValue | kClassEnum | kClassPlain;
inline constexpr uint16_t kFlagsStream = kClassComponent | kClassSchema | kClassValue | kClassStream;
inline constexpr uint16_t kFlagsList = kClassComponent | kClassSchema | kClassArray | kClassPlain;
}  // namespace orvo
