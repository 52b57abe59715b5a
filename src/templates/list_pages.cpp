// The search box and page links of the long lists.
#include "templates/list_pages.h"

#include <algorithm>
#include <charconv>

#include "http/url.h"
#include "templates/helpers.h"

namespace html {

// Turns a row count and the page a visitor asked for into a valid page, then writes the search
// form and links that move through the list. listPageNumber reads the requested page from text,
// and listPagesFor or listPageRange stores the valid result in a ListPageView. ListPager relies on
// those stored values, so one of the two must run before it. Its links come from listPageURL,
// which carries the view's kept parameters and search along. ListCursorPager stands apart: it
// needs no counts, only ready-made addresses.
std::string periodCountText(const http::RequestContext& ctx, std::int64_t count, std::string_view manyKey,
                            std::string counted) {
  return count > kPeriodCountMax ? Tf(ctx, manyKey, kPeriodCountMax) : std::move(counted);
}

// The whole text must be a number of at least 1. Empty text, "3x", "0", "-2" and a value too large
// for int all give page 1.
int listPageNumber(std::string_view text) {
  int page = 1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (ec != std::errc() || end != text.data() + text.size() || page < 1) return 1;
  return page;
}

void listPagesFor(ListPageView& v, int asked) {
  // A page size below 1 counts as 1, which keeps the division below from dividing by zero.
  const std::int64_t size = std::max(1, v.PageSize);
  const std::int64_t matched = std::min<std::int64_t>(v.Matched, kPeriodCountMax);
  // Rounds up, so 101 rows at 50 a page make (101 + 49) / 50 = 3 pages. No rows still make one
  // page, which also keeps the clamp's bounds in order.
  v.Pages = static_cast<int>(std::max<std::int64_t>(1, (matched + size - 1) / size));
  v.Page = std::clamp(asked, 1, v.Pages);
}

// Returns a half-open range of indexes into a list of n rows held in memory. Both ends are capped
// at n: with 45 rows, 20 a page and an offset of 40, the result is {40, 45}.
std::pair<std::size_t, std::size_t> listPageRange(ListPageView& v, std::size_t n, int asked) {
  v.Matched = v.All = static_cast<std::int64_t>(n);
  listPagesFor(v, asked);
  const std::size_t first = std::min(n, static_cast<std::size_t>(listPageOffset(v)));
  return {first, std::min(n, first + static_cast<std::size_t>(v.PageSize))};
}

// The page number goes last among the parameters because a fragment must follow the whole query
// string.
std::string listPageURL(const ListPageView& v, int page) {
  std::string url = v.Path + "?";
  for (const auto& [name, value] : v.Keep) url += http::QueryEscape(name) + "=" + http::QueryEscape(value) + "&";
  if (!v.Query.empty()) url += "q=" + http::QueryEscape(v.Query) + "&";
  return url + http::QueryEscape(v.PageParam) + "=" + std::to_string(page) + v.Fragment;
}

void ListSearchForm(Html& h, const http::RequestContext& ctx, const ListPageView& v, std::string_view label,
                    std::string_view inputID) {
  h.Markup("<form method=\"get\" role=\"search\" class=\"mb-4 flex flex-wrap items-end gap-2\"")
      .Attr("action", v.Path)
      .Markup(">");
  // Submitting a GET form replaces any query string in its action, so the kept parameters travel
  // as hidden fields. The form adds no page number of its own.
  for (const auto& [name, value] : v.Keep)
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
  h.Markup("<div class=\"grow max-w-md\"><label class=\"block text-sm font-medium text-gray-700\"")
      .Attr("for", inputID)
      .Markup(">")
      .Text(label)
      .Markup("</label><input type=\"search\" name=\"q\" maxlength=\"100\"")
      .Attr("id", inputID)
      .Attr("value", v.Query)
      .Markup(
          " class=\"mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm\"></div>"
          "<button type=\"submit\" class=\"rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm font-medium "
          "text-gray-800 hover:bg-gray-50\">")
      .Text(T(ctx, "ll.list.search_button"))
      .Markup("</button></form>");
}

void ListPager(Html& h, const http::RequestContext& ctx, const ListPageView& v, size_t shown,
               std::string_view countID) {
  // Page 3 at 20 a page with 5 rows shown gives 41 to 45. With no rows shown, last would fall
  // below first, so the text prints 0 for both.
  const std::int64_t first = std::int64_t(v.Page - 1) * v.PageSize + 1;
  const std::int64_t last = first + std::int64_t(shown) - 1;
  h.Markup(
       "<nav class=\"flex flex-wrap items-center justify-between gap-2 border-t border-gray-100 px-4 py-3 text-sm\"")
      .Attr("aria-label", T(ctx, "ll.list.pages"))
      .Markup("><p class=\"text-gray-700\"")
      .Attr("id", countID)
      .Markup(">")
      .Text(v.MatchedPast() ? Tf(ctx, "ll.list.showing_many", std::to_string(shown ? first : 0),
                                 std::to_string(shown ? last : 0), std::to_string(kPeriodCountMax))
                            : Tf(ctx, "ll.list.showing", std::to_string(shown ? first : 0),
                                 std::to_string(shown ? last : 0), std::to_string(v.Matched)))
      .Markup("</p>");
  if (v.Pages > 1) {
    h.Markup("<ul class=\"flex flex-wrap items-center gap-2\">");
    // Writes nothing when off, so page 0 or a page past the end never becomes a link.
    auto link = [&](int page, std::string_view key, bool on) {
      if (!on) return;
      h.Markup(
           "<li><a class=\"inline-block whitespace-nowrap rounded-lg border border-gray-300 px-3 py-1.5 text-gray-800 "
           "hover:bg-gray-50\"")
          .Attr("href", listPageURL(v, page))
          .Markup(">")
          .Text(T(ctx, key))
          .Markup("</a></li>");
    };
    link(1, "ll.list.page_first", v.Page > 1);
    link(v.Page - 1, "ll.list.page_prev", v.Page > 1);
    h.Markup("<li class=\"whitespace-nowrap px-2 text-gray-700\" aria-current=\"page\">")
        .Text(v.MatchedPast() ? Tf(ctx, "ll.list.page_n_many", std::to_string(v.Page))
                              : Tf(ctx, "ll.list.page_n", std::to_string(v.Page), std::to_string(v.Pages)))
        .Markup("</li>");
    link(v.Page + 1, "ll.list.page_next", v.Page < v.Pages);
    // Past the count limit, Pages comes from the capped count and may not be the real last page,
    // so that link is left out.
    link(v.Pages, "ll.list.page_last", v.Page < v.Pages && !v.MatchedPast());
    h.Markup("</ul>");
  }
  h.Markup("</nav>");
}

void ListCursorPager(Html& h, const http::RequestContext& ctx, std::string_view newestHref,
                     std::string_view olderHref) {
  // Returns before the nav opens, so a list that fits on one page gets no empty navigation
  // landmark.
  if (newestHref.empty() && olderHref.empty()) return;
  h.Markup(
       "<nav class=\"flex flex-wrap items-center justify-between gap-2 border-t border-gray-100 px-4 py-3 text-sm\"")
      .Attr("aria-label", T(ctx, "ll.list.pages"))
      .Markup("><ul class=\"flex items-center gap-2\">");
  auto link = [&](std::string_view href, std::string_view key, std::string_view rel) {
    if (href.empty()) return;
    h.Markup("<li><a class=\"rounded-lg border border-gray-300 px-3 py-1.5 text-gray-800 hover:bg-gray-50\"")
        .Attr("href", href);
    // The anchor tag is still open here, so rel has to be added before the closing bracket.
    if (!rel.empty()) h.Attr("rel", rel);
    h.Markup(">").Text(T(ctx, key)).Markup("</a></li>");
  };
  link(newestHref, "ll.list.page_newest", {});
  link(olderHref, "ll.list.page_older", "next");
  h.Markup("</ul></nav>");
}

}  // namespace html
