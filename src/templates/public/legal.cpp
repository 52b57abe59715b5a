// The legal and policy documents: one frame (column, heading, date line, sections, closing links)
// and the section lists of each document.
#include "templates/public/legal.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "jurisdiction/context.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Shared by the whole process: SetOperatorIdentity writes it and operatorBlock reads it whenever a
// document that names the operator is drawn. It has no lock, so it must be set before requests are
// served and left alone afterwards.
OperatorIdentity gOperator;

// One look for the links at the foot of a document, shared by closingLink and legalBackLink so
// that the row stays even.
constexpr std::string_view kBackLinkClass = "text-sm text-indigo-600 hover:underline";

// Who runs the service, from the operator's settings; reads correctly when they are empty.
void operatorBlock(Html& h, const http::RequestContext& ctx) {
  const OperatorIdentity& o = gOperator;
  h.Markup("<p>");
  // One of the two sentences is written in any case, so the paragraph is not left empty. With
  // name, number and address set, the result is two paragraphs: name and number together, then the
  // address. With none set it is the single unnamed sentence.
  if (o.legalName.empty()) h.Text(T(ctx, "pub.legal.operator_unnamed"));
  else h.Text(Tf(ctx, "pub.legal.operator_named", o.legalName));
  // The number joins the same paragraph, so it needs its own leading space. It does not depend on
  // the name: a number without a name follows the unnamed sentence.
  if (!o.nzbn.empty()) h.Markup(" ").Text(Tf(ctx, "pub.legal.operator_nzbn", o.nzbn));
  h.Markup("</p>");
  if (!o.address.empty()) h.Markup("<p>").Text(Tf(ctx, "pub.legal.operator_address", o.address)).Markup("</p>");
}

// What sets one document's frame apart from another's. The first three fields are catalogue keys
// that documentColumn looks up, while spacing is a class name written as it is. The callers fill
// it with designated initialisers, which must follow the order of the fields here; the last two
// can be left out.
struct Frame {
  std::string_view titleKey;               // the h1
  std::string_view dateKey;                // the line under it (a date or a subtitle)
  std::string_view subtitleKey{};          // a subtitle above the date line (security only)
  std::string_view spacing = "space-y-6";  // between sections
};

// The document column: heading, date line, then the body container around the sections.
void documentColumn(Html& h, const http::RequestContext& ctx, const Frame& f, const Component& sections,
                    const Component& closing) {
  // The navigation bar is drawn here for the documents in this file, so a page that uses this
  // column must not draw it again.
  pubNav(h, ctx);
  h.Markup("<main class=\"max-w-2xl mx-auto px-4 py-12\"><h1 class=\"text-3xl font-bold text-gray-900 mb-2\">");
  h.Text(T(ctx, f.titleKey)).Markup("</h1>");
  // The subtitle has no bottom margin and so sits close above the date line, which carries the gap
  // before the body. An empty key drops the whole paragraph, so no blank line is left.
  if (!f.subtitleKey.empty())
    h.Markup("<p class=\"text-sm text-gray-500\">").Text(T(ctx, f.subtitleKey)).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-500 mb-8\">").Text(T(ctx, f.dateKey)).Markup("</p>");
  // The spacing class lands between two fixed pieces whose spaces keep the names apart:
  // "text-gray-700 ", then "space-y-8", then " text-sm leading-relaxed". The space-y classes put a
  // gap between direct children, so each document should write its sections straight into this
  // container.
  h.Markup("<div class=\"text-gray-700 ").Markup(f.spacing).Markup(" text-sm leading-relaxed\">");
  h.Render(sections);
  h.Markup("</div>");
  // Callers without closing links pass nullptr. The test then skips the row and its top border,
  // and keeps an empty component from being rendered.
  if (closing) {
    h.Markup("<div class=\"mt-10 pt-6 border-t border-gray-200 flex flex-wrap gap-6\">");
    h.Render(closing);
    h.Markup("</div>");
  }
  h.Markup("</main>");
}

void closingLink(Html& h, std::string_view href, std::string_view label) {
  h.Markup("<a").Attr("href", href).Markup(" class=\"").Markup(kBackLinkClass).Markup("\">").Text(label).Markup("</a>");
}

// "← Go back": steps back through the browser's history, or opens "/" when there is none (and
// without scripts).
void legalBackLink(Html& h, std::string_view label) {
  h.Markup("<a href=\"/\" data-action=\"history-back\" class=\"").Markup(kBackLinkClass).Markup("\">");
  h.Text(label).Markup("</a>");
}

// A section whose heading and body keys are given whole (the policy pages' own key pairs).
void keyedSection(Html& h, const http::RequestContext& ctx, std::string_view headingKey, std::string_view bodyKey) {
  // The heading is plain text and the body is catalogue markup. The body goes straight into the
  // section without a paragraph around it, so the catalogue entry brings its own block tags.
  h.Markup("<section><h2 class=\"text-base font-semibold text-gray-900 mb-2\">").Text(T(ctx, headingKey));
  h.Markup("</h2>").Raw(legalFragment(ctx, bodyKey)).Markup("</section>");
}

// Sections of a terms or privacy document; those named in `withOperator` open with who runs
// the service.
void sections(Html& h, const http::RequestContext& ctx, std::string_view family,
              std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> withOperator) {
  // The order of names is the order on the page. A name that stands in withOperator but not in
  // names has no effect, since that list is used just for the lookup.
  for (std::string_view name : names) {
    // With family "pub.terms_nz" and name "about" the prefix is "pub.terms_nz.about", and the two
    // keys read are "pub.terms_nz.about.h2" and "pub.terms_nz.about.body".
    const std::string prefix = std::string(family) + "." + std::string(name);
    bool op = false;
    for (std::string_view w : withOperator) op = op || w == name;
    if (!op) {
      termsSection(h, ctx, prefix);
      continue;
    }
    // The same section as keyedSection draws, written out because the operator block has to stand
    // between heading and body. A change to the heading's classes belongs in both places, or the
    // sections of one document will differ.
    h.Markup("<section><h2 class=\"text-base font-semibold text-gray-900 mb-2\">").Text(T(ctx, prefix + ".h2"));
    h.Markup("</h2>");
    operatorBlock(h, ctx);
    h.Raw(legalFragment(ctx, prefix + ".body")).Markup("</section>");
  }
}

constexpr std::string_view kTermsDescription =
    "Terms and conditions for using TallowBrook NZ property management software.";

// Ten sections in reading order, the first and the last with the operator block. The title given
// to Base is fixed English, while the h1 comes from the catalogue.
void termsPageNZ(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, "Terms and Conditions", kTermsDescription, [&](Html& h) {
    documentColumn(
        h, ctx, {.titleKey = "pub.terms_nz.title", .dateKey = "pub.terms.last_updated"},
        [&](Html& h) {
          sections(h, ctx, "pub.terms_nz",
                   {"about", "responsibilities", "not", "liability", "acceptable_use", "screening", "data_privacy",
                    "changes", "governing", "contact"},
                   {"about", "contact"});
        },
        [&](Html& h) { legalBackLink(h, T(ctx, "pub.terms.go_back")); });
  });
}

// Six sections from the Australian family. The operator is named in the first one, and nullptr
// leaves out the closing row. The date line shares its key with the other terms and privacy
// documents, so a new date there changes them together.
void termsPageAU(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, "Terms and Conditions", kTermsDescription, [&](Html& h) {
    documentColumn(
        h, ctx, {.titleKey = "pub.terms_au.title", .dateKey = "pub.terms.last_updated"},
        [&](Html& h) {
          sections(h, ctx, "pub.terms_au", {"about", "responsibilities", "not", "liability", "disputes", "governing"},
                   {"about"});
        },
        nullptr);
  });
}

// Fourteen sections, with the operator named in "who" and "contact".
void privacyPageNZ(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, "Privacy Policy",
       "TallowBrook NZ privacy policy. How we collect, store, and protect your personal information under the NZ "
       "Privacy Act 2020. All data stays in New Zealand.",
       [&](Html& h) {
         documentColumn(
             h, ctx, {.titleKey = "pub.privacy_nz.title", .dateKey = "pub.terms.last_updated"},
             [&](Html& h) {
               sections(h, ctx, "pub.privacy_nz",
                        {"who", "collect", "use", "storage", "third_party", "bank", "credit", "tenant_obligations",
                         "rights", "retention", "breach", "ipp", "changes", "contact"},
                        {"who", "contact"});
             },
             [&](Html& h) {
               // These labels are borrowed from the security page's keys, and the back link from
               // the terms page's, so rewording one of those entries changes this row too.
               closingLink(h, "/security", T(ctx, "pub.security.title"));
               closingLink(h, "/terms", T(ctx, "pub.security.link_terms"));
               legalBackLink(h, T(ctx, "pub.terms.go_back"));
             });
       });
}

// Its list is separate from the New Zealand one and not a subset of it: "cdr", "export" and
// "complaints" appear here alone, and "storage" comes before "use".
void privacyPageAU(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, "Privacy Policy - Australia", "Privacy policy for Australian users", [&](Html& h) {
    documentColumn(
        h, ctx, {.titleKey = "pub.privacy_au.title", .dateKey = "pub.terms.last_updated"},
        [&](Html& h) {
          sections(h, ctx, "pub.privacy_au",
                   {"who", "collect", "storage", "use", "cdr", "third_party", "rights", "export", "breach",
                    "complaints", "changes"},
                   {"who"});
        },
        nullptr);
  });
}

// A summary card of the security page.
void securityCard(Html& h, std::string_view icon, std::string_view title, std::string_view text) {
  // The icon is written with Markup because the callers pass character references such as
  // "&#x1F512;", which Text would turn into visible code. It must therefore be a literal. Title
  // and text are plain words.
  h.Markup(
      "<div class=\"rounded-lg border border-gray-200 bg-white p-4\"><div class=\"text-2xl\" aria-hidden=\"true\">");
  h.Markup(icon).Markup("</div><h3 class=\"mt-2 font-semibold text-gray-900\">").Text(title).Markup("</h3>");
  h.Markup("<p class=\"mt-1 text-gray-600\">").Text(text).Markup("</p></div>");
}

// Draws the heading alone; the caller opens and closes the section. It suits sections whose
// content is more than one catalogue body, and its classes match those in keyedSection.
void legalSectionHeading(Html& h, std::string_view text) {
  h.Markup("<h2 class=\"text-base font-semibold text-gray-900 mb-2\">").Text(text).Markup("</h2>");
}

// A list of catalogue items; `markup` items carry our own inline markup.
void itemList(Html& h, const http::RequestContext& ctx, std::string_view stem, int from, int to, bool markup) {
  // Both ends are included and the number is joined straight to the stem: "pub.security.acct_li"
  // with 1 and 5 reads acct_li1 to acct_li5. If from is greater than to, the list is drawn empty.
  h.Markup("<ul class=\"list-disc pl-5 space-y-1\">");
  for (int i = from; i <= to; ++i) {
    const std::string key = std::string(stem) + std::to_string(i);
    h.Markup("<li>");
    // One flag serves the whole list, so a list that mixes plain and markup items has to be
    // written out by the caller. Pass true just for entries whose tags are meant to take effect.
    if (markup) h.Raw(legalFragment(ctx, key));
    else h.Text(T(ctx, key));
    h.Markup("</li>");
  }
  h.Markup("</ul>");
}

// Uses the browser's own folding element, so it opens without scripts. The body is rendered into
// the page even while the panel is closed.
void detailsPanel(Html& h, std::string_view label, const Component& body) {
  h.Markup(
      "<details class=\"rounded-lg border border-gray-200 bg-white\"><summary class=\"cursor-pointer px-4 py-3 "
      "font-medium text-gray-900\">");
  h.Text(label).Markup("</summary><div class=\"px-4 pb-4\">");
  h.Render(body);
  h.Markup("</div></details>");
}

}  // namespace

// Reads the settings but does not install them; the result has to be handed to SetOperatorIdentity
// before the pages show it.
OperatorIdentity OperatorIdentityFromEnv() {
  auto env = [](const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null. An
    // unset variable and an empty one therefore end up the same, and operatorBlock leaves both
    // out.
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  // The values are matched to the fields by position, so this order must follow the order in which
  // OperatorIdentity declares them.
  return {env("OPERATOR_LEGAL_NAME"), env("OPERATOR_NZBN"), env("OPERATOR_ADDRESS")};
}

// Replaces the whole identity and does not merge: a field that is empty in the new value clears
// the one set before.
void SetOperatorIdentity(OperatorIdentity o) { gOperator = std::move(o); }

// Turns a catalogue entry into markup that is written without escaping, so the key must name a
// text of our own, never one that holds user input. servedLinks runs first and so sees the
// "{domain}" marker, not the domain put in for it.
SafeHtml legalFragment(const http::RequestContext& ctx, std::string_view key) {
  std::string text = servedLinks(ctx, T(ctx, key));
  constexpr std::string_view kMarker = "{domain}";
  // Texts without the marker leave here, so the settings are read and the domain escaped just for
  // those that need it.
  if (text.find(kMarker) == std::string::npos) return SafeHtml::Trusted(std::move(text));
  // Escaped before it goes in, because the finished text is written raw and the setting is not
  // markup.
  const std::string domain = Escape(settings().PublicSiteDomain);
  // The search goes on behind the inserted domain. With a marker at 10 and a domain of 10
  // characters the next search starts at 20, so inserted text is not scanned again and the loop
  // ends even if the domain held the marker itself.
  for (size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at + domain.size()))
    text.replace(at, kMarker.size(), domain);
  return SafeHtml::Trusted(std::move(text));
}

// Adds the two endings that the terms and privacy entries share: the prefix "pub.terms_nz.not"
// gives "pub.terms_nz.not.h2" and "pub.terms_nz.not.body". The prefix is copied into a string
// first so that the endings can be appended.
void termsSection(Html& h, const http::RequestContext& ctx, std::string_view prefix) {
  const std::string p(prefix);
  keyedSection(h, ctx, p + ".h2", p + ".body");
}

// The comparison is exact, so "au" or an empty country gets the New Zealand document.
void TermsPage(Html& h, const http::RequestContext& ctx, std::string_view country) {
  if (country == "AU") termsPageAU(h, ctx);
  else termsPageNZ(h, ctx);
}

// Follows the same rule as TermsPage, so one country value leads to a matching pair of documents.
void PrivacyPage(Html& h, const http::RequestContext& ctx, std::string_view country) {
  if (country == "AU") privacyPageAU(h, ctx);
  else privacyPageNZ(h, ctx);
}

// One document for both countries: it takes no country and does not ask the request for one. It
// goes from summary cards to sections to folded technical panels, and mixes plain and markup
// entries, so check which kind a key is before moving its line.
void SecurityPage(Html& h, const http::RequestContext& ctx) {
  Base(
      h, ctx, "Security - How We Protect Your Data",
      "TallowBrook NZ stores all data in New Zealand, with bank-grade encryption and Privacy Act 2020 compliance.",
      [&](Html& h) {
        documentColumn(
            h, ctx,
            {.titleKey = "pub.security.title",
             .dateKey = "pub.security.last_updated",
             .subtitleKey = "pub.security.subtitle",
             .spacing = "space-y-8"},
            [&](Html& h) {
              // Looked up once and put into the title and text of the fifth card and into the
              // second infrastructure item, so the three places name the same frequency.
              const std::string freq = T(ctx, "pub.security.backup_frequency");
              h.Markup("<p>").Text(T(ctx, "pub.security.intro")).Markup("</p>");
              h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
              // The two references are the regional letters N and Z, which browsers with flag
              // symbols join into the New Zealand flag; they must stay side by side.
              securityCard(h, "&#x1F1F3;&#x1F1FF;", T(ctx, "pub.security.card1_title"),
                           T(ctx, "pub.security.card1_desc"));
              securityCard(h, "&#x1F512;", T(ctx, "pub.security.card2_title"), T(ctx, "pub.security.card2_desc"));
              // The second reference is a variation selector, which asks for the coloured emoji
              // form of the eye and draws nothing itself.
              securityCard(h, "&#x1F441;&#xFE0F;", T(ctx, "pub.security.card3_title"),
                           T(ctx, "pub.security.card3_desc"));
              securityCard(h, "&#x1F3E6;", T(ctx, "pub.security.card4_title"), T(ctx, "pub.security.card4_desc"));
              securityCard(h, "&#x1F4E6;", Tf(ctx, "pub.security.card5_title", freq),
                           Tf(ctx, "pub.security.card5_desc", freq));
              securityCard(h, "&#x1F4E8;", T(ctx, "pub.security.card6_title"), T(ctx, "pub.security.card6_desc"));
              h.Markup("</div>");

              h.Markup("<section>");
              legalSectionHeading(h, T(ctx, "pub.security.bank_title"));
              h.Markup("<p class=\"mb-2\">")
                  .Text(T(ctx, "pub.security.bank_p1"))
                  .Markup("</p><ul class=\"list-disc pl-5 space-y-1\">");
              // Written out and not left to itemList, because the first two items carry markup and
              // the third is plain text.
              h.Markup("<li>").Raw(legalFragment(ctx, "pub.security.bank_li1")).Markup("</li>");
              h.Markup("<li>").Raw(legalFragment(ctx, "pub.security.bank_li2")).Markup("</li>");
              h.Markup("<li>").Text(T(ctx, "pub.security.bank_li3")).Markup("</li></ul></section>");

              h.Markup("<section>");
              legalSectionHeading(h, T(ctx, "pub.security.credit_title"));
              h.Markup("<p class=\"mb-2\">")
                  .Text(T(ctx, "pub.security.credit_p1"))
                  .Markup("</p><ul class=\"list-disc pl-5 space-y-1\">");
              // Items 1 to 5 are markup and item 6, after the loop, is plain. The bound is
              // therefore also the border between the two kinds; a new item must go on the side
              // that fits its text.
              for (int i = 1; i <= 5; ++i)
                h.Markup("<li>").Raw(legalFragment(ctx, "pub.security.credit_li" + std::to_string(i))).Markup("</li>");
              h.Markup("<li>").Text(T(ctx, "pub.security.credit_li6")).Markup("</li></ul></section>");

              h.Markup("<section>");
              legalSectionHeading(h, T(ctx, "pub.security.account_title"));
              itemList(h, ctx, "pub.security.acct_li", 1, 5, true);
              h.Markup("</section><section>");
              legalSectionHeading(h, T(ctx, "pub.security.compliance_title"));
              h.Markup("<p>").Raw(legalFragment(ctx, "pub.security.compliance_p1")).Markup("</p></section>");

              h.Markup("<section>");
              legalSectionHeading(h, T(ctx, "pub.security.tech_title"));
              // The div opened here holds the five panels and gives them their spacing; it is
              // closed together with the section after the last panel.
              h.Markup("<p class=\"mb-3\">")
                  .Text(T(ctx, "pub.security.tech_intro"))
                  .Markup("</p><div class=\"space-y-2\">");
              detailsPanel(h, T(ctx, "pub.security.detail_encryption"),
                           [&](Html& h) { itemList(h, ctx, "pub.security.enc_li", 1, 4, true); });
              detailsPanel(h, T(ctx, "pub.security.detail_rls"),
                           [&](Html& h) { h.Markup("<p>").Text(T(ctx, "pub.security.rls_p1")).Markup("</p>"); });
              // These four items are plain text, unlike those of the encryption panel, hence the
              // false.
              detailsPanel(h, T(ctx, "pub.security.detail_app"),
                           [&](Html& h) { itemList(h, ctx, "pub.security.app_li", 1, 4, false); });
              // This list is written by hand because its items are of three kinds: plain text, the
              // second filled with the backup frequency, and the fifth with markup.
              detailsPanel(h, T(ctx, "pub.security.detail_infra"), [&](Html& h) {
                h.Markup("<ul class=\"list-disc pl-5 space-y-1\"><li>").Text(T(ctx, "pub.security.infra_li1"));
                h.Markup("</li><li>").Text(Tf(ctx, "pub.security.infra_li2", freq));
                h.Markup("</li><li>").Text(T(ctx, "pub.security.infra_li3"));
                h.Markup("</li><li>").Text(T(ctx, "pub.security.infra_li4"));
                h.Markup("</li><li>").Raw(legalFragment(ctx, "pub.security.infra_li5")).Markup("</li></ul>");
              });
              detailsPanel(h, T(ctx, "pub.security.detail_frameworks"), [&](Html& h) {
                // The table may be wider than a phone, so its box scrolls sideways; tabindex makes
                // the box focusable, so that it can be scrolled from the keyboard too.
                h.Markup(
                    "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-xs\"><thead><tr>"
                    "<th scope=\"col\" class=\"py-1 pr-4 text-left\">");
                h.Text(T(ctx, "pub.security.framework_col")).Markup("</th><th scope=\"col\" class=\"py-1 text-left\">");
                h.Text(T(ctx, "pub.security.status_col")).Markup("</th></tr></thead><tbody>");
                // Row 1 reads "pub.security.fw1_name" and "pub.security.fw1_status", and so on to
                // row 6. A new framework needs both entries in the catalogue and a higher bound
                // here.
                for (int i = 1; i <= 6; ++i) {
                  const std::string n = std::to_string(i);
                  h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"py-1 pr-4\">");
                  h.Text(T(ctx, "pub.security.fw" + n + "_name")).Markup("</td><td class=\"py-1\">");
                  h.Text(T(ctx, "pub.security.fw" + n + "_status")).Markup("</td></tr>");
                }
                h.Markup("</tbody></table></div>");
              });
              h.Markup("</div></section>");

              h.Markup("<section>");
              legalSectionHeading(h, T(ctx, "pub.security.vuln_title"));
              h.Markup("<p>").Raw(legalFragment(ctx, "pub.security.vuln_p1")).Markup("</p></section><section>");
              legalSectionHeading(h, T(ctx, "pub.security.questions_title"));
              h.Markup("<p>").Raw(legalFragment(ctx, "pub.security.questions_p1")).Markup("</p></section>");
            },
            [&](Html& h) {
              closingLink(h, "/privacy", T(ctx, "pub.security.link_privacy"));
              closingLink(h, "/terms", T(ctx, "pub.security.link_terms"));
              legalBackLink(h, T(ctx, "pub.security.go_back"));
            });
      });
}

// Title and description come from the catalogue here, unlike the fixed English ones of the terms,
// privacy and security pages. The line under the heading is a subtitle, passed as dateKey because
// that line is drawn in any case.
void EthicsPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "pub.ethics.meta_title"), T(ctx, "pub.ethics.meta_desc"), [&](Html& h) {
    // This helper writes through the h of the enclosing callback, while the code around its calls
    // uses an inner h. Both must be the same output, or the paragraphs would land outside their
    // sections.
    auto para = [&](std::string_view key) { h.Markup("<p>").Text(T(ctx, key)).Markup("</p>"); };
    documentColumn(
        h, ctx, {.titleKey = "pub.ethics.title", .dateKey = "pub.ethics.subtitle", .spacing = "space-y-8"},
        [&](Html& h) {
          // The paragraph tags are written here, so the intro entry should hold inline markup and
          // no block tags of its own.
          h.Markup("<section><p class=\"text-base text-gray-800\">").Raw(legalFragment(ctx, "pub.ethics.intro_html"));
          h.Markup("</p></section><section>");
          legalSectionHeading(h, T(ctx, "pub.ethics.social_title"));
          h.Markup("<div class=\"space-y-2\">");
          para("pub.ethics.social_p1");
          h.Markup("<p>").Raw(legalFragment(ctx, "pub.ethics.social_p2_html")).Markup("</p>");
          para("pub.ethics.social_p3");
          h.Markup("</div></section>");
          // Each pair is a title key and the key of its one paragraph. The pairs hold plain C
          // strings, which matters for the comparison in the loop.
          for (auto [title, text] : {std::pair{"pub.ethics.voice_title", "pub.ethics.voice_p1"},
                                     std::pair{"pub.ethics.data_title", "pub.ethics.data_p1"}}) {
            h.Markup("<section>");
            legalSectionHeading(h, T(ctx, title));
            para(text);
            // Wrapping the title in a string_view compares the characters; == on the two C strings
            // would compare addresses. The match adds a second, smaller paragraph to the data
            // section and leaves the voice section as it is.
            if (std::string_view(title) == "pub.ethics.data_title")
              h.Markup("<p class=\"mt-2 text-xs text-gray-500\">").Text(T(ctx, "pub.ethics.data_p2")).Markup("</p>");
            h.Markup("</section>");
          }
          // The same loop for sections that have a single paragraph and no extra line.
          for (auto [title, text] : {std::pair{"pub.ethics.lockin_title", "pub.ethics.lockin_p1"},
                                     std::pair{"pub.ethics.ai_title", "pub.ethics.ai_p1"},
                                     std::pair{"pub.ethics.short_title", "pub.ethics.short_p1"}}) {
            h.Markup("<section>");
            legalSectionHeading(h, T(ctx, title));
            para(text);
            h.Markup("</section>");
          }
        },
        [&](Html& h) {
          closingLink(h, "/privacy", T(ctx, "pub.ethics.link_privacy"));
          closingLink(h, "/security", T(ctx, "pub.ethics.link_security"));
          // This row ends with an ordinary link to the home page, where the terms and security
          // pages have the link that steps back through the history.
          closingLink(h, "/", T(ctx, "pub.ethics.link_home"));
        });
  });
}

void ComplaintsPage(Html& h, const http::RequestContext& ctx) {
  // The country comes from the request and not from a parameter, and is read once so that both
  // places below agree. Anything that is not Australia gets the general texts.
  const bool au = jurisdiction::IsAU(ctx);
  Base(h, ctx, T(ctx, "pub.complaints.title"),
       "How to make a complaint about TallowBrook, and how we handle feedback and resolve disputes.", [&](Html& h) {
         documentColumn(
             h, ctx, {.titleKey = "pub.complaints.title", .dateKey = "pub.complaints.subtitle"},
             [&](Html& h) {
               // The opening section has no heading, so it cannot go through keyedSection, which
               // draws one.
               h.Markup("<section>").Raw(legalFragment(ctx, "pub.complaints.s_intro_html")).Markup("</section>");
               keyedSection(h, ctx, "pub.complaints.s_raise_h2", "pub.complaints.s_raise_html");
               keyedSection(h, ctx, "pub.complaints.s_next_h2", "pub.complaints.s_next_html");
               // The heading is shared by both countries; just the body under it changes.
               keyedSection(h, ctx, "pub.complaints.s_unsatisfied_h2",
                            au ? "pub.complaints.s_unsatisfied_html_au" : "pub.complaints.s_unsatisfied_html");
               keyedSection(h, ctx, "pub.complaints.s_principles_h2", "pub.complaints.s_principles_html");
               h.Markup("<section>");
               // Written out so that the operator block can stand between the heading and the
               // body, which again has an Australian variant.
               legalSectionHeading(h, T(ctx, "pub.complaints.s_about_h2"));
               operatorBlock(h, ctx);
               h.Raw(legalFragment(ctx, au ? "pub.complaints.s_about_html_au" : "pub.complaints.s_about_html"));
               h.Markup("</section>");
             },
             nullptr);
       });
}

// One policy for both countries, with a fixed English description and no closing row.
void CDRPolicyPage(Html& h, const http::RequestContext& ctx) {
  Base(
      h, ctx, T(ctx, "pub.cdr.title"),
      "The TallowBrook Consumer Data Right policy: how open banking data is accessed, used, stored and protected under "
      "the Customer and Product Data Act 2025.",
      [&](Html& h) {
        documentColumn(
            h, ctx, {.titleKey = "pub.cdr.title", .dateKey = "pub.cdr.updated"},
            [&](Html& h) {
              // The list gives both the order on the page and the keys: "access" makes the stem
              // "pub.cdr.s_access", and from it "pub.cdr.s_access_h2" and "pub.cdr.s_access_html".
              // These endings differ from the ".h2" and ".body" of the terms family, so sections()
              // cannot draw this document.
              for (std::string_view n : {"about", "access", "use", "sharing", "security", "consent", "retention",
                                         "rights", "disputes", "changes", "contact"}) {
                const std::string stem = "pub.cdr.s_" + std::string(n);
                // The first and the last section name the operator between heading and body, as
                // the terms and privacy documents do. Renaming one of the two in the list above
                // without changing it here would drop the operator block from that section.
                if (n == "about" || n == "contact") {
                  h.Markup("<section>");
                  legalSectionHeading(h, T(ctx, stem + "_h2"));
                  operatorBlock(h, ctx);
                  h.Raw(legalFragment(ctx, stem + "_html")).Markup("</section>");
                } else {
                  keyedSection(h, ctx, stem + "_h2", stem + "_html");
                }
              }
            },
            nullptr);
      });
}

}  // namespace html
