// The blog statistics page: period tabs, figure cards and one row per article with its
// read-depth bars.
#include "templates/overlord/blog_stats.h"

#include "templates/helpers.h"

namespace html {

// Sums the readers of the rows per milestone, then writes the console page inside overlordLayout:
// period links, four cards of the sums, and a table with one line per article. The index 0 to 4
// means the same milestone in the sums, the headings and the cells, so a change of milestones must
// touch all of them. Percentages come from the console's shared helpers and are measured against
// the first milestone.
void OverlordBlogStatsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                           const BlogStatsData& d) {
  std::array<std::int64_t, 5> total{};
  for (const auto& r : d.Rows)
    for (size_t i = 0; i < 5; ++i) total[i] += r.Readers[i];
  overlordLayout(h, ctx, shell, [&](Html& h) {
    h.Markup(
        "<div class=\"flex flex-wrap items-end justify-between gap-3 mb-6\"><div><h1 class=\"text-2xl font-bold "
        "text-gray-900\">Blog Stats</h1><p class=\"text-sm text-gray-500 mt-1\">Readers per article and how far "
        "they read (distinct daily visitors, New Zealand time)</p></div><nav class=\"flex gap-1\" "
        "aria-label=\"Period\">");
    // The first of each pair goes into the link and is compared with `d.Period`, so it must match
    // the period names the data uses. An unknown period highlights no tab.
    const std::pair<std::string_view, std::string_view> periods[] = {{"7d", "7 days"},
                                                                     {"30d", "30 days"},
                                                                     {"all", "All time"}};
    for (auto [value, label] : periods) {
      const bool on = d.Period == value;
      h.Markup("<a").Attr("href", "/overlord/blog-stats?period=" + std::string(value));
      h.Markup(on ? " aria-current=\"page\" class=\"px-3 py-1.5 text-sm rounded-md bg-indigo-600 text-white\">"
                  : " class=\"px-3 py-1.5 text-sm rounded-md bg-white border border-gray-200 text-gray-700 "
                    "hover:bg-gray-50\">")
          .Text(label)
          .Markup("</a>");
    }
    h.Markup("</nav></div><div class=\"grid grid-cols-2 lg:grid-cols-4 gap-3 mb-6\">");
    analyticsCard(h, "Articles read", fmtInt(static_cast<std::int64_t>(d.Rows.size())), "");
    // A sum over articles: a visitor who read two articles counts twice here.
    analyticsCard(h, "Readers (10%)", fmtInt(total[0]), "");
    analyticsCard(h, "Finished (99%)", fmtInt(total[4]), "text-green-600");
    // Taken from the sums, not averaged over articles: 5 of 10 and 9 of 90 readers give 14 of 100,
    // so 14%.
    analyticsCard(h, "Completion", blogCompletePct(total[0], total[4]), "text-amber-600");
    h.Markup(
        "</div><div class=\"bg-white rounded-xl border border-gray-200 shadow-sm overflow-x-auto\" tabindex=\"0\">");
    // The box opened above is closed together with the message, since the return skips the table's
    // own closing tags.
    if (d.Rows.empty()) {
      h.Markup("<p class=\"px-4 py-6 text-center text-gray-600\">No data yet</p></div>");
      return;
    }
    h.Markup(
        "<table class=\"w-full text-sm\"><thead class=\"bg-gray-50 text-left text-xs uppercase text-gray-500\"><tr>"
        "<th scope=\"col\" class=\"px-4 py-2\">Article</th>");
    for (const char* m : {"10%", "30%", "50%", "75%", "99%"})
      h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-right\">").Text(m).Markup("</th>");
    h.Markup(
        "<th scope=\"col\" class=\"px-4 py-2 text-right\">Complete</th><th scope=\"col\" class=\"px-4 py-2\">Last read"
        "</th></tr></thead><tbody class=\"divide-y divide-gray-50\">");
    for (const auto& r : d.Rows) {
      h.Markup("<tr><td class=\"px-4 py-2\"><a class=\"text-indigo-700 hover:underline\"")
          .Attr("href", "/blog/" + r.Slug)
          .Markup(">")
          .Text(r.Slug)
          .Markup("</a></td>");
      for (size_t i = 0; i < 5; ++i) {
        h.Markup("<td class=\"px-4 py-2 text-right text-gray-900 whitespace-nowrap\">").Text(fmtInt(r.Readers[i]));
        // The first milestone is the base of the others, so it gets no bar.
        if (i > 0) {
          // The same text is printed and used as the bar's CSS width, so it must always be a valid
          // percentage: 30 of 40 readers gives "75%", no readers "0%".
          const std::string pct = blogDropBar(r.Readers[0], r.Readers[i]);
          h.Markup(" <span class=\"text-xs text-gray-500\">")
              .Text(pct)
              .Markup(
                  "</span><div class=\"mt-1 h-1.5 rounded "
                  "bg-gray-100\"><div class=\"h-1.5 rounded bg-indigo-500\"")
              .Attr("style", "width:" + pct)
              .Markup("></div></div>");
        }
        h.Markup("</td>");
      }
      h.Markup("<td class=\"px-4 py-2 text-right font-medium text-gray-900\">")
          .Text(blogCompletePct(r.Readers[0], r.Readers[4]))
          .Markup("</td><td class=\"px-4 py-2 text-gray-700 whitespace-nowrap\">")
          .Text(consoleDateNZ(r.LastRead, true))
          .Markup("</td></tr>");
    }
    h.Markup("</tbody></table></div>");
  });
}

}  // namespace html
