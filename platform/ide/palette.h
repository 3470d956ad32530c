// The component palette, selection editors and the form designer of the IDE.
//
// Registration happens while the host runs a module's `Register`: that module is then the
// current registering module (RegisteringModule). Every palette entry and editor binding made
// meanwhile belongs to it and goes when it is unloaded, and a component's palette picture is the
// bitmap resource of that module named after the class in capital letters (language 1033).
// Entries keep copies of the names they show, so listing the palette never reads a class object.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/platform/ide/resources.h>
#include <orvo/platform/rtl/component.h>

namespace orvo::ide {

// A refusal raised by the IDE's registration routines.
class EDesignError : public Exception {
 public:
  using Exception::Exception;
};

class TDesigner;

// The IDE's callback that takes one unit name.
using TGetStrProc = std::function<void(const std::string& unitName)>;
using TSelectionList = std::vector<TComponent*>;
struct TMenuItem {
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
};

// Base of the editors bound to component classes. The virtual operations keep this slot order.
class TSelectionEditor {
 public:
  explicit TSelectionEditor(TDesigner* designer) : designer_(designer) {}
  TSelectionEditor(const TSelectionEditor&) = delete;
  TSelectionEditor& operator=(const TSelectionEditor&) = delete;

  virtual void ExecuteVerb(int index, const TSelectionList& list);
  virtual std::string GetVerb(int index);
  virtual int GetVerbCount();
  // Gives the unit names that the host is configured with (none by default).
  virtual void RequiresUnits(const TGetStrProc& proc);
  virtual void PrepareItem(int index, TMenuItem& item);
  virtual ~TSelectionEditor() = default;

  TDesigner* Designer() const noexcept { return designer_; }

 private:
  TDesigner* designer_;  // not owned
};

// The class object of an editor class: its name and virtual constructor.
struct TSelectionEditorClass {
  const char* name;
  std::unique_ptr<TSelectionEditor> (*create)(TDesigner* designer);
};

// Appends each class to the page of that name, in call order; pages keep the order of their
// first use.
void RegisterComponents(std::string_view page, std::span<const ClassInfo* const> classes);
// Binds an editor class to a component class (a later binding for the same class replaces it).
void RegisterSelectionEditor(const ClassInfo& componentClass, const TSelectionEditorClass& editorClass);

// Makes a module the current registering module for its lifetime (nesting restores the outer).
class RegisteringModule {
 public:
  explicit RegisteringModule(HMODULE module);
  ~RegisteringModule();
  RegisteringModule(const RegisteringModule&) = delete;
  RegisteringModule& operator=(const RegisteringModule&) = delete;

 private:
  HMODULE previous_;
};
HMODULE CurrentRegisteringModule() noexcept;

struct PaletteEntry {
  std::string className;
  const ClassInfo* cls;               // valid while its module is loaded
  HMODULE owner;                      // the module whose Register made the entry
  std::string pictureName;            // the resource it came from, empty for none
  std::optional<TBitmapImage> picture;
};
struct PalettePage {
  std::string name;
  std::vector<PaletteEntry> entries;
};
struct EditorBinding {
  std::string componentClass;
  std::string editorClass;
  const ClassInfo* cls;
  const TSelectionEditorClass* editor;
  HMODULE owner;
};

std::vector<PalettePage> Palette();
std::vector<EditorBinding> EditorBindings();
// The palette entry of that class name (ASCII case ignored), if any.
std::optional<PaletteEntry> FindPaletteEntry(std::string_view className);

// Test switches: the n-th call from now (1 for the next) raises EDesignError; 0 turns it off.
void FailRegisterComponentsAt(int n);
void FailRegisterSelectionEditorAt(int n);

// The unit names the base editor gives.
void SetBaseRequiredUnits(std::vector<std::string> units);

// Drops what a module owns on the palette and in the editor bindings (the loader calls it
// before the module is closed), and entries whose class object is no longer mapped.
void DropModuleRegistrations(HMODULE module);
void DropUnmappedRegistrations();
// Empties the palette, the bindings and the switches.
void ResetPalette();

// A form in the designer: it owns the components it holds, which are in designing state.
class TForm : public TComponent {
  ORVO_DECLARE_CLASS(TForm)

 public:
  TForm() : TComponent(nullptr) { SetDesigning(true); }
};

class TDesigner {
 public:
  TDesigner() : form_(std::make_unique<TForm>()) {}
  ~TDesigner();
  TDesigner(const TDesigner&) = delete;
  TDesigner& operator=(const TDesigner&) = delete;

  TForm& Form() noexcept { return *form_; }
  // Puts a component of that class on the form: created through the class object's virtual
  // constructor with the form as owner, then the editor bound to the class (or to its nearest
  // ancestor) is made, asked for its units and freed; each name joins the uses list once.
  TComponent* PutComponent(const ClassInfo& cls);
  const std::vector<std::string>& UsesList() const noexcept { return uses_; }

 private:
  std::unique_ptr<TForm> form_;
  std::vector<std::string> uses_;
};

}  // namespace orvo::ide
