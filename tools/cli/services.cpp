/*
 * Holds the fixed table of services and answers lookups against it: services, operations, classes
 * and the lists a paged call walks. A name from the command line goes through FindService to a
 * row, and through the row's Calls to a pair of request and response classes. ClassPrefix takes
 * from the first of those calls the prefix by which ClassNamed and ServiceClasses search the class
 * registry. The table is built once, the lists of calls anew at each request. A component of the
 * service has to be made before its classes are looked up, as that starts its units.
 */
#include "tools/cli/services.h"

#include <algorithm>

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/bulkdata/bulkdata_component.h>
#include <orvo/apis/businesspoliciesmgt/businesspoliciesmgt_component.h>
#include <orvo/apis/clientalerts/clientalerts_component.h>
#include <orvo/apis/feedback/feedback_component.h>
#include <orvo/apis/filetransfer/filetransfer_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/merchantdata/merchantdata_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/relateditemsmgt/relateditemsmgt_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/returnmgt/returnmgt_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/json/orvo_json.h>
#include "tools/cli/command.h"

namespace orvo::cli {

namespace {

// One function per component class, all of one signature, so that a row of Services can hold it as
// a plain function pointer. The component is constructed with nullptr and handed over as its base
// class.
template <class C>
std::unique_ptr<TeBayXmlClient> Make() {
  return std::make_unique<C>(nullptr);
}

// N comes from the array's type, so a table that grows needs no count changed here. The table's
// order is kept.
template <class Info, size_t N>
std::vector<Call> FromTable(const Info (&table)[N]) {
  std::vector<Call> calls;
  for (const Info& c : table) calls.push_back({c.name, c.request, c.response});
  return calls;
}

// Merchant Data has no call table: its calls are the element classes "TeBayMD_<Call>Request"
// of its request family that have a response class "TeBayMD_<Call>Response".
std::vector<Call> MerchantDataCalls() {
  std::vector<Call> calls;
  const ClassInfo& base = *TCustomeBayMerchantData::kRules.requestBase;
  for (const ClassInfo* cls : ClassRegistry::All()) {
    std::string_view n = cls->name;
    if (!n.starts_with("TeBayMD_") || !n.ends_with("Request") || !cls->InheritsFrom(&base)) continue;
    // The prefix has 8 characters and the suffix 7, and the test above has found both:
    // TeBayMD_AddItemRequest has 22, which leaves the 7 from position 8, AddItem.
    std::string call(n.substr(8, n.size() - 8 - 7));
    const ClassInfo* resp = ClassRegistry::Find("TeBayMD_" + call + "Response");
    // A request class without a response class, or without a create function, is not listed as a
    // call.
    if (resp && cls->create) calls.push_back({call, cls, resp});
  }
  // There is no table order to keep here, so the names are sorted to give a stable list.
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.name < b.name; });
  return calls;
}

// Client Alerts' component, which can say where its request went: the request step that made the
// address makes it again.
class ClientAlertsComponent final : public TeBayClientAlert {
 public:
  using TeBayClientAlert::TeBayClientAlert;
  // Empty when there is no request object or the request step fails. Only url is used; the streams
  // and headers the step fills are dropped.
  std::string Address() {
    TMemoryStream capture, body;
    TStringList headers;
    std::string url;
    if (!RequestObject() || !AbstractRequestTypeToHTTPRequest(RequestObject(), capture, headers, body, url)) return {};
    return url;
  }
};

// The lambda captures nothing, so it converts to the function pointer setAddress. ORVO_SET(RCMUrl)
// calls setRCMUrl.
#define ORVO_SET(Prop) [](TeBaySession& s, const std::string& url) { s.set##Prop(url); }

}  // namespace

// Built at the first call and kept for the rest of the run, so pointers and references to a row
// stay valid. A row's name must also have its case in Service::Calls, or the service has no calls.
const std::vector<Service>& Services() {
  static const std::vector<Service> services = {
      {"trading", "Trading", "trading", kNsEBLBase, AnswerShape::kApi, &Make<TeBayTrading>,
       [](TeBaySession& s, const std::string& url) {
         s.setTradingUrl(url);
         s.setEPSURL(url);
       },
       &TCustomeBayTrading::kRules},
      {"shopping", "Shopping", "shopping", kNsEBLBase, AnswerShape::kApi, &Make<TeBayShopping>, ORVO_SET(ShoppingUrl),
       &TCustomeBayShopping::kRules},
      {"finding", "Finding", "finding", kNsSearch, AnswerShape::kSoa, &Make<TeBayFinding>, ORVO_SET(FindingUrl),
       &TCustomeBayFinding::kRules},
      {"bestmatch", "Best Match", "bestmatch", kNsSearch, AnswerShape::kSoa, &Make<TeBayBestMatch>,
       ORVO_SET(BestMatchUrl), &TCustomeBayBestMatch::kRules},
      {"merchandising", "Merchandising", "merchandising", kNsServices, AnswerShape::kSoa, &Make<TeBayMerchandising>,
       ORVO_SET(MerchandisingUrl), &TCustomeBayMerchandising::kRules},
      {"product", "Product", "product", kNsCatalog, AnswerShape::kSoa, &Make<TeBayProduct>, ORVO_SET(ProductUrl),
       &TCustomeBayProduct::kRules},
      {"productmeta", "Product Metadata", "productmeta", kNsCatalog, AnswerShape::kSoa, &Make<TeBayProductMeta>,
       ORVO_SET(ProductMetaUrl), &TCustomeBayProductMeta::kRules},
      {"feedback", "Feedback", "feedback", kNsServices, AnswerShape::kSoa, &Make<TeBayFeedback>,
       ORVO_SET(FeedbackUrl), &TCustomeBayFeedback::kRules},
      {"clientalerts", "Client Alerts", "clientalerts", {}, AnswerShape::kJson, &Make<ClientAlertsComponent>,
       ORVO_SET(ClientAlertUrl), &TCustomeBayClientAlert::kRules},
      {"merchantdata", "Merchant Data", "merchantdata", kNsEBLBase, AnswerShape::kApi, &Make<TeBayMerchantData>,
       ORVO_SET(MerchantDataUrl), &TCustomeBayMerchantData::kRules},
      {"filetransfer", "File Transfer", "filetransfer", kNsServices, AnswerShape::kSoa, &Make<TeBayFileTransfer>,
       ORVO_SET(FileTransferUrl), &TCustomeBayFileTransfer::kRules},
      {"bulkdata", "Bulk Data Exchange", "bulkdata", kNsServices, AnswerShape::kSoa, &Make<TeBayBulkData>,
       ORVO_SET(BulkDataUrl), &TCustomeBayBulkData::kRules},
      {"returnmgt", "Return Management", "returnmgt", kNsReturns, AnswerShape::kSoa, &Make<TeBayReturnMgt>,
       ORVO_SET(ReturnMgtUrl), &TCustomeBayReturnMgt::kRules},
      {"resolutioncasemgt", "Resolution Case Management", "resolutioncasemgt", kNsResolution, AnswerShape::kSoa,
       &Make<TeBayResolutionCaseMgt>, ORVO_SET(RCMUrl), &TCustomeBayResolutionCaseMgt::kRules},
      {"businesspoliciesmgt", "Business Policies Management", "businesspolicies", kNsSelling, AnswerShape::kSoa,
       &Make<TeBayBusinessPoliciesMgt>, ORVO_SET(BPMgtUrl), &TCustomeBayBusinessPoliciesMgt::kRules},
      {"relateditemsmgt", "Related Items Management", "relateditemsmgt", kNsSellerInventory, AnswerShape::kSoa,
       &Make<TeBayRelatedItemsMgt>, ORVO_SET(RIMgtUrl), &TCustomeBayRelatedItemsMgt::kRules},
  };
  return services;
}

std::vector<Call> Service::Calls() const {
  std::string_view n = name;
  if (n == "trading") {
    std::vector<Call> calls = FromTable(ORVOAPI_Calls);
    // Trading has two tables. Those of ORVOAPI_Calls come first, so ClassPrefix reads its prefix
    // from that table.
    for (Call& c : FromTable(eBayTradingAPI_Calls)) calls.push_back(std::move(c));
    return calls;
  }
  if (n == "shopping") return FromTable(eBayShoppingAPI_Calls);
  if (n == "finding") return FromTable(eBayFindingAPI_Calls);
  if (n == "bestmatch") return FromTable(eBayBestMatchAPI_Calls);
  if (n == "merchandising") return FromTable(eBayMerchandisingAPI_Calls);
  if (n == "product") return FromTable(eBayProductAPI_Calls);
  if (n == "productmeta") return FromTable(eBayProductMetaAPI_Calls);
  if (n == "feedback") return FromTable(eBayFeedbackAPI_Calls);
  if (n == "clientalerts") return FromTable(eBayClientAlertAPI_Calls);
  if (n == "merchantdata") return MerchantDataCalls();
  if (n == "filetransfer") return FromTable(eBayFileTransferAPI_Calls);
  if (n == "bulkdata") return FromTable(eBayBulkDataAPI_Calls);
  if (n == "returnmgt") return FromTable(eBayReturnMgtAPI_Calls);
  if (n == "resolutioncasemgt") return FromTable(eBayResolutionCaseMgtAPI_Calls);
  if (n == "businesspoliciesmgt") return FromTable(eBayBusinessPoliciesMgtAPI_Calls);
  if (n == "relateditemsmgt") return FromTable(eBayRelatedItemsMgtAPI_Calls);
  return {};
}

// The first match wins. Calls() returns a list of its own, so the match can be moved out of it
// before the list is destroyed.
std::optional<Call> Service::FindCall(std::string_view callName) const {
  for (Call& c : Calls())
    if (SameTextAscii(c.name, callName)) return std::move(c);
  return std::nullopt;
}

const Service* FindService(std::string_view name) {
  for (const Service& s : Services())
    if (SameTextAscii(s.name, name)) return &s;
  return nullptr;
}

const Service& ServiceNamed(const std::string& name) {
  const Service* s = FindService(name);
  if (!s) throw Misuse{"no service " + name + " (orvo services lists them)"};
  return *s;
}

Call CallNamed(const Service& svc, const std::string& name) {
  std::optional<Call> c = svc.FindCall(name);
  if (!c) throw Misuse{"no operation " + name + " in " + svc.name + " (orvo operations " + svc.name + " lists them)"};
  return *c;
}

// Takes the first request class name up to and including its first underscore:
// TeBayMD_AddItemRequest gives TeBayMD_. Without an underscore find returns npos, npos + 1 wraps
// to 0 and the prefix is empty, as it is for a service without calls.
std::string ClassPrefix(const Service& svc) {
  std::vector<Call> calls = svc.Calls();
  std::string_view first = calls.empty() ? "" : calls.front().request->name;
  return std::string(first.substr(0, first.find('_') + 1));
}

// Tries the three readings in order, so a registered class wins over an operation of the same
// name. Operation names are compared without regard to case.
const ClassInfo& ClassNamed(const Service& svc, const std::string& name) {
  if (const ClassInfo* c = ClassRegistry::Find(name)) return *c;
  const std::string prefix = ClassPrefix(svc);
  if (const ClassInfo* c = ClassRegistry::Find(prefix + name)) return *c;
  for (const Call& c : svc.Calls())
    if (SameTextAscii(c.name, name)) return *c.request;
  throw Misuse{"no class " + name + " in " + svc.name + " (give a class as " + prefix + "ItemType, or an operation)"};
}

std::vector<const ClassInfo*> ServiceClasses(const Service& svc) {
  const std::string prefix = ClassPrefix(svc);
  std::vector<const ClassInfo*> classes;
  // Every name starts with an empty prefix, so without this return the classes of all services
  // would be listed.
  if (prefix.empty()) return classes;
  for (const ClassInfo* cls : ClassRegistry::All())
    if (std::string_view(cls->name).starts_with(prefix) && cls->Has(kClassSchema)) classes.push_back(cls);
  std::sort(classes.begin(), classes.end(),
            [](const ClassInfo* a, const ClassInfo* b) { return std::string_view(a->name) < std::string_view(b->name); });
  return classes;
}

// The test for an empty name guards name[0]. With lowerCaseCallName a root of FindProducts becomes
// findProducts; the other letters stay.
std::string RootName(const Service& svc, const ClassInfo& cls) {
  std::string name = JsonRootNameOf(cls.name);
  if (svc.rules->lowerCaseCallName && !name.empty()) name[0] = static_cast<char>(std::tolower(name[0]));
  return name;
}

// The cast succeeds for the class that the clientalerts row makes; a plain TeBayClientAlert would
// give the empty string, as the other components do.
std::string RequestAddress(TeBayXmlClient& component) {
  auto* ca = dynamic_cast<ClientAlertsComponent*>(&component);
  return ca ? ca->Address() : std::string();
}

namespace {

struct PagedEntry {
  const ClassInfo* request;
  TPagedCalls rows;
};

// Every call of every service with its rows: the generated tables' own lists of calls, so that a
// paged call the generator finds in a schema is one here without a line of this file.
#define ORVO_PAGED_ENTRY(Call, Req, Resp) PagedEntry{&Req::kClassInfo, TPagedCallOf<Req>::kRows},
// Merchant Data has no generated list of calls, so none is expanded here and its requests have no
// rows. The macro ends each entry with a comma, which lets the lists stand side by side.
const PagedEntry kPagedEntries[] = {
    ORVO_ORVOAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYTRADINGAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYSHOPPINGAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYFINDINGAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYBESTMATCHAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYMERCHANDISINGAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYPRODUCTAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYPRODUCTMETAAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYFEEDBACKAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYCLIENTALERTAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYFILETRANSFERAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYBULKDATAAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYRETURNMGTAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYRESOLUTIONCASEMGTAPI_CALLS(ORVO_PAGED_ENTRY)
    ORVO_EBAYBUSINESSPOLICIESMGTAPI_CALLS(ORVO_PAGED_ENTRY) ORVO_EBAYRELATEDITEMSMGTAPI_CALLS(ORVO_PAGED_ENTRY)};
#undef ORVO_PAGED_ENTRY

}  // namespace

// Compares addresses and not names, so the argument must be the class's own kClassInfo object and
// not a copy of it.
TPagedCalls PagedCallsOf(const ClassInfo& request) {
  for (const PagedEntry& e : kPagedEntries)
    if (e.request == &request) return e.rows;
  return {};
}

std::string PagedLists(const TPagedCalls& rows) {
  std::string lists;
  if (rows.count < 2) return lists;  // the one list of a call is its answer's (findProducts': its search's)
  // A row with an empty lane is left out together with its separator: lanes A, empty and B give
  // "A, B".
  for (int32_t i = 0; i < rows.count; ++i)
    if (*rows.rows[i].lane) lists += (lists.empty() ? "" : ", ") + std::string(rows.rows[i].lane);
  return lists;
}

// Properties whose key in the file differs are mapped; the others are their own key. MissingKeys
// reports the result and SessionSetters takes both spellings, so a key named in a message can be
// given to --set as it stands.
std::string IniKeyOf(std::string_view property) {
  if (property == "RCMUrl") return "ResoCaseMgtUrl";
  if (property == "RIMgtUrl") return "RelatedItemsMgtUrl";
  if (property == "BPUrl") return "BPMgtUrl";
  return std::string(property);
}

}  // namespace orvo::cli
