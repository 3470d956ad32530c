// TCustomeBayClientAlert: the client of the Client Alerts service (a user's alerts and the public
// alerts of items, with the session that reads them). It is the one client that exchanges no XML
// with its service: the request goes out as a GET whose query carries the call name, the
// request's fields as name-value pairs, the application key, the version and the site; the JSON
// answer is converted into an XML document, kept as the captured answer and read into the
// response. The acknowledgement and the first error are read as for every XML service (`Ack`;
// `Errors[0].ErrorCode` as it stands, `LongMessage` as the detail).
//
// The address of a `Login` carries `ClientAlertsAuthToken`, a credential, in its query: no
// error record or debug output of the library holds the query.
#pragma once

#include <orvo/apis/clientalerts/eBayClientAlertAPI.h>
#include <orvo/base/engine/ebay_xml_client.h>

namespace orvo {

inline constexpr const char* kClientAlertsVersion = "963";

class TCustomeBayClientAlert
    : public TeBayTypedXmlClient<TCustomeBayClientAlert, TeBayCA_AbstractRequestType, TeBayCA_AbstractResponseType> {
  ORVO_DECLARE_CLASS(TCustomeBayClientAlert)

 public:
  using TCustomeBayClientAlert_Event = Event;

  explicit TCustomeBayClientAlert(TComponent* owner = nullptr);
  ~TCustomeBayClientAlert() override { BeforeDestruction(); }

  // The service rules of Client Alerts (no writer and no header lines: the road is its own).
  static const TeBayXmlServiceRules kRules;

 protected:
  bool MakeDaCall() override;
  // The request step: the capture, the body and the header list emptied (nothing is written to
  // them), the call name (its letter case kept) and the address of the GET in `url`. False with
  // entry 13 when the request cannot be written as pairs or the service address is unusable.
  bool AbstractRequestTypeToHTTPRequest(TXWSDLClass* request, TMemoryStream& capture, TStringList& headers,
                                        TMemoryStream& body, std::string& url);
  // The response step: the shared one, whose answer document is the JSON answer (left in
  // `answer`, rewound) converted into the capture and read from there.
  bool HTTPResponseToAbstractResponseType(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response);
  TAnswerDocument SplitAnswer(TMemoryStream& answer, TMemoryStream& capture, TXWSDLClass* response) override;
};

// Loads the Client Alerts schema unit and the base run-time. The first client made starts them
// itself when the application has not.
void ClientAlertUnits_Initialize();
void ClientAlertUnits_Finalize();

}  // namespace orvo
