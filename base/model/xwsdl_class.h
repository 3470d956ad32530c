// Schema objects: the base of every generated schema class, value, list and binary value.
//
// A schema object's XML child elements and attributes are its published object-typed
// properties, each holding another schema object. A fresh object behaves as one that holds
// every single-valued child, all null, owned by it; but a child is only built when something
// that may write it first asks for it: its accessor on a non-const object (or GetProp), the
// reader meeting its element, a walker that needs the object. Read through a const object, an
// accessor answers a child never built with the absent stand-in of the child's class: one
// shared, immutable object per class, null all the way down (values null, lists empty), which
// nothing may change; reading builds nothing. Walkers that only look (IsNull, Clear, the writer)
// take a child that was never built for a null one, and so a child that an accessor built and
// nothing changed since (below it included): its slot carries a mark that the first change
// anywhere below clears, so calling every accessor of a tree leaves its walks as fast as they
// were. Building on first use is safe while several threads only read one tree: the slot is
// filled by compare-and-swap. Objects are made through `Create` (the class's virtual
// constructor), never with a bare `new`.
//
// Storage: an object made on its own (Create, Make, CreateByClass) is the root of a tree and
// holds a memory region (platform/rtl/region.h). Its children, the items its lists make with
// New and its value texts come from that region, and freeing the root drops the region at
// once. An object of a tree stays in its tree: one that leaves its owner (RemoveComponent, or
// InsertComponent into another owner) keeps the region alive until it is freed itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <orvo/platform/rtl/component.h>
#include <orvo/platform/rtl/region.h>

namespace orvo {

class TXWSDLClass;
class TXWSDLType;
class TXWSDLArray;
class TStream;
struct EnumClassData;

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

// Frees the plan of schema-typed properties computed for a class (its library is being unloaded;
// no object of the class may exist any more).
void ReleaseConstructionPlan(const ClassInfo& cls) noexcept;

class TXWSDLClass : public TComponent {
  ORVO_DECLARE_CLASS(TXWSDLClass)

 public:
  // The class's id in the property cache (a class operation: the same for every instance).
  uint16_t getRTTIID() const noexcept { return ClassType().rttiId; }
  static uint16_t getRTTIID(const ClassInfo& cls) noexcept { return cls.rttiId; }

  // Empties the object: Xmlns and every child (values to null, lists to no items), own children
  // that an assigned object stands in for included; the child objects themselves and the
  // attribute list stay.
  virtual void Clear();
  // True while every child element is null (attribute properties do not count).
  virtual bool IsNull() const;

  bool PropertyIsAttribute(std::string_view name) const;
  void SetPropertyAsAttribute(std::string_view name);
  // Blanks the first entry equal to `name` (ignoring case); nothing when none matches.
  void SetAttributeAsProperty(std::string_view name);
  // The attribute list (names of the properties written as XML attributes).
  std::vector<std::string> AttributeList() const;

  // Namespace URI of the object's element; empty means the enclosing element's. Inline for the
  // writer: nearly every object has no extension and so no namespace of its own.
  std::string_view Xmlns() const noexcept { return IsPlainComponent() ? std::string_view() : OwnXmlns(); }
  void SetXmlns(std::string_view ns);

  // Registers a class in the registry of classes by name.
  static void RegisterClass(const ClassInfo& cls);

  // The object held by a property of this object's class, as its accessor answers it: the
  // object's own child (built now if it never was), an object assigned with SetProp, or null
  // after SetProp with null. Through a const object nothing is built: a child never built is
  // the absent stand-in of the property's class.
  TXWSDLClass* GetProp(const PropInfo& p) {
    return p.type->Has(kClassSchema) ? ChildOnDemand(&PropSlot(this, p), p) : nullptr;
  }
  const TXWSDLClass* GetProp(const PropInfo& p) const {
    return p.type->Has(kClassSchema) ? ChildOrAbsent(&PropSlot(const_cast<TXWSDLClass*>(this), p), p) : nullptr;
  }
  // Replaces the reference held by a property. The object's own child stays owned by this
  // object; an object of the application's is referenced, not owned, and when it is freed the
  // property falls back to the own child. `obj` must be null or of the property's declared
  // class (else EInvalidCast).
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

  // Schema objects live in their tree's region: made only by Construct, freed by delete, which
  // runs the destructor and hands the storage back to the region (or drops the region with the
  // object that holds it).
  static void* operator new(size_t) = delete;
  static void operator delete(TXWSDLClass* p, std::destroying_delete_t, size_t size) noexcept;

  // Runs a class's virtual constructor in storage of a new region (a root), or of the region of
  // the tree building the object as one of its children.
  template <class T>
  static T* Construct(TComponent* owner) {
    Storage at = TakeStorage(T::kClassInfo, sizeof(T));
    T* obj;
    try {
      obj = ::new (at.memory) T(owner);
    } catch (...) {
      DropStorage(at, sizeof(T));
      throw;
    }
    obj->AttachStorage(at, T::kClassInfo);
    // What the class keeps of the base's behaviour, which the writer may then take without a
    // call: a null test that is the base's (learnt from the walk) and a text form that is the
    // stored text (read without a copy).
    if constexpr (std::is_same_v<decltype(&T::IsNull), bool (TXWSDLClass::*)() const>)
      obj->UserFlags() |= kFlagBaseNullTest;
    // A fresh object of a class whose null test and Clear are those of the schema families is
    // null, writes nothing and stays as it is when cleared.
    using NullTest = decltype(&T::IsNull);
    using ClearFn = decltype(&T::Clear);
    if constexpr ((std::is_same_v<NullTest, bool (TXWSDLClass::*)() const> &&
                   std::is_same_v<ClearFn, void (TXWSDLClass::*)()>) ||
                  (std::is_same_v<NullTest, bool (TXWSDLType::*)() const> &&
                   std::is_same_v<ClearFn, void (TXWSDLType::*)()>) ||
                  (std::is_same_v<NullTest, bool (TXWSDLArray::*)() const> &&
                   std::is_same_v<ClearFn, void (TXWSDLArray::*)()>))
      obj->UserFlags() |= kFlagQuietWhenFresh;
    if constexpr (std::is_base_of_v<TXWSDLType, T>)
      if constexpr (std::is_same_v<decltype(&T::GetW3CValue), std::string (TXWSDLType::*)() const>)
        obj->UserFlags() |= kFlagStoredText;
    return obj;
  }
  // Creates an instance of a schema class given by its class object.
  static TXWSDLClass* CreateByClass(const ClassInfo& cls, TComponent* owner);

  // The region that the object's tree allocates from.
  MemoryRegion& TreeRegion() const noexcept { return MemoryRegion::Of(this, HostWord()); }

  ~TXWSDLClass() override;

  // The child in `*slot` (the slot of property `p`), built now when it never was; null only
  // after SetProp with null. The generated accessors of a non-const object call this with their
  // own slot.
  TXWSDLClass* ChildOnDemand(TObject** slot, const PropInfo& p) {
    // A stand-in's slot may hold the stand-in of its child, which is no child to hand out for
    // writing: building refuses the stand-in.
    if (TObject* c = std::atomic_ref<TObject*>(*slot).load(std::memory_order_acquire); c && !IsStandInRef(c))
      return static_cast<TXWSDLClass*>(Unmarked(c));
    return BuildOnDemand(p, true);
  }
  // What the generated accessors of a const object answer: the child in `*slot`, or the absent
  // stand-in of the property's class when none was ever built; null only after SetProp with
  // null. Allocates nothing (but the stand-in itself, once per class and process). A stand-in
  // keeps the stand-ins of its children in its slots once asked for them, so that a walk through
  // what a tree does not hold costs one load per object.
  const TXWSDLClass* ChildOrAbsent(TObject* const* slot, const PropInfo& p) const {
    if (TObject* c = std::atomic_ref<TObject*>(*const_cast<TObject**>(slot)).load(std::memory_order_acquire))
      return static_cast<const TXWSDLClass*>(Unmarked(c));
    // A plain object has no property set to null: the stand-in made already is the answer (a
    // stand-in's own slot gets it once, out of line).
    if (IsPlainComponent() && !IsAbsent())
      if (const void* plan = p.type->derived.load(std::memory_order_acquire))
        if (const TXWSDLClass* a = static_cast<const PlanHead*>(plan)->absent.load(std::memory_order_acquire))
          return a;
    return AbsentChild(p);
  }
  // The absent stand-in of a schema class: an object of the class that is null, whose children
  // are the stand-ins of their classes and whose lists are empty, shared by every reader and
  // never changed (the model's mutators raise Exception on it). Made on first use, once per class;
  // freed when the class's library is unloaded. A class that cannot be instantiated raises
  // EAbstractError, as building a child of it does.
  static const TXWSDLClass& Absent(const ClassInfo& cls);
  // The stand-ins alive in the process, for tests and statistics.
  static size_t AbsentCount() noexcept;
  // Whether the object is the absent stand-in of its class.
  bool IsAbsent() const noexcept { return (UserFlags() & kFlagAbsent) != 0; }
  // The head of the construction plan a schema class keeps in ClassInfo::derived: the class's
  // absent stand-in once made, which the const accessors read without a call.
  struct PlanHead {
    mutable std::atomic<TXWSDLClass*> absent{nullptr};
  };
  // As ChildOnDemand, for code that changes the tree anyway (the reader): no synchronisation,
  // and the child counts as changed.
  TXWSDLClass* ChildForWriting(const PropInfo& p) {
    TObject* c = PropSlot(this, p);
    if (c && !IsFreshMark(c)) return static_cast<TXWSDLClass*>(c);
    return ChildForWritingSlow(p);
  }
  // The child a schema-typed property holds now; null when it was never built (or was set to
  // null), or when it is as an accessor built it, nothing below it changed. For walkers that
  // only look: such a child is null, writes nothing and stays so when cleared.
  static TXWSDLClass* BuiltChild(const TXWSDLClass* obj, const PropInfo& p) noexcept {
    TObject* c =
        std::atomic_ref<TObject*>(PropSlot(const_cast<TXWSDLClass*>(obj), p)).load(std::memory_order_acquire);
    return IsFreshMark(c) ? nullptr : static_cast<TXWSDLClass*>(c);
  }
  // Whether the object lists the property as an XML attribute: the property's table bit, or
  // the object's own list once it was changed.
  bool IsAttributeProp(const PropInfo& p) const;
  // Whether the object's attribute list was changed from its class's.
  bool HasOwnAttributeList() const noexcept { return (UserFlags() & kFlagOwnAttrs) != 0; }
  // Whether the class's null test is the base's: every child element null (so a walk over the
  // children learns it).
  bool HasBaseNullTest() const noexcept { return (UserFlags() & kFlagBaseNullTest) != 0; }

 protected:
  explicit TXWSDLClass(TComponent* owner) : TComponent(owner) {}
  // Drops the link to a removed component and falls back to the own child where a property
  // referenced it; an own child that leaves this object keeps the tree's region. Not passed on
  // to owned objects.
  void Notification(TComponent* component, TOperation operation) override;
  // An object with something outside it is no longer fresh: freeing its tree must reach it.
  void ExtraMade() noexcept override {
    MarkChanged();
    if (HasStorage() && !(UserFlags() & kFlagHoldsRegion)) TreeRegion().SetNeedsWalk();
  }
  // For a list taking `item` into this object's tree: an object holding storage of its own must
  // be reached when the tree goes.
  void NoteTakenIn(const TXWSDLClass& item) noexcept {
    if ((item.UserFlags() & kFlagHoldsRegion) || &item.TreeRegion() != &TreeRegion()) TreeRegion().SetNeedsWalk();
  }
  // An object of a schema class made in this object's tree, without owner (list items).
  TXWSDLClass* NewMember(const ClassInfo& cls);
  // Frees `obj`, an object of a tree going as a whole: plain objects (kClassPlain, nothing
  // outside the object) need no destructor, only the walk to what lies below them.
  static void Discard(TXWSDLClass* obj) noexcept;

  // User-flag bits of the schema families (values keep their state here).
  static constexpr uint16_t kFlagIsNull = 1u << 0;
  static constexpr uint16_t kFlagValueIsXML = 1u << 1;
  static constexpr uint16_t kFlagEmptyList = 1u << 2;
  static constexpr uint16_t kFlagOwnEnumTable = 1u << 3;  // an enumeration bound to a table of its own
  static constexpr uint16_t kFlagEncode = 1u << 4;
  static constexpr uint16_t kFlagHoldsRegion = 1u << 5;   // a root, or an object that left its tree
  static constexpr uint16_t kFlagOwnAttrs = 1u << 6;      // the attribute list was changed
  static constexpr uint16_t kFlagBaseNullTest = 1u << 7;  // IsNull is TXWSDLClass's
  static constexpr uint16_t kFlagStoredText = 1u << 8;    // GetW3CValue is TXWSDLType's
  static constexpr uint16_t kFlagQuietWhenFresh = 1u << 9;  // IsNull and Clear are a family's
  static constexpr uint16_t kFlagAbsent = 1u << 10;          // the shared absent stand-in

  // To be called by everything that changes an object in a way its walks see (a value's text, a
  // list's items, an assigned property, the namespace): the marks of fresh children on the way
  // from the object up its owners go.
  void MarkChanged() noexcept {
    const TComponent* owner = Owner();
    if (owner && OwnerSlot() != 0xFFFF && IsFreshMark(SlotOf(owner, OwnerSlot()))) MarkChangedUp();
  }
  // Raises Exception on the absent stand-in: the mutators that a program can reach through
  // a const view cast away call this first.
  void RefuseIfAbsent() const {
    if (UserFlags() & kFlagAbsent) RaiseAbsentWrite();
  }
  // One enumeration object's own value table (TXWSDLEnum::SetEnumArray), kept in its extension
  // block: null when it has none. Setting null drops it.
  const EnumClassData* OwnEnumTable() const noexcept;
  void SetOwnEnumTable(const EnumClassData* table);

 private:
  struct Ext;
  struct Storage {
    void* memory;
    MemoryRegion* region;
    uint16_t place;   // of the object block (MemoryRegion::Of)
    bool root;        // a new region, held by the new object
    bool concurrent;  // taken under the region's lock, by a reader building on demand
  };
  // Raises EAbstractError for a class without id (its construction cannot be completed).
  static Storage TakeStorage(const ClassInfo& cls, size_t size);
  static void DropStorage(const Storage& at, size_t size) noexcept;
  void AttachStorage(const Storage& at, const ClassInfo& cls) noexcept;
  static std::unique_ptr<TComponentExtension> MakeExt();
  const Ext* ExtIfAny() const noexcept;
  std::string_view OwnXmlns() const noexcept;
  Ext& EnsureExt();
  TXWSDLClass* BuildOnDemand(const PropInfo& p, bool concurrent);
  const TXWSDLClass* AbsentChild(const PropInfo& p) const;
  [[noreturn]] void RaiseAbsentWrite() const;
  TXWSDLClass* ChildForWritingSlow(const PropInfo& p);
  void MarkChangedUp() noexcept;
  // A slot holding a child built by an accessor and unchanged since carries the child's address
  // with its lowest bit set (objects are 8-byte aligned). A stand-in's slot that holds the
  // stand-in of its child carries both low bits: walkers that only look take it for a child never
  // built, the const accessors for the answer, and no other object owns or frees it.
  static constexpr uintptr_t kFreshMark = 1;
  static constexpr uintptr_t kStandInMark = 2;
  static bool IsFreshMark(const TObject* c) noexcept { return (reinterpret_cast<uintptr_t>(c) & kFreshMark) != 0; }
  static bool IsStandInRef(const TObject* c) noexcept {
    return (reinterpret_cast<uintptr_t>(c) & kStandInMark) != 0;
  }
  static TObject* Unmarked(TObject* c) noexcept {
    return reinterpret_cast<TObject*>(reinterpret_cast<uintptr_t>(c) & ~(kFreshMark | kStandInMark));
  }
  static TObject* WithFreshMark(TObject* c) noexcept {
    return reinterpret_cast<TObject*>(reinterpret_cast<uintptr_t>(c) | kFreshMark);
  }
  static TObject* SlotOf(const TComponent* owner, uint16_t index) noexcept {
    return std::atomic_ref<TObject*>(const_cast<TObject**>(reinterpret_cast<TObject* const*>(owner))[index])
        .load(std::memory_order_relaxed);
  }
  // `madeClass`, when given, receives the class of the object made (the class's virtual constructor
  // may make one of a descendant).
  TXWSDLClass* MakeInRegion(const ClassInfo& cls, bool concurrent, bool held = false,
                            const ClassInfo** madeClass = nullptr) const;
  bool IsOwnChild(const TXWSDLClass* child, const PropInfo& p) const noexcept;
  void ReleaseReference(TXWSDLClass* old);
  void LeaveTree() noexcept;
  void DestroyChild(TXWSDLClass* child) noexcept;
  static bool PlainLeaf(const TXWSDLClass* obj) noexcept;
  static void DiscardBelow(TXWSDLClass* obj) noexcept;
  // For an object going: empties the slots that do not hold the object's own child at its own
  // slot (references, and own children referenced again from another property).
  void KeepOwnChildrenOnly(const std::vector<const PropInfo*>& children) noexcept;
  // The object's block and the region it lies in are known from the block's place, kept in the
  // component's host word once the object is constructed (never 0 then: a chunk's head lies
  // before its blocks).
  bool HasStorage() const noexcept { return HostWord() != 0; }
};

}  // namespace orvo
