// The client library of the first-use unload tests: a client of a made-up service whose units
// are one probe class. Its constructor starts them on first use, as every service client's
// does; their finalisation writes "first-use units finalised" to standard error, so that a test
// sees when (and that) it runs.
#pragma once

#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo::first_use_fixture {

class TFirstUseClient : public TeBayXmlClient {
  ORVO_DECLARE_CLASS(TFirstUseClient)

 public:
  explicit TFirstUseClient(TComponent* owner = nullptr);
  ~TFirstUseClient() override { BeforeDestruction(); }
};

void FirstUseUnits_Initialize();
void FirstUseUnits_Finalize();

}  // namespace orvo::first_use_fixture
