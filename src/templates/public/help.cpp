// The help centre page and its components: feature cards, outside-link groups and How To entries.
#include "templates/public/help.h"

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// A chevron drawn by the stylesheet in the text's colour (class tb-chevron), turned when its
// entry opens: one short element a guide rather than an inline icon.
void chevron(Html& h, std::string_view classes) {
  // classes is written as markup, so pass only fixed class names, as both callers do.
  h.Markup("<span class=\"tb-chevron ").Markup(classes).Markup("\" aria-hidden=\"true\"></span>");
}

// The two looks of an entry: the texts' catalogue, and the class that draws it (the stylesheet's
// .howto-section, in the property manager's colours with .howto-pm).
struct EntryLook {
  // The arguments are the request, the guide's id, the ending such as "step1_title" and the
  // English fallback. HowToT and PMHowToT share this shape, so entry can call either through the
  // pointer.
  std::string (*lookup)(const http::RequestContext&, std::string_view, std::string_view, std::string_view);
  std::string_view classes;
};

constexpr EntryLook kGeneral{HowToT, "howto-section"};
constexpr EntryLook kPM{PMHowToT, "howto-section howto-pm"};

// Draws one guide for the three public functions below, which differ only in the look they pass.
// Title, intro and step titles go out as text; step bodies go out raw and may hold markup.
void entry(Html& h, const http::RequestContext& ctx, const EntryLook& look, std::string_view id, std::string_view title,
           std::string_view intro, const std::vector<howtoStep>& steps) {
  // The frame, summary, chevron and steps are drawn by the stylesheet, written once there rather
  // than on each of the page's two hundred steps.
  h.Markup("<details class=\"")
      .Markup(look.classes)
      .Markup("\"")
      .Attr("id", "howto-" + std::string(id))
      .Markup("><summary><div><h2>")
      .Text(look.lookup(ctx, id, "title", title))
      .Markup("</h2><p>")
      .Text(look.lookup(ctx, id, "intro", intro))
      .Markup("</p></div>");
  chevron(h, "howto-chevron");
  h.Markup("</summary><div><ol class=\"howto-steps\">");
  // Keys count from 1 by position: steps[0] reads "step1_title" and "step1_desc". Inserting a step
  // in the middle of a guide therefore moves the later ones to new keys, and catalogue texts for
  // them must be renumbered too.
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    h.Markup("<li><p>").Text(look.lookup(ctx, id, "step" + n + "_title", steps[i].Title)).Markup("</p><p>");
    // Step bodies are markup of our own (built in, or from our catalogues).
    h.Raw(SafeHtml::Trusted(look.lookup(ctx, id, "step" + n + "_desc", steps[i].Body)));
    h.Markup("</p></li>");
  }
  h.Markup("</ol></div></details>");
}

// The name ties a button to its panel: "howto" gives the id tab-howto and aria-controls
// panel-howto, so it must match a panel id written by HelpPage.
void tabButton(Html& h, std::string_view name, const std::string& label) {
  h.Markup(
       "<button type=\"button\" class=\"help-tab px-3 py-2 text-sm border-b-2 border-transparent "
       "text-gray-600 hover:text-gray-800 whitespace-nowrap\"")
      .Attr("id", "tab-" + std::string(name))
      .Attr("data-tab", name)
      .Attr("aria-controls", "panel-" + std::string(name))
      .Markup(">")
      .Text(label)
      .Markup("</button>");
}

}  // namespace

std::string helpT(const http::RequestContext& ctx, std::string_view cardID, std::string_view ending,
                  std::string_view fallback) {
  std::string key = "ll.help.";
  // Only the card id has its dashes turned; the ending is added unchanged: "healthy-homes" with
  // "f1_title" gives ll.help.healthy_homes.f1_title.
  for (char c : cardID) key += c == '-' ? '_' : c;
  key += '.';
  key += ending;
  std::string t = T(ctx, key);
  // T returning the key unchanged marks a missing entry, and the English fallback takes its place.
  return t == key ? std::string(fallback) : t;
}

void helpSection(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view link,
                 std::string_view title, std::string_view intro, const std::vector<helpFeature>& rows) {
  // The card's look is the stylesheet's .help-card.
  h.Markup("<div class=\"help-card\"")
      .Attr("id", "section-" + std::string(id))
      .Markup("><div><div><h2>")
      .Text(helpT(ctx, id, "title", title))
      .Markup("</h2><p>")
      .Text(helpT(ctx, id, "intro", intro))
      .Markup("</p></div>");
  if (!link.empty())
    h.Markup("<a").Attr("href", link).Markup(">").Text(T(ctx, "ll.help.open_link") + " \u2192").Markup("</a>");
  h.Markup("</div>");
  // Without rows the whole list is left out, so no empty ul with a border line appears.
  if (!rows.empty()) {
    // The rows' look is the stylesheet's .help-rows.
    h.Markup("<ul class=\"help-rows mt-4 border-t border-gray-100 pt-3 space-y-2\">");
    for (const auto& r : rows) {
      // The key uses the row's own number, not its place: the properties card's second row has N 3
      // and reads "f3_title".
      const std::string n = "f" + std::to_string(r.N);
      h.Markup("<li><span>")
          .Text(helpT(ctx, id, n + "_title", r.Title))
          .Markup("</span> <span>- ")
          .Text(helpT(ctx, id, n + "_desc", r.Desc))
          .Markup("</span></li>");
    }
    h.Markup("</ul>");
  }
  h.Markup("</div>");
}

// Serves the Australian states too: HelpPage passes it either one of the New Zealand groups or the
// rows of HelpStateResources. Rows are written as plain text.
void nzResourceGroup(Html& h, std::string_view title, std::string_view intro, const std::vector<nzResource>& rows) {
  h.Markup(
       "<details class=\"nz-group bg-white border border-gray-200 rounded-xl shadow-sm\"><summary "
       "class=\"flex items-center justify-between gap-3 px-4 py-3 cursor-pointer select-none rounded-xl bg-gray-50 "
       "hover:bg-gray-100\"><div class=\"min-w-0\"><h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(title)
      .Markup("</h2><p class=\"text-sm text-gray-600\">")
      .Text(intro)
      .Markup("</p></div>");
  chevron(h, "nz-chevron text-gray-500");
  // The links' look (the outside-link mark, title, text, host) is the stylesheet's .nz-links.
  h.Markup("</summary><ul class=\"nz-links border-t border-gray-200 divide-y divide-gray-100\">");
  for (const auto& r : rows) {
    h.Markup("<li><div><a target=\"_blank\" rel=\"noopener noreferrer\"")
        .Attr("href", r.URL)
        .Markup(">")
        .Text(r.Title)
        .Markup("</a><p>")
        .Text(r.Desc)
        .Markup("</p><p>")
        .Text(r.Domain)
        .Markup("</p></div></li>");
  }
  h.Markup("</ul></details>");
}

void howtoSection(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view title,
                  std::string_view intro, const std::vector<howtoStep>& steps) {
  entry(h, ctx, kGeneral, id, title, intro, steps);
}

// Draws g.Steps only; other parts of the guide, such as QuickSteps, are not shown on this page.
void howtoGuide(Html& h, const http::RequestContext& ctx, const HowToGuide& g) {
  entry(h, ctx, kGeneral, g.ID, g.Title, g.Intro, g.Steps);
}

void pmHowtoGuide(Html& h, const http::RequestContext& ctx, const HowToGuide& g) {
  entry(h, ctx, kPM, g.ID, g.Title, g.Intro, g.Steps);
}

void HelpPage(Html& h, const http::RequestContext& ctx, const LawChoice& law) {
  // law.Shown may be null, and then the account's own jurisdiction decides. The law-dependent
  // parts below read rules rather than ctx, so a chosen jurisdiction changes guides, cards and
  // resources together.
  const jurisdiction::Config& rules = law.Shown ? *law.Shown : jurisdiction::FromContext(ctx);
  const std::string title = T(ctx, "ll.help.title");
  const bool nz = rules.Country == "NZ";
  const bool pm = isPMAccount(ctx);
  App(h, ctx, {.title = title, .active = "help"}, [&](Html& h) {
    h.Markup("<div id=\"help-root\"")
        .Attr("data-jurisdiction", rules.Code)
        .Markup("><div class=\"help-sticky-header\">");
    PageHeader(h, title);
    LawChooser(h, ctx, law, "/app/help");
    h.Markup("<div class=\"flex gap-1 overflow-x-auto border-b border-gray-200\" role=\"group\"");
    h.Attr("aria-label", title).Markup(">");
    tabButton(h, "howto", T(ctx, "ll.help.tab_howto"));
    tabButton(h, "features", T(ctx, "ll.help.tab_features"));
    tabButton(h, "resources", nz ? T(ctx, "ll.help.tab_resources") : Tf(ctx, "ll.help.tab_resources_of", rules.Short));
    h.Markup("</div></div><div class=\"help-scroll-area pt-4\">");

    // How To.
    h.Markup(
        "<div id=\"panel-howto\" hidden><div class=\"relative mb-4 max-w-xl\"><svg class=\"pointer-events-none "
        "absolute left-3 top-1/2 -translate-y-1/2 w-4 h-4 text-gray-500\" fill=\"none\" stroke=\"currentColor\" "
        "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "stroke-width=\"2\" d=\"m21 21-5.197-5.197m0 0A7.5 7.5 0 1 0 5.196 5.196a7.5 7.5 0 0 0 10.607 "
        "10.607Z\"></path></svg><input type=\"search\" id=\"howto-search\" autocomplete=\"off\" class=\"w-full "
        "rounded-lg border border-gray-300 bg-white py-2 pl-9 pr-3 text-sm\"");
    const std::string placeholder = T(ctx, "ll.help.search_placeholder");
    h.Attr("placeholder", placeholder).Attr("aria-label", placeholder);
    h.Markup("></div><div id=\"howto-sections\" class=\"space-y-3\">");
    // A manager's account gets the manager guides first and then, under a second heading, the
    // general list that follows for both kinds of account. usesPMHowToKeys picks per guide which
    // catalogue and look apply, since the manager list can hold guides with general keys.
    if (pm) {
      h.Markup("<p class=\"text-xs font-semibold uppercase tracking-wide text-indigo-700\">")
          .Text(T(ctx, "pm.help.section_pm"))
          .Markup("</p>");
      for (const auto& g : HelpPMGuidesFor(rules)) {
        if (usesPMHowToKeys(g.ID)) pmHowtoGuide(h, ctx, g);
        else howtoGuide(h, ctx, g);
      }
      h.Markup("<p class=\"pt-4 text-xs font-semibold uppercase tracking-wide text-gray-600\">")
          .Text(T(ctx, "pm.help.section_general"))
          .Markup("</p>");
    }
    for (const auto& g : HelpHowToEntriesFor(rules)) howtoGuide(h, ctx, g);
    h.Markup("<p id=\"howto-empty\" class=\"py-8 text-center text-sm text-gray-600\" hidden>")
        .Text(T(ctx, "ll.help.no_guides_match"))
        .Markup("</p></div></div>");

    // Features.
    h.Markup("<div id=\"panel-features\">");
    // The cards are left out for manager accounts, but the panel is still written because its tab
    // button refers to it.
    if (!pm) {
      h.Markup("<div id=\"help-sections\" class=\"space-y-4\">");
      for (const auto& c : HelpCards(rules)) {
        if (c.NZOnly && !nz) continue;
        // A card whose page this site does not serve keeps its text and loses only its link. The
        // conditional makes a temporary string that lasts until helpSection returns, which its
        // string_view parameter needs.
        helpSection(h, ctx, c.ID, !c.Link.empty() && routeExists(ctx, c.Link) ? c.Link : "", c.Title, c.Intro, c.Rows);
      }
      h.Markup("</div>");
    }
    h.Markup("</div>");

    // The jurisdiction's resources.
    h.Markup("<div id=\"panel-resources\" class=\"space-y-3\" hidden>");
    // New Zealand groups carry catalogue keys, translated here; a state gets a single group whose
    // title and intro are built around rules.Name.
    if (nz) {
      for (const auto& g : HelpNZResources()) nzResourceGroup(h, T(ctx, g.TitleKey), T(ctx, g.IntroKey), g.Resources);
    } else {
      nzResourceGroup(h, Tf(ctx, "ll.help.state_rules", rules.Name), Tf(ctx, "ll.help.state_rules_intro", rules.Name),
                      HelpStateResources(rules));
    }
    // The script comes last, after the tabs, search box and panels, so these elements already
    // exist when it runs.
    h.Markup("</div></div></div><script").Attr("src", staticURL("/static/help-page.js")).Markup("></script>");
  });
}

}  // namespace html
