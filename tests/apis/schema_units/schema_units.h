// The schema units numbered by the soa rule, one row per unit, for the tables of this folder:
// each table has a row per unit and fails for a unit that has none.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/model/xwsdl.h>
#include "tests/support/schema_objects.h"

namespace orvo::schema_units {

struct Call {
  const char* name;
  const ClassInfo* request;
  const ClassInfo* response;
};

struct SchemaUnit {
  const char* service;  // the key of every table's rows
  const char* unit;
  std::string_view prefix;
  void (*initialize)();
  void (*finalize)();
  const char* version;
  std::vector<const ClassInfo*> types;  // every class that is not a list
  std::vector<const ClassInfo*> lists;  // the list of every type, registered or not
  std::vector<Call> calls;
};

const std::vector<SchemaUnit>& SchemaUnits();
const SchemaUnit& UnitOf(std::string_view service);

// The row of `table` for `unit` (rows carry the unit's service name in `service`), or null with a
// test failure.
template <class Row, size_t N>
const Row* RowOf(const Row (&table)[N], const SchemaUnit& unit, const char* tableName) {
  for (const Row& r : table)
    if (std::string_view(r.service) == unit.service) return &r;
  ADD_FAILURE() << tableName << " has no row for " << unit.service;
  return nullptr;
}

// Loads every unit for one test and unloads it after.
class SchemaUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const SchemaUnit& u : SchemaUnits()) u.initialize();
  }
  void TearDown() override {
    for (auto u = SchemaUnits().rbegin(); u != SchemaUnits().rend(); ++u) u->finalize();
  }
};

using schema_objects::Cls;
using schema_objects::MessageOf;
using schema_objects::New;

// The object at a dotted property path below `obj` ("Item.ItemID"; empty: `obj`), or null.
TXWSDLClass* At(TXWSDLClass* obj, std::string_view path);

// The object written as a document with the root `root` and no namespace, declaration included.
std::string Written(const TXWSDLClass& obj, std::string_view root);

}  // namespace orvo::schema_units
