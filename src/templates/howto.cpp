// How-to guide lookups, the help page's lists and the guided empty state.
#include "templates/howto.h"

#include <algorithm>

#include "templates/helpers.h"

namespace html {
namespace {

// Asks for one composed key: with prefix "ll.howto.", id "first-steps" and subKey "title" it looks
// up "ll.howto.first_steps.title". Only the id has its hyphens turned into underscores; prefix and
// subKey are used as given.
std::string lookup(const http::RequestContext& ctx, std::string_view prefix, std::string_view id,
                   std::string_view subKey, std::string_view fallback) {
  std::string key(prefix);
  for (char c : id) key += c == '-' ? '_' : c;
  key += '.';
  key += subKey;
  std::string t = T(ctx, key);
  // T hands back the key itself on a miss, so comparing with the key is how a miss is noticed;
  // without it the page would print the raw key.
  return t == key ? std::string(fallback) : t;
}

}  // namespace

std::string HowToT(const http::RequestContext& ctx, std::string_view id, std::string_view subKey,
                   std::string_view fallback) {
  return lookup(ctx, "ll.howto.", id, subKey, fallback);
}

std::string PMHowToT(const http::RequestContext& ctx, std::string_view id, std::string_view subKey,
                     std::string_view fallback) {
  return lookup(ctx, "pm.howto.", id, subKey, fallback);
}

// Compares the whole id instead of testing for "pm-", so "pm-agents" gives false. Ids are written
// here with hyphens, as the guides hold them, not in their underscore form.
bool usesPMHowToKeys(std::string_view id) {
  static constexpr std::string_view kPM[] = {"pm-getting-started", "pm-landlord-contacts", "pm-owner-statements",
                                             "pm-viewings",        "pm-compliance",        "pm-vacancies",
                                             "pm-access-model"};
  return std::find(std::begin(kPM), std::end(kPM), id) != std::end(kPM);
}

// Builds every guide afresh on each call; the order written here is the order the caller gets.
std::vector<HowToGuide> PMHowToGuides() {
  return {GuidePMGettingStarted(), GuidePMLandlordContacts(), GuidePMStatements(), GuidePMViewings(),
          GuidePMCompliance(),     GuidePMVacancies(),        GuidePMAgents(),     GuidePMAccessModel()};
}

// A new guide function appears in neither list until it is added to one of them by hand.
std::vector<HowToGuide> LandlordHowToGuides() {
  return {GuideFirstSteps(),
          GuideRecordingPayments(),
          GuideDocuments(),
          GuideReminders(),
          GuideComms(),
          GuideTemplates(),
          GuideContractors(),
          GuideMaintenance(),
          GuideInspections(),
          GuideExpenses(),
          GuideBankAccounts(),
          GuideTribunal(),
          GuideTeamAccess(),
          GuideApplicants(),
          GuideApplicantCreditCheck(),
          GuideBondLodgement(),
          GuideNotificationPrefs(),
          GuideOwnerShares(),
          GuideHealthyHomesAlerts(),
          GuideNZBN(),
          GuideXeroIntegration(),
          GuidePomrel(),
          GuideSelfHosted(),
          GuideACLRoles(),
          GuideActivityFilter(),
          GuideSharedAccountAccess()};
}

// Appends to h piece by piece, so a tag opened in one call is closed in a later one; moving a call
// breaks the nesting. Texts are read through HowToT with the guide's own English as fallback.
void EmptyStateWithGuide(Html& h, const http::RequestContext& ctx, std::string_view message, const HowToGuide& g) {
  h.Markup(
      "<div class=\"text-center py-10 text-gray-500\"><svg class=\"mx-auto h-12 w-12 text-gray-300 mb-3\" "
      "fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1\" d=\"M2.25 13.5h3.86a2.25 2.25 0 0 1 "
      "2.012 1.244l.256.512a2.25 2.25 0 0 0 2.013 1.244h3.218a2.25 2.25 0 0 0 2.013-1.244l.256-.512a2.25 2.25 0 0 1 "
      "2.013-1.244h3.859m-19.5.338V18a2.25 2.25 0 0 0 2.25 2.25h15A2.25 2.25 0 0 0 21.75 18v-4.162c0-.224-.034-.447"
      "-.1-.661L19.24 5.338a2.25 2.25 0 0 0-2.15-1.588H6.911a2.25 2.25 0 0 0-2.15 1.588L2.35 13.177a2.25 2.25 0 0 0-"
      ".1.661Z\"></path></svg><p class=\"text-sm\">");
  h.Text(message).Markup("</p></div>");
  h.Markup(
      "<div class=\"max-w-md mx-auto mb-10 rounded-lg border border-indigo-100 bg-indigo-50/50 text-left\">"
      "<div class=\"flex items-start justify-between gap-3 px-4 py-3 border-b border-indigo-100\"><div>"
      "<p class=\"text-xs uppercase tracking-wide text-indigo-600\">");
  h.Text(T(ctx, "ll.layout.howto_header")).Markup("</p><p class=\"text-sm font-semibold text-gray-900\">");
  h.Text(HowToT(ctx, g.ID, "title", g.Title)).Markup("</p></div>");
  // The link carries the id with its hyphens, unlike the catalogue key. The query has to stand
  // before the "#howto" fragment, or it would become part of the fragment.
  h.Markup("<a").Attr("href", "/app/help?from=" + g.ID + "#howto");
  h.Markup(" class=\"text-xs text-indigo-600 hover:text-indigo-800 whitespace-nowrap\">");
  h.Text(T(ctx, "ll.layout.all_guides")).Markup("</a></div><ol class=\"px-4 py-3 space-y-3\">");
  // A guide without quick steps shows its full steps instead, but the keys asked below are still
  // the "qstep" ones. Both branches are members of g, so this binds a reference and copies
  // nothing.
  const auto& steps = g.QuickSteps.empty() ? g.Steps : g.QuickSteps;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Catalogue steps count from 1: i = 0 reads "qstep1_title" and "qstep1_desc". The key depends
    // on position alone, so reordering a guide's steps requires renumbering its catalogue entries.
    std::string n = std::to_string(i + 1);
    h.Markup(
        "<li class=\"flex gap-3\"><span class=\"flex-shrink-0 flex items-center justify-center w-6 h-6 rounded-full "
        "bg-indigo-100 text-indigo-600\"><svg class=\"w-3.5 h-3.5\" fill=\"none\" stroke=\"currentColor\" "
        "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "stroke-width=\"2\" d=\"m8.25 4.5 7.5 7.5-7.5 7.5\"></path></svg></span><div class=\"text-left\">"
        "<p class=\"text-sm font-medium text-gray-800\">");
    h.Text(HowToT(ctx, g.ID, "qstep" + n + "_title", steps[i].Title));
    h.Markup("</p><p class=\"text-xs text-gray-500 leading-relaxed\">");
    // Step bodies are markup of our own (built in, or from our catalogues).
    h.Raw(SafeHtml::Trusted(HowToT(ctx, g.ID, "qstep" + n + "_desc", steps[i].Body)));
    h.Markup("</p></div></li>");
  }
  h.Markup("</ol></div>");
}

}  // namespace html
