// The schema object model in one include: objects, values, lists and binary values.
#pragma once

#include "base/orvo_rtti.h"
#include "base/xwsdl_array.h"
#include "base/xwsdl_class.h"
#include "base/xwsdl_stream.h"
#include "base/xwsdl_values.h"

// Flag sets of the schema families, for the class objects of generated classes.
namespace orvo {
inline constexpr uint16_t kFlagsComplex = kClassComponent | kClassSchema;
inline constexpr uint16_t kFlagsValue = kClassComponent | kClassSchema | kClassValue;
inline constexpr uint16_t kFlagsEnum = kClassComponent | kClassSchema | kClassValue | kClassEnum;
inline constexpr uint16_t kFlagsStream = kClassComponent | kClassSchema | kClassValue | kClassStream;
inline constexpr uint16_t kFlagsList = kClassComponent | kClassSchema | kClassArray;
}  // namespace orvo
