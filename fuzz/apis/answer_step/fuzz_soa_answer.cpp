// The answer step of the SOA family (Finding, Best Match, Merchandising, Product, Product
// Metadata, Feedback) taken whole: the first byte picks the client, the rest is the answer, read
// into the response its root element names (a default one when it names none). The checks are
// those of answer_check.h; a crash, a leak, a sanitizer report or an escaping exception is a
// finding too. (The post-order family has its target in fuzz/apis/postorder, with these checks;
// the File Transfer download in fuzz/apis/filetransfer, Bulk Data Exchange in
// fuzz_bulkdata_answer.)
#include <orvo/apis/bestmatch/bestmatch_client.h>
#include <orvo/apis/feedback/feedback_client.h>
#include <orvo/apis/finding/finding_client.h>
#include <orvo/apis/merchandising/merchandising_client.h>
#include <orvo/apis/product/product_client.h>
#include <orvo/apis/productmeta/productmeta_client.h>

#include "fuzz/apis/answer_step/answer_target.h"

orvo::fuzz::AnswerTarget* orvo::fuzz::StartAnswerTarget() {
  FindingUnits_Initialize();
  BestMatchUnits_Initialize();
  MerchandisingUnits_Initialize();
  ProductUnits_Initialize();
  ProductMetaUnits_Initialize();
  FeedbackUnits_Initialize();
  return new AnswerReaders<TCustomeBayFinding, TCustomeBayBestMatch, TCustomeBayMerchandising, TCustomeBayProduct,
                           TCustomeBayProductMeta, TCustomeBayFeedback>(
      TeBayF_FindItemsByKeywordsResponse::kClassInfo, TeBayBM_FindBestMatchItemDetailsByKeywordsResponse::kClassInfo,
      TeBayM_getMostWatchedItemsResponse::kClassInfo, TeBayP_GetProductDetailsResponse::kClassInfo,
      TeBayPM_getCompatibilitySearchValuesResponse::kClassInfo, TeBayFE_GetDSRSummaryResponse::kClassInfo);
}
