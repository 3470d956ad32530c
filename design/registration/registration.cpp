/*
 * Registers a package's components from a table and runs its units' start and finish, with the
 * caller's `started` counter as the only record of how far the start-up got.
 */
#include <orvo/design/registration/registration.h>

#include <orvo/base/engine/orvo_base_unit.h>

namespace orvo::design {

void RegisterTable(const RegistrationTable& table) {
  for (const ComponentRow& row : table.palette) {
    const ClassInfo* one[] = {row.component};
    ide::RegisterComponents(table.page, one);
  }
  for (const ComponentRow* row : table.editors) ide::RegisterSelectionEditor(*row->component, *row->editor);
}

namespace {
// With tables of 2 and 3 units, index 3 becomes 1 in the second table.
const UnitRoutines& UnitAt(UnitTables tables, size_t index) {
  for (std::span<const UnitRoutines> t : tables) {
    if (index < t.size()) return t[index];
    index -= t.size();
  }
  throw EListError::IndexOutOfBounds(static_cast<int64_t>(index));
}
size_t UnitCount(UnitTables tables) {
  size_t n = 0;
  for (std::span<const UnitRoutines> t : tables) n += t.size();
  return n;
}
}  // namespace

const UnitRoutines kBaseUnit[1] = {{"eBay", InitializeBaseUnit, FinalizeBaseUnit}};

void StartUnits(UnitTables tables, size_t& started) {
  try {
    // `started` grows only after initialize returns, so a unit that throws is not finished.
    for (size_t n = UnitCount(tables); started < n; ++started) UnitAt(tables, started).initialize();
  } catch (...) {
    FinishUnits(tables, started);
    throw;
  }
}

void FinishUnits(UnitTables tables, size_t& started) {
  while (started > 0) {
    // Lowered before the call, so a finalize that throws is not run again.
    --started;
    UnitAt(tables, started).finalize();
  }
}

}  // namespace orvo::design
