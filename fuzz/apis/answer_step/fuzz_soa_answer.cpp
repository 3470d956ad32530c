// The answer step of the SOA family (Finding, Best Match, Merchandising, Product, Product
// Metadata, Feedback) taken whole: the first byte picks the client, the rest is the answer, read
// into the response its root element names (a default one when it names none). The checks are
// those of answer_check.h; a crash, a leak, a sanitizer report or an escaping exception is a
// finding too. (The post-order family has its target in fuzz/apis/postorder, with these checks;
// the File Transfer download in fuzz/apis/filetransfer, Bulk Data Exchange in
// fuzz_bulkdata_answer.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvo/apis/bestmatch/bestmatch_client.h>
#include <orvo/apis/feedback/feedback_client.h>
#include <orvo/apis/finding/finding_client.h>
#include <orvo/apis/merchandising/merchandising_client.h>
#include <orvo/apis/product/product_client.h>
#include <orvo/apis/productmeta/productmeta_client.h>

#include "answer_check.h"

namespace {

using namespace orvo;
using orvo::fuzz::AnswerReader;

struct Clients {
  AnswerReader<TCustomeBayFinding> finding{TeBayF_FindItemsByKeywordsResponse::kClassInfo};
  AnswerReader<TCustomeBayBestMatch> bestMatch{TeBayBM_FindBestMatchItemDetailsByKeywordsResponse::kClassInfo};
  AnswerReader<TCustomeBayMerchandising> merchandising{TeBayM_getMostWatchedItemsResponse::kClassInfo};
  AnswerReader<TCustomeBayProduct> product{TeBayP_GetProductDetailsResponse::kClassInfo};
  AnswerReader<TCustomeBayProductMeta> productMeta{TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo};
  AnswerReader<TCustomeBayFeedback> feedback{TeBayFE_GetDSRSummaryResponse::kClassInfo};
};

Clients* clients = nullptr;

template <class R>
void Read(R& reader, std::string_view answer) {
  reader.Read(answer, reader.ResponseClassFor(answer));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FindingUnits_Initialize();
  BestMatchUnits_Initialize();
  MerchandisingUnits_Initialize();
  ProductUnits_Initialize();
  ProductMetaUnits_Initialize();
  FeedbackUnits_Initialize();
  clients = new Clients;  // kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: Read(clients->finding, answer); break;
    case 1: Read(clients->bestMatch, answer); break;
    case 2: Read(clients->merchandising, answer); break;
    case 3: Read(clients->product, answer); break;
    case 4: Read(clients->productMeta, answer); break;
    default: Read(clients->feedback, answer); break;
  }
  return 0;
}
