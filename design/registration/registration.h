// What the three design-time packages share: the table-driven registration of their components,
// the selection editors that only name units, and the ordered start-up of a package's units.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>

#include <orvo/platform/ide/packages.h>
#include <orvo/platform/ide/palette.h>
#include <orvo/platform/rtl/units.h>

// The entries of a package that the host finds by name.
#define ORVO_DESIGN_EXPORT __attribute__((visibility("default")))

extern "C" {
ORVO_DESIGN_EXPORT void orvo_package_initialize();
ORVO_DESIGN_EXPORT void orvo_package_finalize();
ORVO_DESIGN_EXPORT extern const orvo::ide::PackageInfo orvo_package_info;
}

namespace orvo::design {

// One component of a package: its class and the editor bound to it.
struct ComponentRow {
  const ClassInfo* component;
  const ide::TSelectionEditorClass* editor;
};

// A package's registration: the page, the components in palette order, and the same rows in
// the order their editors are bound (which may differ).
struct RegistrationTable {
  const char* page;
  std::span<const ComponentRow> palette;
  std::span<const ComponentRow* const> editors;
};

// Pass 1: one RegisterComponents call per component, each with a one-element array; pass 2: one
// RegisterSelectionEditor call per component. Catches nothing: a refusal of the host ends the
// registration at that call, the calls before it staying made.
void RegisterTable(const RegistrationTable& table);

// A package's start-up: the units of the tables one after the other, started in order and
// counted in `started`. A unit whose start raises makes the units started before it finish
// again, in reverse, and the exception passes on.
using UnitTables = std::initializer_list<std::span<const UnitRoutines>>;
void StartUnits(UnitTables tables, size_t& started);
// Finishes the started units in reverse order.
void FinishUnits(UnitTables tables, size_t& started);

// The base run-time as a unit of a package's start-up.
extern const UnitRoutines kBaseUnit[1];

}  // namespace orvo::design

// Declares the selection editor of a component class: an editor whose only operation of its
// own is RequiresUnits, which gives the base editor's units first, then the names listed.
#define ORVO_UNIT_NAMING_EDITOR(Component, ...)                                                       \
  class Component##_SelectionEditor final : public ::orvo::ide::TSelectionEditor {                  \
   public:                                                                                          \
    using TSelectionEditor::TSelectionEditor;                                                       \
    static const ::orvo::ide::TSelectionEditorClass kClass;                                         \
    void RequiresUnits(const ::orvo::ide::TGetStrProc& proc) override {                              \
      TSelectionEditor::RequiresUnits(proc);                                                        \
      for (const char* unit : {__VA_ARGS__}) proc(unit);                                            \
    }                                                                                               \
  };                                                                                                \
  const ::orvo::ide::TSelectionEditorClass Component##_SelectionEditor::kClass{                     \
      #Component "_SelectionEditor",                                                                \
      [](::orvo::ide::TDesigner* d) -> std::unique_ptr<::orvo::ide::TSelectionEditor> {             \
        return std::make_unique<Component##_SelectionEditor>(d);                                    \
      }};
