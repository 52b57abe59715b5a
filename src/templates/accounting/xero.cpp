// The Xero tab of the accounting area and its push audit.
#include "templates/accounting/xero.h"

#include <ctime>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {
namespace {

// SVG path data drawn by icon() in a 24 by 24 viewBox; the coordinates only fit that box.
constexpr std::string_view kLinkIcon =
    "M13.19 8.688a4.5 4.5 0 011.242 7.244l-4.5 4.5a4.5 4.5 0 01-6.364-6.364l1.757-1.757m13.35-.622l1.757-1.757a4.5 4.5 "
    "0 00-6.364-6.364l-4.5 4.5a4.5 4.5 0 001.242 7.244";

// Breaks a time into UTC fields, so the pages show the same day and hour whatever the server's
// time zone. gmtime_r fills the local tm instead of a shared static buffer, which keeps concurrent
// page renders apart.
std::tm utc(Time t) {
  std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  return tm;
}

// Draws the round badge with the link icon. Both class arguments are spliced into the markup
// through Markup, so pass fixed class names only, as the two callers do. The stroke argument is a
// text colour class: the svg strokes with currentColor and takes its colour from there.
void icon(Html& h, std::string_view badge, std::string_view stroke) {
  h.Markup("<div class=\"mx-auto mb-4 flex h-12 w-12 items-center justify-center rounded-full ")
      .Markup(badge)
      .Markup("\"><svg class=\"h-6 w-6 ")
      .Markup(stroke)
      .Markup(
          "\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" stroke-width=\"2\" aria-hidden=\"true\">"
          "<path stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .Attr("d", kLinkIcon)
      .Markup("/></svg></div>");
}

// Runs children between the opening and closing div, so whatever it writes must close its own
// tags.
void infoBox(Html& h, const Component& children) {
  h.Markup(
      "<div class=\"mt-4 rounded-lg border border-indigo-100 bg-indigo-50 p-4 text-sm text-indigo-900 space-y-2\">");
  children(h);
  h.Markup("</div>");
}

// Shown when the integration isn't configured. It offers no link or button, since connecting isn't
// possible from here in that state.
void notConfigured(Html& h, const http::RequestContext& ctx) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-8 text-center\" data-testid=\"xero-not-configured\">");
    icon(h, "bg-gray-100", "text-gray-500");
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.accounting.xero_not_config"))
        .Markup("</h2><p class=\"mt-2 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.accounting.xero_not_config_desc"))
        .Markup("</p></div>");
  });
}

// Shown when Xero is configured but not connected: a card with the connect button, then a box
// listing what is synced. The button is a plain link, a GET request, so unlike the forms in
// connected() it carries no CSRF field.
void connectPanel(Html& h, const http::RequestContext& ctx) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-8 text-center\" data-testid=\"xero-connect\">");
    icon(h, "bg-indigo-50", "text-indigo-600");
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.accounting.xero_connect"))
        .Markup("</h2><p class=\"mt-2 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.accounting.xero_connect_desc"))
        .Markup(
            "</p><a href=\"/app/settings/xero/connect\" class=\"mt-4 inline-flex items-center rounded-lg bg-indigo-600 "
            "px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.accounting.xero_connect"))
        .Markup("</a></div>");
  });
  infoBox(h, [&](Html& h) {
    h.Markup("<p class=\"font-semibold\">").Text(T(ctx, "ll.accounting.xero_syncs")).Markup("</p>");
    for (auto key : {"ll.accounting.xero_sync_contacts", "ll.accounting.xero_sync_invoices",
                     "ll.accounting.xero_sync_bills", "ll.accounting.xero_sync_paid", "ll.accounting.xero_privacy"})
      h.Markup("<p>").Text(T(ctx, key)).Markup("</p>");
  });
}

// Shows the connected organisation: status badges, name, last sync, then the actions and an
// explanatory box.
void connected(Html& h, const http::RequestContext& ctx, const XeroSyncData& d) {
  // Only the exact value "warn" counts. "ok", an empty string or any other value shows no warning.
  // The flag drives both the badge beside the title and the longer box below, so the two always
  // appear together.
  const bool warn = d.HealthStatus == "warn";
  Card(h, [&](Html& h) {
    h.Markup(
         "<div class=\"p-6\" data-testid=\"xero-connected\"><div class=\"flex flex-wrap items-center gap-2\">"
         "<span class=\"rounded-full bg-green-100 px-2.5 py-0.5 text-xs font-medium text-green-800\">")
        .Text(T(ctx, "ll.accounting.xero_connected"))
        .Markup("</span>");
    if (warn)
      h.Markup("<span class=\"rounded-full bg-amber-100 px-2.5 py-0.5 text-xs font-medium text-amber-800\"")
          .Attr("title", T(ctx, "ll.accounting.xero_health_warn_tip"))
          .Markup(">")
          .Text(T(ctx, "ll.accounting.xero_health_warn"))
          .Markup("</span>");
    h.Markup("</div><h2 class=\"mt-3 text-lg font-semibold text-gray-900\" data-testid=\"xero-org\">")
        .Text(d.TenantName)
        .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.accounting.xero_connected_since") + " " + xeroDay(d.ConnectedAt))
        .Markup("</p>");
    // LastSyncAt is only tested for presence; the text comes from LastSyncHuman and SyncCount, so
    // the caller must fill those whenever it sets the time. With "1 day ago" and 12 the line ends
    // in "1 day ago (12 " plus the items word and ")". A sync that handled 0 items still counts as
    // a sync.
    if (d.LastSyncAt)
      h.Markup("<p class=\"mt-1 text-sm text-gray-600\" data-testid=\"xero-last-sync\">")
          .Text(T(ctx, "ll.accounting.xero_last_sync") + " " + d.LastSyncHuman + " (" + std::to_string(d.SyncCount) +
                " " + T(ctx, "ll.accounting.xero_sync_items") + ")")
          .Markup("</p>");
    else
      h.Markup("<p class=\"mt-1 text-sm text-amber-700\">")
          .Text(T(ctx, "ll.accounting.xero_no_sync_yet"))
          .Markup("</p>");
    if (warn)
      h.Markup(
           "<div class=\"mt-4 rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800\" "
           "data-testid=\"xero-health-warn\">")
          .Text(T(ctx, "ll.accounting.xero_health_warn_body"))
          .Markup("</div>");
    // Opens the action row, its left group and the sync form. All three stay open across the next
    // calls.
    h.Markup(
        "<div class=\"mt-6 flex flex-wrap items-center justify-between gap-3 border-t border-gray-200 pt-4\">"
        "<div class=\"flex flex-wrap items-center gap-3\"><form method=\"POST\" action=\"/app/accounting/xero/sync-now\">");
    // Written inside the sync form. The disconnect form needs its own call further down, because a
    // field belongs only to the form that encloses it.
    CSRFField(h, ctx);
    // Closes the sync form before the disconnect form opens, since HTML forms can't be nested. The
    // activity link sits between them in the left group. The question in data-confirm is the
    // button's own label with "?" added, so changing that message changes both.
    h.Markup(
         "<button type=\"submit\" class=\"inline-flex items-center gap-1.5 rounded-lg bg-indigo-600 px-3 py-2 text-sm "
         "font-medium text-white hover:bg-indigo-700\"><svg class=\"h-4 w-4\" fill=\"none\" viewBox=\"0 0 24 24\" "
         "stroke=\"currentColor\" stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\" d=\"M4 4v5h.582m15.356 2A8.001 8.001 0 004.582 9m0 0H9m11 11v-5h-.581m0 0a8.003 "
         "8.003 0 01-15.357-2m15.357 2H15\"/></svg>")
        .Text(T(ctx, "ll.accounting.xero_sync_now"))
        .Markup(
            "</button></form><a href=\"/app/accounting/xero/audit\" class=\"text-sm font-medium text-indigo-700 "
            "hover:underline\">")
        .Text(T(ctx, "ll.accounting.xero_view_activity"))
        .Markup("</a></div><form method=\"POST\" action=\"/app/settings/xero/disconnect\"")
        .Attr("data-confirm", T(ctx, "ll.accounting.xero_disconnect") + "?")
        .Markup(">");
    CSRFField(h, ctx);
    // Closes the disconnect form, the action row and the card's padded box, in that order.
    h.Markup("<button type=\"submit\" class=\"text-sm font-medium text-red-700 hover:underline\">")
        .Text(T(ctx, "ll.accounting.xero_disconnect"))
        .Markup("</button></form></div></div>");
  });
  // The export hint is one sentence in two messages, with the report link between them. The spaces
  // around the link are in the markup, so the messages need none at the join. The link's own text
  // is literal and isn't translated.
  infoBox(h, [&](Html& h) {
    h.Markup("<p class=\"font-semibold\">")
        .Text(T(ctx, "ll.accounting.xero_about"))
        .Markup("</p><p>")
        .Text(T(ctx, "ll.accounting.xero_connected_desc"))
        .Markup("</p><p>")
        .Text(T(ctx, "ll.accounting.xero_export_hint_pre"))
        .Markup(" <a href=\"/app/accounting/pnl\" class=\"font-medium underline\">P&amp;L Report</a> ")
        .Text(T(ctx, "ll.accounting.xero_export_hint_post"))
        .Markup("</p>");
  });
}

}  // namespace

// tm_mon counts from 0 and tm_year from 1900, hence the two additions. For 7 March 2025 the fields
// are 7, 2 and 125, which give "7 Mar 2025". The day has no leading zero. A Time left at its
// default is the epoch and prints as "1 Jan 1970", so unset times must be caught before the call.
std::string xeroDay(Time t) {
  std::tm tm = utc(t);
  return std::to_string(tm.tm_mday) + " " + std::string(monthShortName(tm.tm_mon + 1)) + " " +
         std::to_string(tm.tm_year + 1900);
}

// Puts the UTC time after the day from xeroDay, on the 24-hour clock and without seconds.
std::string xeroDayTime(Time t) {
  std::tm tm = utc(t);
  char hm[8];
  // Both fields are padded to two digits, so 9:05 becomes "09:05". That is five characters and the
  // terminator, which fits the eight bytes.
  std::snprintf(hm, sizeof hm, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return xeroDay(t) + " " + hm;
}

// Draws the Xero tab, with exactly one of three panels under the navigation.
void AccountingXeroPage(Html& h, const http::RequestContext& ctx, const XeroSyncData& d) {
  App(h, ctx, {.title = T(ctx, "ll.accounting.page_xero"), .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "xero");
    h.Markup("<div class=\"mx-auto max-w-2xl\">");
    // Configured is tested first, so Connected has no effect while it is false.
    if (!d.Configured) notConfigured(h, ctx);
    else if (d.Connected) connected(h, ctx, d);
    else connectPanel(h, ctx);
    h.Markup("</div>");
  });
}

// Draws the list of pushed records. It marks the same "xero" tab as the main page, and its back
// link returns there.
void AccountingXeroAuditPage(Html& h, const http::RequestContext& ctx, const XeroAuditData& d) {
  App(h, ctx, {.title = T(ctx, "ll.accounting.xero_audit_title"), .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "xero");
    h.Markup(
         "<div class=\"flex flex-wrap items-center justify-between gap-2\"><h2 class=\"text-lg font-semibold "
         "text-gray-900\">")
        .Text(T(ctx, "ll.accounting.xero_audit_title"))
        .Markup(
            "</h2><a href=\"/app/accounting/xero\" class=\"text-sm font-medium text-indigo-700 hover:underline\">&larr; ")
        .Text(T(ctx, "ll.accounting.xero_audit_back"))
        .Markup("</a></div><p class=\"mt-1 mb-4 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.accounting.xero_audit_desc"))
        .Markup("</p>");
    // This comes before the empty check, so a missing configuration isn't reported as an empty
    // list. The return leaves only the body lambda and goes back to App. That works because the
    // heading block above has closed all its tags; keep it so for both early returns.
    if (!d.Configured) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700\">")
          .Text(T(ctx, "ll.accounting.xero_audit_unconfigured"))
          .Markup("</div>");
      return;
    }
    if (d.Records.empty()) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center text-sm text-gray-600\">")
          .Text(T(ctx, "ll.accounting.xero_audit_empty"))
          .Markup("</div>");
      return;
    }
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\" "
          "data-testid=\"xero-audit\"><thead class=\"bg-gray-50\"><tr>");
      // Five headings: when, kind, key, Xero id, status. The row's cells below follow this order.
      for (auto key : {"ll.accounting.xero_audit_col_when", "ll.accounting.xero_audit_col_kind",
                       "ll.accounting.xero_audit_col_key", "ll.accounting.xero_audit_col_xero_id",
                       "ll.accounting.xero_audit_col_status"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left font-medium text-gray-700\">")
            .Text(T(ctx, key))
            .Markup("</th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // Records appear in the order given; nothing here sorts or limits them.
      for (const auto& r : d.Records) {
        // A record counts as pushed once it has a Xero id. This one flag fills both the id cell
        // and the status cell, so a row can't show an id next to a pending status.
        const bool pushed = !r.XeroID.empty();
        h.Markup("<tr><td class=\"whitespace-nowrap px-4 py-2\">")
            .Text(xeroDayTime(r.PushedAt))
            .Markup("</td><td class=\"px-4 py-2\"><span class=\"rounded bg-gray-100 px-2 py-0.5 text-xs\">")
            .Text(r.Kind)
            .Markup("</span></td><td class=\"px-4 py-2 font-mono text-xs\">")
            .Text(r.Key)
            .Markup("</td><td class=\"px-4 py-2 font-mono text-xs\">");
        if (pushed) h.Text(r.XeroID);
        else
          h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "ll.accounting.xero_audit_pending")).Markup("</span>");
        h.Markup("</td><td class=\"px-4 py-2\">");
        if (pushed)
          h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
              .Text(T(ctx, "ll.accounting.xero_audit_status_pushed"))
              .Markup("</span>");
        else
          h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs font-medium text-gray-700\">")
              .Text(T(ctx, "ll.accounting.xero_audit_status_pending"))
              .Markup("</span>");
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    // Reached only when the table was drawn, as both early returns skip it.
    h.Markup("<p class=\"mt-2 text-xs text-gray-600\">")
        .Text(T(ctx, "ll.accounting.xero_audit_footnote"))
        .Markup("</p>");
  });
}

}  // namespace html
