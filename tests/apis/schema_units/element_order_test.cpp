// Element order on the wire: a class's inherited properties first, then its own, each in the
// order its schema declares them, whatever order the application sets them in. Requests are
// written by their service's request writer, parts of answers as documents of their own.
#include <functional>

#include "apis/bestmatch/eBayBestMatchAPI.h"
#include "apis/finding/eBayFindingAPI.h"
#include "apis/merchandising/eBayMerchandisingAPI.h"
#include "apis/shopping/eBayShoppingAPI.h"
#include "base/ebay_session.h"
#include "base/orvo_xml.h"
#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

using Writer = void (IORVOXml::*)(TeBaySession*, TXWSDLClass*, std::string_view, TStream&, TStream*,
                                  const std::atomic<bool>*);

std::string Request(Writer writer, TXWSDLClass& obj, std::string_view call) {
  TeBaySession session(nullptr);  // no token: the document holds the request's content only
  TORVOXml engine;
  TMemoryStream out;
  (engine.*writer)(&session, &obj, call, out, nullptr, nullptr);
  return out.ToString();
}

struct OrderCase {
  const char* what;
  std::function<std::string()> write;  // builds the object, setting its values out of order
  std::string written;                 // after the declaration
};

TEST_F(SchemaUnitsTest, ObjectsWriteTheirElementsInDeclarationOrder) {
  const std::string kSearch(kNsSearch), kServices(kNsServices), kBase(kNsEBLBase);
  const OrderCase cases[] = {
      {"Finding: the inherited request elements before the call's own",
       [] {
         auto r = TeBayF_FindItemsByKeywordsRequest::Make();
         r->keywords()->SetValue("fountain pen");
         r->sortOrder()->SetValue("PricePlusShippingLowest");
         r->affiliate()->trackingId()->SetValue("5337");
         r->buyerPostalCode()->SetValue("95125");
         r->paginationInput()->entriesPerPage()->SetValue(2);
         return Request(&IORVOXml::FindingXWSDLRequestObjectToXMLRequestStream, *r, "findItemsByKeywords");
       },
       "<findItemsByKeywordsRequest xmlns=\"" + kSearch +
           "\"><paginationInput><entriesPerPage>2</entriesPerPage></paginationInput>"
           "<buyerPostalCode>95125</buyerPostalCode><affiliate><trackingId>5337</trackingId></affiliate>"
           "<sortOrder>PricePlusShippingLowest</sortOrder><keywords>fountain pen</keywords>"
           "</findItemsByKeywordsRequest>"},
      {"Finding: an item filter's name is an element, after the parameter",
       [] {
         auto f = TeBayF_ItemFilter::Make();
         f->value()->New()->SetValue("25.00");
         f->name_()->SetValue("MaxPrice");
         f->paramValue()->SetValue("USD");
         f->paramName()->SetValue("Currency");
         return Written(*f, "itemFilter");
       },
       "<itemFilter><paramName>Currency</paramName><paramValue>USD</paramValue><name>MaxPrice</name>"
       "<value>25.00</value></itemFilter>"},
      {"Merchandising: an error's subdomain after its message",
       [] {
         auto e = TeBayM_ErrorData::Make();
         TeBayM_ErrorParameter* p = e->parameter()->New();
         p->name_()->SetValue("maxResults");
         p->SetValue("0");
         e->subdomain()->SetValue("Merchandising");
         e->message()->SetValue("Invalid value.");
         e->category()->SetValue("Request");
         e->severity()->SetValue("Error");
         e->domain()->SetValue("Marketplace");
         e->errorId()->SetValue(2);
         return Written(*e, "error");
       },
       "<error><errorId>2</errorId><domain>Marketplace</domain><severity>Error</severity>"
       "<category>Request</category><message>Invalid value.</message><subdomain>Merchandising</subdomain>"
       "<parameter name=\"maxResults\">0</parameter></error>"},
      {"Best Match: an error's subdomain right after its domain",
       [] {
         auto e = TeBayBM_ErrorData::Make();
         TeBayBM_ErrorParameter* p = e->parameter()->New();
         p->name_()->SetValue("keywords");
         p->SetValue("x");
         e->subdomain()->SetValue("BestMatch");
         e->message()->SetValue("Invalid value.");
         e->category()->set_Request();
         e->severity()->set_Error();
         e->domain()->SetValue("Marketplace");
         e->errorId()->SetValue(2);
         return Written(*e, "error");
       },
       "<error><errorId>2</errorId><domain>Marketplace</domain><subdomain>BestMatch</subdomain>"
       "<severity>Error</severity><category>Request</category><message>Invalid value.</message>"
       "<parameter name=\"keywords\">x</parameter></error>"},
      {"Merchandising: a top-selling request has only the inherited elements",
       [] {
         auto r = TeBayM_GetTopSellingProductsRequest::Make();
         r->affiliate()->networkId()->SetValue("9");
         r->maxResults()->SetValue(5);
         return Request(&IORVOXml::MerchandisingXWSDLRequestObjectToXMLRequestStream, *r, "getTopSellingProducts");
       },
       "<getTopSellingProductsRequest xmlns=\"" + kServices +
           "\"><maxResults>5</maxResults><affiliate><networkId>9</networkId></affiliate>"
           "</getTopSellingProductsRequest>"},
      {"Best Match: a version request has no element of its own",
       [] {
         auto r = TeBayBM_GetVersionRequest::Make();
         return Request(&IORVOXml::BestMatchXWSDLRequestObjectToXMLRequestStream, *r, "getVersion");
       },
       "<getVersionRequest xmlns=\"" + kSearch + "\"/>"},
      {"Shopping: the inherited MessageID first",
       [] {
         auto r = TeBayS_GetSingleItemRequest::Make();
         r->IncludeSelector()->SetValue("Details");
         r->ItemID()->SetValue("110012345678");
         r->MessageID()->SetValue("m-1");
         return Request(&IORVOXml::ShoppingXWSDLRequestObjectToXMLRequestStream, *r, "GetSingleItem");
       },
       "<GetSingleItemRequest xmlns=\"" + kBase +
           "\"><MessageID>m-1</MessageID><ItemID>110012345678</ItemID><IncludeSelector>Details</IncludeSelector>"
           "</GetSingleItemRequest>"},
      {"Best Match: a search result's count is an attribute, its total an element after the groups",
       [] {
         auto r = TeBayBM_BestMatchSearchResult::Make();
         r->totalEntries()->SetValue(40);
         TeBayBM_SearchItemGroup* g = r->searchItemGroup()->New();
         g->itemGroupCount()->SetValue(12);
         g->item()->New()->itemId()->SetValue("1");
         g->itemGroupName()->SetValue("Fountain pens");
         g->itemGroup()->SetValue("Pens");
         r->count()->SetValue(2);
         return Written(*r, "searchResult");
       },
       "<searchResult count=\"2\"><searchItemGroup itemGroup=\"Pens\" itemGroupName=\"Fountain pens\" "
       "itemGroupCount=\"12\"><item><itemId>1</itemId></item></searchItemGroup><totalEntries>40</totalEntries>"
       "</searchResult>"},
      {"Best Match: a group summary's three attributes and its elements",
       [] {
         auto s = TeBayBM_ItemGroupSummary::Make();
         s->itemGroupCount()->SetValue(3);
         s->freeShippingItemsCount()->SetValue(4);
         s->itemGroupName()->SetValue("n");
         s->searchResultSampleSize()->SetValue(10);
         s->itemGroup()->SetValue("g");
         s->endTimeRange()->max()->SetValue("P2D");
         return Written(*s, "itemGroupSummary");
       },
       "<itemGroupSummary itemGroup=\"g\" itemGroupName=\"n\" itemGroupCount=\"3\">"
       "<searchResultSampleSize>10</searchResultSampleSize><endTimeRange><max>P2D</max></endTimeRange>"
       "<freeShippingItemsCount>4</freeShippingItemsCount></itemGroupSummary>"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(), std::string(kDecl) + c.written);
  }
}

}  // namespace
}  // namespace orvo::schema_units
