/*
 * Answers questions about a class by walking its chain of ClassInfo parents, reads scalar
 * properties as variants, and keeps the table from class names to class objects. The walks take no
 * lock, while one shared mutex guards both the registry's map and its order list. Names are folded
 * to ASCII lower case before they enter or probe the map, so Register, Unregister and Find must
 * fold alike. The registry holds pointers, not copies, so a ClassInfo has to outlive its
 * registration.
 */
#include <orvo/platform/rtl/object.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <orvo/platform/rtl/convert.h>

namespace orvo {

constinit const ClassInfo TObject::kClassInfo{.name = "TObject", .parent = nullptr, .create = nullptr};

// The walk starts at this, so a class inherits from itself; a null `other` matches nothing and
// gives false.
bool ClassInfo::InheritsFrom(const ClassInfo* other) const noexcept {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

const char* ClassInfo::InheritedApiVersion() const noexcept {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c->apiVersion) return c->apiVersion;
  return nullptr;
}

const char* const* ClassInfo::InheritedAttrs(uint16_t* count) const noexcept {
  for (const ClassInfo* c = this; c; c = c->parent) {
    // The pointer decides, not the count: a class with a non-null list of zero entries still hides
    // its ancestors' list.
    if (c->attrs) {
      *count = c->attrCount;
      return c->attrs;
    }
  }
  *count = 0;
  return nullptr;
}

bool VarIsNull(const Variant& v) noexcept { return std::holds_alternative<std::monostate>(v); }

// The null variant and an empty string both give empty text, so callers that must tell them apart
// need VarIsNull. A date-time comes out as its day number, not as a calendar date.
std::string VarToStr(const Variant& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int32_t i) const { return std::to_string(i); }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return FloatToStrInvariant(d); }
    std::string operator()(VarDateTime d) const { return FloatToStrInvariant(d.value); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitor{}, v);
}

// `obj` is dereferenced for its name and must not be null; both `As` overloads return before this
// call for a null pointer.
void ThrowInvalidCast(const TObject* obj, const ClassInfo& target) {
  throw EInvalidCast("Invalid class typecast: " + std::string(obj->ClassName()) + " is not " +
                     target.name);
}

namespace {

// Ancestors first, as the host's property index lists them; no limit on the chain's depth.
const ScalarPropInfo* FindScalarPropFrom(const ClassInfo* cls, std::string_view name) noexcept {
  if (!cls) return nullptr;
  // The parent's result wins, so a descendant that lists a name again does not override the
  // ancestor's getter.
  if (const ScalarPropInfo* p = FindScalarPropFrom(cls->parent, name)) return p;
  for (uint16_t k = 0; k < cls->scalarCount; ++k)
    if (SameTextAscii(cls->scalars[k].name, name)) return &cls->scalars[k];
  return nullptr;
}

}  // namespace

const ScalarPropInfo* FindScalarProp(const ClassInfo& cls, std::string_view name) noexcept {
  return FindScalarPropFrom(&cls, name);
}

Variant GetScalarProp(const TObject& obj, std::string_view name) {
  const ScalarPropInfo* p = FindScalarProp(obj.ClassType(), name);
  if (!p)
    throw EArgumentError("Property " + std::string(name) + " does not exist in " +
                         std::string(obj.ClassName()));
  return p->get(obj);
}

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Folding happens only where the bytes differ, and only for letters: 'A' (65) becomes 97 and
    // matches 'a', while '[' (91) and '{' (123) stay different although they are also 32 apart.
    if (x != y) {
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
      if (x != y) return false;
    }
  }
  return true;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

namespace {

// Together with std::equal_to<>, the transparent hash lets Find probe with a string_view without
// building a std::string key.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct Registry {
  std::shared_mutex lock;
  std::unordered_map<std::string, const ClassInfo*, NameHash, std::equal_to<>> byName;  // lower-case
  std::vector<const ClassInfo*> order;
};

Registry& TheRegistry() {
  // Function-local: the registry exists before the first unit registers into it.
  static Registry* r = new Registry;  // never destroyed: units may look up during exit
  return *r;
}

}  // namespace

void ClassRegistry::Register(const ClassInfo& cls) {
  Registry& r = TheRegistry();
  std::unique_lock guard(r.lock);
  auto [it, inserted] = r.byName.emplace(LowerAscii(cls.name), &cls);
  if (!inserted) {
    // emplace leaves an existing entry alone, so the stored address tells a harmless repeat from a
    // clash of names.
    if (it->second == &cls) return;
    throw EFilerError("A class named " + std::string(cls.name) + " already exists");
  }
  r.order.push_back(&cls);
}

void ClassRegistry::Unregister(const ClassInfo& cls) noexcept {
  Registry& r = TheRegistry();
  std::unique_lock guard(r.lock);
  auto it = r.byName.find(LowerAscii(cls.name));
  // A different class registered under the same name stays in place.
  if (it == r.byName.end() || it->second != &cls) return;
  r.byName.erase(it);
  std::erase(r.order, &cls);
}

const ClassInfo* ClassRegistry::Find(std::string_view name) noexcept {
  char buf[256];
  std::string heap;
  std::string_view key;
  // Names of up to 255 bytes are folded on the stack, longer ones on the heap. `key` only views
  // that storage, so `buf` and `heap` are declared outside the branches to last until the look-up.
  if (name.size() < sizeof buf) {
    for (size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    key = std::string_view(buf, name.size());
  } else {
    heap = LowerAscii(name);
    key = heap;
  }
  Registry& r = TheRegistry();
  std::shared_lock guard(r.lock);
  auto it = r.byName.find(key);
  return it == r.byName.end() ? nullptr : it->second;
}

const ClassInfo& ClassRegistry::Get(std::string_view name) {
  const ClassInfo* c = Find(name);
  if (!c) throw EClassNotFound("Class " + std::string(name) + " not found");
  return *c;
}

std::vector<const ClassInfo*> ClassRegistry::All() {
  Registry& r = TheRegistry();
  std::shared_lock guard(r.lock);
  // The copy is made while the lock is held, so the caller can iterate it during later
  // registrations.
  return r.order;
}

}  // namespace orvo
