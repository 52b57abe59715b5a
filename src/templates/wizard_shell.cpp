// The guided wizards' page frame.
#include "templates/wizard_shell.h"

#include <string>

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

void WizardShell(Html& h, const http::RequestContext& ctx, std::string_view title, int currentStep, int totalSteps,
                 const std::vector<std::string>& stepLabels, std::string_view cancelURL, const Component& children) {
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup("<div class=\"min-h-screen bg-gray-50 flex flex-col\">");
    // Brand strip.
    h.Markup("<div class=\"bg-white border-b border-gray-200\"><div class=\"max-w-5xl mx-auto px-4 sm:px-6 py-3 "
             "flex items-center justify-between gap-4\"><a href=\"/app/\" class=\"flex items-center gap-2\"><img")
        .Attr("src", staticURL("/static/logo.png"))
        .Markup(" alt=\"\" class=\"h-7 w-auto\"><span class=\"font-semibold text-gray-900\">TallowBrook</span>"
                "<span class=\"text-xs font-semibold text-indigo-700\">NZ</span></a><div class=\"flex items-center "
                "gap-4\">");
    langSwitcher(h, ctx);
    h.Markup("<a").Attr("href", cancelURL);
    h.Markup(" class=\"text-sm text-gray-600 hover:text-gray-900\">").Text(T(ctx, "wizard.cancel"));
    h.Markup("</a></div></div></div>");
    // Header band: title, step count, indicator.
    h.Markup("<div class=\"bg-white border-b border-gray-200\"><div class=\"max-w-3xl mx-auto px-4 sm:px-6 py-5\">"
             "<h1 class=\"text-2xl font-semibold text-gray-900\">")
        .Text(title)
        .Markup("</h1><p class=\"mt-1 text-sm text-gray-600\">")
        .Text(Tf(ctx, "wizard.step_x_of_y", currentStep, totalSteps))
        .Markup("</p><ol")
        .Attr("aria-label", T(ctx, "wizard.step_progress_label"))
        .Markup(" class=\"mt-4 flex gap-2\">");
    for (size_t i = 0; i < stepLabels.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      std::string_view pill, bubble;
      std::string mark = std::to_string(n);
      if (n < currentStep) {
        pill = "bg-green-50 text-green-800";
        bubble = "bg-green-600 text-white";
        mark = "\u2713";
      } else if (n == currentStep) {
        pill = "bg-indigo-50 text-indigo-800 ring-2 ring-indigo-500";
        bubble = "bg-indigo-600 text-white";
      } else {
        pill = "bg-gray-100 text-gray-600";
        bubble = "bg-gray-300 text-gray-700";
      }
      h.Markup("<li class=\"flex-1 min-w-0\"><div class=\"flex items-center gap-2 rounded-full px-3 py-1.5 text-sm "
               "font-medium ")
          .Markup(pill)
          .Markup("\"><span aria-hidden=\"true\" class=\"inline-flex h-5 w-5 shrink-0 items-center justify-center "
                  "rounded-full text-xs ")
          .Markup(bubble)
          .Markup("\">")
          .Text(mark)
          .Markup("</span> <span class=\"truncate\">")
          .Text(stepLabels[i])
          .Markup("</span></div></li>");
    }
    h.Markup("</ol></div></div>");
    h.Markup("<main class=\"flex-1 w-full max-w-3xl mx-auto px-4 sm:px-6 py-8\">");
    h.Render(children);
    h.Markup("</main></div>");
  });
}

}  // namespace html
