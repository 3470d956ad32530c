// The base run-time and the fixture schema, started once for a benchmark program and kept up
// until it ends.
#pragma once

#include <orvo/base/engine/orvo_base_unit.h>
#include "tests/base/model/fixture/fixture_schema.h"

namespace orvo::bench {

inline void LoadFixture() {
  static const bool loaded = [] {
    InitializeBaseUnit();
    fixture::FixtureSchema_Initialize();
    return true;
  }();
  (void)loaded;
}

}  // namespace orvo::bench
