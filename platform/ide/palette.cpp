/*
 * Holds the process-wide component palette and editor bindings, and lets a designer create
 * components from them. While a RegisteringModule object lives, RegisterComponents and
 * RegisterSelectionEditor stamp its module on what they add, and that stamp later decides what
 * DropModuleRegistrations removes. TDesigner::PutComponent reads the bindings to find an editor
 * and collects the unit names it asks for. The registry is one PaletteState behind one lock, and
 * the listing functions return copies, so callers can walk them without holding it.
 */
#include <orvo/platform/ide/palette.h>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace orvo::ide {

// Constant-initialised, so it is ready before dynamic initialisers run. With a null `create`,
// PutComponent refuses this class.
constinit const ClassInfo TForm::kClassInfo{
    .name = "TForm", .parent = &TComponent::kClassInfo, .create = nullptr, .flags = kClassComponent};

namespace {

struct PaletteState {
  // Recursive because RegisterComponents holds it while FindResource runs the module's own
  // resource entry, which may call back here on the same thread.
  std::recursive_mutex lock;
  std::vector<PalettePage> pages;
  std::vector<EditorBinding> bindings;
  HMODULE registering = nullptr;
  int failComponentsAt = 0;
  int failEditorsAt = 0;
  std::vector<std::string> baseUnits;
};

PaletteState& State() {
  static PaletteState* s = new PaletteState;  // lives to the end: modules unload during exit
  return *s;
}

// Counts a call against a failure switch; true when this call is the one to fail.
bool Trips(int& countdown) {
  // Set to 3, the calls count 3 to 2, 2 to 1 and 1 to 0, and the third one trips. The value then
  // stays 0, so later calls pass.
  if (countdown <= 0) return false;
  return --countdown == 0;
}

// dladdr only looks the address up among the loaded objects and does not read what it points to,
// so a pointer into a closed module can be tested.
bool Mapped(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0;
}

}  // namespace

// ---- the editor base --------------------------------------------------------------------------

void TSelectionEditor::ExecuteVerb(int, const TSelectionList&) {}
std::string TSelectionEditor::GetVerb(int) { return {}; }
int TSelectionEditor::GetVerbCount() { return 0; }
void TSelectionEditor::PrepareItem(int, TMenuItem&) {}

void TSelectionEditor::RequiresUnits(const TGetStrProc& proc) {
  // A copy, so that `proc` runs without the lock and may change the configured list while the loop
  // goes on.
  std::vector<std::string> units;
  {
    PaletteState& s = State();
    std::lock_guard g(s.lock);
    units = s.baseUnits;
  }
  for (const std::string& u : units) proc(u);
}

void SetBaseRequiredUnits(std::vector<std::string> units) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  s.baseUnits = std::move(units);
}

// ---- registration -----------------------------------------------------------------------------

RegisteringModule::RegisteringModule(HMODULE module) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  // With module A current, an inner object for B stores A here and puts it back when destroyed.
  // Objects must therefore end in reverse order of creation.
  previous_ = s.registering;
  s.registering = module;
}

RegisteringModule::~RegisteringModule() {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  s.registering = previous_;
}

HMODULE CurrentRegisteringModule() noexcept {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  return s.registering;
}

void RegisterComponents(std::string_view page, std::span<const ClassInfo* const> classes) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  // Tested before the page is looked up or added, so a tripped call leaves the palette unchanged.
  if (Trips(s.failComponentsAt)) throw EDesignError("RegisterComponents refused the classes for page " + std::string(page));
  auto it = std::find_if(s.pages.begin(), s.pages.end(), [&](const PalettePage& p) { return p.name == page; });
  if (it == s.pages.end()) {
    s.pages.push_back(PalettePage{std::string(page), {}});
    // push_back may move the pages, so the iterator is taken afresh.
    it = s.pages.end() - 1;
  }
  for (const ClassInfo* cls : classes) {
    if (!cls) throw EDesignError("RegisterComponents: no class given");
    PaletteEntry e{std::string(cls->name), cls, s.registering, {}, {}};
    std::string resource = UpperAscii(cls->name);
    // With no registering module the handle is null, FindResource gives nothing, and the entry has
    // no picture.
    auto bytes = FindResource(s.registering, resource, kLanguageEnglishUS);
    if (!bytes.empty()) {
      e.pictureName = resource;
      e.picture = TBitmapImage::FromBytes(bytes);
    }
    it->entries.push_back(std::move(e));
  }
}

void RegisterSelectionEditor(const ClassInfo& componentClass, const TSelectionEditorClass& editorClass) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  if (Trips(s.failEditorsAt)) throw EDesignError("RegisterSelectionEditor refused " + std::string(editorClass.name));
  // Removing first keeps at most one binding per class object. Classes are compared by address, so
  // two with equal names stay separate.
  std::erase_if(s.bindings, [&](const EditorBinding& b) { return b.cls == &componentClass; });
  s.bindings.push_back(EditorBinding{std::string(componentClass.name), editorClass.name, &componentClass,
                                     &editorClass, s.registering});
}

std::vector<PalettePage> Palette() {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  return s.pages;
}

std::vector<EditorBinding> EditorBindings() {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  return s.bindings;
}

std::optional<PaletteEntry> FindPaletteEntry(std::string_view className) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  // With the same class name on several pages, the earliest page wins.
  for (const PalettePage& p : s.pages)
    for (const PaletteEntry& e : p.entries)
      if (SameTextAscii(e.className, className)) return e;
  return std::nullopt;
}

void FailRegisterComponentsAt(int n) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  s.failComponentsAt = n;
}

void FailRegisterSelectionEditorAt(int n) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  s.failEditorsAt = n;
}

namespace {
// Removes what `drop` selects by owner and class. Pages left empty go too, so a page registered
// again later is placed at the end. Bindings have a second condition: one whose editor object is
// no longer mapped goes whatever `drop` says, since a component and its editor may live in
// different modules.
template <class Drop>
void DropWhere(PaletteState& s, Drop&& drop) {
  for (PalettePage& p : s.pages) std::erase_if(p.entries, [&](const PaletteEntry& e) { return drop(e.owner, e.cls); });
  std::erase_if(s.pages, [](const PalettePage& p) { return p.entries.empty(); });
  std::erase_if(s.bindings, [&](const EditorBinding& b) { return drop(b.owner, b.cls) || !Mapped(b.editor); });
}
}  // namespace

void DropModuleRegistrations(HMODULE module) {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  DropWhere(s, [&](HMODULE owner, const ClassInfo*) { return owner == module; });
}

void DropUnmappedRegistrations() {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  // Judged by the class address and not the owner, because one module can register a class that
  // lives in another.
  DropWhere(s, [](HMODULE, const ClassInfo* cls) { return !Mapped(cls); });
}

void ResetPalette() {
  PaletteState& s = State();
  std::lock_guard g(s.lock);
  // The current registering module is left alone, as it belongs to the RegisteringModule objects
  // still alive.
  s.pages.clear();
  s.bindings.clear();
  s.failComponentsAt = s.failEditorsAt = 0;
  s.baseUnits.clear();
}

// ---- the designer -----------------------------------------------------------------------------

TDesigner::~TDesigner() = default;

TComponent* TDesigner::PutComponent(const ClassInfo& cls) {
  if (!cls.create) throw EDesignError("Class " + std::string(cls.name) + " cannot be created");
  TComponent* component = cls.create(form_.get());
  const TSelectionEditorClass* editorClass = nullptr;
  {
    // This block ends before the editor is created, so the editor's code runs without the lock.
    PaletteState& s = State();
    std::lock_guard g(s.lock);
    // Goes from the class towards its root and stops at the first one bound. If only the
    // grandparent has a binding, two passes find nothing and the third sets the editor.
    for (const ClassInfo* c = &cls; c && !editorClass; c = c->parent)
      for (const EditorBinding& b : s.bindings)
        if (b.cls == c) editorClass = b.editor;
  }
  if (editorClass) {
    std::unique_ptr<TSelectionEditor> editor = editorClass->create(this);
    // Names differing only in ASCII case count as one: after "Alpha", a request for "ALPHA" adds
    // nothing and the first spelling stays.
    editor->RequiresUnits([this](const std::string& unit) {
      for (const std::string& u : uses_)
        if (SameTextAscii(u, unit)) return;
      uses_.push_back(unit);
    });
  }
  return component;
}

}  // namespace orvo::ide
