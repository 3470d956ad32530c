#include "tests/base/model/model_env.h"

namespace orvo::test {

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ModelEnvironment);
}  // namespace

int CountTree(const TXWSDLClass* obj) {
  int n = 1;
  for (int i = 0; i < obj->ComponentCount(); ++i)
    if (auto* child = DynCast<TXWSDLClass>(obj->Components(i))) n += CountTree(child);
  if (auto* list = DynCast<TXWSDLArray>(obj))
    for (int32_t i = 0; i < list->Count(); ++i) n += CountTree(list->Get(i));
  return n;
}

}  // namespace orvo::test
