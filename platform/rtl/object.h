// Root object, class objects and the process-wide registry of classes by name.
//
// Every class of the library that is created by name, walked by its published properties or
// asked a class-level question (its schema id, its service version) has one constant
// `ClassInfo`: name, parent, virtual constructor, property tables and a few class-level values.
// Class objects are constant-initialised data, so nothing depends on the order of static
// initialisation; the registry is filled explicitly by each unit's initialisation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <orvo/platform/rtl/exceptions.h>

namespace orvo {

class TObject;
class TComponent;
struct ClassInfo;

// Days since 1899-12-30, the time of day as the fraction (millisecond resolution).
using TDateTime = double;

// A date-time held by a variant (kept apart from plain doubles).
struct VarDateTime {
  TDateTime value = 0;
  bool operator==(const VarDateTime&) const = default;
};

// Value of a scalar published property; monostate is the null variant.
using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, VarDateTime, std::string>;

bool VarIsNull(const Variant& v) noexcept;
// The variant's text form (strings preferred): numbers invariant, booleans "True"/"False".
std::string VarToStr(const Variant& v);

// Bits of an object-typed property.
enum PropFlag : uint32_t {
  kPropAttribute = 1u << 0,  // schema: written as an XML attribute by default
};

// An object-typed published property: a pointer slot at `offset` in the instance.
struct PropInfo {
  const char* name;
  const ClassInfo* type;  // declared class
  uint32_t offset;        // byte offset of the TObject* slot
  uint32_t flags = 0;     // PropFlag bits
};

// A scalar published property, read as a variant.
struct ScalarPropInfo {
  const char* name;
  Variant (*get)(const TObject& obj);
};

// Family bits of a class, inherited by descendants (each class states its full set).
enum ClassFlag : uint16_t {
  kClassComponent = 1u << 0,
  kClassSchema = 1u << 1,   // descends from TXWSDLClass
  kClassValue = 1u << 2,    // TXWSDLType
  kClassArray = 1u << 3,    // TXWSDLArray
  kClassStream = 1u << 4,   // TXWSDLStream
  kClassEnum = 1u << 5,     // TXWSDLEnum
  kClassAbstract = 1u << 6, // never instantiated itself
  // An instance keeps nothing outside the object and its tree's memory beyond what the object
  // model itself tracks (name, links, owned components): a tree going as a whole needs no
  // destructor for it. A class that adds members of its own leaves this out.
  kClassPlain = 1u << 7,
};

inline constexpr uint16_t kNoRTTIID = 0xFFFF;

struct ClassInfo {
  const char* name;
  const ClassInfo* parent;
  // Virtual constructor: a new instance owned by `owner` (or none). Null for abstract classes.
  TComponent* (*create)(TComponent* owner);
  uint16_t flags = 0;
  uint16_t rttiId = kNoRTTIID;  // schema class id (getRTTIID)
  // Derived data that a layer above computes once per class on first use (schema objects keep
  // their child-construction plan here), beside the flags that are read with it. Never set in a
  // class object's initialiser.
  mutable std::atomic<const void*> derived{nullptr};
  const PropInfo* props = nullptr;  // own object-typed properties, declaration order
  uint16_t propCount = 0;
  uint16_t scalarCount = 0;
  const ScalarPropInfo* scalars = nullptr;  // own scalar properties
  const char* const* attrs = nullptr;  // schema: full default attribute list of the class
  uint16_t attrCount = 0;
  const char* elementClass = nullptr;  // lists: registered name of the item class
  const void* classData = nullptr;     // constant data of the class family (enumeration tables)
  const char* apiVersion = nullptr;    // service version of client classes (GetAPIVersion)

  bool InheritsFrom(const ClassInfo* other) const noexcept;
  bool Has(ClassFlag f) const noexcept { return (flags & f) != 0; }
  std::string_view Name() const noexcept { return name; }
  // Class-level value looked up along the parent chain (first class that states one).
  const char* InheritedApiVersion() const noexcept;
  const char* const* InheritedAttrs(uint16_t* count) const noexcept;
};

// Declares the class object of a class and the override that answers it.
#define ORVO_DECLARE_CLASS(Cls)                                                     \
 public:                                                                            \
  static const ::orvo::ClassInfo kClassInfo;                                        \
  const ::orvo::ClassInfo& ClassType() const noexcept override { return kClassInfo; }

// Root of every class of the library that has a class object.
class TObject {
 public:
  static const ClassInfo kClassInfo;
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual const ClassInfo& ClassType() const noexcept { return kClassInfo; }
  std::string_view ClassName() const noexcept { return ClassType().name; }
  bool InheritsFrom(const ClassInfo& cls) const noexcept { return ClassType().InheritsFrom(&cls); }
  template <class T>
  bool Is() const noexcept {
    return InheritsFrom(T::kClassInfo);
  }
};

// Checked downcasts through the class objects. `As` raises EInvalidCast for another class;
// both let a null pointer through.
template <class T>
T* DynCast(TObject* obj) noexcept {
  return obj && obj->InheritsFrom(T::kClassInfo) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* DynCast(const TObject* obj) noexcept {
  return obj && obj->InheritsFrom(T::kClassInfo) ? static_cast<const T*>(obj) : nullptr;
}
[[noreturn]] void ThrowInvalidCast(const TObject* obj, const ClassInfo& target);
template <class T>
T* As(TObject* obj) {
  if (!obj) return nullptr;
  if (!obj->InheritsFrom(T::kClassInfo)) ThrowInvalidCast(obj, T::kClassInfo);
  return static_cast<T*>(obj);
}
template <class T>
T* As(std::nullptr_t) noexcept {
  return nullptr;
}
template <class T>
const T* As(const TObject* obj) {
  if (!obj) return nullptr;
  if (!obj->InheritsFrom(T::kClassInfo)) ThrowInvalidCast(obj, T::kClassInfo);
  return static_cast<const T*>(obj);
}

// Reads and writes the object slot of an object-typed property (no checks).
inline TObject*& PropSlot(TObject* obj, const PropInfo& p) noexcept {
  return *reinterpret_cast<TObject**>(reinterpret_cast<char*>(obj) + p.offset);
}
inline TObject* PropSlot(const TObject* obj, const PropInfo& p) noexcept {
  return *reinterpret_cast<TObject* const*>(reinterpret_cast<const char*>(obj) + p.offset);
}

// Scalar property of that name along the class chain (ASCII case-insensitive), or null.
const ScalarPropInfo* FindScalarProp(const ClassInfo& cls, std::string_view name) noexcept;
// The property's value as a variant; an unknown name raises EArgumentError.
Variant GetScalarProp(const TObject& obj, std::string_view name);

// The process-wide registry of classes by name. Look-up ignores ASCII letter case.
class ClassRegistry {
 public:
  // Registering the same class again changes nothing; a different class under a taken name
  // raises EFilerError.
  static void Register(const ClassInfo& cls);
  // Removes a class (units do not unregister; tests and editors may).
  static void Unregister(const ClassInfo& cls) noexcept;
  static const ClassInfo* Find(std::string_view name) noexcept;
  // As Find, but raises EClassNotFound ("Class <name> not found").
  static const ClassInfo& Get(std::string_view name);
  // Every registered class, in registration order.
  static std::vector<const ClassInfo*> All();
};

// ASCII-only case helpers used wherever the library compares names.
bool SameTextAscii(std::string_view a, std::string_view b) noexcept;
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

}  // namespace orvo
