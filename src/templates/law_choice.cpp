// The chooser between the jurisdictions an account holds.
#include "templates/law_choice.h"

#include "templates/helpers.h"

namespace html {

// Leaves the page untouched unless two or more jurisdictions are held and one is shown. The
// current link is found by comparing pointers, so Shown has to point at the same Config object as
// its entry in Held; an equal copy would leave no link marked.
void LawChooser(Html& h, const http::RequestContext& ctx, const LawChoice& law, std::string_view path,
                std::string_view fragment) {
  if (law.Held.size() < 2 || !law.Shown) return;
  const std::string label = T(ctx, "ll.law_choice.label");
  h.Markup("<nav id=\"law-chooser\" class=\"mb-3 flex flex-wrap items-center gap-2 text-sm print:hidden\"")
      .Attr("aria-label", label)
      .Markup("><span class=\"text-gray-700\">")
      .Text(label)
      .Markup("</span>");
  for (const jurisdiction::Config* c : law.Held) {
    const bool current = c == law.Shown;
    // The "?" is added here, so path must bring no query of its own.
    h.Markup("<a")
        .Attr("href", std::string(path) + "?jurisdiction=" + c->Code + std::string(fragment))
        .Attr("data-jurisdiction", c->Code)
        .Attr("title", c->Name);
    if (current)
      h.Markup(" aria-current=\"page\" class=\"rounded-full bg-indigo-600 px-3 py-1 font-medium text-white\">");
    else h.Markup(" class=\"rounded-full border border-gray-300 bg-white px-3 py-1 text-gray-800 hover:bg-gray-50\">");
    h.Text(c->Short).Markup("</a>");
  }
  h.Markup("</nav>");
}

}  // namespace html
