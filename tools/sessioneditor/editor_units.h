// The start-up and the finalisation of the run-time units the session editor contains: the base
// run-time, Trading with the picture-service types, and the schema units of the Shopping,
// Finding, Best Match, Merchandising, Product and Product Metadata services.
#pragma once

namespace orvo::editor {

// In table order; counted like every unit.
void InitializeEditorUnits();
// In reverse order of the start-up.
void FinalizeEditorUnits();

// Keeps the units loaded for its lifetime.
class EditorUnitsScope {
 public:
  EditorUnitsScope() { InitializeEditorUnits(); }
  ~EditorUnitsScope() { FinalizeEditorUnits(); }
  EditorUnitsScope(const EditorUnitsScope&) = delete;
  EditorUnitsScope& operator=(const EditorUnitsScope&) = delete;
};

}  // namespace orvo::editor
