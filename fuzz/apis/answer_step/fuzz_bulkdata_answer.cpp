// The answer step of the Bulk Data Exchange client taken whole: the input is the answer, read
// into the response its root element names (GetJobStatusResponse when it names none). The checks
// are those of answer_check.h; a crash, a leak, a sanitizer report or an escaping exception is a
// finding too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/apis/bulkdata/bulkdata_client.h>

#include "answer_check.h"

namespace {

using namespace orvo;

orvo::fuzz::AnswerReader<TCustomeBayBulkData>* reader = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BulkDataUnits_Initialize();
  reader = new orvo::fuzz::AnswerReader<TCustomeBayBulkData>(TeBayBD_GetJobStatusResponse::kClassInfo);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  reader->Read(answer, reader->ResponseClassFor(answer));
  return 0;
}
