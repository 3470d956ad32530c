// TCustomeBayBestMatch: the client of the Best Match service (the best-match item details
// service). It sends the request with the SOA header lines of the service to the session's
// BestMatchUrl and reads the answer into the response; everything else is the shared XML client
// pipeline.
#pragma once

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayBestMatch
    : public TeBayTypedXmlClient<TCustomeBayBestMatch, TeBayBM_BaseServiceRequest, TeBayBM_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayBestMatch)

 public:
  using TCustomeBayBestMatch_Event = Event;

  explicit TCustomeBayBestMatch(TComponent* owner = nullptr);
  ~TCustomeBayBestMatch() override { BeforeDestruction(); }

  // The service rules of Best Match.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Best Match schema unit and the base run-time.
void BestMatchUnits_Initialize();
void BestMatchUnits_Finalize();

}  // namespace orvo
