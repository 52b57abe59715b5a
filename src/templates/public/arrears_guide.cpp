#include "templates/public/arrears_guide.h"

#include <string>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

constexpr std::string_view kAuthority = "https://www.tenancy.govt.nz/";

std::string K(const http::RequestContext& ctx, std::string_view key) {
  return T(ctx, "ll.arrears_guide." + std::string(key));
}

void step(Html& h, const http::RequestContext& ctx, int n, const char* badge, const Component& actions) {
  const std::string s = "step" + std::to_string(n);
  h.Markup("<section class=\"arrears-step flex gap-4 rounded-lg border border-gray-200 bg-white p-4\">"
           "<span aria-hidden=\"true\" class=\"flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm "
           "font-bold text-white ")
      .Text(badge)
      .Markup("\">")
      .Text(std::to_string(n))
      .Markup("</span><div class=\"min-w-0\"><h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(K(ctx, s + "_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">")
      .Text(K(ctx, s + "_body"))
      .Markup("</p><div class=\"mt-3 flex flex-wrap items-center gap-3 text-sm\">");
  actions(h);
  h.Markup("</div><p class=\"mt-2 text-xs text-gray-600\">").Text(K(ctx, s + "_best")).Markup("</p></div></section>");
}

void primary(Html& h, std::string_view href, const std::string& label, bool external = false) {
  h.Markup("<a class=\"rounded-md bg-indigo-600 px-3 py-1.5 font-medium text-white hover:bg-indigo-700\"")
      .Attr("href", href)
      .Markup(external ? " target=\"_blank\" rel=\"noopener\">" : ">")
      .Text(label)
      .Markup("</a>");
}
void secondary(Html& h, std::string_view href, const std::string& label, bool external = false) {
  h.Markup("<a class=\"font-medium text-indigo-700 underline\"")
      .Attr("href", href)
      .Markup(external ? " target=\"_blank\" rel=\"noopener\">" : ">")
      .Text(label)
      .Markup("</a>");
}
void where(Html& h, const std::string& text) {
  h.Markup("<span class=\"rounded bg-gray-100 px-2 py-1 text-gray-700\">").Text(text).Markup("</span>");
}

}  // namespace

void ArrearsGuidePage(Html& h, const http::RequestContext& ctx, bool nz, std::string_view today,
                      std::string_view tribunalURL) {
  App(h, ctx, {.title = K(ctx, "title"), .active = "help", .flash = ""}, [&](Html& h) {
    PageHeader(h, K(ctx, "title"));
    h.Markup("<div class=\"max-w-3xl space-y-4\"><div id=\"arrears-disclaimer\" class=\"rounded-lg border "
             "border-amber-300 bg-amber-50 p-4 text-sm text-amber-900\"><strong>")
        .Text(K(ctx, "disclaimer"))
        .Markup("</strong> ");
    if (nz) {
      h.Markup("<a class=\"underline\" target=\"_blank\" rel=\"noopener\"")
          .Attr("href", kAuthority)
          .Markup(">")
          .Text(K(ctx, "disclaimer_link"))
          .Markup("</a> ")
          .Text(K(ctx, "disclaimer_suffix"));
    } else {
      h.Text("your state tenancy authority or a lawyer.");
    }
    h.Markup("</div>");
    step(h, ctx, 1, "bg-indigo-600", [&](Html& h) {
      primary(h, "/app/templates/overdue-informal/fill?extra_date=" + std::string(today), K(ctx, "step1_btn"));
      secondary(h, "/app/templates", K(ctx, "step1_all"));
    });
    step(h, ctx, 2, "bg-indigo-600", [&](Html& h) { where(h, K(ctx, "step2_nav")); });
    step(h, ctx, 3, "bg-amber-700", [&](Html& h) { where(h, K(ctx, "step3_nav")); });
    step(h, ctx, 4, "bg-amber-700", [&](Html& h) { where(h, K(ctx, "step4_nav")); });
    if (nz)
      step(h, ctx, 5, "bg-red-700", [&](Html& h) {
        primary(h, "/app/tribunal", K(ctx, "step5_btn"));
        secondary(h, tribunalURL, K(ctx, "step5_link"), true);
      });
    h.Markup("<div class=\"rounded-lg bg-gray-100 p-4\"><h2 class=\"text-sm font-semibold text-gray-900 mb-3\">")
        .Text(K(ctx, "quickref_title"))
        .Markup("</h2><dl class=\"grid grid-cols-1 gap-3 sm:grid-cols-2 text-sm\">");
    for (const char* r : {"ref_14d", "ref_90d", "ref_5wd", "ref_28d"})
      h.Markup("<div><dt class=\"font-semibold text-gray-900\">")
          .Text(K(ctx, r))
          .Markup("</dt><dd class=\"text-gray-700\">")
          .Text(K(ctx, std::string(r) + "_desc"))
          .Markup("</dd></div>");
    h.Markup("</dl></div><p class=\"text-center\"><a href=\"/app/\" class=\"text-sm font-medium text-indigo-700 "
             "underline\">")
        .Text(K(ctx, "back_dashboard"))
        .Markup("</a></p></div>");
  });
}

}  // namespace html
