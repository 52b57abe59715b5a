// The compliance checklist page: one row per item with its tick, expiry badge and forms, then the
// add form.
#include "templates/pm/compliance.h"

#include "rent/periods.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the checklist as HTML whose forms post each change back to the server; nothing here
// alters an item. PMCompliancePage calls row for each item, and row calls badge, which goes by the
// item's ExpiryState instead of comparing dates itself. That state therefore has to be filled in
// before the page is drawn, with pmComplianceExpiryState. The list below feeds both the add form's
// options and the check in categoryKey, so a category added here also needs its own
// "pm.compliance.cat_" text.
constexpr std::string_view kCategories[] = {"qualification", "insurance", "membership", "registration", "other"};

// "5 Mar 2026".
std::string shortDate(std::string_view text) {
  auto d = rent::ParseDate(text);
  // Text that does not parse is shown as it stands, so the badge still carries whatever was
  // stored. A readable "2026-03-05" becomes "5 Mar 2026", the day without a leading zero.
  if (!d) return std::string(text);
  std::chrono::year_month_day ymd{*d};
  return std::to_string(static_cast<unsigned>(ymd.day())) + " " +
         std::string(monthShortName(static_cast<unsigned>(ymd.month()))) + " " +
         std::to_string(static_cast<int>(ymd.year()));
}

// Puts a category into a text key only when it is in the list: "insurance" gives
// "pm.compliance.cat_insurance". An unknown or empty category takes the "other" label, so a stray
// stored value never forms a key of its own.
std::string categoryKey(std::string_view c) {
  for (auto k : kCategories)
    if (k == c) return "pm.compliance.cat_" + std::string(k);
  return "pm.compliance.cat_other";
}

void badge(Html& h, const http::RequestContext& ctx, const PMComplianceItem& i) {
  // The state and the date are separate fields, so both are checked: without a state there is
  // nothing to say, and the date is dereferenced just below.
  if (i.ExpiryState.empty() || !i.ExpiryDate) return;
  const std::string date = shortDate(*i.ExpiryDate);
  constexpr std::string_view pill =
      "flex-shrink-0 inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium ";
  // Any state other than "expired" and "warning" ends in the plain "valid until" text. Each branch
  // leaves its span open for the shared closing tag after the chain.
  if (i.ExpiryState == "expired")
    h.Markup("<span")
        .Attr("class", std::string(pill) + "bg-red-100 text-red-800")
        .Markup(">")
        .Text(T(ctx, "pm.compliance.expired") + " " + date);
  else if (i.ExpiryState == "warning")
    h.Markup("<span")
        .Attr("class", std::string(pill) + "bg-amber-100 text-amber-900")
        .Markup(">")
        .Text(T(ctx, "pm.compliance.expires") + " " + date);
  else h.Markup("<span class=\"text-xs text-gray-600\">").Text(T(ctx, "pm.compliance.valid_until") + " " + date);
  h.Markup("</span>");
}

// Draws one list item with three separate forms, for toggle, expiry and delete. Each posts to its
// own path under the item's address and writes its own CSRF field, because a browser submits only
// the fields of the form whose button was pressed.
void row(Html& h, const http::RequestContext& ctx, const PMComplianceItem& i) {
  const std::string base = "/app/pm/compliance/" + i.ID;
  h.Markup("<li class=\"flex items-start gap-3 p-4\" data-item><form method=\"post\"")
      .Attr("action", base + "/toggle")
      .Markup(">");
  CSRFField(h, ctx);
  // The button holds at most a tick drawing that is hidden from screen readers, so the title
  // becomes its spoken name and aria-pressed its state. The form sends no wanted state, only that
  // it was pressed.
  h.Markup("<button type=\"submit\"").Attr("aria-pressed", i.Checked ? "true" : "false").Attr("aria-label", i.Title);
  // The button tag is still open here: both strings start with the class attribute and supply the
  // closing ">". An attribute added after this call would land in the button's content.
  h.Markup(
      i.Checked
          ? " class=\"w-5 h-5 rounded border-2 flex items-center justify-center transition-colors bg-green-700 "
            "border-green-700 text-white\"><svg aria-hidden=\"true\" class=\"h-3 w-3\" fill=\"none\" stroke=\"currentColor\" "
            "stroke-width=\"3\" viewBox=\"0 0 24 24\"><path d=\"m4.5 12.75 6 6 9-13.5\"></path></svg>"
          : " class=\"w-5 h-5 rounded border-2 flex items-center justify-center transition-colors border-gray-400 "
            "hover:border-indigo-400\">");
  h.Markup("</button></form><div class=\"min-w-0 flex-1\"><div class=\"flex flex-wrap items-center gap-2\"><span");
  h.Attr("class", i.Checked ? "text-sm font-medium text-gray-600 line-through" : "text-sm font-medium text-gray-900")
      .Markup(">");
  h.Text(i.Title).Markup("</span>");
  badge(h, ctx, i);
  h.Markup("</div><span class=\"mt-1 inline-block rounded bg-gray-100 px-1.5 text-xs text-gray-700\">")
      .Text(T(ctx, categoryKey(i.Category)));
  h.Markup("</span>");
  if (i.Notes) h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(*i.Notes).Markup("</p>");
  // The item's ID makes these element ids differ from row to row; with a repeated id, a label
  // would point at the first row's input.
  const std::string dateID = "expiry_" + i.ID, daysID = "reminder_" + i.ID;
  h.Markup("<details class=\"mt-2\"><summary class=\"cursor-pointer text-xs text-indigo-800\">")
      .Text(T(ctx, "pm.compliance.set_expiry"));
  h.Markup("</summary><form method=\"post\" class=\"mt-2 flex flex-wrap items-center gap-2 text-xs\"")
      .Attr("action", base + "/expiry")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<label class=\"sr-only\"")
      .Attr("for", dateID)
      .Markup(">")
      .Text(T(ctx, "pm.compliance.set_expiry"))
      .Markup("</label>");
  h.Markup("<input type=\"date\" name=\"expiry_date\" class=\"rounded border border-gray-300 px-2 py-1\"")
      .Attr("id", dateID);
  h.Attr("value", i.ExpiryDate.value_or(""))
      .Markup(
          "><input type=\"number\" name=\"reminder_days\" min=\"1\" max=\"365\" "
          "placeholder=\"30\" class=\"w-16 rounded border border-gray-300 px-2 py-1\"");
  // A stored 0 is shown as 30, the same figure as the placeholder and the field's default. The
  // input has min="1", so a 0 left in it would make the browser refuse to submit the form, even
  // when only the date was changed.
  h.Attr("id", daysID)
      .Attr("value", std::to_string(i.ReminderDays == 0 ? 30 : i.ReminderDays))
      .Markup("><label")
      .Attr("for", daysID);
  h.Markup(">")
      .Text(T(ctx, "pm.compliance.days_notice"))
      .Markup(
          "</label><button type=\"submit\" class=\"rounded bg-indigo-700 px-2 py-1 "
          "text-white\">");
  h.Text(T(ctx, "pm.compliance.save"))
      .Markup("</button></form></details></div><div class=\"flex flex-col items-center gap-2\">");
  // The link appears only where the upload route exists, so it never leads to a missing page. It
  // is the same address for every row and does not carry the item's ID.
  if (routeExists(ctx, "/app/documents/upload"))
    h.Markup("<a href=\"/app/documents/upload\" class=\"text-gray-600 hover:text-indigo-700\"")
        .Attr("title", T(ctx, "pm.compliance.upload_doc"))
        .Attr("aria-label", T(ctx, "pm.compliance.upload_doc"))
        .Markup(
            "><svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\">"
            "<path d=\"M3 16.5v2.25A2.25 2.25 0 0 0 5.25 21h13.5A2.25 2.25 0 0 0 21 18.75V16.5m-13.5-9L12 3m0 0 4.5 4.5M12 3v13.5\">"
            "</path></svg></a>");
  h.Markup("<form method=\"post\"")
      .Attr("action", base + "/delete")
      .Attr("data-confirm", T(ctx, "pm.compliance.delete_confirm"));
  h.Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\" class=\"text-gray-600 hover:text-red-700\"")
      .Attr("aria-label", T(ctx, "pm.compliance.delete"));
  h.Markup(
      "><svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" viewBox=\"0 0 24 24\">"
      "<path d=\"M6 18 18 6M6 6l12 12\"></path></svg></button></form></div></li>");
}

}  // namespace

// With 30 reminder days and today 2026-03-01, an expiry on 2026-03-31 is 30 days off and gives
// "warning", while 2026-04-01 is 31 days off and gives "ok". An item expiring today is 0 days off,
// so it is still "warning" and turns "expired" the day after.
std::string pmComplianceExpiryState(const std::optional<std::string>& expiry, int reminderDays,
                                    std::string_view today) {
  if (!expiry) return "";
  auto e = rent::ParseDate(*expiry);
  auto t = rent::ParseDate(today);
  // An unreadable date on either side gives the same empty state as no expiry, and badge then
  // draws nothing.
  if (!e || !t) return "";
  const long days = rent::WholeDays(*t, *e);
  if (days < 0) return "expired";
  return days <= reminderDays ? "warning" : "ok";
}

void PMCompliancePage(Html& h, const http::RequestContext& ctx, const std::vector<PMComplianceItem>& items,
                      std::string_view flash) {
  App(h, ctx, AppArgs{T(ctx, "pm.compliance.title"), "pm-compliance", std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.compliance.title"));
    h.Markup(
        "<div class=\"max-w-2xl space-y-6\"><div class=\"bg-blue-50 border border-blue-100 rounded-xl p-4 text-sm text-blue-900\">");
    h.Text(T(ctx, "pm.compliance.intro")).Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<h2 class=\"border-b border-gray-200 p-4 text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.compliance.checklist"));
      h.Markup("</h2>");
      // This return leaves only the card's lambda, so an empty checklist still gets the add form
      // in the next card.
      if (items.empty()) {
        h.Markup("<p class=\"p-6 text-center text-sm text-gray-600\">")
            .Text(T(ctx, "pm.compliance.empty"))
            .Markup("</p>");
        return;
      }
      h.Markup("<ul class=\"divide-y divide-gray-200\">");
      for (const auto& i : items) row(h, ctx, i);
      h.Markup("</ul>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"mb-3 text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.compliance.add"));
      h.Markup("</h2><form method=\"post\" action=\"/app/pm/compliance\" class=\"space-y-3\">");
      CSRFField(h, ctx);
      h.Markup(
          "<div class=\"grid grid-cols-1 gap-3 sm:grid-cols-3\"><div class=\"sm:col-span-2\"><label for=\"compliance-title\" "
          "class=\"sr-only\">");
      h.Text(T(ctx, "pm.compliance.field_title"))
          .Markup(
              "</label><input id=\"compliance-title\" name=\"title\" required maxlength=\"300\" "
              "class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"");
      h.Attr("placeholder", T(ctx, "pm.compliance.field_title"))
          .Markup("></div><div><label for=\"compliance-category\" class=\"sr-only\">");
      h.Text(T(ctx, "pm.compliance.category"))
          .Markup(
              "</label><select id=\"compliance-category\" name=\"category\" "
              "class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
      // No option is marked as selected, so the browser starts on the first entry of the list. The
      // values are the same strings categoryKey accepts, which gives a new item the same label in
      // its row as in this menu.
      for (auto c : kCategories)
        h.Markup("<option")
            .Attr("value", c)
            .Markup(">")
            .Text(T(ctx, "pm.compliance.cat_" + std::string(c)))
            .Markup("</option>");
      h.Markup("</select></div></div><label for=\"compliance-notes\" class=\"sr-only\">")
          .Text(T(ctx, "pm.compliance.field_notes"));
      h.Markup(
           "</label><input id=\"compliance-notes\" name=\"notes\" maxlength=\"500\" class=\"block w-full rounded-md border "
           "border-gray-300 px-3 py-2 text-sm\"")
          .Attr("placeholder", T(ctx, "pm.compliance.field_notes"));
      h.Markup("><button type=\"submit\" class=\"rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium text-white\">");
      h.Text(T(ctx, "pm.compliance.add_btn")).Markup("</button></form></div>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
