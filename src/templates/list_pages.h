// Lists that grow with a portfolio, sized for a person: the search box and the page links below a
// list page's table, shared by the tenant and property lists.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Rows a page of such a list.
inline constexpr int kListPageSize = 50;

// Where a list page stands: its path ("/app/tenants"), the search typed (empty for none), the page
// (from 1) of Pages, the rows the search finds and all of the owner's.
struct ListPageView {
  std::string Path;
  std::string Query;
  int Page = 1, Pages = 1;
  std::int64_t Matched = 0, All = 0;
  // Whether the list offers search and pages: more rows than a page, or a search typed.
  bool Searchable() const { return All > kListPageSize || !Query.empty(); }
};

// The list's address for a page of its search.
std::string listPageURL(const ListPageView& v, int page);
// A GET form over the list: one search field (id inputID) labelled `label`, and its button.
void ListSearchForm(Html& h, const http::RequestContext& ctx, const ListPageView& v, std::string_view label,
                    std::string_view inputID);
// "Showing a-b of n" (in an element of id countID) and links to the first, previous, next and
// last pages; `shown` rows are on this page.
void ListPager(Html& h, const http::RequestContext& ctx, const ListPageView& v, size_t shown, std::string_view countID);

}  // namespace html
