// The console home. Links to pages this site does not serve are left out (routeExists), so a
// card stays but does not link, and the checklist and grid offer only working pages.
#include "templates/pm/dashboard.h"

#include <cstdio>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/pm/components.h"

namespace html {
namespace {

// Draws the console home from a single PMDashData, running down from quick actions and notices
// through figures, banners and alert cards to the invitation form and a closing checklist or grid.
// The data's flags and counts decide which optional blocks appear, while routeExists decides what
// may link: some helpers drop an item whose page isn't served, others keep it as plain content by
// way of linkIf. openLink and closeLink work as a pair around such content. The strings that
// follow are SVG path data for the icons of the stat cards.
constexpr std::string_view kIconUsers =
    "M15 19.128a9.38 9.38 0 0 0 2.625.372 9.337 9.337 0 0 0 4.121-.952 4.125 4.125 0 0 0-7.533-2.493M15 19.128v-.003c0-1.113-.285-2.16-.786-3.07M15 19.128v.106A12.318 12.318 0 0 1 8.624 21c-2.331 0-4.512-.645-6.374-1.766l-.001-.109a6.375 6.375 0 0 1 11.964-3.07M12 6.375a3.375 3.375 0 1 1-6.75 0 3.375 3.375 0 0 1 6.75 0Zm8.25 2.25a2.625 2.625 0 1 1-5.25 0 2.625 2.625 0 0 1 5.25 0Z";
constexpr std::string_view kIconHome =
    "m2.25 12 8.954-8.955c.44-.439 1.152-.439 1.591 0L21.75 12M4.5 9.75v10.125c0 .621.504 1.125 1.125 1.125H9.75v-4.875c0-.621.504-1.125 1.125-1.125h2.25c.621 0 1.125.504 1.125 1.125V21h4.125c.621 0 1.125-.504 1.125-1.125V9.75M8.25 21h8.25";
constexpr std::string_view kIconKey =
    "M15.75 5.25a3 3 0 0 1 3 3m3 0a6 6 0 0 1-7.029 5.912c-.563-.097-1.159.026-1.563.43L10.5 17.25H8.25v2.25H6v2.25H2.25v-2.818c0-.597.237-1.17.659-1.591l6.499-6.499c.404-.404.527-1 .43-1.563A6 6 0 1 1 21.75 8.25Z";
constexpr std::string_view kIconTag =
    "M9.568 3H5.25A2.25 2.25 0 0 0 3 5.25v4.318c0 .597.237 1.17.659 1.591l9.581 9.581c.699.699 1.78.872 2.607.33a18.095 18.095 0 0 0 5.223-5.223c.542-.827.369-1.908-.33-2.607L11.16 3.66A2.25 2.25 0 0 0 9.568 3Z";
constexpr std::string_view kIconBell =
    "M14.857 17.082a23.848 23.848 0 0 0 5.454-1.31A8.967 8.967 0 0 1 18 9.75V9A6 6 0 0 0 6 9v.75a8.967 8.967 0 0 1-2.312 6.022c1.733.64 3.56 1.085 5.455 1.31m5.714 0a24.255 24.255 0 0 1-5.714 0m5.714 0a3 3 0 1 1-5.714 0";

// The link when this site serves it, else "" (the card then shows without a link).
std::string linkIf(const http::RequestContext& ctx, std::string_view href) {
  // Routes are looked up by path alone, so the query and fragment are cut off for the check but
  // kept in the result. "/app/settings?tab=directory#directory" is checked as "/app/settings".
  // Without either mark find_first_of gives npos and the whole href is checked.
  std::string_view path = href.substr(0, href.find_first_of("?#"));
  return routeExists(ctx, path) ? std::string(href) : std::string();
}

// An empty href gives a div with the same classes, so the card keeps its look when it can't link.
void openLink(Html& h, const std::string& href, std::string_view classes) {
  if (href.empty()) h.Markup("<div").Attr("class", classes).Markup(">");
  else h.Markup("<a").Attr("href", href).Attr("class", classes).Markup(">");
}
// Must get the same href as the matching openLink, since its emptiness picks the closing tag; a
// different one would close a div with an a or the reverse.
void closeLink(Html& h, const std::string& href) { h.Markup(href.empty() ? "</div>" : "</a>"); }

// The closing words named by linkKey are printed whether or not the target is served, as a link or
// as plain text, so the sentence stays complete in both cases.
void notice(Html& h, const http::RequestContext& ctx, std::string_view colours, std::string_view title,
            std::string_view body, std::string_view linkKey, std::string_view href) {
  h.Markup("<div").Attr("class", std::string("mb-4 rounded-lg border p-4 text-sm ") + std::string(colours));
  h.Markup("><p class=\"font-semibold\">").Text(title).Markup("</p><p>").Text(body);
  std::string to = linkIf(ctx, href);
  if (!to.empty())
    h.Markup("<a").Attr("href", to).Markup(" class=\"underline font-medium\">").Text(T(ctx, linkKey)).Markup("</a>");
  else h.Text(T(ctx, linkKey));
  // The full stop is added here, so the texts behind linkKey shouldn't end with one of their own.
  h.Markup(".</p></div>");
}

void banner(Html& h, const http::RequestContext& ctx, std::string_view colours, std::string_view href,
            const std::string& title, std::string_view sub) {
  // Worked out once and used for the opening tag, the arrow and the closing tag, which keeps the
  // three in agreement. The arrow shows only when there is somewhere to go.
  std::string to = linkIf(ctx, href);
  openLink(h, to, std::string("mb-4 flex items-center justify-between rounded-lg border p-4 ") + std::string(colours));
  h.Markup("<span><span class=\"block font-semibold\">").Text(title).Markup("</span><span class=\"block text-sm\">");
  h.Text(sub).Markup("</span></span>");
  if (!to.empty()) h.Markup("<span aria-hidden=\"true\">&rsaquo;</span>");
  closeLink(h, to);
}

// Filled by position in the calls below. Four members share the type string_view, so swapping two
// of them still compiles and shows up only as a wrong text, link or colour. subNonZero owns its
// text because callers compose it, some with an amount in it.
struct Alert {
  std::string_view href, titleKey;
  std::int64_t figure;
  std::string subNonZero;
  std::string_view subZeroKey, colour;
};

// The figure drives the card's look: 0 gives a grey tile with the subZeroKey text, while 3 gives
// the tile in the alert's colour with subNonZero.
void alertCard(Html& h, const http::RequestContext& ctx, const Alert& a) {
  std::string to = linkIf(ctx, a.href);
  openLink(h, to, "flex items-start gap-3 rounded-lg bg-white border border-gray-200 p-4 shadow-sm");
  h.Markup("<span").Attr("class", std::string("mt-1 h-8 w-8 flex-shrink-0 rounded-lg ") +
                                      std::string(a.figure > 0 ? a.colour : "bg-gray-200"));
  h.Markup(" aria-hidden=\"true\"></span><span><span class=\"block text-sm font-medium text-gray-700\">");
  h.Text(T(ctx, a.titleKey)).Markup("</span><span class=\"block text-2xl font-bold text-gray-900\">");
  h.Text(std::to_string(a.figure)).Markup("</span><span class=\"block text-xs text-gray-600\">");
  // subNonZero is already translated text, whereas the zero case is still a key and is looked up
  // here. The caller builds the first even when the figure is 0 and it goes unused.
  h.Text(a.figure != 0 ? a.subNonZero : T(ctx, a.subZeroKey)).Markup("</span></span>");
  closeLink(h, to);
}

// The ordered list numbers its own items, so when a step is left out because its page isn't
// served, the remaining ones close up without a gap.
void checklist(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<section class=\"mb-6 rounded-lg border border-teal-200 bg-teal-50 p-5\"><h2 class=\"mb-3 text-base "
      "font-semibold text-teal-900\">");
  h.Text(T(ctx, "pm.dashboard.getting_started"))
      .Markup("</h2><ol class=\"list-decimal space-y-2 pl-5 text-sm text-teal-900\">");
  struct Step {
    std::string_view linkKey, href, textKey;
  };
  // These three share one shape, a link followed by its explanation.
  for (const Step& s : {Step{"pm.dashboard.step1_link", "/app/pm/contacts/new", "pm.dashboard.step1_text"},
                        Step{"pm.dashboard.step2_link", "/app/properties", "pm.dashboard.step2_text"},
                        Step{"pm.dashboard.step3_link", "/app/pm/compliance", "pm.dashboard.step3_text"}}) {
    if (!routeExists(ctx, s.href)) continue;
    h.Markup("<li><a").Attr("href", s.href).Markup(" class=\"font-medium underline\">").Text(T(ctx, s.linkKey));
    h.Markup("</a> - ").Text(T(ctx, s.textKey)).Markup("</li>");
  }
  // Kept out of the loop because its link stands in the middle of the sentence, between two
  // separate texts.
  if (routeExists(ctx, "/app/pm/statements")) {
    h.Markup("<li>")
        .Text(T(ctx, "pm.dashboard.step4_text"))
        .Markup(
            " <a href=\"/app/pm/statements\" class=\"font-medium "
            "underline\">");
    h.Text(T(ctx, "pm.dashboard.step4_link")).Markup("</a> ").Text(T(ctx, "pm.dashboard.step4_text2")).Markup("</li>");
  }
  h.Markup("</ol></section>");
}

// Pages that aren't served leave no gap: the tiles after them move up in the order of the table.
void featureGrid(Html& h, const http::RequestContext& ctx) {
  struct Feat {
    std::string_view key, href;
  };
  static constexpr Feat kFeats[] = {
      {"contacts", "/app/pm/contacts"},       {"statements", "/app/pm/statements"}, {"vacancies", "/app/pm/vacancies"},
      {"viewings", "/app/pm/viewings"},       {"compliance", "/app/pm/compliance"}, {"portfolio", "/app/pm/properties"},
      {"maintenance", "/app/pm/maintenance"}, {"rentroll", "/app/pm/rentroll"},     {"tenancies", "/app/tenancies"},
  };
  h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-3\">");
  for (const auto& f : kFeats) {
    if (!routeExists(ctx, f.href)) continue;
    // The text keys are built from the short name: "contacts" gives "pm.dashboard.feat_contacts"
    // for the title and "pm.dashboard.feat_contacts_desc" for the description. A new entry in the
    // table therefore needs both texts.
    std::string key = "pm.dashboard.feat_" + std::string(f.key);
    pmFeatureLink(h, f.href, T(ctx, key), T(ctx, key + "_desc"));
  }
  h.Markup("</div>");
}

}  // namespace

// Only reads d and shows its figures as given; totals and counts have to be worked out by the
// caller.
void PMDashboard(Html& h, const http::RequestContext& ctx, const PMDashData& d) {
  App(h, ctx, AppArgs{T(ctx, "pm.nav.dashboard"), "pm-dashboard", ""}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.dashboard.title"));
    h.Markup("<div class=\"mb-6 flex flex-wrap gap-2\">");
    // This address is used as it stands, without the route check the other links go through; an
    // empty one leaves the button out. noopener keeps the page opened in the new tab from reaching
    // back to this one.
    if (!d.PublicProfileURL.empty()) {
      h.Markup("<a").Attr("href", d.PublicProfileURL);
      h.Markup(
           " target=\"_blank\" rel=\"noopener\" class=\"rounded-md border border-gray-300 bg-white px-3 py-2 text-sm "
           "font-medium text-gray-800\">")
          .Text(T(ctx, "pm.dashboard.view_public_profile"))
          .Markup("</a>");
    }
    struct Action {
      std::string_view key, href;
      bool primary;
    };
    for (const Action& a : {Action{"pm.dashboard.add_landlord", "/app/pm/contacts/new", true},
                            Action{"pm.dashboard.schedule_viewing", "/app/pm/viewings/new", false},
                            Action{"pm.dashboard.generate_statement", "/app/pm/statements/generate", false}}) {
      // Unlike the stat cards, an action is nothing but its link, so it is dropped when the page
      // isn't served.
      if (!routeExists(ctx, a.href)) continue;
      h.Markup("<a").Attr("href", a.href);
      h.Markup(
          a.primary
              ? " class=\"rounded-md bg-indigo-700 px-3 py-2 text-sm font-medium text-white\">"
              : " class=\"rounded-md border border-gray-300 bg-white px-3 py-2 text-sm font-medium text-gray-800\">");
      h.Text(T(ctx, a.key)).Markup("</a>");
    }
    h.Markup("</div>");

    // The two notices are independent of each other, so both can show at once.
    if (d.NeedsPassword)
      notice(h, ctx, "border-amber-200 bg-amber-50 text-amber-900", T(ctx, "pm.dashboard.set_password_title"),
             T(ctx, "pm.dashboard.set_password_body"), "pm.dashboard.set_password_link", "/app/settings#security");
    if (d.NotListedInDirectory)
      notice(h, ctx, "border-indigo-200 bg-indigo-50 text-indigo-900", T(ctx, "pm.dashboard.list_in_directory_title"),
             T(ctx, "pm.dashboard.list_in_directory_body"), "pm.dashboard.list_in_directory_link",
             "/app/settings?tab=directory#directory");

    h.Markup("<div class=\"mb-6 grid grid-cols-2 gap-4 sm:grid-cols-4\">");
    // linkIf returns "" for a page that isn't served, which pmStatCard takes as a card without a
    // link, so the four figures stay in place either way.
    pmStatCard(h, T(ctx, "pm.dashboard.stat_landlords"), std::to_string(d.ContactsCount),
               linkIf(ctx, "/app/pm/contacts"), "bg-indigo-100 text-indigo-700", kIconUsers);
    pmStatCard(h, T(ctx, "pm.dashboard.stat_properties"), std::to_string(d.PropertiesCount),
               linkIf(ctx, "/app/properties"), "bg-teal-100 text-teal-700", kIconHome);
    pmStatCard(h, T(ctx, "pm.dashboard.stat_tenancies"), std::to_string(d.TenanciesCount),
               linkIf(ctx, "/app/tenancies"), "bg-blue-100 text-blue-700", kIconKey);
    pmStatCard(h, T(ctx, "pm.dashboard.stat_listed"), std::to_string(d.VacanciesCount),
               linkIf(ctx, "/app/pm/vacancies"), "bg-green-100 text-green-700", kIconTag);
    h.Markup("</div>");

    // Each of the three banners needs a figure above zero; at 0 it is left out altogether, where
    // the alert cards below remain and say that nothing is waiting.
    if (d.NewLeads > 0)
      banner(h, ctx, "border-indigo-200 bg-indigo-50 text-indigo-900", "/app/pm/enquiries",
             TfCount(ctx, "pm.dashboard.new_leads", d.NewLeads), T(ctx, "pm.dashboard.new_leads_sub"));
    if (d.DraftStatements > 0)
      banner(h, ctx, "border-teal-200 bg-teal-50 text-teal-900", "/app/pm/statements",
             TfCount(ctx, "pm.dashboard.drafts_alert", d.DraftStatements), T(ctx, "pm.dashboard.drafts_alert_body"));
    // Tested in cents, so a balance of a single cent already brings up the banner. The amount is
    // put in front of the translated words, which therefore have to read on from it.
    if (d.TotalTrustCents > 0) {
      banner(h, ctx, "border-purple-200 bg-purple-50 text-purple-900", "/app/pm/trust/ledger",
             model::FormatMoneyCentsExact(d.TotalTrustCents) + " " + T(ctx, "pm.dashboard.trust_held"),
             T(ctx, "pm.dashboard.trust_held_desc"));
    }

    h.Markup("<div class=\"mb-6 grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4\">");
    // The number of drafts decides how the card looks and the payout sum appears only in its
    // subtext, so a sum without any drafts isn't shown. The same count also raises the drafts
    // banner above.
    alertCard(h, ctx,
              {"/app/pm/statements", "pm.dashboard.pending_payouts", d.DraftStatements,
               Tf(ctx, "pm.dashboard.to_disburse", model::FormatMoneyCentsExact(d.DraftPayoutCents)),
               "pm.dashboard.all_sent", "bg-amber-500"});
    alertCard(h, ctx,
              {"/app/pm/viewings", "pm.dashboard.viewings_7d", d.UpcomingViewings,
               T(ctx, "pm.dashboard.scheduled_confirmed"), "pm.dashboard.none_scheduled", "bg-blue-500"});
    alertCard(h, ctx,
              {"/app/pm/compliance", "pm.dashboard.compliance_30d", d.ExpiringCompliance,
               T(ctx, "pm.dashboard.items_expiring"), "pm.dashboard.all_current", "bg-red-500"});
    // Follows the same split: the count is the figure, and the overdue amount is seen only while
    // that count isn't 0.
    alertCard(h, ctx,
              {"/app/arrears", "pm.dashboard.arrears", d.ArrearsCount,
               Tf(ctx, "pm.dashboard.arrears_overdue", model::FormatMoneyCentsExact(d.ArrearsCents)),
               "pm.dashboard.arrears_none", "bg-orange-500"});
    h.Markup("</div>");

    PMManagementInviteForm(h, ctx, d.InviteProperties, d.InviteSearch);
    // The checklist's first step is adding a contact, so it gives way to the grid as soon as
    // ContactsCount reaches 1, whether or not the other steps are done.
    if (d.ContactsCount == 0) checklist(h, ctx);
    else featureGrid(h, ctx);
  });
}

}  // namespace html
