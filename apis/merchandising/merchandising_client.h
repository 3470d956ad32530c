// TCustomeBayMerchandising: the client of the Merchandising service (deals, most-watched, related,
// similar and top-selling items). It sends the request with the SOA header lines of the service to
// the session's MerchandisingUrl and reads the answer into the response; everything else is the
// shared XML client pipeline.
#pragma once

#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayMerchandising
    : public TeBayTypedXmlClient<TCustomeBayMerchandising, TeBayM_BaseServiceRequest, TeBayM_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayMerchandising)

 public:
  using TCustomeBayMerchandising_Event = Event;

  explicit TCustomeBayMerchandising(TComponent* owner = nullptr);
  ~TCustomeBayMerchandising() override { BeforeDestruction(); }

  // The service rules of Merchandising.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Merchandising schema unit and the base run-time.
void MerchandisingUnits_Initialize();
void MerchandisingUnits_Finalize();

}  // namespace orvo
