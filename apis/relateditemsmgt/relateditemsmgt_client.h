// TCustomeBayRelatedItemsMgt: the client of the Related Items Management service (bundles of related products). It
// sends the request with the SOA header lines of the service to the session's RIMgtUrl
// and reads the answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/relateditemsmgt/eBayRelatedItemsMgtAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayRelatedItemsMgt : public TeBayTypedXmlClient<TCustomeBayRelatedItemsMgt, TeBayRIM_BaseRequest, TeBayRIM_BaseResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayRelatedItemsMgt)

 public:
  using TCustomeBayRelatedItemsMgt_Event = Event;

  explicit TCustomeBayRelatedItemsMgt(TComponent* owner = nullptr);
  ~TCustomeBayRelatedItemsMgt() override { BeforeDestruction(); }

  // The service rules of Related Items Management.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Related Items Management schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void RelatedItemsMgtUnits_Initialize();
void RelatedItemsMgtUnits_Finalize();

}  // namespace orvo
