// Shared by the tests of the four post-order and seller-management services: their units loaded
// for the whole test program, and a description of each unit for tables that run over all four.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_component.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/returnmgt/returnmgt_component.h>
#include "tests/support/schema_objects.h"

namespace orvo::postorder_test {

// Loads the four units (and the base run-time) around the test program.
class UnitsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ReturnMgtUnits_Initialize();
    ResolutionCaseMgtUnits_Initialize();
    BusinessPoliciesMgtUnits_Initialize();
    RelatedItemsMgtUnits_Initialize();
  }
  void TearDown() override {
    RelatedItemsMgtUnits_Finalize();
    BusinessPoliciesMgtUnits_Finalize();
    ResolutionCaseMgtUnits_Finalize();
    ReturnMgtUnits_Finalize();
  }
};

using schema_objects::Cls;
using schema_objects::New;

// The registered classes whose names start with `prefix`, in registration order.
inline std::vector<const ClassInfo*> Registered(std::string_view prefix) {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo* c : ClassRegistry::All())
    if (std::string_view(c->name).starts_with(prefix)) out.push_back(c);
  return out;
}

// The object written as a document with root `root` in no namespace (the writer's own form).
inline std::string Write(const TXWSDLClass& obj, std::string_view root) {
  TMemoryStream out;
  obj.SaveToStream(out, root, {});
  return out.ToString();
}

// Reads `xml` into a new object of the class.
inline std::unique_ptr<TXWSDLClass> Read(std::string_view cls, std::string_view xml) {
  auto obj = New(cls);
  TMemoryStream in;
  in.Assign(xml);
  obj->LoadFromStream(in);
  return obj;
}

}  // namespace orvo::postorder_test
