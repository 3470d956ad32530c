// The loadable library of the unload tests: the UnloadFixture unit and plain entry points.
#include "tests/base/model/unload/UnloadFixture.h"

extern "C" {

__attribute__((visibility("default"))) void orvo_unload_fixture_start() { orvo::UnloadFixture_Initialize(); }
__attribute__((visibility("default"))) void orvo_unload_fixture_stop() { orvo::UnloadFixture_Finalize(); }

// Creates a Thing with one Part, walks both and frees them, so that both classes have cache
// entries; true when the walks saw what was set.
__attribute__((visibility("default"))) bool orvo_unload_fixture_use() {
  auto thing = orvo::TUnl_Thing::Make();
  orvo::TUnl_Part* part = thing->Parts()->New();
  part->Value()->SetValue("x");
  bool filled = !part->IsNull() && !thing->IsNull();
  thing->Clear();
  return filled && thing->IsNull();
}

// Reads the stand-in of a Thing and its children through const access, which makes the stand-ins
// of three of the library's classes; true when they read as null.
__attribute__((visibility("default"))) bool orvo_unload_fixture_read() {
  const auto& c = static_cast<const orvo::TUnl_Thing&>(orvo::TXWSDLClass::Absent(orvo::TUnl_Thing::kClassInfo));
  return c.Title()->IsAbsent() && c.Title()->IsNull() && c.Parts()->Count() == 0 && c.IsNull();
}

// A Thing that the caller frees with orvo_unload_fixture_free.
__attribute__((visibility("default"))) orvo::TObject* orvo_unload_fixture_make() { return orvo::TUnl_Thing::Create(); }
__attribute__((visibility("default"))) void orvo_unload_fixture_free(orvo::TObject* obj) { delete obj; }
}
