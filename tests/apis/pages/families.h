// The paged calls the walk tests run, one per family of answers: Trading, Shopping, the SOA search
// services (Finding, Best Match), the catalogue (Product) and the post-order services (Resolution
// Case and Return Management). Each row makes its component with a session that points every
// address at the loopback server, and says where the loopback paged service puts an item's id.
#pragma once

#include <orvo/apis/bestmatch/bestmatch_component.h>
#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/resolutioncasemgt/resolutioncasemgt_component.h>
#include <orvo/apis/returnmgt/returnmgt_component.h>
#include <orvo/apis/shopping/shopping_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/engine/ebay_pages.h>
#include <orvo/base/pnv/orvo_pnv_paths.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/paged_service.h"

namespace orvo::pages_test {

// A component with one of its paged calls' views.
struct Walker {
  std::unique_ptr<TeBayXmlClient> component;
  TeBayAbstractFunction* view = nullptr;
  const ClassInfo* request = nullptr;
  const ClassInfo* response = nullptr;
  const TPagedCallInfo* row = nullptr;

  TeBayPageWalk Walk() const { return TeBayPageWalk(view, *request, *response, *row); }
  TeBayItemWalk ItemWalk() const { return {view, *request, *response, *row, *row->itemClass}; }
  // The view's request and response (as the view's Request() and Response() make them).
  TXWSDLClass* Request() const { return view->getRequestAs(*request, *response); }
  TXWSDLClass* Response() const { return view->getResponseAs(*request, *response); }
};

struct Family {
  const char* name;
  testing::PagedShape shape;  // without its row: the walker's
  std::function<Walker()> make;
};

inline void PointAt(TeBaySession& s, const std::string& url) {
  s.setAppID("app");
  s.setDevID("dev");
  s.setCertID("cert");
  s.setToken("tok");
  s.setGlobalID("EBAY-US");
#define ORVO_POINT(P) s.set##P(url);
  ORVO_POINT(TradingUrl)
  ORVO_POINT(EPSURL) ORVO_POINT(ShoppingUrl) ORVO_POINT(FindingUrl) ORVO_POINT(BestMatchUrl) ORVO_POINT(ProductUrl)
      ORVO_POINT(RCMUrl) ORVO_POINT(ReturnMgtUrl)
#undef ORVO_POINT
}

// The walker of component C's call view `view` (a member function returning TeBayCallView<Req, Resp>).
template <class C, class Req, class Resp>
Walker Make(TeBayCallView<Req, Resp> (C::*view)() const, const std::string& url, std::string_view lane = {}) {
  auto c = std::make_unique<C>();
  PointAt(*c->Session(), url);
  c->HTTP()->SetRetries(1);
  TeBayCallView<Req, Resp> v = ((*c).*view)();
  Walker w;
  w.view = v.Function();
  w.request = &Req::kClassInfo;
  w.response = &Resp::kClassInfo;
  w.row = &PagedCallRow(TPagedCallOf<Req>::kRows, lane);
  w.component = std::move(c);
  return w;
}

inline std::string IdOf(const TXWSDLClass* item, const std::string& path) {
  auto* v = DynCast<TXWSDLType>(PNVFindPath(*item, path));
  return v && !v->IsNull() ? v->GetW3CValue() : "?";
}

constexpr const char* kApiNs = "urn:ebay:apis:eBLBaseComponents";
constexpr const char* kSearchNs = "http://www.ebay.com/marketplace/search/v1/services";
constexpr const char* kCatalogNs = "http://www.ebay.com/marketplace/marketplacecatalog/v1/services";

// Every family, for the server at `url`.
inline std::vector<Family> Families(const std::string& url) {
  return {
      {"TradingGetSellerList",
       {.root = "GetSellerListResponse", .ns = kApiNs, .ack = "Ack", .itemId = "ItemID"},
       [url] { return Make(&TeBayTrading::GetSellerList, url); }},
      {"TradingGetOrders",
       {.root = "GetOrdersResponse", .ns = kApiNs, .ack = "Ack", .itemId = "OrderID"},
       [url] { return Make(&TeBayTrading::GetOrders, url); }},
      {"ShoppingFindProducts",
       {.root = "FindProductsResponse", .ns = kApiNs, .ack = "Ack", .itemId = "Title"},
       [url] { return Make(&TeBayShopping::FindProducts, url); }},
      {"FindingFindItemsAdvanced",
       {.root = "findItemsAdvancedResponse", .ns = kSearchNs, .ack = "ack", .itemId = "itemId"},
       [url] { return Make(&TeBayFinding::findItemsAdvanced, url); }},
      {"BestMatchBySeller",
       {.root = "findBestMatchItemDetailsBySellerResponse", .ns = kSearchNs, .ack = "ack", .itemId = "item(0).itemId"},
       [url] { return Make(&TeBayBestMatch::findBestMatchItemDetailsBySeller, url); }},
      {"ProductCompatibilities",
       {.root = "getProductCompatibilitiesResponse",
        .ns = kCatalogNs,
        .ack = "ack",
        .itemId = "productIdentifier.ePID"},
       [url] { return Make(&TeBayProduct::getProductCompatibilities, url); }},
      {"ResolutionCaseGetUserCases",
       {.root = "getUserCasesResponse",
        .ns = "http://www.ebay.com/marketplace/resolution/v1/services",
        .ack = "ack",
        .itemId = "caseId.id"},
       [url] { return Make(&TeBayResolutionCaseMgt::getUserCases, url); }},
      {"ReturnGetUserReturns",
       {.root = "getUserReturnsResponse",
        .ns = "http://www.ebay.com/marketplace/returns/v1/services",
        .ack = "ack",
        .itemId = "ReturnId.id"},
       [url] { return Make(&TeBayReturnMgt::getUserReturns, url); }},
  };
}

inline std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const Family& f : Families("")) names.push_back(f.name);
  return names;
}

inline const Family& FamilyNamed(const std::vector<Family>& all, const std::string& name) {
  for (const Family& f : all)
    if (name == f.name) return f;
  throw std::invalid_argument("no family " + name);
}

}  // namespace orvo::pages_test
