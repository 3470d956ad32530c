// Feeds the input to the answer step of one of the four post-order and seller-management clients
// (the first byte picks it; the rest is the answer), with no network, read into the response its
// root element names (the one with the deepest tree of the service when it names none). The
// checks are those of the answer step of every family (fuzz/apis/answer_step/answer_check.h):
// the verdict against the error record, and the acknowledgement and first error against
// libxml2's reading of the document. A crash, a leak, a sanitizer report or an escaping
// exception is a finding too.
#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_client.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_client.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_client.h>
#include <orvo/apis/returnmgt/returnmgt_client.h>

#include "fuzz/apis/answer_step/answer_target.h"

orvo::fuzz::AnswerTarget* orvo::fuzz::StartAnswerTarget() {
  ReturnMgtUnits_Initialize();
  ResolutionCaseMgtUnits_Initialize();
  BusinessPoliciesMgtUnits_Initialize();
  RelatedItemsMgtUnits_Initialize();
  return new AnswerReaders<TCustomeBayReturnMgt, TCustomeBayResolutionCaseMgt, TCustomeBayBusinessPoliciesMgt,
                           TCustomeBayRelatedItemsMgt>(
      TeBayRM_getUserReturnsResponse::kClassInfo, TeBayRCM_GetEBPCaseDetailResponse::kClassInfo,
      TeBayBPM_GetSellerProfilesResponse::kClassInfo, TeBayRIM_FindBundlesResponse::kClassInfo);
}
