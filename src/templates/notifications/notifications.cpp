// The bell's fragments, the notification preferences page and the unsubscribe pages.
#include "templates/notifications/notifications.h"

#include <fmt/format.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the HTML for the notification bell, for the preferences form and for the unsubscribe
// link's two pages. The fragments nest: the panel writes one item per notification, and each item
// names its own `li` as the htmx target of its buttons, so one entry can change without the rest
// being redrawn. Ages arrive as ready text, which notifAge can make beforehand. The preferences
// page is a plain form whose field names are built from each category's key, and the unsubscribe
// pages share one card. Nothing is stored here: what is shown comes from the arguments and the
// text catalogue.
constexpr std::string_view kBellIcon =
    "<svg class=\"w-8 h-8 mx-auto mb-2\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
    "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M14.857 17.082a23.848 23.848 0 0 "
    "0 5.454-1.31A8.967 8.967 0 0 1 18 9.75V9A6 6 0 0 0 6 9v.75a8.967 8.967 0 0 1-2.312 6.022c1.733.64 3.56 1.085 "
    "5.455 1.31m5.714 0a24.255 24.255 0 0 1-5.714 0m5.714 0a3 3 0 1 1-5.714 0\"></path></svg>";

// The centred card of the unsubscribe pages.
void unsubCard(Html& h, const http::RequestContext& ctx, const Component& children) {
  // Both unsubscribe pages pass through here, so they share the title and the frame. `children`
  // writes only the inside of the card; the two elements opened before it are closed after it.
  Base(h, ctx, "Unsubscribe", "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-50 flex items-center justify-center px-4 py-12\"><div class=\"max-w-md "
        "w-full bg-white rounded-xl shadow border border-gray-200 p-8 text-center\">");
    children(h);
    h.Markup("</div></main>");
  });
}

}  // namespace

// Both forms carry the class `notif-badge`, and a count of nothing still yields an element, so the
// badge keeps its place in the page while it is empty.
void NotificationBadge(Html& h, long count) {
  if (count <= 0) {
    h.Markup("<span class=\"notif-badge\"></span>");
    return;
  }
  h.Markup(
      "<span class=\"notif-badge absolute -top-0.5 -right-0.5 inline-flex items-center justify-center min-w-[1.1rem] "
      "h-[1.1rem] px-1 text-xs font-bold leading-none text-white bg-red-600 rounded-full\">");
  // The cap keeps the pill at three characters at most: 99 is shown as it is, 100 and 2500 both
  // become "99+".
  h.Text(count >= 100 ? "99+" : std::to_string(count)).Markup("</span>");
}

// The caller passes `now`, so one instant can serve a whole list and the result depends on the
// arguments alone. The tests run upwards from a minute, and each may rely on the ones before it
// having failed.
std::string notifAge(const http::RequestContext& ctx, std::chrono::system_clock::time_point created,
                     std::chrono::system_clock::time_point now, const jurisdiction::Zone& zone) {
  using namespace std::chrono;
  const auto d = now - created;
  // A creation time slightly ahead of `now` makes the difference negative, which also lands here
  // and reads as just now.
  if (d < minutes(1)) return T(ctx, "notif.just_now");
  if (d < hours(1)) return Tf(ctx, "notif.minutes_ago", static_cast<long>(duration_cast<minutes>(d).count()));
  if (d < hours(24)) return Tf(ctx, "notif.hours_ago", static_cast<long>(duration_cast<hours>(d).count()));
  // The week is tested before the count of days, so the last line of the function only sees one to
  // six days.
  if (d >= hours(24 * 7)) {
    // The calendar day depends on the zone: an instant late in the evening in UTC is already the
    // next day further east.
    const year_month_day ymd = zone.DateOf(created);
    return fmt::format("{} {}", unsigned(ymd.day()), monthShortName(unsigned(ymd.month())));
  }
  // Whole days by integer division: 6 days and 23 hours are 167 hours, and 167 / 24 gives 6.
  return Tf(ctx, "notif.days_ago", static_cast<long>(duration_cast<hours>(d).count() / 24));
}

void NotificationItem(Html& h, const http::RequestContext& ctx, const NotificationItemData& n, const std::string& age) {
  // This id is what the buttons below target as "#notif-" plus the ID, so the prefix must be the
  // same in all three places.
  h.Markup("<li").Attr("id", "notif-" + n.ID);
  h.Markup(n.Unread ? " class=\"flex items-start gap-3 px-4 py-3 group bg-indigo-50/40 notif-unread\">"
                    : " class=\"flex items-start gap-3 px-4 py-3 group bg-white notif-read\">");
  // A read item keeps a dot of the same size without colour, so titles line up whether or not they
  // are unread.
  h.Markup(n.Unread ? "<span class=\"mt-1.5 flex-shrink-0\"><span class=\"w-2 h-2 bg-indigo-500 rounded-full block\">"
                      "</span></span>"
                    : "<span class=\"mt-1.5 flex-shrink-0\"><span class=\"w-2 h-2 rounded-full block\"></span></span>");
  h.Markup("<div class=\"flex-1 min-w-0\"><p class=\"text-sm font-medium text-gray-900\">");
  if (!n.Link.empty())
    h.Markup("<a").URLAttr("href", n.Link).Markup(" class=\"hover:underline\">").Text(n.Title).Markup("</a>");
  else h.Text(n.Title);
  h.Markup("</p>");
  if (!n.Body.empty()) h.Markup("<p class=\"text-xs text-gray-700 line-clamp-2\">").Text(n.Body).Markup("</p>");
  h.Markup("<p class=\"text-xs text-gray-600\">").Text(age).Markup("</p></div>");
  // The buttons stay transparent until the row is hovered; `focus-within` also reveals them to
  // someone moving through the page by keyboard.
  h.Markup(
      "<div class=\"flex items-center gap-1 opacity-0 group-hover:opacity-100 focus-within:opacity-100 "
      "transition-opacity\">");
  const std::string base = "/app/notifications/" + n.ID;
  // The answer to this post replaces the whole `li`, so it has to be a complete item again, with
  // the same id. A read item has no such button.
  if (n.Unread)
    h.Markup("<button type=\"button\"")
        .Attr("hx-post", base + "/read")
        .Attr("hx-target", "#notif-" + n.ID)
        .Markup(" hx-swap=\"outerHTML\"")
        .Attr("title", T(ctx, "notif.mark_read"))
        .Attr("aria-label", T(ctx, "notif.mark_read"))
        .Markup(" class=\"p-1 text-sm text-gray-600 hover:text-indigo-700\">\u2713</button>");
  // With the swap "delete", htmx removes the target element whatever the response body holds, so
  // the server need not send a fragment back.
  h.Markup("<button type=\"button\"")
      .Attr("hx-delete", base)
      .Attr("hx-target", "#notif-" + n.ID)
      .Markup(" hx-swap=\"delete\"")
      .Attr("title", T(ctx, "notif.delete"))
      .Attr("aria-label", T(ctx, "notif.delete"))
      .Markup(" class=\"p-1 text-sm text-gray-600 hover:text-red-700\">\u2715</button></div></li>");
}

void NotificationPanel(Html& h, const http::RequestContext& ctx, const std::vector<NotificationItemData>& items,
                       const std::vector<std::string>& ages) {
  h.Markup(
      "<div class=\"flex items-center justify-between px-4 py-3 border-b border-gray-100\"><h2 class=\"text-sm "
      "font-semibold text-gray-900\">");
  h.Text(T(ctx, "notif.title")).Markup("</h2>");
  if (!items.empty()) {
    // The answer becomes the inside of the nearest `.notif-panel`, which is what this function
    // writes. That wrapper is not written here, so the surrounding page must supply it.
    h.Markup("<form hx-post=\"/app/notifications/read-all\" hx-target=\"closest .notif-panel\" hx-swap=\"innerHTML\">");
    h.Markup("<button type=\"submit\" class=\"text-xs font-medium text-indigo-700 hover:underline\">");
    h.Text(T(ctx, "notif.mark_all_read")).Markup("</button></form>");
  }
  h.Markup("</div>");
  // The heading's box is already closed at this point, so returning early leaves no element open.
  if (items.empty()) {
    h.Markup("<div class=\"py-10 text-center text-sm text-gray-600\">").Markup(kBellIcon);
    h.Text(T(ctx, "notif.none")).Markup("</div>");
    return;
  }
  h.Markup("<ul id=\"notif-list\" class=\"max-h-96 overflow-y-auto divide-y divide-gray-50\">");
  // `ages` runs parallel to `items`, entry for entry. Should it be shorter, the remaining items
  // get an empty age instead of a read past the end.
  for (size_t i = 0; i < items.size(); ++i) NotificationItem(h, ctx, items[i], i < ages.size() ? ages[i] : "");
  h.Markup("</ul>");
}

void NotificationPrefsPage(Html& h, const http::RequestContext& ctx, const NotificationPrefsPageData& d) {
  const std::string title = T(ctx, "ll.notifprefs.title");
  App(h, ctx, {.title = title, .active = "settings", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title);
    // One heading cell for both tables; the lambdas below capture it by reference and write it
    // before each column title.
    const char* th = "<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold uppercase text-gray-700\">";
    h.Markup("<div class=\"space-y-6 max-w-3xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\"><h2 class=\"text-base font-semibold text-gray-900\">");
      h.Text(T(ctx, "ll.settings.security_notif")).Markup("</h2><p class=\"text-sm text-gray-600 mb-4\">");
      h.Text(T(ctx, "ll.settings.security_notif_desc")).Markup("</p><table class=\"w-full\"><thead><tr>");
      h.Markup(th).Text(T(ctx, "ll.settings.category")).Markup("</th>").Markup(th).Text(T(ctx, "ll.settings.email"));
      h.Markup("</th>").Markup(th).Text(T(ctx, "ll.settings.in_app")).Markup("</th></tr></thead><tbody>");
      // The pairs hold catalogue keys, not text, so both halves go through T. These rows have no
      // inputs and lie outside the form: nothing about them is submitted.
      for (const auto& [label, desc] : d.Security) {
        h.Markup(
            "<tr class=\"border-t border-gray-100\"><td class=\"px-4 py-2\"><p class=\"text-sm font-medium "
            "text-gray-900\">");
        h.Text(T(ctx, label)).Markup("</p><p class=\"text-xs text-gray-600\">").Text(T(ctx, desc)).Markup("</p></td>");
        h.Markup(
            "<td class=\"px-4 py-2\"><span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 "
            "text-green-800\">");
        h.Text(T(ctx, "ll.settings.always_on")).Markup("</span></td><td class=\"px-4 py-2 text-sm text-gray-600\">");
        h.Text(T(ctx, "ll.settings.na")).Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\"><h2 class=\"text-base font-semibold text-gray-900\">");
      h.Text(T(ctx, "ll.settings.optional_notif")).Markup("</h2><p class=\"text-sm text-gray-600 mb-4\">");
      h.Text(T(ctx, "ll.notifprefs.optional_desc")).Markup("</p>");
      h.Markup("<form method=\"POST\" action=\"/app/settings/notifications\">");
      CSRFField(h, ctx);
      h.Markup("<table class=\"w-full\"><thead><tr>").Markup(th).Text(T(ctx, "ll.settings.category")).Markup("</th>");
      h.Markup(th).Text(T(ctx, "ll.settings.email")).Markup("</th>").Markup(th).Text(T(ctx, "ll.settings.in_app"));
      h.Markup("</th><th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-semibold uppercase text-gray-700\">");
      h.Text(T(ctx, "ll.settings.test")).Markup("</th></tr></thead><tbody>");
      for (const auto& r : d.Optional) {
        // The translated label is kept because it also names the row's select and checkbox for
        // screen readers, which would otherwise be announced without their category.
        const std::string label = T(ctx, r.LabelKey);
        h.Markup(
            "<tr class=\"border-t border-gray-100\"><td class=\"px-4 py-2\"><p class=\"text-sm font-medium "
            "text-gray-900\">");
        h.Text(label).Markup("</p><p class=\"text-xs text-gray-600\">").Text(T(ctx, r.DescKey)).Markup("</p></td>");
        // The key makes the field name: a category with the key "x" posts `cadence_x` and
        // `inapp_x`, and the code that reads the form must build the same names.
        h.Markup("<td class=\"px-4 py-2\"><select").Attr("name", "cadence_" + r.Key);
        h.Attr("aria-label", label + ": " + T(ctx, "ll.settings.email"));
        h.Markup(" class=\"rounded-md border border-gray-300 px-2 py-1 text-sm\">");
        for (const char* v : {"off", "immediate"}) {
          h.Markup("<option").Attr("value", v);
          // Compares the text, not the pointer. A cadence that is neither value selects nothing,
          // and the browser then shows the first option, "off".
          if (r.Cadence == v) h.Markup(" selected");
          h.Markup(">").Text(T(ctx, std::string("ll.notifprefs.cadence_") + v)).Markup("</option>");
        }
        // A browser sends nothing for an unticked box, so the reader of the form must take a
        // missing `inapp_` field as off.
        h.Markup("</select></td><td class=\"px-4 py-2\"><input type=\"checkbox\"").Attr("name", "inapp_" + r.Key);
        h.Attr("aria-label", label + ": " + T(ctx, "ll.settings.in_app"));
        if (r.InApp) h.Markup(" checked");
        h.Markup(
            " class=\"h-4 w-4 rounded border-gray-300\"></td><td class=\"px-4 py-2 text-right\"><button "
            "type=\"submit\" formmethod=\"POST\"");
        // `formaction` sends this same form to the test address instead of the save address, so
        // the CSRF field travels along and no nested form is needed, which HTML forbids.
        h.Attr("formaction", "/app/settings/notifications/test?category=" + r.Key);
        h.Attr("title", T(ctx, "ll.notifprefs.test_tooltip")).Attr("data-test-category", r.Key);
        h.Markup(
            " class=\"px-2.5 py-1 text-xs font-medium text-indigo-700 bg-indigo-50 rounded hover:bg-indigo-100\">");
        h.Text(T(ctx, "ll.notifprefs.test_btn")).Markup("</button></td></tr>");
      }
      h.Markup(
          "</tbody></table><div class=\"flex justify-end mt-4\"><button type=\"submit\" class=\"px-4 py-2 text-sm "
          "font-medium text-white bg-indigo-600 rounded-md hover:bg-indigo-700\">");
      h.Text(T(ctx, "ll.settings.update")).Markup("</button></div></form></div>");
    });
    if (routeExists(ctx, "/app/settings"))
      h.Markup("<a href=\"/app/settings\" class=\"text-sm text-indigo-700 hover:underline\">\u2190 ")
          .Text(T(ctx, "ll.notifprefs.back"))
          .Markup("</a>");
    h.Markup("</div>");
  });
}

void UnsubscribeConfirmPage(Html& h, const http::RequestContext& ctx, const std::string& label, const std::string& oid,
                            const std::string& cat, const std::string& exp, const std::string& token) {
  unsubCard(h, ctx, [&](Html& h) {
    h.Markup("<div class=\"text-4xl text-amber-600 mb-3\" aria-hidden=\"true\">\U0001F514</div>");
    h.Markup("<h1 class=\"text-xl font-semibold text-gray-900 mb-3\">Confirm unsubscribe</h1>");
    h.Markup("<p class=\"text-sm text-gray-700 mb-6\">You are about to turn off <strong>").Text(label);
    h.Markup("</strong> email notifications. You can re-enable them from your notification settings at any time.</p>");
    // Without an `action` the form posts back to the address the page was opened at. The four
    // hidden fields repeat the link's values, so the post carries them in its body too.
    h.Markup("<form method=\"POST\">");
    CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"oid\"").Attr("value", oid).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"cat\"").Attr("value", cat).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"exp\"").Attr("value", exp).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
    h.Markup(
        "<button type=\"submit\" class=\"px-4 py-2 text-sm font-medium text-white bg-red-700 rounded-md "
        "hover:bg-red-800\">Yes, unsubscribe</button></form>");
    h.Markup("<a href=\"/\" class=\"inline-block mt-4 text-sm text-gray-600 hover:underline\">Cancel</a>");
  });
}

void UnsubscribePage(Html& h, const http::RequestContext& ctx, const std::string& error, const std::string& label) {
  unsubCard(h, ctx, [&](Html& h) {
    // A non-empty `error` alone chooses the error page, and `label` is then ignored; success is
    // signalled by an empty string.
    if (!error.empty()) {
      h.Markup("<div class=\"text-4xl text-red-700 mb-3\" aria-hidden=\"true\">\u26a0</div>");
      h.Markup("<h1 class=\"text-xl font-semibold text-gray-900 mb-3\">Unsubscribe Error</h1>");
      h.Markup("<p class=\"text-sm text-gray-700 mb-6\">").Text(error).Markup("</p>");
    } else {
      h.Markup("<div class=\"text-4xl text-green-700 mb-3\" aria-hidden=\"true\">\u2713</div>");
      h.Markup("<h1 class=\"text-xl font-semibold text-gray-900 mb-3\">").Text(T(ctx, "ll.notif.unsubscribed_title"));
      h.Markup("</h1><p class=\"text-sm text-gray-700 mb-6\">");
      // The catalogue text carries markup; the label comes from the category table, escaped.
      std::string body = T(ctx, "ll.notif.unsubscribed_body_html");
      // Only the first "%s" is filled. A translation without one is shown as it stands, without
      // the category's name.
      const size_t at = body.find("%s");
      if (at != std::string::npos) body.replace(at, 2, Escape(label));
      // Written without escaping so that the catalogue's tags work, which is why the label had to
      // be escaped before it was put in.
      h.Raw(SafeHtml::Trusted(body));
      h.Markup("</p>");
    }
    h.Markup("<a href=\"/\" class=\"text-sm text-indigo-700 hover:underline\">")
        .Text(T(ctx, "ll.notif.go_to_tallowbrook"));
    h.Markup("</a>");
  });
}

}  // namespace html
