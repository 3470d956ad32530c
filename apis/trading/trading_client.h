// TCustomeBayTrading: the client of the Trading service. It turns the component's request
// into the Trading headers and body, posts it to the session's Trading address, and reads the
// answer into the response. Requests of the picture service (TeBayT_EPSRequestType) go to the
// picture-service address instead; platform notification documents can be read into the
// component's objects without a call.
#pragma once

#include <string>
#include <string_view>

#include <orvo/apis/trading/ORVOAPI.h>
#include <orvo/apis/trading/eBayTradingAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

class TCustomeBayTrading
    : public TeBayTypedXmlClient<TCustomeBayTrading, TeBayT_AbstractRequestType, TeBayT_AbstractResponseType> {
  ORVO_DECLARE_CLASS(TCustomeBayTrading)

 public:
  using TCustomeBayTrading_Event = Event;

  explicit TCustomeBayTrading(TComponent* owner = nullptr);
  ~TCustomeBayTrading() override { BeforeDestruction(); }

  // Reads a platform notification (a SOAP envelope whose body holds a Trading response) into
  // new request and response objects of the matching call and returns the call's name ("" when
  // the envelope has no body). The element must be a Trading response (its name ending in
  // "Response"): otherwise EClassNotFound is raised and the component is left unchanged.
  // The notification's signature is not checked here: verifying it is the application's job.
  std::string InitFromEbayNotificationXML(std::string_view utf8Text);
  std::string InitFromEbayNotificationXML(std::u16string_view text);
  std::string InitFromEbayNotificationXML(TStream& xmlStream);

  // The picture-service conversions: the multipart form of the file to upload, and the
  // address read from the service's answer.
  bool EPSToHTTPRequest(TeBayT_EPSRequestType* request, TStringList& headers, TMemoryStream& body);
  bool HTTPResponseToEPS(TeBayT_EPSResponseType* response, TMemoryStream& answer);

  // The service rules of Trading.
  static const TeBayXmlServiceRules kRules;

 protected:
  bool MakeDaCall() override;
};

// Loads the Trading units (the schema, the picture-service types and the base run-time).
void TradingUnits_Initialize();
void TradingUnits_Finalize();

}  // namespace orvo
