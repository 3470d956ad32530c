// Schema objects: the base of every generated schema class, value, list and binary value.
//
// A schema object's XML child elements and attributes are its published object-typed
// properties, each holding another schema object. Construction builds every single-valued
// child at once (owned by the new object), so a fresh object has every property set and is
// null. Objects are made through `Create` (the class's virtual constructor), never with a bare
// `new`, because children can only be built once the object itself is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/rtl/pool.h"

namespace orvo {

class TXWSDLClass;
class TStream;

// Declares the members every schema class carries: its class object, the factory
// `Create(owner)`, `Make()` for an object without owner held by the caller (a template, so
// that only callers instantiate it: a unit holds over a thousand classes), and access for
// the factory to the class's protected constructor. ORVO_SCHEMA_CLASS also defines that
// constructor; classes whose constructor does more use ORVO_SCHEMA_CLASS_BASE and write it.
#define ORVO_SCHEMA_CLASS_BASE(Cls)                                                          \
  ORVO_DECLARE_CLASS(Cls)                                                                    \
 public:                                                                                     \
  static Cls* Create(::orvo::TComponent* owner = nullptr) {                                  \
    return ::orvo::TXWSDLClass::Construct<Cls>(owner);                                       \
  }                                                                                          \
  template <class Self = Cls>                                                                \
  static std::unique_ptr<Self> Make() {                                                      \
    return std::unique_ptr<Self>(Create(nullptr));                                           \
  }                                                                                          \
  static ::orvo::TComponent* CreateInstance(::orvo::TComponent* owner) { return Create(owner); } \
  friend class ::orvo::TXWSDLClass;

// A schema class that C++ cannot instantiate (it leaves operations abstract).
#define ORVO_SCHEMA_ABSTRACT_CLASS(Cls) \
  ORVO_DECLARE_CLASS(Cls)               \
  friend class ::orvo::TXWSDLClass;

#define ORVO_SCHEMA_CLASS(Cls, Base)                        \
  ORVO_SCHEMA_CLASS_BASE(Cls)                               \
 protected:                                                 \
  explicit Cls(::orvo::TComponent* owner) : Base(owner) {}  \
                                                            \
 public:

// Frees the construction plan computed for a class (its library is being unloaded; no object of
// the class may exist any more).
void ReleaseConstructionPlan(const ClassInfo& cls) noexcept;

class TXWSDLClass : public TComponent {
  ORVO_DECLARE_CLASS(TXWSDLClass)

 public:
  // The class's id in the property cache (a class operation: the same for every instance).
  uint16_t getRTTIID() const noexcept { return ClassType().rttiId; }
  static uint16_t getRTTIID(const ClassInfo& cls) noexcept { return cls.rttiId; }

  // Empties the object: Xmlns and every child (values to null, lists to no items); the child
  // objects themselves and the attribute list stay.
  virtual void Clear();
  // True while every child element is null (attribute properties do not count).
  virtual bool IsNull() const;

  bool PropertyIsAttribute(std::string_view name) const;
  void SetPropertyAsAttribute(std::string_view name);
  // Blanks the first entry equal to `name` (ignoring case); nothing when none matches.
  void SetAttributeAsProperty(std::string_view name);
  // The attribute list (names of the properties written as XML attributes).
  std::vector<std::string> AttributeList() const;

  // Namespace URI of the object's element; empty means the enclosing element's.
  std::string_view Xmlns() const noexcept;
  void SetXmlns(std::string_view ns);

  // Registers a class in the registry of classes by name.
  static void RegisterClass(const ClassInfo& cls);

  // The object held by a property of this object's class.
  TXWSDLClass* GetProp(const PropInfo& p) const noexcept {
    return static_cast<TXWSDLClass*>(PropSlot(this, p));
  }
  // Replaces the reference held by a property. The child the constructor made stays owned by
  // this object; an object of the application's is referenced, not owned, and when it is
  // freed the property falls back to the constructor's child. `obj` must be null or of the
  // property's declared class (else EInvalidCast).
  void SetProp(const PropInfo& p, TXWSDLClass* obj);

  // Conversions (copy, XML text, stream, file, single-entry ZIP file). An empty root name
  // names the root element after the class; the root has no namespace, its content is in
  // `nameSpace`. Loading clears the object first and binds the document's root to it.
  // CopyFrom raises "TXWSDLClass.CopyFrom : FromObject must be <Class>" for another class.
  void CopyFrom(const TXWSDLClass& from);
  std::u16string ToUnicodeString(std::string_view rootNode = {}, bool xmlDeclaration = true, bool bom = false) const;
  void FromUnicodeString(std::u16string_view utf16Xml);
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void LoadFromZipFile(const std::string& fileName);
  void SaveToStream(TStream& stream, std::string_view rootNode = {}, std::string_view nameSpace = {},
                    std::string_view encoding = "UTF-8", bool bom = false) const;
  void SaveToFile(const std::string& fileName, std::string_view rootNode = {}, std::string_view nameSpace = {},
                  std::string_view encoding = "UTF-8", bool bom = false) const;
  void SaveToZipFile(const std::string& fileName, std::string_view rootNode = {}, std::string_view nameSpace = {},
                     std::string_view encoding = "UTF-8", bool bom = false) const;

  // Schema objects come from the small-object pool (trees hold thousands of them).
  static void* operator new(size_t size) { return SmallObjectPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { SmallObjectPool::Free(p, size); }

  // Runs a class's virtual constructor and then builds the new object's children.
  template <class T>
  static T* Construct(TComponent* owner) {
    T* obj = new T(owner);
    try {
      obj->BuildChildren();
    } catch (...) {
      delete obj;
      throw;
    }
    return obj;
  }
  // Creates an instance of a schema class given by its class object.
  static TXWSDLClass* CreateByClass(const ClassInfo& cls, TComponent* owner);

 protected:
  explicit TXWSDLClass(TComponent* owner) : TComponent(owner) {}
  // Drops the link to a removed component and falls back to the constructor's child where a
  // property referenced it. Not passed on to owned objects.
  void Notification(TComponent* component, TOperation operation) override;

  // User-flag bits of the schema families (values keep their state here).
  static constexpr uint16_t kFlagIsNull = 1u << 0;
  static constexpr uint16_t kFlagValueIsXML = 1u << 1;
  static constexpr uint16_t kFlagEmptyList = 1u << 2;
  static constexpr uint16_t kFlagCustomEnum = 1u << 3;
  static constexpr uint16_t kFlagEncode = 1u << 4;

 private:
  struct Ext;
  static std::unique_ptr<TComponentExtension> MakeExt();
  const Ext* ExtIfAny() const noexcept;
  Ext& EnsureExt();
  void BuildChildren();
  void ReleaseReference(TXWSDLClass* old);
};

}  // namespace orvo
