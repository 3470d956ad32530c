// Feeds the input to the answer step of one of the four post-order and seller-management clients
// (the first byte picks it; the rest is the answer), with no network, read into the response its
// root element names (the one with the deepest tree of the service when it names none). The
// checks are those of the answer step of every family (fuzz/apis/answer_step/answer_check.h):
// the verdict against the error record, and the acknowledgement and first error against
// libxml2's reading of the document. A crash, a leak, a sanitizer report or an escaping
// exception is a finding too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_client.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_client.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_client.h>
#include <orvo/apis/returnmgt/returnmgt_client.h>

#include "fuzz/apis/answer_step/answer_check.h"

namespace {

using namespace orvo;
using orvo::fuzz::AnswerReader;

struct Clients {
  AnswerReader<TCustomeBayReturnMgt> rm{TeBayRM_getUserReturnsResponse::kClassInfo};
  AnswerReader<TCustomeBayResolutionCaseMgt> rcm{TeBayRCM_GetEBPCaseDetailResponse::kClassInfo};
  AnswerReader<TCustomeBayBusinessPoliciesMgt> bpm{TeBayBPM_GetSellerProfilesResponse::kClassInfo};
  AnswerReader<TCustomeBayRelatedItemsMgt> rim{TeBayRIM_FindBundlesResponse::kClassInfo};
};

Clients* clients = nullptr;

template <class R>
void Read(R& reader, std::string_view answer) {
  reader.Read(answer, reader.ResponseClassFor(answer));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ReturnMgtUnits_Initialize();
  ResolutionCaseMgtUnits_Initialize();
  BusinessPoliciesMgtUnits_Initialize();
  RelatedItemsMgtUnits_Initialize();
  clients = new Clients;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: Read(clients->rm, answer); break;
    case 1: Read(clients->rcm, answer); break;
    case 2: Read(clients->bpm, answer); break;
    default: Read(clients->rim, answer); break;
  }
  return 0;
}
