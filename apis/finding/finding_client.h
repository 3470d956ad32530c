// TCustomeBayFinding: the client of the Finding service (the item search service). It sends the
// request with the SOA header lines of the service to the session's FindingUrl and reads the
// answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayFinding
    : public TeBayTypedXmlClient<TCustomeBayFinding, TeBayF_BaseServiceRequest, TeBayF_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayFinding)

 public:
  using TCustomeBayFinding_Event = Event;

  explicit TCustomeBayFinding(TComponent* owner = nullptr);
  ~TCustomeBayFinding() override { BeforeDestruction(); }

  // The service rules of Finding.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Finding schema unit and the base run-time.
void FindingUnits_Initialize();
void FindingUnits_Finalize();

}  // namespace orvo
