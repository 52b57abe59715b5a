// The FAQ pages: the Australian and the New Zealand questions, always open, in the landing shell.
#include <initializer_list>
#include <string>
#include <utility>

#include "templates/helpers.h"
#include "templates/public/home.h"

namespace html {
namespace {

constexpr std::string_view kTitle = "FAQ - TallowBrook";

// The lists do not own their stems: an initializer_list points at an array that lives until the
// end of the full expression that made it. The page functions build their sections inside the
// faqBody call, and faqBody has finished drawing by then, so a Section must not be stored for
// later use.
struct Section {
  std::string_view heading;                       // catalogue key
  std::initializer_list<std::string_view> items;  // stems: "pub.faq.q_" / "pub.faq.a_" + stem
};

void faqBody(Html& h, const http::RequestContext& ctx, std::initializer_list<Section> sections, bool closingLine) {
  h.Markup(
      "<div class=\"max-w-3xl mx-auto px-4 py-12\"><div class=\"text-center mb-10\">"
      "<h1 class=\"text-3xl font-bold text-gray-900\">");
  h.Text(T(ctx, "pub.faq.title")).Markup("</h1><p class=\"mt-2 text-sm text-gray-600\">");
  h.Text(T(ctx, "pub.faq.subtitle")).Markup("</p></div><div class=\"space-y-10\">");
  for (const Section& s : sections)
    faqSection(h, T(ctx, s.heading), [&](Html& h) {
      // Stem "au_bonds" reads pub.faq.q_au_bonds and pub.faq.a_au_bonds, so a new stem needs both
      // entries in the catalogue. The answer goes out as markup, the question as text.
      for (std::string_view stem : s.items)
        faqItemRaw(h, T(ctx, "pub.faq.q_" + std::string(stem)),
                   SafeHtml::Trusted(T(ctx, "pub.faq.a_" + std::string(stem))));
    });
  h.Markup("</div>");
  // The New Zealand page asks for this line with closingLine true; the Australian page ends after
  // its last section.
  if (closingLine) {
    h.Markup("<p class=\"mt-12 text-center text-gray-700\">").Text(T(ctx, "pub.faq.still_questions")).Markup(" ");
    h.Markup("<a").Attr("href", contactPageURL(ctx)).Markup(" class=\"font-medium text-indigo-700 underline\">");
    h.Text(T(ctx, "pub.faq.contact_us")).Markup("</a></p>");
  }
  h.Markup("</div>");
}

}  // namespace

// Opens the definition list that the children fill, so they must write dt/dd groups, as faqItemRaw
// does; other elements would be misplaced inside the dl.
void faqSection(Html& h, std::string_view title, const Component& children) {
  h.Markup("<section><h2 class=\"text-xl font-semibold text-gray-900 pb-2 mb-4 border-b border-gray-200\">");
  h.Text(title).Markup("</h2><dl class=\"space-y-4\">");
  h.Render(children);
  h.Markup("</dl></section>");
}

// The div around dt and dd groups the pair within the dl, which lets the space-y-4 class space
// whole pairs. Callers hand the answer over as finished markup.
void faqItemRaw(Html& h, std::string_view question, const SafeHtml& answer) {
  h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-5\"><dt class=\"font-semibold text-gray-900\">");
  h.Text(question).Markup("</dt><dd class=\"mt-2 text-gray-700 leading-relaxed\">").Raw(answer).Markup("</dd></div>");
}

void faqPageAU(Html& h, const http::RequestContext& ctx) {
  homeBase(h, ctx, kTitle,
           "Frequently asked questions about TallowBrook. Property management software for self-managing landlords "
           "across all states and territories.",
           [&](Html& h) {
             // Sections and stems appear in the order written here, so moving a question means
             // moving its stem.
             faqBody(h, ctx,
                     {{"pub.faq.section_about_au", {"au_what", "au_who", "au_data", "au_states"}},
                      {"pub.faq.section_bank_au", {"au_bank", "au_banks"}},
                      {"pub.faq.section_tax_au", {"au_ato", "au_xero", "au_tax_year"}},
                      {"pub.faq.section_compliance_au", {"au_rent_increase", "au_bonds", "au_condition"}}},
                     false);
           });
}

void faqPageNZ(Html& h, const http::RequestContext& ctx) {
  homeBase(h, ctx, kTitle,
           "Frequently asked questions about TallowBrook, property management software for New Zealand landlords: bank "
           "sync, RTA compliance, tenant applications and where your data is kept.",
           [&](Html& h) {
             faqBody(h, ctx,
                     {{"pub.faq.section_product_nz", {"nz_what", "nz_who", "nz_data", "nz_self_hosted"}},
                      {"pub.faq.section_bank_nz", {"nz_bank", "nz_bank_safe", "nz_bank_disconnect"}},
                      {"pub.faq.section_features_nz", {"nz_inspections", "nz_maintenance", "nz_xero", "nz_export"}},
                      {"pub.faq.section_compliance_nz", {"nz_rent_increase", "nz_bonds", "nz_tribunal"}},
                      {"pub.faq.section_applications_nz", {"nz_apply", "nz_credit"}},
                      {"pub.faq.section_pm_nz", {"nz_pm", "nz_pm_accountant"}},
                      {"pub.faq.section_not_nz", {"nz_not_advice", "nz_not_social"}}},
                     true);
           });
}

// Only the exact text "AU" picks the Australian page; "NZ", an empty string, lower-case "au" and
// other values get the New Zealand one.
void FAQPage(Html& h, const http::RequestContext& ctx, std::string_view country) {
  if (country == "AU") faqPageAU(h, ctx);
  else faqPageNZ(h, ctx);
}

}  // namespace html
