// Element order on the wire: a class's inherited properties first, then its own, each in the
// order its schema declares them, whatever order the application sets them in. Requests are
// written by their service's request writer, parts of answers as documents of their own.
#include <functional>

#include <orvo/apis/bestmatch/eBayBestMatchAPI.h>
#include <orvo/apis/feedback/eBayFeedbackAPI.h>
#include <orvo/apis/finding/eBayFindingAPI.h>
#include <orvo/apis/merchandising/eBayMerchandisingAPI.h>
#include <orvo/apis/product/eBayProductAPI.h>
#include <orvo/apis/productmeta/eBayProductMetaAPI.h>
#include <orvo/apis/shopping/eBayShoppingAPI.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/base/xml/orvo_xml.h>
#include "tests/apis/schema_units/schema_units.h"

namespace orvo::schema_units {
namespace {

// Checks the exact text that objects of several services produce when their values are set in a
// scrambled order. Each row of the table pairs a builder function with the document it must give:
// a builder of a whole request passes its object to Request, which runs that service's writer on a
// stream in memory, and a builder of a part passes it to Written. The loop at the end runs each
// builder and compares its result with kDecl followed by the row's text. Builders make their own
// objects and share no state, so rows can be added or moved freely.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

using Writer = void (IORVOXml::*)(TeBaySession*, TXWSDLClass*, std::string_view, TStream&, TStream*,
                                  const std::atomic<bool>*);

// The writer comes in as a pointer to a member function of IORVOXml, so one helper serves the
// services whose writers have this signature. In the rows below each expected root is the call
// name followed by Request: findItemsByKeywords gives findItemsByKeywordsRequest.
std::string Request(Writer writer, TXWSDLClass& obj, std::string_view call) {
  TeBaySession session(nullptr);  // no token: the document holds the request's content only
  TORVOXml engine;
  // A fresh stream for each call, so the returned text is exactly one document; it is returned as
  // a std::string and outlives the stream.
  TMemoryStream out;
  (engine.*writer)(&session, &obj, call, out, nullptr, nullptr);
  return out.ToString();
}

// The builder is stored as a function and runs only in the loop at the end, inside the trace that
// names its row. Filling the table therefore creates no service object.
struct OrderCase {
  const char* what;
  std::function<std::string()> write;  // builds the object, setting its values out of order
  std::string written;                 // after the declaration
};

// Whole documents are compared, not single elements. A missing or extra element, another namespace
// or a stray blank fails a row just as a wrong order does.
TEST_F(SchemaUnitsTest, ObjectsWriteTheirElementsInDeclarationOrder) {
  // Copied into strings because the rows start their expected text with a literal, and a literal
  // can be joined by + only to a std::string. Finding and Best Match requests use the first,
  // Merchandising and Feedback the second, Shopping the third, both product services the last.
  const std::string kSearch(kNsSearch), kServices(kNsServices), kBase(kNsEBLBase), kCatalog(kNsCatalog);
  const OrderCase cases[] = {
      {"Finding: the inherited request elements before the call's own",
       [] {
         // The five values are set in exactly the reverse of the expected order. A writer that
         // followed the order of setting would put keywords first and paginationInput last.
         auto r = TeBayF_FindItemsByKeywordsRequest::Make();
         r->keywords()->SetValue("fountain pen");
         r->sortOrder()->SetValue("PricePlusShippingLowest");
         r->affiliate()->trackingId()->SetValue("5337");
         r->buyerPostalCode()->SetValue("95125");
         // The nested object is reached through its accessor, without a New(), because the element
         // occurs once; the number is written as plain digits inside it.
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
         // value() is a list: New() adds an entry and returns it, and each entry becomes one value
         // element. It is set first here and still has to come out last.
         f->value()->New()->SetValue("25.00");
         // The accessor ends in an underscore, but the element is written as name. On the error
         // parameters in the rows below the same accessor gives an attribute instead.
         f->name_()->SetValue("MaxPrice");
         f->paramValue()->SetValue("USD");
         f->paramName()->SetValue("Currency");
         return Written(*f, "itemFilter");
       },
       "<itemFilter><paramName>Currency</paramName><paramValue>USD</paramValue><name>MaxPrice</name>"
       "<value>25.00</value></itemFilter>"},
      {"Merchandising: an error's subdomain after its message",
       [] {
         // The same kind of object as the Best Match error in the next row, with another order:
         // subdomain is the sixth element here and the third there. The two expected texts must
         // not be brought into line with each other.
         auto e = TeBayM_ErrorData::Make();
         TeBayM_ErrorParameter* p = e->parameter()->New();
         p->name_()->SetValue("maxResults");
         // SetValue on the parameter itself gives the text of its element, and name_() gives the
         // attribute, so the two calls make one element: parameter with name="maxResults" and the
         // content 0.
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
         // Category and severity are enumerations in this service, so set_ methods choose their
         // values. The Merchandising error above takes them as text through SetValue, yet both are
         // written alike, as plain element text.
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
         // The nested affiliate is set before maxResults and must be written after it. Nothing
         // follows the two, as the call adds no element to them.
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
         // No value is set, so the root is written as a single self-closed tag, which still
         // carries the namespace.
         auto r = TeBayBM_GetVersionRequest::Make();
         return Request(&IORVOXml::BestMatchXWSDLRequestObjectToXMLRequestStream, *r, "getVersion");
       },
       "<getVersionRequest xmlns=\"" + kSearch + "\"/>"},
      {"Shopping: the inherited MessageID first",
       [] {
         // The three values are set in the reverse of the expected order. The accessors of this
         // service begin with a capital letter, as its elements do.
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
         // Attributes stand in the start tag, so count, though set last, must be written before
         // the group and the total that were set earlier.
         auto r = TeBayBM_BestMatchSearchResult::Make();
         r->totalEntries()->SetValue(40);
         TeBayBM_SearchItemGroup* g = r->searchItemGroup()->New();
         // The group's three attributes are set in reverse, with an item between them. They must
         // come out as itemGroup, itemGroupName, itemGroupCount: the declared order holds for
         // attributes too.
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
         // Attributes and elements are set in turns, and the writer has to sort them apart. The
         // three itemGroup values go into the start tag, the other three become child elements,
         // each kind in its own declared order.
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
      {"Product: one request writes its data sets as dataSet elements",
       [] {
         // sortOrder is set first and must be written last; categoryId is set last and must be
         // written first.
         auto r = TeBayP_FindCompatibilitiesBySpecificationRequest::Make();
         r->sortOrder()->New()->sortPriority()->set_Sort1();
         r->paginationInput()->entriesPerPage()->SetValue(20);
         r->datasetPropertyName()->New()->SetValue("Make");
         // The schema's order holds between properties, but entries of one list keep the order
         // they were added in: Searchable stays before DisplayableSearchResults, and both stand
         // before datasetPropertyName.
         r->dataSet()->New()->SetValue("Searchable");
         r->dataSet()->New()->SetValue("DisplayableSearchResults");
         r->compatibilityPropertyFilter()->New()->propertyName()->SetValue("Rim Width");
         r->categoryId()->SetValue("170577");
         return Request(&IORVOXml::ProductXWSDLRequestObjectToXMLRequestStream, *r,
                        "findCompatibilitiesBySpecification");
       },
       "<findCompatibilitiesBySpecificationRequest xmlns=\"" + kCatalog +
           "\"><categoryId>170577</categoryId>"
           "<compatibilityPropertyFilter><propertyName>Rim Width</propertyName></compatibilityPropertyFilter>"
           "<dataSet>Searchable</dataSet><dataSet>DisplayableSearchResults</dataSet>"
           "<datasetPropertyName>Make</datasetPropertyName>"
           "<paginationInput><entriesPerPage>20</entriesPerPage></paginationInput>"
           "<sortOrder><sortPriority>Sort1</sortPriority></sortOrder></findCompatibilitiesBySpecificationRequest>"},
      {"Product: the other writes them as dataset elements",
       [] {
         auto r = TeBayP_GetProductCompatibilitiesRequest::Make();
         r->datasetPropertyName()->New()->SetValue("Year");
         // The accessor and the element are spelled dataset here and dataSet in the request above.
         // XML names are case-sensitive, so the two spellings are not interchangeable, neither in
         // the code nor in the expected text.
         r->dataset()->New()->SetValue("Searchable");
         // The two New() calls add a filter and an entry to its value list; text() and the inner
         // value() are single objects. Hence value appears twice in the output, once around text
         // and once inside it.
         r->applicationPropertyFilter()->New()->value()->New()->text()->value()->SetValue("Honda");
         r->productIdentifier()->ePID()->SetValue("83414");
         return Request(&IORVOXml::ProductXWSDLRequestObjectToXMLRequestStream, *r, "getProductCompatibilities");
       },
       "<getProductCompatibilitiesRequest xmlns=\"" + kCatalog +
           "\"><productIdentifier><ePID>83414</ePID></productIdentifier><applicationPropertyFilter><value><text>"
           "<value>Honda</value></text></value></applicationPropertyFilter><dataset>Searchable</dataset>"
           "<datasetPropertyName>Year</datasetPropertyName></getProductCompatibilitiesRequest>"},
      {"Product: an error's subdomain third, as in Best Match",
       [] {
         // No parameter is added, and an empty list writes nothing, so the error ends right after
         // its message.
         auto e = TeBayP_ErrorData::Make();
         e->message()->SetValue("Category ID, 123, is invalid.");
         e->category()->set_System();
         e->severity()->set_Error();
         e->subdomain()->SetValue("MarketplaceCatalog");
         e->domain()->SetValue("Marketplace");
         e->errorId()->SetValue(28);
         return Written(*e, "error");
       },
       "<error><errorId>28</errorId><domain>Marketplace</domain><subdomain>MarketplaceCatalog</subdomain>"
       "<severity>Error</severity><category>System</category><message>Category ID, 123, is invalid.</message>"
       "</error>"},
      {"Product Metadata: the bulk request's names after the inherited elements",
       [] {
         auto r = TeBayPM_getCompatibilitySearchValuesBulkRequest::Make();
         // The two names are added first and written last, with Make still before Model. The
         // propertyName inside propertyFilter belongs to another object and is not part of this
         // list.
         r->propertyName()->New()->SetValue("Make");
         r->propertyName()->New()->SetValue("Model");
         r->sortOrder()->New()->order()->SetValue("Ascending");
         // A Boolean is set as a C++ value and written as the word true.
         r->listFormatOnly()->SetValue(true);
         r->propertyFilter()->New()->propertyName()->SetValue("Year");
         r->categoryId()->SetValue("33559");
         return Request(&IORVOXml::ProductMetaXWSDLRequestObjectToXMLRequestStream, *r,
                        "getCompatibilitySearchValuesBulk");
       },
       "<getCompatibilitySearchValuesBulkRequest xmlns=\"" + kCatalog +
           "\"><categoryId>33559</categoryId><propertyFilter><propertyName>Year</propertyName></propertyFilter>"
           "<listFormatOnly>true</listFormatOnly><sortOrder><order>Ascending</order></sortOrder>"
           "<propertyName>Make</propertyName><propertyName>Model</propertyName>"
           "</getCompatibilitySearchValuesBulkRequest>"},
      {"Feedback: two countries, then one shipping service, after the period and the texts",
       [] {
         auto r = TeBayFE_CreateDSRSummaryByShippingDetailRequest::Make();
         // The service is added before the countries and must follow them; US and CA keep the
         // order in which they were added.
         r->shippingService()->New()->SetValue("USPSPriority");
         r->shipToCountry()->New()->SetValue("US");
         r->shipToCountry()->New()->SetValue("CA");
         r->shippingCostType()->SetValue("Free");
         r->dateRangeEventType()->SetValue("ListingEndDate");
         // The date is given in its XML form and has to come back unchanged, with its milliseconds
         // and its Z. The end is set before the start, yet dateFrom must be written first.
         r->dateRange()->dateTo()->SetW3CValue("2024-02-01T00:00:00.000Z");
         r->dateRange()->dateFrom()->SetW3CValue("2024-01-01T00:00:00.000Z");
         return Request(&IORVOXml::FeedbackXWSDLRequestObjectToXMLRequestStream, *r,
                        "createDSRSummaryByShippingDetail");
       },
       "<createDSRSummaryByShippingDetailRequest xmlns=\"" + kServices +
           "\"><dateRange><dateFrom>2024-01-01T00:00:00.000Z</dateFrom><dateTo>2024-02-01T00:00:00.000Z</dateTo>"
           "</dateRange><dateRangeEventType>ListingEndDate</dateRangeEventType><shippingCostType>Free</shippingCostType>"
           "<shipToCountry>US</shipToCountry><shipToCountry>CA</shipToCountry>"
           "<shippingService>USPSPriority</shippingService></createDSRSummaryByShippingDetailRequest>"},
      {"Feedback: an error's subdomain after its message, as in Merchandising",
       [] {
         // No category is set and none is written: message follows severity directly, and
         // subdomain comes between message and the parameter.
         auto e = TeBayFE_ErrorData::Make();
         TeBayFE_ErrorParameter* p = e->parameter()->New();
         p->name_()->SetValue("jobId");
         p->SetValue("5");
         e->subdomain()->SetValue("Feedback");
         e->message()->SetValue("m");
         e->severity()->SetValue("Error");
         e->domain()->SetValue("Marketplace");
         e->errorId()->SetValue(5);
         return Written(*e, "error");
       },
       "<error><errorId>5</errorId><domain>Marketplace</domain><severity>Error</severity><message>m</message>"
       "<subdomain>Feedback</subdomain><parameter name=\"jobId\">5</parameter></error>"},
  };
  // A mismatch is recorded with the row's name and the loop goes on, so one run shows each row
  // that differs.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The builder runs here. The root must follow the declaration directly, since the expected
    // text has no line break or blank between them.
    EXPECT_EQ(c.write(), std::string(kDecl) + c.written);
  }
}

}  // namespace
}  // namespace orvo::schema_units
