// Small helpers of the schema tests over the class registry: a registered class by name, a new
// object of it, and the message of a library exception.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <orvo/base/model/xwsdl.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo::schema_objects {

inline const ClassInfo& Cls(std::string_view name) { return ClassRegistry::Get(name); }

// A new object of a registered schema class, owned by the caller.
inline std::unique_ptr<TXWSDLClass> New(std::string_view name) {
  return std::unique_ptr<TXWSDLClass>(TXWSDLClass::CreateByClass(Cls(name), nullptr));
}

// The message of the library exception `f` raises, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

}  // namespace orvo::schema_objects
