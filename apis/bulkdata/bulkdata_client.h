// TCustomeBayBulkData: the client of the Bulk Data Exchange service, which runs the jobs of the
// Large Merchant Services (creating, starting, watching, aborting and scheduling them). It sends
// the request with the SOA header lines of the service to the session's BulkDataUrl and reads
// the answer into the response; everything else is the shared XML client pipeline.
#pragma once

#include <orvo/apis/bulkdata/eBayBulkDataAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayBulkData
    : public TeBayTypedXmlClient<TCustomeBayBulkData, TeBayBD_BaseServiceRequest, TeBayBD_BaseServiceResponse> {
  ORVO_DECLARE_CLASS(TCustomeBayBulkData)

 public:
  using TCustomeBayBulkData_Event = Event;

  explicit TCustomeBayBulkData(TComponent* owner = nullptr);
  ~TCustomeBayBulkData() override { BeforeDestruction(); }

  // The service rules of Bulk Data Exchange.
  static const TeBayXmlServiceRules kRules;
};

// Loads the Bulk Data Exchange schema unit and the base run-time. The first client made starts
// them itself when the application has not.
void BulkDataUnits_Initialize();
void BulkDataUnits_Finalize();

}  // namespace orvo
