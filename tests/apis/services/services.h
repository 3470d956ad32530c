// The services of these tests as rows of one table: what a test needs to know of each (its
// answer shape, namespace, version, address, the call the tables use) and a way to make its
// component with the call steps and captures in reach. A table that runs over the services
// takes its rows from Services(); a service added there runs through every such table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/engine/ebay_xml_client.h>
#include "tests/support/call_doubles.h"
#include "tests/support/raw_test_server.h"
#include "tests/support/schema_objects.h"

namespace orvo::services_test {

// The two answer shapes: `Ack` and `Errors` (ErrorCode, ShortMessage), or `ack` and
// `errorMessage.error` (errorId, message).
enum class Shape { kApi, kSoa };

using SessionText = void (TeBaySession::*)(std::string_view);

// A component of one service, with its call steps and captures in reach.
class Client {
 public:
  virtual ~Client() = default;
  virtual TeBayXmlClient& Component() = 0;
  TeBaySession& Session() { return *Component().Session(); }
  // The component's one view object.
  virtual TeBayAbstractFunction& Function() = 0;
  virtual TXWSDLClass* RequestObject() = 0;
  virtual TXWSDLClass* ResponseObject() = 0;
  // Stores an object as the request or response without any check (as the typed setters do).
  virtual void StoreRequest(TXWSDLClass* obj) = 0;
  virtual void StoreResponse(TXWSDLClass* obj) = 0;
  // The captured request and answer.
  virtual TMemoryStream& RequestCapture() = 0;
  virtual TMemoryStream& ResponseCapture() = 0;
  // The transport (made when there is none yet).
  virtual TeBayHTTPLayer& Transport() = 0;
  // The request step alone on the current request, into the transport's header list and body.
  virtual bool RequestStep() = 0;
  // The answer step alone on `answer`, into the current response.
  virtual bool AnswerStep(TMemoryStream& answer) = 0;
  virtual bool MakeDaCall() = 0;
  virtual void SetAbortFlag(bool set) = 0;
};

// The component C with its call steps and captures in reach.
template <class C>
class Probe : public testing::CallProbe<C> {
 public:
  using testing::CallProbe<C>::CallProbe;
  using C::FeBayFunction;
  using C::setRequestChecked;
  using C::setResponseChecked;
};

// Any component C as a Client.
template <class C>
class ClientOf : public Client {
 public:
  TeBayXmlClient& Component() override { return c_; }
  TeBayAbstractFunction& Function() override { return *c_.FeBayFunction; }
  TXWSDLClass* RequestObject() override { return c_.RequestObject(); }
  TXWSDLClass* ResponseObject() override { return c_.ResponseObject(); }
  void StoreRequest(TXWSDLClass* obj) override { c_.setRequestChecked(obj); }
  void StoreResponse(TXWSDLClass* obj) override { c_.setResponseChecked(obj); }
  TMemoryStream& RequestCapture() override { return *c_.FXMLRequestStream; }
  TMemoryStream& ResponseCapture() override { return *c_.FXMLResponseStream; }
  TeBayHTTPLayer& Transport() override {
    c_.CheckHTTPLayer();
    return *c_.FHTTPLayer;
  }
  bool RequestStep() override {
    TeBayHTTPLayer& t = Transport();
    return c_.RequestToHTTP(c_.RequestObject(), *c_.FXMLRequestStream, t.getRequestHeaderList(), t.getRequestStream());
  }
  bool AnswerStep(TMemoryStream& answer) override {
    return c_.HTTPToResponse(answer, *c_.FXMLResponseStream, c_.ResponseObject());
  }
  bool MakeDaCall() override {
    Transport();
    return c_.MakeDaCall();
  }
  void SetAbortFlag(bool set) override { c_.FAbort = set; }

 private:
  Probe<C> c_;
};

struct Service {
  const char* name;
  Shape shape;
  std::string prefix;  // of the unit's classes
  std::string ns;      // of request and answer documents
  const char* version;
  SessionText setUrl;
  // The call the tables use, as sent, and the header line that carries a call name.
  const char* call;
  const char* callHeader;
  // Session values the header lines carry.
  std::vector<SessionText> headerValues;
  // The unit's error severity and category refuse unlisted texts.
  bool closedErrorEnums;
  // A new component (session empty) with the view of `call` read.
  std::function<std::unique_ptr<Client>()> make = {};
  // Puts into a request of `call` a value that aborts the call of `abortee` when the writer
  // reads it; the request owns the value.
  std::function<void(TXWSDLClass* request, TeBay* abortee)> plantAbortingValue = {};
  // A response of `call` whose Clear, at its `at`-th run, aborts the call of `abortee`.
  std::function<std::unique_ptr<TXWSDLClass>(TeBay* abortee, int at)> makeAbortingResponse = {};
  // A request of the service's family whose class name holds no "Request".
  std::function<std::unique_ptr<TXWSDLClass>()> makeNameless = {};
};

const std::vector<Service>& Services();
const Service& ServiceNamed(std::string_view name);

// Loads every service's units around the test program.
class UnitsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Sets the session of a component of the service: an application key, a global id, a token and
// site 77, the address of `server` ("/<service name>"), and one attempt per call.
void Configure(Client& c, const Service& s, const testing::RawTestServer& server);
// A new component of the service so configured.
std::unique_ptr<Client> Configured(const Service& s, const testing::RawTestServer& server);

// The registered class named `name` (letter case ignored).
using schema_objects::Cls;
// The call's request and response classes: prefix + call + "Request" / "Response".
const ClassInfo& RequestClass(const Service& s, std::string_view call);
const ClassInfo& ResponseClass(const Service& s, std::string_view call);

// An answer document of `call` (root <call>Response in the service's namespace) holding `inner`.
std::string Answer(const Service& s, std::string_view call, std::string_view inner);
// The acknowledgement element, and an error list of one error, in the service's shape. `extra`
// goes into the error after its code.
std::string Ack(const Service& s, std::string_view text);
std::string Errors(const Service& s, std::string_view code, std::string_view message, std::string_view extra = {});
// The detail text of the response's first error, "" when there is none.
std::string FirstErrorMessage(const Service& s, TXWSDLClass* response);

// The header lines of a request as they arrived that the services define, in order.
std::vector<std::string> ServiceHeaders(const testing::RecordedRequest& r);
// The lines of a header list.
std::vector<std::string> Lines(const TStringList& list);

// Test parameters print as the service's name.
inline void PrintTo(const Service& s, std::ostream* os) { *os << s.name; }

struct ServiceName {
  std::string operator()(const ::testing::TestParamInfo<Service>& info) const { return info.param.name; }
};

}  // namespace orvo::services_test
