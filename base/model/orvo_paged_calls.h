// The paged calls of a schema unit, as the generator finds them in the schema (tools/gen/README.md):
// one row per list a call pages. The walk over the pages is the call engine's
// (base/engine/ebay_pages.h); these are its constant tables.
//
// Paths are name-value paths (base/pnv/orvo_pnv_paths.h), a list entered through its first item as
// "(0)": "Pagination.PageNumber", "paginationOutput.totalPages", "searchResult.item".
#pragma once

#include <cstdint>

namespace orvo {

struct ClassInfo;
class TXWSDLClass;

struct TPagedCallInfo {
  const char* call;            // the call's name, as sent
  const char* lane;            // "" when the call pages its answer, else the container paged ("ActiveList")
  const char* pageNumber;      // below the request: the number of the page asked for
  const char* totalPages;      // below the response: the number of pages there are; null when none
  const char* hasMore;         // below the response: whether more pages follow; null when none
  const char* items;           // below the response: the list a page holds; null when none
  const ClassInfo* itemClass;  // that list's element class; null without a list
  int32_t pageLimit;           // the highest page number the service answers; 0 when it states none
};

// The rows of one call, in the order of its request's properties.
struct TPagedCalls {
  const TPagedCallInfo* rows = nullptr;
  int32_t count = 0;
};

// The rows of the call whose request root is `Request`, and the element class its items share
// (TXWSDLClass when its lists hold different ones). Each schema unit specialises it for its
// paged calls; every other request has no rows.
template <class Request>
struct TPagedCallOf {
  static constexpr TPagedCalls kRows{};
  using Item = TXWSDLClass;
};

}  // namespace orvo
