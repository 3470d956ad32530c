#include "design/registration/registration.h"

namespace orvo::design {

void RegisterTable(const RegistrationTable& table) {
  for (const ComponentRow& row : table.palette) {
    const ClassInfo* one[] = {row.component};
    ide::RegisterComponents(table.page, one);
  }
  for (const ComponentRow* row : table.editors) ide::RegisterSelectionEditor(*row->component, *row->editor);
}

void StartUnits(std::span<const PackageUnit> units, size_t& started) {
  try {
    for (; started < units.size(); ++started) units[started].initialize();
  } catch (...) {
    FinishUnits(units, started);
    throw;
  }
}

void FinishUnits(std::span<const PackageUnit> units, size_t& started) {
  while (started > 0) {
    --started;
    units[started].finalize();
  }
}

}  // namespace orvo::design
