// The owner statement pages of the console: the list, the generation form, one statement, and the
// fee schedule card of a landlord contact.
#include "templates/pm/statements.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "mailer/wording.h"
#include "model/money_format.h"
#include "statements/statements.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/search_picker.h"

namespace html {
namespace {

// Turns ready-loaded statement, fee, trust and maintenance data into HTML for the console, and
// builds the statement email. The console views write into the caller's Html through callbacks
// given to App, PageHeader and Card, so the sequence of h calls is the markup, and a return inside
// a callback ends that section alone. The email fills an Html of its own and hands back a string.
// Dates arrive as text with the year first and are cut up by position; money is in whole cents,
// apart from fee rates. Nothing is changed here: the posting forms carry a CSRF field, and a
// statement's status decides which of them it offers.
int part(std::string_view ymd, size_t at, size_t n) {
  // Text too short for the field gives 0, as does atoi on text that doesn't start with a number.
  // Months and days start at 1, so 0 can stand for no value. For 2024-03-15, position 5 and length
  // 2 give 3.
  if (ymd.size() < at + n) return 0;
  return std::atoi(std::string(ymd.substr(at, n)).c_str());
}
// Takes a whole date, not a month number, and gives an empty string when the month is missing or
// outside 1 to 12, so callers can join the result to other text without a test.
std::string monthName(std::string_view ymd, bool abbrev) {
  int m = part(ymd, 5, 2);
  if (m < 1 || m > 12) return "";
  // The html:: prefix is needed: without it the lookup would stop at this function, which has the
  // same name but takes a date and a flag. The range check above also makes the cast to unsigned
  // sound.
  std::string n(html::monthName(static_cast<unsigned>(m)));
  // The short form is simply the first three characters of the full name.
  return abbrev ? n.substr(0, 3) : n;
}

// The trailing space is part of the value: callers append their colour classes straight after it,
// and without it the last class here would run into the first of theirs.
const char* kBtn = "inline-flex items-center justify-center gap-1 rounded-lg px-3 py-2 text-sm font-medium ";

void statusBadge(Html& h, const http::RequestContext& ctx, std::string_view status) {
  std::string cls = "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium ";
  // Starts as the raw status, so that a value not listed below still shows as its own text on the
  // grey badge instead of leaving it blank.
  std::string text(status);
  // The comma joins two assignments into the one statement the if governs, so colour and wording
  // are set together. A new status needs a branch here and a wording of its own.
  if (status == "draft") cls += "bg-gray-100 text-gray-700", text = T(ctx, "pm.statements.status_draft");
  else if (status == "sent") cls += "bg-blue-100 text-blue-800", text = T(ctx, "pm.statements.status_sent");
  else if (status == "paid") cls += "bg-green-100 text-green-800", text = T(ctx, "pm.statements.status_paid");
  else cls += "bg-gray-100 text-gray-700";
  h.Markup("<span").Attr("class", cls).Markup(">").Text(text).Markup("</span>");
}

}  // namespace

// The values are given by position, so their order must follow that of the members of Totals. Two
// amounts swapped here would still compile and would only show up as wrong figures in the summary.
statements::Totals statementTotals(const OwnerStatement& s) {
  return {s.GrossRentCents,        s.ManagementFeeCents, s.LettingFeeCents, s.OtherFeesCents,
          s.MaintenanceCostsCents, s.OtherExpensesCents, s.NetPayoutCents};
}

namespace {

// Adds up everything taken off the rent, maintenance and other expenses included, and leaves out
// the gross rent. The result has the sign of the stored amounts; the list negates it for display.
std::int64_t feesTotal(const OwnerStatement& s) {
  return s.ManagementFeeCents + s.LettingFeeCents + s.OtherFeesCents + s.MaintenanceCostsCents + s.OtherExpensesCents;
}

// Makes a whole form around one button, so each action posts by itself to its own address. The
// button is stretched to full width, and cls adds its colours to the shared button classes.
void postButton(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view label,
                std::string_view cls, std::string_view confirm, const Component& fields = {}) {
  h.Markup("<form method=\"post\"").Attr("action", action);
  // Attributes can be added only while the form tag is still open, so this must come before the
  // markup that closes it. An empty confirm text leaves the attribute out altogether.
  if (!confirm.empty()) h.Attr("data-confirm", confirm);
  h.Markup(" class=\"space-y-2\">");
  CSRFField(h, ctx);
  // Extra inputs go inside the form so that they are posted with the button. The default is an
  // empty Component, and the test keeps that from being called.
  if (fields) fields(h);
  h.Markup("<button type=\"submit\"").Attr("class", std::string(kBtn) + "w-full " + std::string(cls)).Markup(">");
  h.Text(label).Markup("</button></form>");
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the choices in the add-line form. Each value is also the
// end of a wording key, pm.statements.line. followed by the type, so a new type needs a text as
// well.
const std::vector<std::string>& statementLineTypes() {
  static const std::vector<std::string> kTypes = {"rent",           "management_fee", "letting_fee",
                                                  "inspection_fee", "renewal_fee",    "maintenance",
                                                  "expense",        "adjustment",     "other"};
  return kTypes;
}

// 2024-03-01 gives Mar 2024. Short text does not throw, as substr from position 0 takes what there
// is; an unreadable month leaves just the space and the year.
std::string stmtMonth(std::string_view ymd) { return monthName(ymd, true) + " " + std::string(ymd.substr(0, 4)); }
std::string stmtMonthLong(std::string_view ymd) { return monthName(ymd, false) + " " + std::string(ymd.substr(0, 4)); }
// Needs at least the ten characters of a date and gives an empty string for less. Anything after
// them is ignored, so a timestamp works too: 2024-03-05 with a time behind it gives 5 Mar 2024,
// the leading zero lost on the way through part.
std::string stmtDay(std::string_view ymd) {
  if (ymd.size() < 10) return "";
  return std::to_string(part(ymd, 8, 2)) + " " + monthName(ymd, true) + " " + std::string(ymd.substr(0, 4));
}

// The header's actions are written before the list is looked at, so a manager without a statement
// can still generate the first ones, for one landlord or for all.
void PMStatementsList(Html& h, const http::RequestContext& ctx, const PMStatementsListData& d, std::string_view flash) {
  const std::string title = T(ctx, "pm.statements.title");
  App(h, ctx, AppArgs{title, "pm-statements", std::string(flash)}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<div class=\"flex flex-wrap items-center gap-2\">");
      h.Markup("<a href=\"/app/pm/statements/payouts.csv\"")
          .Attr("class", std::string(kBtn) + "bg-white border border-gray-300 text-gray-700 hover:bg-gray-50")
          .Markup(">");
      h.Text(T(ctx, "pm.payouts.download_btn")).Markup("</a>");
      h.Markup("<form method=\"post\" action=\"/app/pm/statements/auto-send\">");
      CSRFField(h, ctx);
      // Carries the state to move to, not the present one: with AutoSend on, the form posts false.
      // The button's label, tooltip and colour show the present state, so the two must be kept
      // opposite.
      h.Markup("<input type=\"hidden\" name=\"enabled\"").Attr("value", d.AutoSend ? "false" : "true").Markup(">");
      h.Markup("<button type=\"submit\"")
          .Attr("title", T(ctx, d.AutoSend ? "pm.statements.autosend_on_tip" : "pm.statements.autosend_off_tip"))
          .Attr("class", std::string(kBtn) +
                             (d.AutoSend ? "bg-green-50 border border-green-300 text-green-800 hover:bg-green-100"
                                         : "bg-white border border-gray-300 text-gray-700 hover:bg-gray-50"))
          .Markup(">")
          .Text(T(ctx, d.AutoSend ? "pm.statements.autosend_on" : "pm.statements.autosend_off"))
          .Markup("</button></form>");
      // This acts at once for the whole portfolio, so it carries a confirmation text. The link to
      // generate a single statement has none, as it opens a form first.
      h.Markup("<form method=\"post\" action=\"/app/pm/statements/generate-all\"")
          .Attr("data-confirm", T(ctx, "pm.statements.generate_all_confirm"))
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\"")
          .Attr("class", std::string(kBtn) + "bg-white border border-indigo-300 text-indigo-700 hover:bg-indigo-50")
          .Markup(">");
      h.Text(T(ctx, "pm.statements.generate_all")).Markup("</button></form>");
      BtnPrimary(h, "/app/pm/statements/generate", T(ctx, "pm.statements.generate"));
      h.Markup("</div>");
    });
    // The return ends App's callback, leaving the header and this card as the page. The table
    // below can therefore count on at least one statement.
    if (d.Statements.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-6 text-center\"><p class=\"font-medium text-gray-900\">")
            .Text(T(ctx, "pm.statements.empty"));
        h.Markup("</p><p class=\"mt-1 text-sm text-gray-600\">")
            .Text(T(ctx, "pm.statements.empty_desc"))
            .Markup("</p><div class=\"mt-4\">");
        BtnPrimary(h, "/app/pm/statements/generate", T(ctx, "pm.statements.generate"));
        h.Markup("</div></div>");
      });
      return;
    }
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "pm.statements.title"))
          .Markup("><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr>");
      // An empty key gives a heading without text and without a lookup. The last column is written
      // by hand after these calls, because its heading is wrapped for screen readers.
      auto th = [&](std::string_view key, std::string_view cls) {
        h.Markup("<th scope=\"col\"")
            .Attr("class", "px-4 py-3 text-xs font-semibold uppercase tracking-wide text-gray-600 " + std::string(cls));
        h.Markup(">").Text(key.empty() ? std::string() : T(ctx, key)).Markup("</th>");
      };
      th("pm.statements.col_landlord", "text-left");
      th("pm.statements.col_period", "text-left");
      // The classes that hide a column on narrow screens must be the same on the heading and on
      // its cells below. If they differed, the headings would stand over the wrong figures at some
      // widths.
      th("pm.statements.col_gross_rent", "text-right hidden md:table-cell");
      th("pm.statements.col_fees", "text-right hidden lg:table-cell");
      th("pm.statements.col_net", "text-right");
      th("pm.statements.col_status", "text-center");
      h.Markup("<th scope=\"col\" class=\"px-4 py-3\"><span class=\"sr-only\">")
          .Text(T(ctx, "pm.statements.view"))
          .Markup("</span></th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
      for (const auto& s : d.Statements) {
        const std::string href = "/app/pm/statements/" + s.ID;
        h.Markup("<tr class=\"hover:bg-gray-50\"><td class=\"px-4 py-3\"><a").Attr("href", href);
        h.Markup(" class=\"font-medium text-gray-900 hover:text-indigo-700\">")
            .Text(s.LandlordName)
            .Markup("</a></td>");
        h.Markup("<td class=\"px-4 py-3 text-gray-700\">").Text(stmtMonth(s.PeriodStart)).Markup("</td>");
        h.Markup("<td class=\"px-4 py-3 text-right font-mono text-gray-700 hidden md:table-cell\">")
            .Text(model::FormatMoneyCentsExact(s.GrossRentCents))
            .Markup("</td>");
        // The deductions come as one positive sum and are negated when printed: a management fee
        // of 8000 and maintenance of 15000 make 23000, shown as minus 230 dollars.
        const auto fees = feesTotal(s);
        h.Markup("<td class=\"px-4 py-3 text-right font-mono text-red-700 hidden lg:table-cell\">")
            .Text(model::FormatMoneyCentsExact(-fees))
            .Markup("</td>");
        h.Markup("<td class=\"px-4 py-3 text-right font-mono font-semibold text-gray-900\">")
            .Text(model::FormatMoneyCentsExact(s.NetPayoutCents))
            .Markup("</td><td class=\"px-4 py-3 text-center\">");
        statusBadge(h, ctx, s.Status);
        h.Markup("</td><td class=\"px-4 py-3 text-right\"><a")
            .Attr("href", href)
            .Markup(" class=\"text-sm text-indigo-700 hover:underline\">");
        // The link reads the same on each row, so the hidden span adds the landlord and the month,
        // which lets a screen reader tell one link from the next.
        h.Text(T(ctx, "pm.statements.view"))
            .Markup("<span class=\"sr-only\"> ")
            .Text(s.LandlordName + " " + stmtMonth(s.PeriodStart));
        h.Markup("</span></a></td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
  });
}

// Serves for the first visit and for showing an error again: errKey is a wording key, not a
// finished message, and an empty one shows no alert. selectedContactID sets the landlord already
// chosen, and today is a date with the year first.
void PMStatementGenerateForm(Html& h, const http::RequestContext& ctx, const StatementContactChoices& contacts,
                             std::string_view errKey, std::string_view selectedContactID, std::string_view today) {
  const std::string title = T(ctx, "pm.statements.gen_title");
  // The form proposes the month before today, and the year has to go back with it. For a today of
  // 2025-01-10 the choices start at year 2024 and month 12, while thisYear stays 2025 and heads
  // the list of years.
  const auto prev = statements::previousMonth(today);
  const int prevYear = part(prev.Start, 0, 4), prevMonth = part(prev.Start, 5, 2), thisYear = part(today, 0, 4);
  App(h, ctx, AppArgs{title, "pm-statements", ""}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div class=\"max-w-lg\">");
    if (!errKey.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 p-3 bg-red-50 border border-red-200 rounded-lg text-sm text-red-800\">")
          .Text(T(ctx, errKey))
          .Markup("</div>");
    h.Markup("<div class=\"mb-4 p-4 bg-indigo-50 border border-indigo-100 rounded-lg text-sm text-indigo-800\">")
        .Text(T(ctx, "pm.statements.gen_note"))
        .Markup("</div>");
    h.Markup(
        "<form method=\"post\" action=\"/app/pm/statements/generate\" class=\"space-y-4 rounded-lg border border-gray-200 bg-white p-6\">");
    CSRFField(h, ctx);
    // Points into contacts, at Chosen or at an element of Listed, so it is valid as long as the
    // caller's data is. It stays null when no landlord is selected, which the warning further down
    // has to allow for.
    const LandlordContact* selected = nullptr;
    // There are two ways to choose the landlord: a search box, or a plain list when Search is off.
    // Both post the ID under landlord_contact_id, so the receiving side sees the same field. Each
    // branch leaves its outer div open for the warning that follows.
    if (contacts.Search) {
      h.Markup("<div>");
      const std::string label = T(ctx, "pm.statements.gen_contact") + " *";
      std::optional<PickerChoice> chosen;
      // Chosen counts only if it is the contact asked for. With another ID, or none, the picker
      // starts empty rather than showing a name that does not belong to the selection.
      if (contacts.Chosen && contacts.Chosen->ID == selectedContactID) {
        selected = &*contacts.Chosen;
        chosen = PickerChoice{selected->ID, selected->Name};
      }
      SingleSearchPicker(h, ctx,
                         {.inputID = "statement-contact",
                          .field = "landlord_contact_id",
                          .searchURL = "/app/pm/contacts/search",
                          .label = label},
                         {"pm.statements.contact_search_hint", "pm.statements.contact_matches",
                          "pm.statements.contact_chosen", "pm.statements.contact_none_found"},
                         chosen);
      SearchPickerScript(h);
    } else {
      h.Markup("<div><label for=\"landlord_contact_id\" class=\"block text-sm font-medium text-gray-700\">")
          .Text(T(ctx, "pm.statements.gen_contact"));
      h.Markup(" <span class=\"text-red-700\" aria-hidden=\"true\">*</span></label>");
      h.Markup(
          "<select id=\"landlord_contact_id\" name=\"landlord_contact_id\" required class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
      // The empty value works together with required: the browser won't send the form while this
      // entry is selected, so a landlord has to be picked on purpose instead of the first one
      // being taken by default.
      h.Markup("<option value=\"\">- select -</option>");
      for (const auto& c : contacts.Listed) {
        h.Markup("<option").Attr("value", c.ID);
        // Notes the contact as well as marking it, since the property count is needed again after
        // the loop.
        if (c.ID == selectedContactID) {
          h.Markup(" selected");
          selected = &c;
        }
        h.Markup(">")
            .Text(c.Name + " (" +
                  i18nPluralCount(ctx, c.PropertyCount, "pm.statements.properties_one", "pm.statements.properties_n") +
                  ")")
            .Markup("</option>");
      }
      h.Markup("</select>");
    }
    // Worked out from the landlord selected when the page was made, for the list and the picker
    // alike. It is a notice and does not disable the form. The div closed just after it is the one
    // opened in the branches above.
    if (selected && selected->PropertyCount == 0)
      h.Markup("<p class=\"text-xs text-amber-800 mt-1\">")
          .Text(T(ctx, "pm.statements.contact_no_props"))
          .Markup("</p>");
    h.Markup("</div><fieldset><legend class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.statements.gen_month"));
    h.Markup(" <span class=\"text-red-700\" aria-hidden=\"true\">*</span></legend><div class=\"mt-1 flex gap-2\">");
    h.Markup("<label class=\"sr-only\" for=\"period_year\">").Text(T(ctx, "pm.statements.gen_year")).Markup("</label>");
    h.Markup(
        "<select id=\"period_year\" name=\"period_year\" required class=\"w-1/2 rounded-md border border-gray-300 px-3 py-2 text-sm\">");
    // Offers five years, newest first: for 2025 these are 2025 down to 2021. The year of the
    // previous month is this year or the one before, so the preselected entry is in the list.
    for (int y = thisYear; y > thisYear - 5; --y) {
      h.Markup("<option").Attr("value", std::to_string(y));
      if (y == prevYear) h.Markup(" selected");
      h.Markup(">").Text(std::to_string(y)).Markup("</option>");
    }
    h.Markup("</select><label class=\"sr-only\" for=\"period_month_num\">")
        .Text(T(ctx, "pm.statements.gen_month_only"))
        .Markup("</label>");
    h.Markup(
        "<select id=\"period_month_num\" name=\"period_month_num\" required class=\"w-1/2 rounded-md border border-gray-300 px-3 py-2 text-sm\">");
    for (int m = 1; m <= 12; ++m) {
      // The posted value has two digits, 03 for March, while the wording key below uses the plain
      // number, month.3. Changing one form must not change the other.
      h.Markup("<option").Attr("value", fmt::format("{:02d}", m));
      if (m == prevMonth) h.Markup(" selected");
      h.Markup(">").Text(T(ctx, "month." + std::to_string(m))).Markup("</option>");
    }
    h.Markup("</select></div><p class=\"mt-1 text-xs text-gray-600\">")
        .Text(T(ctx, "pm.statements.gen_month_note"))
        .Markup("</p></fieldset>");
    // Ticked to begin with. A browser leaves an unticked checkbox out of the post altogether, so
    // the receiver has to read a missing auto_pull as off.
    h.Markup(
         "<label class=\"flex items-center gap-2 text-sm text-gray-700\"><input type=\"checkbox\" name=\"auto_pull\" checked "
         "class=\"h-4 w-4 rounded border-gray-300\"> ")
        .Text(T(ctx, "pm.statements.gen_auto_pull"))
        .Markup("</label>");
    h.Markup(
         "<div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm "
         "font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "pm.statements.gen_btn"))
        .Markup("</button><a href=\"/app/pm/statements\" class=\"text-sm text-gray-700 hover:underline\">")
        .Text(T(ctx, "pm.statements.cancel"))
        .Markup("</a></div></form></div>");
  });
}

// The status decides what is offered. A draft can be emailed, marked as sent, paid or deleted, and
// its lines can be added or removed; a sent statement can still be marked as paid; any other
// status offers none of these. Notes can be saved in each state. These tests shape the page only,
// so the handlers behind the forms need their own.
void PMStatementDetail(Html& h, const http::RequestContext& ctx, const OwnerStatement& s, std::string_view flash,
                       bool canEmail, std::string_view today) {
  const std::string title = s.LandlordName + " - " + stmtMonthLong(s.PeriodStart);
  // The forms on this page all post to addresses below this one, such as the notes or a line's
  // removal, so the statement's ID is put in once, here.
  const std::string base = "/app/pm/statements/" + s.ID;
  const bool draft = s.Status == "draft";
  App(h, ctx, AppArgs{title, "pm-statements", std::string(flash)}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { statusBadge(h, ctx, s.Status); });
    h.Markup("<div class=\"grid grid-cols-1 lg:grid-cols-3 gap-6\"><div class=\"space-y-6\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900 mb-3\">")
          .Text(T(ctx, "pm.statements.section_summary"));
      h.Markup("</h2><dl class=\"space-y-2 text-sm\">");
      auto row = [&](std::string_view key, std::string value, std::string_view cls) {
        h.Markup("<div class=\"flex justify-between\"><dt class=\"text-gray-600\">").Text(T(ctx, key));
        h.Markup("</dt><dd").Attr("class", cls).Markup(">").Text(value).Markup("</dd></div>");
      };
      // summaryRows decides which rows appear and in what order. The gross rent is tested first
      // and keeps its own style whatever its sign; among the others a negative amount is red. The
      // label comes from summaryKey, so the loop needs no change for a further item.
      for (const auto& r : statements::summaryRows(statementTotals(s)))
        row(statements::summaryKey(r.Item), model::FormatMoneyCentsExact(r.Cents),
            r.Item == statements::SummaryItem::GrossRent ? "font-mono font-medium text-gray-900"
            : r.Cents < 0                                ? "font-mono text-red-700"
                                                         : "font-mono text-gray-900");
      h.Markup(
           "<div class=\"flex justify-between border-t border-gray-200 pt-2\"><dt class=\"font-bold text-gray-900\">")
          .Text(T(ctx, "pm.statements.net_payout"));
      // A payout of exactly zero counts as green; red is for a landlord who ends up owing.
      h.Markup("</dt><dd")
          .Attr("class",
                std::string("font-mono font-bold ") + (s.NetPayoutCents >= 0 ? "text-green-700" : "text-red-700"));
      h.Markup(">").Text(model::FormatMoneyCentsExact(s.NetPayoutCents)).Markup("</dd></div></dl>");
      // The reference belongs to the payout and is looked at only when there is a date, so a
      // reference alone is not shown. An unset one and an empty one are treated alike, which
      // avoids a label with nothing beside it.
      if (s.PayoutDate) {
        h.Markup(
             "<dl class=\"mt-3 border-t border-gray-200 pt-2 text-xs text-gray-700\"><div class=\"flex justify-between\"><dt>")
            .Text(T(ctx, "pm.statements.payout_date"))
            .Markup("</dt><dd>")
            .Text(stmtDay(*s.PayoutDate))
            .Markup("</dd></div>");
        if (s.PayoutReference && !s.PayoutReference->empty())
          h.Markup("<div class=\"flex justify-between\"><dt>")
              .Text(T(ctx, "pm.statements.payout_ref"))
              .Markup("</dt><dd class=\"font-mono\">")
              .Text(*s.PayoutReference)
              .Markup("</dd></div>");
        h.Markup("</dl>");
      }
      // stmtDay keeps the date part of the value and drops any time after it.
      if (s.EmailedAt)
        h.Markup("<p class=\"mt-2 text-xs text-gray-600\">")
            .Text(T(ctx, "pm.statements.emailed_at") + ": " + stmtDay(*s.EmailedAt))
            .Markup("</p>");
      h.Markup("</div>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<form method=\"post\" class=\"p-4\"").Attr("action", base + "/notes").Markup(">");
      CSRFField(h, ctx);
      h.Markup("<label for=\"notes\" class=\"block text-base font-semibold text-gray-900 mb-2\">")
          .Text(T(ctx, "pm.statements.notes"))
          .Markup("</label>");
      h.Markup(
          "<textarea id=\"notes\" name=\"notes\" rows=\"3\" maxlength=\"2000\" class=\"block w-full resize-y rounded-md border border-gray-300 px-3 py-2 text-sm\">");
      // Unset notes show as an empty box. The text goes between the tags because a textarea has no
      // value attribute. The length limit on the tag works in the browser alone, so it does not
      // replace a check on receipt.
      h.Text(s.Notes.value_or(""))
          .Markup(
              "</textarea><button type=\"submit\" class=\"mt-2 rounded-lg bg-gray-100 px-3 py-1.5 text-sm text-gray-800 hover:bg-gray-200\">");
      h.Text(T(ctx, "pm.statements.save_notes")).Markup("</button></form>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4 space-y-3\"><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.statements.section_actions"))
          .Markup("</h2>");
      if (draft) {
        // Without email the button gives way to an explanation. The send action below is separate
        // and does not depend on canEmail, so a draft can still be marked as sent by hand.
        if (canEmail)
          postButton(h, ctx, base + "/email", T(ctx, "pm.statements.action_email"),
                     "bg-indigo-600 text-white hover:bg-indigo-700", T(ctx, "pm.statements.action_email_confirm"));
        else
          h.Markup("<p class=\"text-xs text-gray-700\">")
              .Text(T(ctx, "pm.statements.email_unavailable"))
              .Markup("</p>");
        postButton(h, ctx, base + "/send", T(ctx, "pm.statements.action_send"),
                   "border border-indigo-200 text-indigo-700 hover:bg-indigo-50",
                   T(ctx, "pm.statements.action_send_confirm"));
      }
      // A draft may go straight to paid without being sent first. The two payout inputs are passed
      // as a callback, so that postButton places them inside its form and they are posted along
      // with the button.
      if (draft || s.Status == "sent")
        postButton(
            h, ctx, base + "/paid", T(ctx, "pm.statements.action_paid"), "bg-green-700 text-white hover:bg-green-800",
            T(ctx, "pm.statements.action_paid_confirm"), [&](Html& h) {
              h.Markup("<label for=\"payout_reference\" class=\"block text-xs text-gray-700\">")
                  .Text(T(ctx, "pm.statements.field_payout_ref"));
              h.Markup(
                  "</label><input id=\"payout_reference\" name=\"payout_reference\" type=\"text\" maxlength=\"100\" class=\"block w-full rounded-md border border-gray-300 px-2 py-1 text-sm\">");
              h.Markup("<label for=\"payout_date\" class=\"block text-xs text-gray-700\">")
                  .Text(T(ctx, "pm.statements.payout_date"));
              // Filled with today as the likely date, but open to change. Neither this input nor
              // the reference is required, so both may arrive empty.
              h.Markup(
                   "</label><input id=\"payout_date\" name=\"payout_date\" type=\"date\" class=\"block w-full rounded-md border border-gray-300 px-2 py-1 text-sm\"")
                  .Attr("value", today)
                  .Markup(">");
            });
      // Kept to drafts and put last, away from the usual steps, with a confirmation text of its
      // own.
      if (draft)
        postButton(h, ctx, base + "/delete", T(ctx, "pm.statements.action_delete"),
                   "border border-red-200 text-red-700 hover:bg-red-50", T(ctx, "pm.statements.action_delete_confirm"));
      h.Markup("<a href=\"/app/pm/statements\" class=\"block text-center text-sm text-gray-700 hover:underline\">")
          .Text(T(ctx, "pm.statements.back"))
          .Markup("</a></div>");
    });
    h.Markup("</div><div id=\"lines\" class=\"lg:col-span-2\">");
    Card(h, [&](Html& h) {
      h.Markup(
           "<div class=\"flex items-center justify-between p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.statements.section_lines"))
          .Markup("</h2><span class=\"text-xs text-gray-600\">")
          .Text(TfCount(ctx, "pm.statements.items_count", static_cast<long>(s.Lines.size())))
          .Markup("</span></div>");
      if (s.Lines.empty()) {
        h.Markup("<p class=\"px-4 pb-4 text-center text-sm text-gray-600\">")
            .Text(T(ctx, "pm.statements.no_lines"))
            .Markup("</p>");
      } else {
        h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
            .Attr("aria-label", T(ctx, "pm.statements.section_lines"))
            .Markup("><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr>");
        h.Markup(
             "<th scope=\"col\" class=\"hidden sm:table-cell px-4 py-2 text-left text-xs font-medium text-gray-600\">")
            .Text(T(ctx, "pm.statements.line_date"));
        h.Markup("</th><th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-medium text-gray-600\">")
            .Text(T(ctx, "pm.statements.line_description"));
        h.Markup(
             "</th><th scope=\"col\" class=\"hidden md:table-cell px-4 py-2 text-left text-xs font-medium text-gray-600\">")
            .Text(T(ctx, "pm.statements.line_type"));
        h.Markup("</th><th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-medium text-gray-600\">")
            .Text(T(ctx, "pm.statements.line_amount"))
            .Markup("</th>");
        // The extra heading and the remove cell in each row depend on the same flag. They must
        // change together, or the table would have more headings than cells.
        if (draft)
          h.Markup("<th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
              .Text(T(ctx, "pm.statements.line_remove"))
              .Markup("</span></th>");
        h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
        for (const auto& l : s.Lines) {
          h.Markup("<tr><td class=\"hidden sm:table-cell px-4 py-3 text-gray-700\">");
          // Shows the day and short month, 5 Mar for 2024-03-05; the year can be read from the
          // page title. An undated line leaves the cell blank: without the test, part would return
          // 0 and the cell would show that 0 as a day.
          if (!l.LineDate.empty()) h.Text(std::to_string(part(l.LineDate, 8, 2)) + " " + monthName(l.LineDate, true));
          h.Markup("</td><td class=\"px-4 py-3 text-gray-900\">").Text(l.Description);
          h.Markup("</td><td class=\"hidden md:table-cell px-4 py-3 text-xs text-gray-600\">")
              .Text(T(ctx, "pm.statements.line." + l.LineType));
          // A line's sign gives its colour: amounts taken off are negative and red, while zero
          // stays dark.
          h.Markup("</td><td")
              .Attr("class", std::string("px-4 py-3 text-right font-mono text-sm ") +
                                 (l.AmountCents >= 0 ? "text-gray-900" : "text-red-700"));
          h.Markup(">").Text(model::FormatMoneyCentsExact(l.AmountCents)).Markup("</td>");
          if (draft) {
            // Each line gets a small form of its own inside its cell, because forms can't be
            // nested and each removal needs its own address with the line's ID. The hidden
            // description in the button tells these otherwise equal buttons apart.
            h.Markup("<td class=\"px-4 py-3 text-right\"><form method=\"post\"")
                .Attr("action", base + "/lines/" + l.ID + "/delete");
            h.Attr("data-confirm", T(ctx, "pm.statements.line_remove_confirm")).Markup(">");
            CSRFField(h, ctx);
            h.Markup("<button type=\"submit\" class=\"text-xs text-red-700 hover:text-red-800 hover:underline\">")
                .Text(T(ctx, "pm.statements.line_remove"));
            h.Markup("<span class=\"sr-only\"> ").Text(l.Description).Markup("</span></button></form></td>");
          }
          h.Markup("</tr>");
        }
        h.Markup("</tbody></table></div>");
      }
      // The add form stands outside the test for an empty list, so the first line of a draft can
      // be entered here too.
      if (draft) {
        h.Markup("<form method=\"post\" class=\"border-t border-gray-200 bg-gray-50 p-4\"")
            .Attr("action", base + "/lines")
            .Markup(">");
        CSRFField(h, ctx);
        h.Markup("<h3 class=\"mb-2 text-sm font-medium text-gray-800\">")
            .Text(T(ctx, "pm.statements.add_line"))
            .Markup("</h3>");
        h.Markup("<div class=\"grid grid-cols-2 sm:grid-cols-4 gap-2\"><label class=\"sr-only\" for=\"line_type\">")
            .Text(T(ctx, "pm.statements.line_type"));
        h.Markup(
            "</label><select id=\"line_type\" name=\"line_type\" required class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\"><option value=\"\">");
        h.Text(T(ctx, "pm.statements.line_type") + "…").Markup("</option>");
        // The choices come from statementLineTypes, and the same wording keys label the lines in
        // the table above, so a type reads the same in both places.
        for (const auto& t : statementLineTypes())
          h.Markup("<option").Attr("value", t).Markup(">").Text(T(ctx, "pm.statements.line." + t)).Markup("</option>");
        h.Markup("</select><label class=\"sr-only\" for=\"line_description\">")
            .Text(T(ctx, "pm.statements.line_description"));
        h.Markup(
             "</label><input id=\"line_description\" name=\"description\" type=\"text\" required maxlength=\"300\" class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
            .Attr("placeholder", T(ctx, "pm.statements.line_description"))
            .Markup(">");
        h.Markup("<label class=\"sr-only\" for=\"amount_dollars\">").Text(T(ctx, "pm.statements.line_amount"));
        // The step allows whole cents. No minimum is set, so the browser also accepts a negative
        // amount, which is how a deduction is entered.
        h.Markup(
             "</label><input id=\"amount_dollars\" name=\"amount_dollars\" type=\"number\" step=\"0.01\" required class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
            .Attr("placeholder", T(ctx, "pm.statements.amount_hint"))
            .Markup(">");
        h.Markup(
             "<button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700\">")
            .Text(T(ctx, "pm.statements.add_line"))
            .Markup("</button></div></form>");
      }
    });
    h.Markup("</div></div>");
  });
}

// One card for a landlord's page: the fees in force with a remove button each, then a form to add
// another. The form appears whether or not fees exist, and today fills in its starting date.
void PMFeeScheduleCard(Html& h, const http::RequestContext& ctx, std::string_view contactID,
                       const std::vector<FeeSchedule>& fees, std::string_view today) {
  // Adding posts to this address itself; removing posts to the fee's ID and delete below it.
  const std::string base = "/app/pm/contacts/" + std::string(contactID) + "/fees";
  Card(h, [&](Html& h) {
    h.Markup(
        "<section id=\"fee-schedule\" class=\"p-4\"><div class=\"flex items-baseline justify-between\"><h2 class=\"text-base font-semibold text-gray-900\">");
    h.Text(T(ctx, "pm.contacts.section_fees"))
        .Markup("</h2><span class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "pm.contacts.fees_current"));
    h.Markup("</span></div>");
    if (fees.empty()) {
      h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(T(ctx, "pm.contacts.fees_empty")).Markup("</p>");
    } else {
      h.Markup(
          "<table class=\"mt-2 min-w-full text-sm\"><thead><tr><th scope=\"col\" class=\"py-2 text-left text-xs font-medium text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.fee_type"))
          .Markup("</th><th scope=\"col\" class=\"py-2 text-right text-xs font-medium text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.fee_rate"))
          .Markup(
              "</th><th scope=\"col\" class=\"hidden sm:table-cell py-2 text-center text-xs font-medium text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.fee_gst"))
          .Markup("</th><th scope=\"col\" class=\"py-2 text-right text-xs font-medium text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.fee_from"))
          .Markup("</th><th scope=\"col\"><span class=\"sr-only\">")
          .Text(T(ctx, "pm.contacts.fee_remove"));
      h.Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& f : fees) {
        // The meaning of Rate depends on RateType. A percent of 8.5 shows as 8.50%, a markup of 10
        // as +10.00%, and any other type is taken as dollars: 500 becomes 50000 cents. llround
        // matters because the product is a floating-point number: 19.99 times 100 comes out just
        // under 1999, and cutting it off would lose a cent.
        std::string rate = f.RateType == "percent"          ? fmt::format("{:.2f}%", f.Rate)
                           : f.RateType == "markup_percent" ? fmt::format("+{:.2f}%", f.Rate)
                                                            : model::FormatMoneyCentsExact(std::llround(f.Rate * 100));
        h.Markup("<tr><td class=\"py-2\">")
            .Text(T(ctx, "pm.fee." + f.FeeType))
            .Markup("</td><td class=\"py-2 text-right font-mono\">")
            .Text(rate);
        h.Markup("</td><td class=\"hidden sm:table-cell py-2 text-center\">");
        // Tells whether the rate already contains GST or has it added on top, which changes what
        // the landlord pays for the same figure.
        if (f.GSTInclusive)
          h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "pm.contacts.fee_gst_incl")).Markup("</span>");
        else h.Markup("<span class=\"text-green-800\">").Text(T(ctx, "pm.contacts.fee_gst_plus")).Markup("</span>");
        h.Markup("</td><td class=\"py-2 text-right\">").Text(fmtDate(f.EffectiveFrom));
        h.Markup("</td><td class=\"py-2 text-right\"><form method=\"post\"")
            .Attr("action", base + "/" + f.ID + "/delete");
        h.Attr("data-confirm", T(ctx, "pm.contacts.fee_remove_confirm")).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<button type=\"submit\" class=\"text-xs text-red-700 hover:underline\">")
            .Text(T(ctx, "pm.contacts.fee_remove"));
        // Names the fee for screen readers, as the visible text of the remove buttons is the same
        // on each row.
        h.Markup("<span class=\"sr-only\"> ")
            .Text(T(ctx, "pm.fee." + f.FeeType))
            .Markup("</span></button></form></td></tr>");
      }
      h.Markup("</tbody></table>");
    }
    h.Markup("<form method=\"post\" class=\"mt-4 space-y-2\"").Attr("action", base).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<h3 class=\"text-sm font-medium text-gray-800\">")
        .Text(T(ctx, "pm.contacts.fee_add"))
        .Markup("</h3><div class=\"flex flex-wrap gap-2\">");
    h.Markup("<label class=\"sr-only\" for=\"fee_type\">").Text(T(ctx, "pm.contacts.fee_type")).Markup("</label>");
    h.Markup(
        "<select id=\"fee_type\" name=\"fee_type\" required class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\"><option value=\"\">");
    h.Text(T(ctx, "pm.contacts.fee_type_placeholder")).Markup("</option>");
    // Each value is posted, ends a wording key under pm.fee. and is looked up in the byFee table
    // of the script below, so a new type touches all three. A type missing from byFee, as other
    // is, leaves the chosen rate type alone. The std::string is needed because two C strings can't
    // be joined with a plus.
    for (auto t :
         {"management", "letting", "inspection", "lease_renewal", "maintenance_markup", "advertising", "other"})
      h.Markup("<option").Attr("value", t).Markup(">").Text(T(ctx, std::string("pm.fee.") + t)).Markup("</option>");
    h.Markup("</select><label class=\"sr-only\" for=\"rate_type\">")
        .Text(T(ctx, "pm.contacts.fee_rate_type"))
        .Markup("</label>");
    h.Markup(
        "<select id=\"rate_type\" name=\"rate_type\" required class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\">");
    // Percent is the starting choice, and the limit of 100 and the example on the rate input are
    // written to suit it. The script changes them only on a change event, so the starting values
    // have to agree by themselves.
    h.Markup("<option value=\"percent\" selected>").Text(T(ctx, "pm.fee.rate_type_percent")).Markup("</option>");
    h.Markup("<option value=\"fixed\">").Text(T(ctx, "pm.fee.rate_type_fixed")).Markup("</option>");
    h.Markup("<option value=\"markup_percent\">").Text(T(ctx, "pm.fee.rate_type_markup")).Markup("</option></select>");
    h.Markup("<label class=\"sr-only\" for=\"rate\">").Text(T(ctx, "pm.contacts.fee_rate")).Markup("</label>");
    h.Markup(
        "<input id=\"rate\" name=\"rate\" type=\"number\" step=\"0.01\" min=\"0\" max=\"100\" required placeholder=\"e.g. 8.5\" "
        "class=\"w-28 rounded-md border border-gray-300 px-2 py-1.5 text-sm\">");
    h.Markup(
        "<button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700\">");
    h.Text(T(ctx, "pm.contacts.fee_add"))
        .Markup(
            "</button></div><div class=\"flex flex-wrap items-center gap-2\">"
            "<label class=\"text-xs text-gray-700\" for=\"effective_from\">");
    h.Text(T(ctx, "pm.contacts.fee_effective_from"))
        .Markup(
            "</label><input id=\"effective_from\" name=\"effective_from\" "
            "type=\"date\" required class=\"rounded-md border border-gray-300 "
            "px-2 py-1 text-sm\"");
    // Completes the input tag opened in the markup just before, which is why that text ends
    // without its closing bracket.
    h.Attr("value", today).Markup("></div><label class=\"flex items-center gap-2 text-xs text-gray-700\">");
    // Ticked means GST is to be added, the reverse of the GSTInclusive flag that the table reads.
    // Whoever handles the post has to turn the one into the other.
    h.Markup("<input type=\"checkbox\" name=\"add_gst\" checked class=\"h-4 w-4 rounded border-gray-300\"> ")
        .Text(T(ctx, "pm.contacts.fee_add_gst"));
    h.Markup("</label></form></section>");
    // The fee type suggests its rate type; the rate type sets the rate's range and example.
    InlineScript(
        h, ctx,
        "(function(){var f=document.getElementById('fee_type'),r=document.getElementById('rate_type'),v=document.getElementById('rate');"
        "if(!f||!r||!v)return;var byFee={letting:'fixed',inspection:'fixed',advertising:'fixed',maintenance_markup:'markup_percent',"
        "management:'percent',lease_renewal:'percent'};function range(){var fixed=r.value==='fixed';v.max=fixed?'99999':'100';"
        "v.placeholder=fixed?'e.g. 500':'e.g. 8.5';}f.addEventListener('change',function(){if(byFee[f.value]){r.value=byFee[f.value];"
        "range();}});r.addEventListener('change',range);})();");
  });
}

// Returns the subject and the HTML; sending is up to the caller. The layout uses tables and inline
// styles because many mail programs ignore style sheets. The logo is referred to by the content ID
// logo, so the message must carry an image part with that ID for it to show.
PMStatementEmail PMStatementEmailHTML(const http::RequestContext& ctx, const OwnerStatement& s, std::string_view pmName,
                                      std::string_view siteURL, std::string_view portalURL) {
  PMStatementEmail m;
  const std::string period = stmtMonth(s.PeriodStart);
  // For March 2024 this gives the prefix, a dash, Mar 2024 and the manager's name in brackets. The
  // same short period is used again in the heading and the body text.
  m.Subject = T(ctx, "pm.stmt.email.subject_prefix") + " - " + period + " (" + std::string(pmName) + ")";
  Html h;
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "</head><body style=\"margin:0;background:#f9fafb;font-family:system-ui,-apple-system,sans-serif\">"
      "<table role=\"presentation\" width=\"100%\" style=\"background:#f9fafb;padding:32px 16px\"><tr><td align=\"center\">"
      "<table role=\"presentation\" width=\"600\" style=\"max-width:600px;width:100%;background:#ffffff;border:1px solid #e5e7eb;"
      "border-radius:12px\"><tr><td style=\"padding:24px 32px 0\"><img src=\"cid:logo\" alt=\"TallowBrook\" height=\"40\" "
      "style=\"display:block;height:40px;margin-bottom:8px\"></td></tr><tr><td style=\"padding:16px 32px 32px\">");
  h.Markup("<p style=\"font-size:18px;font-weight:700;color:#111827;margin:0 0 16px\">")
      .Text(T(ctx, "pm.stmt.email.heading_prefix") + " " + period);
  h.Markup("</p><p style=\"font-size:15px;color:#374151;margin:0 0 16px\">")
      .Text(mailer::greeting(T(ctx, "pm.stmt.email.dear"), s.LandlordName));
  h.Markup("</p><p style=\"font-size:14px;color:#374151;line-height:1.6;margin:0 0 16px\">")
      .Text(T(ctx, "pm.stmt.email.body_prefix") + " ");
  h.Markup("<strong>").Text(period).Markup("</strong> ").Text(T(ctx, "pm.stmt.email.body_suffix")).Markup("</p>");
  h.Markup(
      "<table role=\"presentation\" width=\"100%\" style=\"margin:16px 0;border:1px solid #e5e7eb;border-radius:8px;border-collapse:separate\">");
  // The given style is added after the fixed one, so it can extend it or, as a later declaration,
  // override it. The string_view is copied into a std::string because it can't be added to a
  // literal directly.
  auto row = [&](std::string_view key, const std::string& value, std::string_view style, std::string_view rowStyle) {
    h.Markup("<tr")
        .Attr("style", rowStyle)
        .Markup("><td style=\"font-size:14px;color:#6b7280;padding:10px 16px\">")
        .Text(T(ctx, key));
    h.Markup("</td><td")
        .Attr("style", "font-size:14px;text-align:right;padding:10px 16px;" + std::string(style))
        .Markup(">")
        .Text(value)
        .Markup("</td></tr>");
  };
  // The period runs from first to last day, such as 1 Mar 2024 to 31 Mar 2024, where the subject
  // names just the month.
  row("pm.stmt.email.col_period", stmtDay(s.PeriodStart) + " to " + stmtDay(s.PeriodEnd), "font-weight:600",
      "background:#f9fafb");
  row("pm.stmt.email.col_gross_rent", model::FormatMoneyCentsExact(s.GrossRentCents), "font-weight:600;color:#059669",
      "");
  row("pm.stmt.email.col_net_payout", model::FormatMoneyCentsExact(s.NetPayoutCents), "font-weight:700;color:#059669",
      "");
  // This paragraph is left open on purpose. If there is a portal link, the next block closes it
  // and opens another; the closing markup after that ends whichever paragraph is open at that
  // point.
  h.Markup("</table><p style=\"font-size:14px;color:#374151;line-height:1.6;margin:0 0 24px\">")
      .Text(T(ctx, "pm.stmt.email.review_note"));
  // An empty address leaves out the whole paragraph, note and link together, rather than writing a
  // link that leads nowhere.
  if (!portalURL.empty()) {
    h.Markup("</p><p style=\"font-size:14px;color:#374151;line-height:1.6;margin:0 0 24px\">")
        .Text(T(ctx, "pm.stmt.email.portal_note") + " ")
        .Markup("<a style=\"color:#0d9488;font-weight:600\"")
        .URLAttr("href", std::string(portalURL))
        .Markup(">")
        .Text(T(ctx, "pm.stmt.email.portal_link"))
        .Markup("</a>");
  }
  h.Markup(
      "</p><hr style=\"border:none;border-top:1px solid #e5e7eb;margin:0 0 16px\"><p style=\"font-size:12px;color:#9ca3af;margin:0\">");
  h.Text(T(ctx, "pm.stmt.email.footer_prefix") + " " + std::string(pmName) + " " +
         T(ctx, "pm.stmt.email.footer_using") + " ");
  // Without a site address the name stands as plain text, so the footer sentence still reads to
  // its end.
  if (siteURL.empty()) h.Text("TallowBrook");
  else h.Markup("<a style=\"color:#0d9488\"").URLAttr("href", std::string(siteURL)).Markup(">TallowBrook</a>");
  h.Markup("</p></td></tr></table></td></tr></table></body></html>");
  // The text is taken once the last tag has been written; anything added to h after this would not
  // reach the message.
  m.HTML = h.str();
  return m;
}

namespace {

// Gives the badge colours for an entry's type. A type without a line here still gets a grey badge,
// and its label is looked up separately by the ledger.
std::string trustBadgeClass(std::string_view t) {
  if (t == "receipt") return "bg-green-100 text-green-800";
  if (t == "adjustment") return "bg-purple-100 text-purple-800";
  if (t == "disbursement") return "bg-blue-100 text-blue-800";
  if (t == "fee") return "bg-amber-100 text-amber-800";
  if (t == "expense") return "bg-orange-100 text-orange-800";
  if (t == "refund") return "bg-red-100 text-red-800";
  return "bg-gray-100 text-gray-700";
}

// Writes the two tabs of the trust pages, with ledger telling which one is open. The open tab has
// the coloured line and aria-current, and the flag is read the other way round for the second tab,
// so exactly one is marked.
void trustTabs(Html& h, const http::RequestContext& ctx, bool ledger, std::string_view month) {
  const std::string on = "px-4 py-2 text-sm font-medium text-blue-700 border-b-2 border-blue-600";
  const std::string off =
      "px-4 py-2 text-sm font-medium text-gray-600 border-b-2 border-transparent hover:text-gray-800 hover:border-gray-300";
  h.Markup("<nav class=\"mb-4 flex border-b border-gray-200\"").Attr("aria-label", T(ctx, "pm.trust.tabs")).Markup(">");
  h.Markup("<a href=\"/app/pm/trust/ledger\"").Attr("class", ledger ? on : off);
  if (ledger) h.Markup(" aria-current=\"page\"");
  // The month goes into the reconcile link alone, so opening that tab again stays on the same
  // month: 2024-03 gives ?month=2024-03. The ledger page passes an empty month, and the link then
  // has no query.
  h.Markup(">")
      .Text(T(ctx, "pm.trust.tab_ledger"))
      .Markup("</a><a")
      .Attr("href", "/app/pm/trust/reconcile" + (month.empty() ? std::string() : "?month=" + std::string(month)));
  h.Attr("class", ledger ? off : on);
  if (!ledger) h.Markup(" aria-current=\"page\"");
  h.Markup(">").Text(T(ctx, "pm.trust.tab_reconcile")).Markup("</a></nav>");
}

}  // namespace

// Shows the money held, receipts still awaited, a landlord filter, the adjustment form and then
// the entries. The form comes before the test for an empty ledger, so an adjustment can also be
// the first entry.
void PMTrustLedgerPage(Html& h, const http::RequestContext& ctx, const PMTrustLedgerData& d) {
  const std::string title = T(ctx, "pm.trust.title");
  App(h, ctx, AppArgs{title, "pm-trust", ""}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      // The export keeps the landlord filter but not the position in the pages, so its address is
      // the same from whichever page of the ledger it is opened.
      h.Markup("<a").Attr("href", "/app/pm/trust/ledger.csv" + (d.FilterContactID.empty()
                                                                    ? std::string()
                                                                    : "?landlord_contact_id=" + d.FilterContactID));
      h.Markup(" class=\"text-sm text-blue-700 hover:underline\">")
          .Text(T(ctx, "pm.trust.reconcile.export_csv"))
          .Markup("</a>");
    });
    trustTabs(h, ctx, true, "");
    h.Markup(
         "<div class=\"mb-4 inline-block rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm text-gray-600\">")
        .Text(T(ctx, "pm.trust.total_held"))
        .Markup("</p><p class=\"text-2xl font-bold text-gray-900\" data-figure=\"held\">")
        .Text(model::FormatMoneyCentsExact(d.TotalHeldCents))
        .Markup("</p></div>");
    // The block appears only when something is awaited. The count, the sum and the list each come
    // from d and are not worked out from one another here.
    if (d.AwaitingCount > 0) {
      h.Markup(
           "<section class=\"mb-4 rounded-lg border border-teal-200 bg-teal-50 p-4\" id=\"trust-awaiting\"><h2 class=\"text-sm "
           "font-semibold text-teal-900\">")
          .Text(T(ctx, "pm.trust.awaiting_title"));
      h.Markup("</h2><p class=\"text-2xl font-bold text-teal-900\" data-figure=\"awaiting\">")
          .Text(model::FormatMoneyCentsExact(d.AwaitingCents));
      h.Markup("</p><p class=\"text-xs text-teal-900\">").Text(Tf(ctx, "pm.trust.awaiting_note", d.AwaitingCount));
      h.Markup("</p><ul class=\"mt-2 divide-y divide-teal-100 text-sm text-teal-900\">");
      for (const auto& r : d.Awaiting) {
        h.Markup("<li class=\"flex flex-wrap justify-between gap-2 py-1\"><span>")
            .Text(stmtDay(r.Date) + " · " + r.PropertyAddress);
        h.Markup("</span><span class=\"font-mono\">")
            .Text(model::FormatMoneyCentsExact(r.Cents))
            .Markup("</span></li>");
      }
      h.Markup("</ul></section>");
    }
    // With fewer than two landlords there is nothing to choose between. The form uses get, so the
    // filter ends up in the address, and since it holds no cursor, a new choice starts again at
    // the newest entries. The button does the same as the automatic submit, for a browser without
    // scripts.
    if (d.Contacts.size() >= 2) {
      h.Markup(
          "<form method=\"get\" action=\"/app/pm/trust/ledger\" class=\"mb-4 flex items-center gap-2\"><label for=\"filter_landlord\" class=\"text-sm text-gray-700\">");
      h.Text(T(ctx, "pm.trust.filter_landlord"))
          .Markup(
              "</label><select id=\"filter_landlord\" name=\"landlord_contact_id\" data-autosubmit "
              "class=\"rounded-md border border-gray-300 px-2 py-1.5 text-sm\"><option value=\"\">");
      h.Text(T(ctx, "pm.trust.all_landlords")).Markup("</option>");
      for (const auto& c : d.Contacts) {
        h.Markup("<option").Attr("value", c.ID);
        if (c.ID == d.FilterContactID) h.Markup(" selected");
        h.Markup(">").Text(c.Name).Markup("</option>");
      }
      h.Markup(
           "</select><button type=\"submit\" class=\"rounded-md border border-gray-300 bg-white px-2 py-1.5 text-sm text-gray-800\">")
          .Text(T(ctx, "pm.trust.filter_apply"))
          .Markup("</button></form>");
    }
    // Holds the values to show in the form. After a refused adjustment they are what was typed
    // before, so that nothing has to be entered again; the error text then also opens the section,
    // which would otherwise hide the message.
    const auto& typed = d.Adjust;
    h.Markup("<details class=\"mb-4 rounded-lg border border-gray-200 bg-white\"");
    if (!d.AdjustError.empty()) h.Markup(" open");
    h.Markup("><summary class=\"cursor-pointer p-4 text-sm font-medium text-gray-900\">+ ");
    h.Text(T(ctx, "pm.trust.adjust.title")).Markup("</summary>");
    if (!d.AdjustError.empty())
      h.Markup("<div role=\"alert\" class=\"mx-4 mb-3 rounded-lg bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.AdjustError)
          .Markup("</div>");
    h.Markup(
        "<form method=\"post\" action=\"/app/pm/trust/ledger/adjust\" class=\"grid grid-cols-1 sm:grid-cols-2 gap-3 p-4 pt-0\">");
    CSRFField(h, ctx);
    h.Markup("<fieldset><legend class=\"text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.direction"));
    h.Markup(
        "</legend><label class=\"mr-4 text-sm text-gray-800\"><input type=\"radio\" name=\"direction\" value=\"credit\"");
    // Anything other than debit selects credit, an empty direction included. The two tests are
    // exact opposites, so one radio button is always checked and never both.
    if (typed.Direction != "debit") h.Markup(" checked");
    h.Markup(" class=\"accent-green-600\"> ");
    h.Text(T(ctx, "pm.trust.adjust.credit"))
        .Markup(
            "</label><label class=\"text-sm text-gray-800\"><input type=\"radio\" name=\"direction\" value=\"debit\"");
    if (typed.Direction == "debit") h.Markup(" checked");
    h.Markup(" class=\"accent-red-600\"> ");
    h.Text(T(ctx, "pm.trust.adjust.debit")).Markup("</label></fieldset>");
    h.Markup("<div><label for=\"adj_landlord\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.landlord"));
    // The first entry has an empty value and the select isn't required, so an adjustment can be
    // posted without a landlord.
    h.Markup(
        "</label><select id=\"adj_landlord\" name=\"landlord_contact_id\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"><option value=\"\">");
    h.Text(T(ctx, "pm.trust.adjust.no_landlord")).Markup("</option>");
    for (const auto& c : d.Contacts) {
      h.Markup("<option").Attr("value", c.ID);
      if (c.ID == typed.ContactID) h.Markup(" selected");
      h.Markup(">").Text(c.Name).Markup("</option>");
    }
    h.Markup("</select></div><div><label for=\"adj_amount\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.amount"));
    // A text input rather than a number one, so that a refused amount comes back just as it was
    // typed: a number input would blank a value it can't read. inputmode still brings up the
    // number keys on a phone.
    h.Markup(
         "</label><input id=\"adj_amount\" name=\"amount\" type=\"text\" inputmode=\"decimal\" required placeholder=\"0.00\" "
         "class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("value", typed.Amount)
        .Markup("></div>");
    h.Markup("<div><label for=\"adj_date\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.date"));
    h.Markup(
         "</label><input id=\"adj_date\" name=\"entry_date\" type=\"date\" required class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("value", typed.Date)
        .Markup("></div>");
    h.Markup(
         "<div class=\"sm:col-span-2\"><label for=\"adj_description\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.description"));
    h.Markup(
         "</label><input id=\"adj_description\" name=\"description\" type=\"text\" required maxlength=\"255\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("placeholder", T(ctx, "pm.trust.adjust.description_placeholder"))
        .Attr("value", typed.Description)
        .Markup("></div>");
    h.Markup("<div class=\"sm:col-span-2\"><label for=\"adj_notes\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.trust.adjust.notes"));
    // An adjustment must have notes, which the star, the required attribute and the hint all tell
    // the user. Typed notes go between the tags, not into a value attribute.
    h.Markup(
         " <span class=\"text-red-700\" aria-hidden=\"true\">*</span></label><textarea id=\"adj_notes\" name=\"notes\" rows=\"2\" required maxlength=\"1000\" "
         "aria-describedby=\"adj_notes_hint\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("placeholder", T(ctx, "pm.trust.adjust.notes_placeholder"))
        .Markup(">")
        .Text(typed.Notes)
        .Markup("</textarea><p id=\"adj_notes_hint\" class=\"mt-1 text-xs text-gray-600\">")
        .Text(T(ctx, "pm.trust.adjust.notes_hint"))
        .Markup("</p></div>");
    h.Markup(
         "<div><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "pm.trust.adjust.submit"))
        .Markup("</button></div></form></details>");
    // The test looks at this page's entries. The return leaves out the table and also the links
    // between pages.
    if (d.Entries.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-6 text-center\"><p class=\"font-medium text-gray-900\">")
            .Text(T(ctx, "pm.trust.empty"));
        h.Markup("</p><p class=\"mt-1 text-sm text-gray-600\">")
            .Text(T(ctx, "pm.trust.empty_desc"))
            .Markup("</p></div>");
      });
      return;
    }
    // Under a filter the column would repeat one name on each row, so it is left out. The heading
    // and the cell both read this flag and must go on doing so, to keep the columns in line.
    const bool showLandlord = d.FilterContactID.empty();
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "pm.trust.title"))
          .Markup("><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr>");
      auto th = [&](std::string_view key, std::string_view cls) {
        h.Markup("<th scope=\"col\"")
            .Attr("class", "px-4 py-2 text-xs font-medium text-gray-600 " + std::string(cls))
            .Markup(">")
            .Text(T(ctx, key))
            .Markup("</th>");
      };
      th("pm.trust.col_date", "text-left");
      th("pm.trust.col_type", "text-left");
      th("pm.trust.col_description", "text-left");
      if (showLandlord) th("pm.trust.col_landlord", "text-left hidden md:table-cell");
      th("pm.trust.col_amount", "text-right");
      th("pm.trust.col_balance", "text-right hidden lg:table-cell");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
      for (const auto& e : d.Entries) {
        // The direction comes from the entry's type and the amount is stored without it: a debit
        // of 5000 cents is printed as minus 5000 and in red, a credit of the same size as plus
        // 5000 and in green.
        const bool debit = statements::isTrustDebit(e.EntryType);
        h.Markup("<tr><td class=\"px-4 py-2 whitespace-nowrap text-gray-800\">").Text(stmtDay(e.EntryDate));
        h.Markup("</td><td class=\"px-4 py-2\"><span")
            .Attr("class",
                  "inline-flex items-center px-2 py-0.5 rounded text-xs font-medium " + trustBadgeClass(e.EntryType));
        h.Markup(">")
            .Text(T(ctx, "pm.trust.type_" + e.EntryType))
            .Markup("</span></td><td class=\"px-4 py-2 max-w-xs truncate text-gray-900\">")
            .Text(e.Description)
            .Markup("</td>");
        if (showLandlord)
          h.Markup("<td class=\"px-4 py-2 hidden md:table-cell text-gray-700\">").Text(e.LandlordName).Markup("</td>");
        h.Markup("<td")
            .Attr("class", std::string("px-4 py-2 text-right font-mono ") + (debit ? "text-red-700" : "text-green-800"))
            .Markup(">");
        h.Text(model::FormatMoneyCentsSigned(debit ? -e.AmountCents : e.AmountCents))
            .Markup(
                "</td><td class=\"px-4 py-2 text-right font-mono text-gray-700 hidden lg:table-cell\" data-testid=\"trust-balance\">");
        // The balance is printed as it comes with the entry. It can't be added up here, since a
        // page holds just a part of the ledger.
        h.Text(model::FormatMoneyCentsExact(e.RunningBalance)).Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      // The bar is left out when the ledger fits on one page: no cursor means nothing older, and
      // the first page has nothing newer.
      if (!d.NextCursor.empty() || !d.FirstPage) {
        h.Markup("<div class=\"flex justify-between p-4 text-sm\">");
        // Kept without a question mark or ampersand, because the two links join it differently.
        // For contact c1 the newest link ends in ?landlord_contact_id=c1, and the older one adds
        // &before= and the cursor. Without a filter they end in nothing and in ?before= with the
        // cursor.
        const std::string filter =
            d.FilterContactID.empty() ? std::string() : "landlord_contact_id=" + d.FilterContactID;
        if (!d.FirstPage)
          h.Markup("<a class=\"text-blue-700 hover:underline\"")
              .Attr("href", "/app/pm/trust/ledger" + (filter.empty() ? std::string() : "?" + filter))
              .Markup(">")
              .Text(T(ctx, "pm.trust.newest"))
              .Markup("</a>");
        else h.Markup("<span></span>");
        // On the first page an empty span takes the place of the other link, so that this one
        // stays on the right.
        if (!d.NextCursor.empty())
          h.Markup("<a class=\"text-blue-700 hover:underline\"")
              .Attr("href", "/app/pm/trust/ledger?" + (filter.empty() ? std::string() : filter + "&") +
                                "before=" + d.NextCursor)
              .Markup(">")
              .Text(T(ctx, "pm.trust.older"))
              .Markup("</a>");
        h.Markup("</div>");
      }
    });
  });
}

// Shows one month of the trust account, a row per landlord from opening to closing balance. The
// month names in d are ready-made parameters, so no month arithmetic is done here.
void PMTrustReconcilePage(Html& h, const http::RequestContext& ctx, const PMTrustReconcileData& d) {
  const std::string title = T(ctx, "pm.trust.reconcile.title");
  App(h, ctx, AppArgs{title, "pm-trust", ""}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup(
           "<a href=\"/app/pm/trust/ledger.csv\" class=\"inline-flex items-center gap-1 text-sm text-blue-700 hover:underline\">")
          .Text(T(ctx, "pm.trust.reconcile.export_csv"))
          .Markup("</a>");
    });
    trustTabs(h, ctx, false, d.MonthParam);
    h.Markup("<div class=\"mb-4 flex items-center gap-3\"><a")
        .Attr("href", "/app/pm/trust/reconcile?month=" + d.PrevMonthParam);
    h.Attr("aria-label", T(ctx, "pm.trust.reconcile.prev_month"))
        .Markup(" class=\"rounded p-1 text-gray-700 hover:bg-gray-100\">&lsaquo;</a>");
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-800\">").Text(stmtMonthLong(d.PeriodStart)).Markup("</h2>");
    // The current month is the last one on offer, so there is no link forward from it. The link
    // back has no such limit.
    if (!d.IsCurrentMonth)
      h.Markup("<a")
          .Attr("href", "/app/pm/trust/reconcile?month=" + d.NextMonthParam)
          .Attr("aria-label", T(ctx, "pm.trust.reconcile.next_month"))
          .Markup(" class=\"rounded p-1 text-gray-700 hover:bg-gray-100\">&rsaquo;</a>");
    h.Markup(
        "</div><div class=\"mb-4 inline-block rounded-lg border border-gray-200 bg-white p-4\"><p class=\"text-sm text-gray-600\">");
    h.Text(T(ctx, "pm.trust.reconcile.total_liability"))
        .Markup("</p><p class=\"text-2xl font-bold text-gray-900\" data-figure=\"liability\">");
    h.Text(model::FormatMoneyCentsExact(d.TotalLiabilityCents)).Markup("</p><p class=\"text-xs text-gray-600 mt-1\">");
    // An AsAt date takes precedence; when it is empty, the figure is dated to the end of the
    // period. For March 2024 that would read 31 Mar 2024.
    h.Text(T(ctx, "pm.trust.reconcile.as_at") + " " + stmtDay(d.AsAt.empty() ? d.PeriodEnd : d.AsAt))
        .Markup("</p></div>");
    // The liability above has been written by now, so it shows even for a month without rows. No
    // tag is open at this point, and the return skips the table and the note under it.
    if (d.Rows.empty()) {
      h.Markup(
          "<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center\"><p class=\"font-medium text-gray-700\">");
      h.Text(T(ctx, "pm.trust.reconcile.empty"))
          .Markup("</p><p class=\"mt-1 text-sm text-gray-600\">")
          .Text(T(ctx, "pm.trust.reconcile.empty_desc"));
      h.Markup("</p></div>");
      return;
    }
    // Column sums for the foot of the table, added up row by row as the rows are written. Closing
    // has no sum here: its foot takes d.TotalLiabilityCents, the figure at the top of the page.
    std::int64_t opening = 0, receipts = 0, disb = 0, fees = 0, expenses = 0;
    h.Markup("<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\" role=\"region\"")
        .Attr("aria-label", T(ctx, "pm.trust.reconcile.title"))
        .Markup(
            "><table class=\"min-w-full divide-y divide-gray-200 text-sm\">"
            "<thead class=\"bg-gray-50\"><tr>");
    auto th = [&](std::string_view key, std::string_view cls) {
      h.Markup("<th scope=\"col\"")
          .Attr("class", "px-4 py-3 font-medium " + std::string(cls))
          .Markup(">")
          .Text(T(ctx, key))
          .Markup("</th>");
    };
    th("pm.trust.col_landlord", "text-left text-gray-700");
    th("pm.trust.reconcile.opening", "text-right text-gray-700");
    th("pm.trust.reconcile.receipts", "text-right text-green-800");
    th("pm.trust.reconcile.disbursements", "text-right text-blue-800");
    th("pm.trust.reconcile.fees", "text-right text-amber-800");
    th("pm.trust.reconcile.expenses", "text-right text-orange-800");
    th("pm.trust.reconcile.closing", "text-right text-gray-700");
    h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
    // Takes an amount stored without its direction and a sign that supplies it: 2500 with a minus
    // prints as minus 2500 cents. Zero gets no sign and is greyed, so that the columns with
    // movement stand out.
    auto cell = [&](std::int64_t v, std::string_view sign, std::string_view color) {
      h.Markup("<td").Attr("class", "px-4 py-3 text-right font-mono " + std::string(color)).Markup(">");
      if (v > 0) h.Text(model::FormatMoneyCentsSigned(sign == "-" ? -v : v));
      else h.Markup("<span class=\"text-gray-600\">").Text(model::FormatMoneyCentsExact(0)).Markup("</span>");
      h.Markup("</td>");
    };
    // Red for an overdrawn balance, grey for zero, green above it. Used for each closing balance
    // and for the total, so both follow the same rule.
    auto balanceClass = [](std::int64_t v) {
      return v < 0 ? "text-red-700 font-semibold" : v == 0 ? "text-gray-600" : "text-green-800 font-semibold";
    };
    for (const auto& r : d.Rows) {
      opening += r.OpeningBalanceCents, receipts += r.ReceiptsCents, disb += r.DisbursementsCents, fees += r.FeesCents,
          expenses += r.ExpensesCents;
      h.Markup(
           "<tr class=\"hover:bg-gray-50\"><th scope=\"row\" class=\"px-4 py-3 text-left font-medium text-gray-800\">")
          .Text(r.LandlordName);
      h.Markup("</th><td class=\"px-4 py-3 text-right font-mono text-gray-700\">")
          .Text(model::FormatMoneyCentsExact(r.OpeningBalanceCents))
          .Markup("</td>");
      cell(r.ReceiptsCents, "+", "text-green-800");
      cell(r.DisbursementsCents, "-", "text-blue-800");
      cell(r.FeesCents, "-", "text-amber-800");
      cell(r.ExpensesCents, "-", "text-orange-800");
      h.Markup("<td")
          .Attr("class", std::string("px-4 py-3 text-right font-mono ") + balanceClass(r.ClosingBalanceCents))
          .Markup(">");
      h.Text(model::FormatMoneyCentsExact(r.ClosingBalanceCents)).Markup("</td></tr>");
    }
    h.Markup(
        "</tbody><tfoot><tr class=\"bg-gray-50 border-t-2 border-gray-300 font-semibold\"><th scope=\"row\" class=\"px-4 py-3 text-left\">");
    h.Text(T(ctx, "pm.trust.reconcile.total"))
        .Markup("</th><td class=\"px-4 py-3 text-right font-mono text-gray-700\">")
        .Text(model::FormatMoneyCentsExact(opening));
    h.Markup("</td><td class=\"px-4 py-3 text-right font-mono text-green-800\">")
        .Text(model::FormatMoneyCentsSigned(receipts));
    // This sum and the two after it were added up as positive amounts and are negated when
    // printed, in line with the minus passed to cell for their rows.
    h.Markup("</td><td class=\"px-4 py-3 text-right font-mono text-blue-800\">")
        .Text(model::FormatMoneyCentsSigned(-disb));
    h.Markup("</td><td class=\"px-4 py-3 text-right font-mono text-amber-800\">")
        .Text(model::FormatMoneyCentsSigned(-fees));
    h.Markup("</td><td class=\"px-4 py-3 text-right font-mono text-orange-800\">")
        .Text(model::FormatMoneyCentsSigned(-expenses));
    h.Markup("</td><td")
        .Attr("class", std::string("px-4 py-3 text-right font-mono ") + balanceClass(d.TotalLiabilityCents))
        .Markup(">");
    h.Text(model::FormatMoneyCentsExact(d.TotalLiabilityCents)).Markup("</td></tr></tfoot></table></div>");
    h.Markup("<p class=\"mt-3 text-xs text-gray-600\">").Text(T(ctx, "pm.trust.reconcile.summary_note")).Markup("</p>");
  });
}

// Puts the cost of a maintenance job onto a draft statement. The job's details come first, then a
// notice if it has been billed, then the form, or a pointer to generating a statement when there
// is no draft.
void PMMaintenanceBillPage(Html& h, const http::RequestContext& ctx, const PMMaintenanceBillData& d) {
  const std::string title = T(ctx, "pm.maintenance.bill_title");
  // The error goes to App as the flash, marked by ERR:, and is repeated beside the form below.
  // Where no draft exists the form is left out, and the flash is then the one place the error
  // appears.
  App(h, ctx, AppArgs{title, "pm-maintenance", d.ErrMsg.empty() ? std::string() : "ERR:" + d.ErrMsg}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup(
        "<div class=\"max-w-lg space-y-4\"><div class=\"rounded-lg border border-gray-200 bg-white p-4 text-sm\"><p class=\"font-bold text-gray-900\">");
    h.Text(d.MaintenanceTitle).Markup("</p><p class=\"text-gray-700\">").Text(d.PropertyAddress).Markup("</p>");
    if (!d.LandlordName.empty())
      h.Markup("<p class=\"text-gray-700\">")
          .Text(T(ctx, "pm.maintenance.bill_landlord") + ": " + d.LandlordName)
          .Markup("</p>");
    // A cost of zero is left out here, though the form still shows it as 0.00 for the user to fill
    // in.
    if (d.ActualCostCents > 0)
      h.Markup("<p class=\"text-gray-700\">")
          .Text(model::FormatMoneyCentsExact(d.ActualCostCents) + " " + T(ctx, "pm.maintenance.bill_cost_label"))
          .Markup("</p>");
    h.Markup("</div>");
    // A notice with a link to the statement the job is on. It does not end the page: the form or
    // the no-draft message still follows.
    if (!d.BilledStatementID.empty()) {
      h.Markup("<p class=\"rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, "pm.maintenance.bill_already"));
      h.Markup(" <a class=\"underline\"")
          .Attr("href", "/app/pm/statements/" + d.BilledStatementID)
          .Markup(">")
          .Text(T(ctx, "pm.maintenance.bill_open_statement"));
      h.Markup("</a></p>");
    }
    // Lines can be added to drafts alone, so without one there is nothing to choose. Since the
    // return skips the closing markup at the end, this branch closes the outer div itself.
    if (d.DraftStatements.empty()) {
      h.Markup("<p class=\"rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, "pm.maintenance.bill_no_drafts"));
      h.Markup(" <a href=\"/app/pm/statements/generate\" class=\"font-medium underline\">")
          .Text(T(ctx, "pm.maintenance.bill_generate") + " →")
          .Markup("</a></p></div>");
      return;
    }
    if (!d.ErrMsg.empty()) h.Markup("<p role=\"alert\" class=\"text-sm text-red-700\">").Text(d.ErrMsg).Markup("</p>");
    h.Markup("<form method=\"post\" class=\"space-y-3 rounded-lg border border-gray-200 bg-white p-4\"")
        .Attr("action", "/app/pm/maintenance/" + d.MaintenanceID + "/bill")
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<div><label for=\"statement_id\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.maintenance.bill_select_stmt"));
    h.Markup(
        "</label><select id=\"statement_id\" name=\"statement_id\" required class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\">");
    // The months tell apart several drafts for the same landlord, as in Mar 2024 to Mar 2024.
    // There is no empty entry, so the browser starts with the first draft selected.
    for (const auto& s : d.DraftStatements)
      h.Markup("<option")
          .Attr("value", s.ID)
          .Markup(">")
          .Text(s.LandlordName + " - " + stmtMonth(s.PeriodStart) + " to " + stmtMonth(s.PeriodEnd))
          .Markup("</option>");
    h.Markup("</select></div><div><label for=\"bill_description\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.maintenance.bill_description"));
    // Starts from the job's title and can be reworded for the landlord before posting.
    h.Markup(
         "</label><input id=\"bill_description\" name=\"description\" type=\"text\" required maxlength=\"300\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("value", d.MaintenanceTitle)
        .Markup("></div><div><label for=\"bill_amount\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.maintenance.bill_amount"));
    // Turns cents into the dollar text the input expects with whole-number arithmetic, so nothing
    // is rounded: 12345 gives 123.45. The two-digit padding matters for small remainders, as 12305
    // must give 123.05 and not 123.5.
    h.Markup(
         "</label><div class=\"mt-1 flex items-center gap-1\"><span aria-hidden=\"true\">$</span><input id=\"bill_amount\" name=\"amount_dollars\" type=\"number\" "
         "step=\"0.01\" min=\"0\" required class=\"block w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
        .Attr("value", fmt::format("{}.{:02d}", d.ActualCostCents / 100, d.ActualCostCents % 100))
        .Markup(
            "></div></div><div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">");
    h.Text(T(ctx, "pm.maintenance.bill_submit"))
        .Markup("</button><a href=\"/app/pm/maintenance\" class=\"text-sm text-gray-700 hover:underline\">");
    h.Text(T(ctx, "pm.maintenance.cancel")).Markup("</a></div></form></div>");
  });
}

}  // namespace html
