// The services the program calls, one row each: the name on the command line, the component,
// the call table, where the session keeps its address and what its answers look like.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/base/engine/ebay_xml_client.h>
#include <orvo/base/model/orvo_paged_calls.h>

namespace orvo::cli {

struct Call {
  std::string name;
  const ClassInfo* request;
  const ClassInfo* response;
};

// How a service answers: XML with Ack/Errors, XML with ack/errorMessage, or JSON.
enum class AnswerShape { kApi, kSoa, kJson };

struct Service {
  const char* name;    // on the command line: "trading"
  const char* title;   // for people: "Trading"
  const char* corpus;  // the folder of its recorded documents below the corpus root
  std::string_view nameSpace;
  AnswerShape shape;
  // A new component of the service (owned by the caller); its units start with it.
  std::unique_ptr<TeBayXmlClient> (*make)();
  // Points the session's address of the service (and, for Trading, the picture service) at `url`.
  void (*setAddress)(TeBaySession& session, const std::string& url);
  const TeBayXmlServiceRules* rules;

  // The service's calls in the order of its table; the service's units must be started
  // (make a component first).
  std::vector<Call> Calls() const;
  std::optional<Call> FindCall(std::string_view name) const;  // ignoring case
};

const std::vector<Service>& Services();
const Service* FindService(std::string_view name);  // ignoring case

// The service, operation or class named on the command line; Misuse when there is none. A
// class is named by its registered name, its name without the service's prefix or an
// operation's name (its request class); the service's units must be started.
const Service& ServiceNamed(const std::string& name);
Call CallNamed(const Service& svc, const std::string& name);
const ClassInfo& ClassNamed(const Service& svc, const std::string& name);
// The prefix of the service's class names ("TeBayT_"), and its schema classes in name order.
std::string ClassPrefix(const Service& svc);
std::vector<const ClassInfo*> ServiceClasses(const Service& svc);
// The element of a request or response document: the class name between its prefix and
// "Type", its first letter lower-cased for the services that spell their calls so.
std::string RootName(const Service& svc, const ClassInfo& cls);
// The address a Client Alerts component sent its last request to (the request travels in its
// query), made by the component's own request step; empty for every other service.
std::string RequestAddress(TeBayXmlClient& component);

// The rows of the paged-call table of the call whose request class is `request`, one per list it
// pages (base/model/orvo_paged_calls.h, as the generator found them in the schema); none when
// the call is not paged.
TPagedCalls PagedCallsOf(const ClassInfo& request);
// The lists a call pages where it pages several, for people: "ScheduledList, ActiveList,
// SoldList, UnsoldList"; empty for a call that pages one.
std::string PagedLists(const TPagedCalls& rows);

// The INI key of a session property ("RCMUrl" is stored as "ResoCaseMgtUrl").
std::string IniKeyOf(std::string_view property);

}  // namespace orvo::cli
