// Help page, notification panel and the not-yet-available page.
#include "templates/public/help.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"

namespace html {
namespace {

void guideSection(Html& h, const http::RequestContext& ctx, const HowToGuide& g) {
  const bool pm = usesPMHowToKeys(g.ID);
  auto text = [&](std::string_view sub, std::string_view fallback) {
    return pm ? PMHowToT(ctx, g.ID, sub, fallback) : HowToT(ctx, g.ID, sub, fallback);
  };
  h.Markup("<details").Attr("id", "howto-" + g.ID).Markup(
      " class=\"bg-white rounded-lg border border-gray-200\"><summary class=\"flex items-center justify-between "
      "gap-3 px-4 py-3 cursor-pointer\"><span class=\"font-semibold text-gray-900\">");
  h.Text(text("title", g.Title)).Markup(
      "</span><svg class=\"details-chevron w-4 h-4 text-gray-400 transition-transform\" fill=\"none\" "
      "stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\" stroke-width=\"2\" d=\"m19.5 8.25-7.5 7.5-7.5-7.5\"></path></svg></summary>"
      "<div class=\"px-4 pb-4\"><p class=\"text-sm text-gray-600 mb-3\">");
  h.Text(text("intro", g.Intro)).Markup("</p><ol class=\"space-y-3 list-decimal list-inside\">");
  for (size_t i = 0; i < g.Steps.size(); ++i) {
    std::string n = std::to_string(i + 1);
    h.Markup("<li class=\"text-sm\"><span class=\"font-medium text-gray-900\">");
    h.Text(text("step" + n + "_title", g.Steps[i].Title)).Markup("</span><p class=\"ml-5 text-gray-600\">");
    // Step bodies are markup of our own (built in, or from our catalogues).
    h.Raw(SafeHtml::Trusted(text("step" + n + "_desc", g.Steps[i].Body))).Markup("</p></li>");
  }
  h.Markup("</ol></div></details>");
}

}  // namespace

void HelpPage(Html& h, const http::RequestContext& ctx) {
  std::string title = T(ctx, "ll.nav.help");
  App(h, ctx, {.title = title, .active = "help"}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div id=\"howto\" class=\"space-y-3\">");
    if (isPMAccount(ctx))
      for (const auto& g : PMHowToGuides()) guideSection(h, ctx, g);
    for (const auto& g : LandlordHowToGuides()) guideSection(h, ctx, g);
    h.Markup("</div><script").Attr("src", staticURL("/static/help-page.js")).Markup("></script>");
  });
}

}  // namespace html
