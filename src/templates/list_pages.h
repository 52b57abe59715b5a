// Lists that grow with a portfolio, sized for a person: the search box and the page links below a
// list page's table, shared by the long lists (tenants, properties, transactions, arrears, reports).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// Rows a page of such a list.
inline constexpr int kListPageSize = 50;
// A period's count (a day's or a month's entries) is counted up to this and shown as "more than"
// past it, so that a busy period's bar costs no more than this many rows read.
inline constexpr int kPeriodCountMax = 1000;
// A period's count as its bar shows it: the text of `manyKey` with kPeriodCountMax when the count
// read (handler::periodCountSQL) is past it, else `counted` (the bar's own text of the count).
std::string periodCountText(const http::RequestContext& ctx, std::int64_t count, std::string_view manyKey,
                            std::string counted);

// Where a list page stands: its path ("/app/tenants"), the search typed (empty for none), the page
// (from 1) of Pages, the rows the search finds and all of the owner's. Keep holds the list's other
// query parameters (a filter, a year), kept by every page link and by the search. Fragment, when
// set ("#rent-status"), ends every page link, for a list that is one section of a longer page.
struct ListPageView {
  std::string Path;
  std::string Query;
  std::vector<std::pair<std::string, std::string>> Keep;
  std::string Fragment;
  // The query parameter of the page number: "page", or the list's own where a page holds two lists.
  std::string PageParam = "page";
  int Page = 1, Pages = 1;
  std::int64_t Matched = 0, All = 0;
  int PageSize = kListPageSize;  // rows a page (fewer for a list of large rows)
  // Whether the list offers search and pages: more rows than a page, or a search typed.
  bool Searchable() const { return All > PageSize || !Query.empty(); }
  // Whether Matched is a count cut short: a search's matches are counted up to kPeriodCountMax
  // (handler::periodCountSQL), so that a text most rows hold reads no more rows than that; past it
  // the list says "more than" that many and its pages end there.
  bool MatchedPast() const { return Matched > kPeriodCountMax; }
};

// The page asked for by the request's "page" text: a whole number from 1, else 1.
int listPageNumber(std::string_view text);
// Fills Matched/All's pages: Pages from Matched (kPeriodCountMax's when the count is cut short),
// Page from `asked` cut to the last page.
void listPagesFor(ListPageView& v, int asked);
// The zero-based index of the page's first row.
inline std::int64_t listPageOffset(const ListPageView& v) { return std::int64_t(v.Page - 1) * v.PageSize; }
// For a list read in full (n rows): Matched and All set to n, the page from `asked` as listPagesFor
// gives it, and the page's rows [first, last) of the n.
std::pair<std::size_t, std::size_t> listPageRange(ListPageView& v, std::size_t n, int asked);
// The list's address for a page of its search.
std::string listPageURL(const ListPageView& v, int page);
// A GET form over the list: one search field (id inputID) labelled `label`, and its button.
void ListSearchForm(Html& h, const http::RequestContext& ctx, const ListPageView& v, std::string_view label,
                    std::string_view inputID);
// "Showing a-b of n" (in an element of id countID) and links to the first, previous, next and
// last pages; `shown` rows are on this page. A count cut short shows "of more than" kPeriodCountMax,
// the page without a count of pages and no link to a last page.
void ListPager(Html& h, const http::RequestContext& ctx, const ListPageView& v, size_t shown, std::string_view countID);
// The page links of a list read by a cursor (newest first, no count): "Newest" back to the first
// page when this is a later one, and "Older" to the next; an empty link is left out.
void ListCursorPager(Html& h, const http::RequestContext& ctx, std::string_view newestHref, std::string_view olderHref);

}  // namespace html
