// Large answers of every family of services made of the corpus's real items: the envelope of one
// real answer, its list filled with copies of every item of that kind found in the corpus's
// answers (taken round the set in turn, each copy with its own ids and titles), up to a size.
// Items that a family's reader refuses on their own (values outside the enumerations of the
// version the library speaks) are left out, so that every document reads whole.
//
// Families: GetSellerList and GetOrders (Trading), findItemsByKeywords (Finding),
// GetMultipleItems (Shopping), BulkDataExchangeResponses of mixed entries (Merchant Data: the
// entries of every response kind its schema lists that the corpus holds, Trading's answers of
// those calls among them), getSellerProfiles (Business Policies, one of the post-order and
// seller-management services: the profiles of the corpus's requests), and a GetUserAlerts answer
// in JSON (Client Alerts: the events of every answer of the corpus); and BulkDataExchangeRequests
// of mixed entries (Merchant Data: the requests the corpus holds of the calls its schema lists).
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/measure.h"

namespace orvo::bench::corpus_docs {

namespace fs = std::filesystem;

inline fs::path Root() { return fs::path(ORVO_SOURCE_DIR) / ".." / "shared" / "corpus"; }

struct DocFree {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

inline std::string_view Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

inline XmlDoc Load(const fs::path& file) {
  return XmlDoc(xmlReadFile(file.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS));
}

// The elements at `path` below `n` (local names, "/" between steps; "" is `n` itself).
inline void FindAll(xmlNode* n, std::string_view path, std::vector<xmlNode*>& out) {
  if (path.empty()) {
    out.push_back(n);
    return;
  }
  const size_t slash = path.find('/');
  const std::string_view step = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Name(c) == step) FindAll(c, rest, out);
}

inline xmlNode* FindFirst(xmlNode* n, std::string_view path) {
  std::vector<xmlNode*> found;
  FindAll(n, path, found);
  return found.empty() ? nullptr : found.front();
}

inline std::string Text(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

inline void SetText(xmlNode* n, const std::string& text) {
  xmlChar* escaped = xmlEncodeSpecialChars(n->doc, BAD_CAST text.c_str());
  xmlNodeSetContent(n, escaped);
  xmlFree(escaped);
}

inline bool IsLeaf(const xmlNode* n) {
  return !n->children || (n->children->type == XML_TEXT_NODE && !n->children->next);
}

// Ids get the serial in their last six digits (or after a dash), titles and names a lot number.
inline void Vary(xmlNode* n, int serial) {
  for (xmlNode* c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = Name(c);
    if (IsLeaf(c) && (name.ends_with("ID") || name.ends_with("Id") || name == "SKU")) {
      std::string t = Text(c);
      const size_t digits = t.size() - std::min(t.size(), t.find_last_not_of("0123456789") + 1);
      if (digits >= 6)
        t.replace(t.size() - 6, 6, std::to_string(100000 + serial % 900000));
      else
        t += "-" + std::to_string(serial);
      SetText(c, t);
    } else if (IsLeaf(c) && (name == "Title" || name == "title" || name == "SubTitle" || name == "profileName")) {
      SetText(c, Text(c) + " (lot " + std::to_string(serial) + ")");
    } else {
      Vary(c->children, serial);
    }
  }
}

inline std::string Dump(xmlDoc* d) {
  xmlChar* buf = nullptr;
  int len = 0;
  xmlDocDumpMemoryEnc(d, &buf, &len, "UTF-8");
  std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  xmlFree(buf);
  return s;
}

inline size_t DumpedSize(xmlNode* n) {
  xmlBufferPtr b = xmlBufferCreate();
  xmlNodeDump(b, n->doc, n, 0, 0);
  const size_t size = static_cast<size_t>(xmlBufferLength(b));
  xmlBufferFree(b);
  return size;
}

// Where items of one kind are found: answers of the corpus (paths under its root) and the
// element path to the items in each.
struct ItemSource {
  std::string folder;        // under the corpus
  std::string filePrefix;    // files of the folder whose name starts so (".xml" files)
  std::string fileSuffix;    // and ends so
  std::string path;          // from each file's root element to the items
};

// One grown answer: the envelope of `base` (a corpus file), the list at `container` (a path
// from its root) emptied of the elements the items are named as and filled with copies of the
// items of `sources`, up to `bytes`. `counts` names paths whose text
// becomes the number of items. `reads` answers whether the family's reader takes a document:
// each item is tried alone in the envelope first.
struct GrowSpec {
  std::string base;
  std::string container;
  std::vector<ItemSource> sources;
  size_t bytes = 0;
  std::vector<std::string> counts;
  std::function<bool(const std::string&)> reads;
};

struct Grown {
  std::string doc;
  int items = 0;
  int kinds = 0;  // distinct real items taken
};

// Element nodes of the container only: the rest of the envelope stays.
inline void EmptyOf(xmlNode* container, const std::vector<std::string>& itemNames) {
  for (xmlNode* c = container->children; c;) {
    xmlNode* next = c->next;
    if (c->type != XML_ELEMENT_NODE ||
        std::find(itemNames.begin(), itemNames.end(), std::string(Name(c))) != itemNames.end()) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
}

// A copy of `item` (of another document) appended to `container`, its namespaces those in scope.
inline xmlNode* AppendCopy(xmlNode* container, xmlNode* item) {
  xmlNode* copy = xmlDocCopyNode(item, container->doc, 1);
  xmlAddChild(container, copy);
  constexpr int kRemoveRedundant = 1;  // libxml2's XML_DOM_RECONNS_REMOVEREDUND, not in its headers
  xmlDOMWrapReconcileNamespaces(nullptr, copy, kRemoveRedundant);
  return copy;
}

inline Grown Grow(const GrowSpec& spec) {
  Grown out;
  XmlDoc base = Load(Root() / spec.base);
  if (!base) return out;
  xmlNode* container = FindFirst(xmlDocGetRootElement(base.get()), spec.container);
  if (!container) return out;
  // Every candidate item, kept with the document it lives in.
  std::vector<XmlDoc> docs;
  std::vector<xmlNode*> candidates;
  std::vector<std::string> names;
  for (const ItemSource& s : spec.sources) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(Root() / s.folder))
      if (const std::string name = e.path().filename().string();
          e.path().extension() == ".xml" && name.starts_with(s.filePrefix) && name.ends_with(s.fileSuffix))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      XmlDoc d = Load(f);
      if (!d) continue;
      std::vector<xmlNode*> found;
      FindAll(xmlDocGetRootElement(d.get()), s.path, found);
      for (xmlNode* n : found) {
        candidates.push_back(n);
        if (std::find(names.begin(), names.end(), std::string(Name(n))) == names.end()) names.emplace_back(Name(n));
      }
      if (!found.empty()) docs.push_back(std::move(d));
    }
  }
  EmptyOf(container, names);
  // The items the reader takes alone.
  std::vector<xmlNode*> items;
  for (xmlNode* n : candidates) {
    xmlNode* copy = AppendCopy(container, n);
    if (!spec.reads || spec.reads(Dump(base.get()))) items.push_back(n);
    xmlUnlinkNode(copy);
    xmlFreeNode(copy);
  }
  if (items.empty()) return out;
  std::vector<size_t> sizes;
  for (xmlNode* n : items) sizes.push_back(DumpedSize(n) + 40);  // and what a copy's varied texts add
  size_t total = Dump(base.get()).size();
  for (int serial = 0; total < spec.bytes; ++serial) {
    const size_t k = static_cast<size_t>(serial) % items.size();
    xmlNode* copy = AppendCopy(container, items[k]);
    Vary(copy->children, serial);
    total += sizes[k];
    ++out.items;
  }
  for (const std::string& c : spec.counts)
    if (xmlNode* n = FindFirst(xmlDocGetRootElement(base.get()), c)) SetText(n, std::to_string(out.items));
  out.kinds = static_cast<int>(items.size());
  out.doc = Dump(base.get());
  return out;
}

// ---- the families ------------------------------------------------------------------------------

inline Grown SellerList(size_t bytes, std::function<bool(const std::string&)> reads) {
  return Grow({"trading/GetSellerListResponse-5items-sku-detaillevel-all.xml",
               "ItemArray",
               {{"trading", "GetSellerListResponse-", "", "ItemArray/Item"},
                {"trading", "GetItemResponse-", "", "Item"},
                {"notifications", "", "", "Body/GetItemResponse/Item"}},
               bytes,
               {"PaginationResult/TotalNumberOfEntries", "ItemsPerPage", "ReturnedItemCountActual"},
               std::move(reads)});
}

inline Grown Orders(size_t bytes, std::function<bool(const std::string&)> reads) {
  return Grow({"trading/GetOrdersResponse-2orders-v939.xml",
               "OrderArray",
               {{"trading", "GetOrdersResponse-", "", "OrderArray/Order"},
                {"trading", "live-GetOrders-", "Response.xml", "OrderArray/Order"}},
               bytes,
               {"PaginationResult/TotalNumberOfEntries", "ReturnedOrderCountActual", "OrdersPerPage"},
               std::move(reads)});
}

inline Grown Finding(size_t bytes, std::function<bool(const std::string&)> reads) {
  return Grow({"finding/findItemsByKeywordsResponse-sandbox-3items.xml",
               "searchResult",
               {{"finding", "findItemsByKeywordsResponse-", "", "searchResult/item"}},
               bytes,
               {"paginationOutput/entriesPerPage", "paginationOutput/totalEntries"},
               std::move(reads)});
}

inline Grown Shopping(size_t bytes, std::function<bool(const std::string&)> reads) {
  return Grow({"shopping/GetMultipleItemsResponse-large-real.xml",
               "",
               {{"shopping", "GetMultipleItemsResponse-", "", "Item"}},
               bytes,
               {},
               std::move(reads)});
}

// The response entries of a bulk job: every kind of answer of the Merchant Data schema that the
// corpus holds (the Merchant Data response file's own entries, and Trading's answers of the same
// calls), one of each kind after the other.
inline Grown MerchantDataMixed(size_t bytes, std::function<bool(const std::string&)> reads) {
  std::vector<ItemSource> sources{{"merchantdata", "BulkDataExchangeResponses-", "", "AddFixedPriceItemResponse"}};
  for (const char* prefix : {"ReviseFixedPriceItemResponse-", "ReviseInventoryStatusResponse-", "VerifyAddItemResponse-"})
    sources.push_back({"trading", prefix, "", ""});
  // The recorded exchanges: their answers, not their requests.
  for (const char* prefix : {"live-AddFixedPriceItem-", "live-AddItem-", "live-EndFixedPriceItem-", "live-EndItem-",
                             "live-ReviseFixedPriceItem-"})
    sources.push_back({"trading", prefix, "-Response.xml", ""});
  return Grow({"merchantdata/BulkDataExchangeResponses-AddFixedPriceItem-failure-14004-it.xml", "", std::move(sources),
               bytes, {}, std::move(reads)});
}

// The request entries of a bulk job: the Merchant Data request files' entries and the requests
// of the corpus's recorded Trading exchanges of the calls the Merchant Data schema lists, one of
// each after the other, below the Header of the first request file.
inline Grown MerchantDataRequestsMixed(size_t bytes, std::function<bool(const std::string&)> reads) {
  std::vector<ItemSource> sources{{"merchantdata", "BulkDataExchangeRequests-", "", "AddFixedPriceItemRequest"}};
  for (const char* prefix : {"live-AddFixedPriceItem-", "live-AddItem-", "live-EndFixedPriceItem-", "live-EndItem-",
                             "live-ReviseFixedPriceItem-"})
    sources.push_back({"trading", prefix, "-Request.xml", ""});
  return Grow({"merchantdata/BulkDataExchangeRequests-AddFixedPriceItem-v825.xml", "", std::move(sources), bytes, {},
               std::move(reads)});
}

inline Grown SellerProfiles(size_t bytes, std::function<bool(const std::string&)> reads) {
  // The answer's envelope is written here: the corpus holds requests of the service, whose
  // profiles are the items.
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<getSellerProfilesResponse "
      "xmlns=\"http://www.ebay.com/marketplace/selling/v1/services\"><ack>Success</ack><version>1.0.0</version>"
      "<timestamp>2013-05-14T18:12:41.279Z</timestamp><paymentProfileList/><returnPolicyProfileList/>"
      "<shippingPolicyProfile/></getSellerProfilesResponse>";
  XmlDoc base(xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), "envelope.xml", nullptr, XML_PARSE_NONET));
  xmlNode* root = xmlDocGetRootElement(base.get());
  struct List {
    const char* container;
    const char* path;
  };
  const List lists[] = {{"paymentProfileList", "paymentProfile"},
                        {"returnPolicyProfileList", "returnPolicyProfile"},
                        {"shippingPolicyProfile", "shippingPolicyProfile/ShippingPolicyProfile"}};
  std::vector<XmlDoc> docs;
  std::vector<std::pair<xmlNode*, xmlNode*>> items;  // container, item
  for (const auto& e : fs::directory_iterator(Root() / "businesspolicies" / "requests")) {
    if (!e.path().filename().string().starts_with("soapui-setSellerProfile-")) continue;
    XmlDoc d = Load(e.path());
    if (!d) continue;
    xmlNode* r = xmlDocGetRootElement(d.get());
    if (Name(r) == "Envelope") r = FindFirst(r, "Body/setSellerProfileRequest");
    if (!r) continue;
    for (const List& l : lists) {
      std::vector<xmlNode*> found;
      FindAll(r, l.path, found);
      for (xmlNode* n : found) items.emplace_back(FindFirst(root, l.container), n);
    }
    docs.push_back(std::move(d));
  }
  Grown out;
  std::vector<std::pair<xmlNode*, xmlNode*>> taken;
  for (auto [container, n] : items) {
    xmlNode* copy = AppendCopy(container, n);
    if (!reads || reads(Dump(base.get()))) taken.emplace_back(container, n);
    xmlUnlinkNode(copy);
    xmlFreeNode(copy);
  }
  if (taken.empty()) return out;
  std::vector<size_t> sizes;
  for (auto [c, n] : taken) sizes.push_back(DumpedSize(n) + 40);
  size_t total = envelope.size();
  for (int serial = 0; total < bytes; ++serial) {
    const size_t k = static_cast<size_t>(serial) % taken.size();
    xmlNode* copy = AppendCopy(taken[k].first, taken[k].second);
    Vary(copy->children, serial);
    total += sizes[k];
    ++out.items;
  }
  out.kinds = static_cast<int>(taken.size());
  out.doc = Dump(base.get());
  return out;
}

// A GetUserAlerts answer in JSON: the events of every answer of the corpus in turn, each copy
// with its own item and transaction ids.
inline Grown UserAlertsJson(size_t bytes) {
  std::vector<nlohmann::json> events;
  nlohmann::json answer;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(Root() / "clientalerts"))
    if (e.path().filename().string().starts_with("GetUserAlertsResponse-")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    nlohmann::json j = nlohmann::json::parse(ReadFile(f.string()), nullptr, false);
    if (j.is_discarded() || !j.is_object()) continue;
    if (answer.is_null()) answer = j;
    const nlohmann::json* list = j.contains("ClientAlerts") ? &j["ClientAlerts"] : nullptr;
    if (!list || !list->contains("ClientAlertEvent")) continue;
    const nlohmann::json& ev = (*list)["ClientAlertEvent"];
    if (ev.is_array())
      for (const auto& x : ev) events.push_back(x);
    else if (ev.is_object())
      events.push_back(ev);
  }
  Grown out;
  if (events.empty()) return out;
  std::function<void(nlohmann::json&, int)> vary = [&](nlohmann::json& v, int serial) {
    if (!v.is_object() && !v.is_array()) return;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (v.is_object() && it->is_string() && (it.key().ends_with("ID") || it.key() == "Title")) {
        std::string t = it->get<std::string>();
        *it = it.key() == "Title" ? t + " (lot " + std::to_string(serial) + ")" : t + "-" + std::to_string(serial);
      } else {
        vary(*it, serial);
      }
    }
  };
  nlohmann::json list = nlohmann::json::array();
  std::vector<size_t> sizes;
  for (const auto& e : events) sizes.push_back(e.dump().size() + 16);
  size_t total = answer.dump().size();
  for (int serial = 0; total < bytes; ++serial) {
    const size_t k = static_cast<size_t>(serial) % events.size();
    nlohmann::json e = events[k];
    vary(e, serial);
    list.push_back(std::move(e));
    total += sizes[k];
    ++out.items;
  }
  answer["ClientAlerts"]["ClientAlertEvent"] = std::move(list);
  out.kinds = static_cast<int>(events.size());
  out.doc = answer.dump(1, '\t');
  return out;
}

}  // namespace orvo::bench::corpus_docs
