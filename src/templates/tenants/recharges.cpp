// The utility recharge pages and e-mail.
#include "templates/tenants/recharges.h"

#include <fmt/format.h>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Renders the utility recharge pages of one tenancy and the mail that tells the tenant what is
// owed. The list links to the form and to each detail page. The form posts to the list's own path,
// and the detail page posts a status change to a path below it. The three pages write their
// content inside App and build their links from the same base path. The mail stands apart: it
// writes a complete HTML document without App and fixes its own language. Nothing is stored or
// calculated here; totals, statuses and times are printed as the caller filled them in.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// Ends in a space because the colour classes are appended directly after it; without the space the
// last class here and the first colour class would run together.
constexpr std::string_view kBtn = "inline-flex items-center px-4 py-2 text-sm font-medium rounded-lg text-white ";

// The caller opens and closes the box around this block, since the list puts it beside a button
// and the other pages put it on its own. The detail page passes the period as the title.
void heading(Html& h, std::string_view title, std::string_view address, std::string_view tenant) {
  h.Markup("<h1 class=\"text-lg font-semibold text-gray-900\">").Text(title).Markup("</h1>");
  h.Markup("<p class=\"text-sm text-gray-600\">")
      .Text(std::string(address) + " - " + std::string(tenant))
      .Markup("</p>");
}

// Each value does two jobs: it is the posted option value and the end of a translation key, so
// "gas" is labelled by "recharge.kind_gas". A new kind therefore needs a matching "recharge.kind_"
// text. The order here is the order in the select.
constexpr const char* kKinds[] = {"hot_water", "cold_water", "gas", "electricity", "other"};

}  // namespace

// The list, the detail page and the mail print their amounts through this one function, so a
// format change shows in all three. The form does not use it, because its amounts are text as
// typed.
std::string rechargeDollars(std::int64_t cents) { return model::FormatMoneyCents(cents); }

void TenantRechargeListPage(Html& h, const http::RequestContext& ctx, const TenantRechargeListData& d) {
  App(h, ctx, {.title = T(ctx, "recharge.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    // With tenancy "T1" this is "/app/tenancies/T1/recharges"; the new button adds "/new" and a
    // row adds "/" and the recharge's ID.
    const std::string base = "/app/tenancies/" + d.TenancyID + "/recharges";
    h.Markup("<div class=\"flex flex-wrap items-start justify-between gap-3 mb-6\"><div>");
    heading(h, T(ctx, "recharge.title"), d.PropertyAddress, d.TenantName);
    h.Markup("</div>");
    BtnPrimary(h, base + "/new", T(ctx, "recharge.new"));
    h.Markup("</div>");
    if (d.Recharges.empty()) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-8 text-center text-sm text-gray-600\">");
      h.Text(T(ctx, "recharge.empty")).Markup("</div>");
      // Leaves just the content callback, so control goes back to App. The div opened for the
      // empty text is already closed by then, and the table is not started.
      return;
    }
    h.Markup(
        "<div class=\"rounded-lg border border-gray-200 bg-white overflow-x-auto\" tabindex=\"0\"><table id=\"recharges\" "
        "class=\"min-w-full divide-y divide-gray-200\"><thead class=\"bg-gray-50\"><tr>");
    h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold text-gray-600\">")
        .Text(T(ctx, "recharge.col_period"));
    h.Markup("</th><th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold text-gray-600\">")
        .Text(T(ctx, "recharge.col_status"));
    h.Markup("</th><th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-semibold text-gray-600\">")
        .Text(T(ctx, "recharge.col_total"));
    h.Markup("</th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
    for (const auto& r : d.Recharges) {
      h.Markup(
          "<tr class=\"hover:bg-gray-50\"><td class=\"px-4 py-2 text-sm\"><a class=\"text-indigo-700 hover:underline\"");
      h.Attr("href", base + "/" + r.ID).Markup(">").Text(r.PeriodStart + " - " + r.PeriodEnd).Markup("</a></td>");
      h.Markup("<td class=\"px-4 py-2 text-sm\">")
          .Text(r.Status)
          .Markup(
              "</td><td class=\"px-4 py-2 text-sm text-right "
              "font-bold\">");
      h.Text(rechargeDollars(r.TotalCents)).Markup("</td></tr>");
    }
    h.Markup("</tbody></table></div>");
  });
}

// Serves both the blank form and the form shown again after a refused post: the period and the
// rows come from d as typed, and ErrMsg, when set, is shown above them.
void TenantRechargeFormPage(Html& h, const http::RequestContext& ctx, const TenantRechargeFormData& d) {
  App(h, ctx, {.title = T(ctx, "recharge.new_title"), .active = "tenancies"}, [&](Html& h) {
    const std::string base = "/app/tenancies/" + d.TenancyID + "/recharges";
    h.Markup("<div class=\"mb-6\">");
    heading(h, T(ctx, "recharge.new_title"), d.PropertyAddress, d.TenantName);
    h.Markup("</div>");
    if (!d.ErrMsg.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">")
          .Text(d.ErrMsg)
          .Markup("</div>");
    // The post goes to the list's path, the same address the cancel link opens, and not to the
    // "/new" path that shows this form.
    h.Markup("<form id=\"recharge-form\" method=\"post\" class=\"space-y-6\"").Attr("action", base).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-5 grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    // Each entry ties a field name to its label key and its typed value. The first entry spells
    // out the tuple type so that the bare braces after it can take it. The values are held as
    // pointers into d, so no strings are copied.
    for (auto [name, key, value] :
         {std::tuple<const char*, const char*, const std::string*>{"period_start", "recharge.period_start",
                                                                   &d.PeriodStart},
          {"period_end", "recharge.period_end", &d.PeriodEnd}})
      FormGroup(h, name, T(ctx, key), [&](Html& h) {
        // A date input accepts a value just in the form "2025-03-05"; browsers show other text as
        // an empty field.
        h.Markup("<input type=\"date\" required").Attr("id", name).Attr("name", name).Attr("value", *value);
        h.Markup(" class=\"").Markup(kInput).Markup("\">");
      });
    h.Markup(
        "</div><div class=\"rounded-lg border border-gray-200 bg-white p-5\"><h2 class=\"text-sm font-semibold "
        "text-gray-900\">");
    h.Text(T(ctx, "recharge.items_title")).Markup("</h2><p class=\"text-xs text-gray-600 mb-3\">");
    h.Text(T(ctx, "recharge.items_help")).Markup("</p><div class=\"space-y-2\">");
    // Six rows at least, more if more were typed: 2 typed rows give 6 with 4 blank, 8 typed rows
    // give 8. The template argument is needed because the literal 6 is an int and size() is not,
    // so std::max could not deduce one type.
    const size_t rows = std::max<size_t>(6, d.Rows.size());
    for (size_t i = 0; i < rows; ++i) {
      // Past the end of d.Rows a default row stands in, so the markup below needs no separate case
      // for blank rows.
      RechargeFormRow r = i < d.Rows.size() ? d.Rows[i] : RechargeFormRow{};
      // Counted from 1 for the aria-labels, which tell apart inputs that have no visible label of
      // their own: the first row's vendor input is read as the vendor text followed by "1".
      const std::string n = std::to_string(i + 1);
      h.Markup("<div class=\"grid grid-cols-12 gap-2\">");
      // The four controls carry the same names in each row, with no index. Browsers post empty
      // text inputs and the empty option too, so the nth vendor, bill_kind, description and amount
      // belong to the same row. Leaving a control out of some rows, or disabling it, would shift
      // the later values against each other.
      h.Markup("<input type=\"text\" name=\"vendor\" class=\"col-span-4 ").Markup(kInput).Markup("\"");
      h.Attr("aria-label", T(ctx, "recharge.col_vendor") + " " + n)
          .Attr("placeholder", T(ctx, "recharge.vendor_placeholder"));
      h.Attr("value", r.Vendor).Markup("><select name=\"bill_kind\" class=\"col-span-3 ").Markup(kInput).Markup("\"");
      h.Attr("aria-label", T(ctx, "recharge.col_kind") + " " + n).Markup("><option value=\"\">");
      h.Text(T(ctx, "recharge.kind_select")).Markup("</option>");
      for (const char* k : kKinds) {
        h.Markup("<option").Attr("value", k);
        // Compares the text, not the pointer. If no kind matches, as in a blank row, nothing is
        // marked and the browser picks the first option, the empty one.
        if (r.BillKind == k) h.Markup(" selected");
        h.Markup(">").Text(T(ctx, std::string("recharge.kind_") + k)).Markup("</option>");
      }
      h.Markup("</select><input type=\"text\" name=\"description\" class=\"col-span-3 ").Markup(kInput).Markup("\"");
      h.Attr("aria-label", T(ctx, "recharge.col_desc") + " " + n)
          .Attr("placeholder", T(ctx, "recharge.desc_placeholder"));
      h.Attr("value", r.Description)
          .Markup(
              "><input type=\"text\" inputmode=\"decimal\" name=\"amount\" placeholder=\"0.00\" "
              "class=\"col-span-2 text-right ");
      // The amount goes back exactly as typed, without parsing or formatting, so a user can
      // correct a mistyped figure where it stands.
      h.Markup(kInput).Markup("\"").Attr("aria-label", T(ctx, "recharge.col_amount") + " " + n).Attr("value", r.Amount);
      h.Markup("></div>");
    }
    h.Markup("</div></div><div class=\"flex justify-end gap-3\"><a class=\"px-4 py-2 text-sm text-gray-700\"");
    h.Attr("href", base).Markup(">").Text(T(ctx, "btn.cancel")).Markup("</a><button type=\"submit\" class=\"");
    h.Markup(kBtn)
        .Markup("bg-indigo-600 hover:bg-indigo-700\">")
        .Text(T(ctx, "recharge.save_draft"))
        .Markup("</button>");
    h.Markup("</div></form>");
  });
}

void TenantRechargeDetailPage(Html& h, const http::RequestContext& ctx, const TenantRechargeDetailData& d) {
  App(h, ctx, {.title = T(ctx, "recharge.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    const std::string base = "/app/tenancies/" + d.TenancyID + "/recharges";
    h.Markup("<a class=\"text-sm text-gray-600 hover:underline\"").Attr("href", base).Markup(">\u2190 ");
    h.Text(T(ctx, "recharge.back")).Markup("</a><div class=\"mt-2 mb-6\">");
    heading(h, d.PeriodStart + " - " + d.PeriodEnd, d.PropertyAddress, d.TenantName);
    h.Markup(
        "</div><div class=\"rounded-lg border border-gray-200 bg-white overflow-x-auto mb-6\" tabindex=\"0\"><table "
        "id=\"recharge-items\" class=\"min-w-full\"><thead class=\"bg-gray-50\"><tr>");
    // The flag right-aligns the heading, which is set for the amount alone so that it sits over
    // its right-aligned figures. The order must match the cells written for each item below.
    for (auto [key, right] : {std::pair<const char*, bool>{"recharge.col_vendor", false},
                              {"recharge.col_kind", false},
                              {"recharge.col_desc", false},
                              {"recharge.col_amount", true}})
      h.Markup(right ? "<th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-semibold text-gray-600\">"
                     : "<th scope=\"col\" class=\"px-4 py-2 text-left text-xs font-semibold text-gray-600\">")
          .Text(T(ctx, key))
          .Markup("</th>");
    h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
    for (const auto& i : d.Items) {
      h.Markup("<tr><td class=\"px-4 py-2 text-sm font-medium\">")
          .Text(i.Vendor)
          .Markup(
              "</td><td class=\"px-4 py-2 "
              "text-sm text-gray-600\">");
      h.Text(i.BillKind).Markup("</td><td class=\"px-4 py-2 text-sm text-gray-600\">").Text(i.Description);
      h.Markup("</td><td class=\"px-4 py-2 text-sm text-right\">")
          .Text(rechargeDollars(i.AmountCents))
          .Markup("</td></tr>");
    }
    // The colspan of 3 covers vendor, kind and description, which puts the total under the
    // amounts. Another column before the amount means raising it.
    h.Markup(
        "<tr class=\"border-t-2 border-gray-300 font-bold\"><td colspan=\"3\" class=\"px-4 py-2 text-sm "
        "text-right\">");
    h.Text(T(ctx, "recharge.total")).Markup("</td><td id=\"recharge-total\" class=\"px-4 py-2 text-sm text-right\">");
    // The total is the caller's figure and is not added up from d.Items here.
    h.Text(rechargeDollars(d.TotalCents)).Markup("</td></tr></tbody></table></div>");
    h.Markup(
        "<div class=\"rounded-lg border border-gray-200 bg-white p-5 flex flex-wrap items-center justify-between "
        "gap-4\"><div><p class=\"text-xs uppercase text-gray-600\">");
    h.Text(T(ctx, "recharge.status_label")).Markup("</p><p id=\"recharge-status\" class=\"text-xl font-semibold\">");
    h.Text(d.Status).Markup("</p>");
    if (!d.SentAt.empty())
      h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "recharge.sent_at") + " " + d.SentAt).Markup("</p>");
    if (!d.PaidAt.empty())
      h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "recharge.paid_at") + " " + d.PaidAt).Markup("</p>");
    h.Markup("</div><div>");
    // Writes a form holding a single button. For recharge "R1" and path "/send" it posts to base
    // plus "/R1/send". The string_view path is turned into a string because the two cannot be
    // joined with + directly.
    auto action = [&](std::string_view path, std::string_view cls, std::string_view labelKey) {
      h.Markup("<form method=\"post\"").Attr("action", base + "/" + d.RechargeID + std::string(path)).Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"").Markup(kBtn).Markup(cls).Markup("\">").Text(T(ctx, labelKey));
      h.Markup("</button></form>");
    };
    // A draft can be sent and a sent recharge can be marked paid; with another status no button is
    // shown. The match is exact, so "Draft" would show none.
    if (d.Status == "draft") action("/send", "bg-indigo-600 hover:bg-indigo-700", "recharge.send");
    if (d.Status == "sent") action("/paid", "bg-green-600 hover:bg-green-700", "recharge.mark_paid");
    h.Markup("</div></div>");
  });
}

void TenantRechargeEmail(Html& h, std::string_view tenantName, std::string_view propertyAddress,
                         std::string_view periodStart, std::string_view periodEnd, std::int64_t totalCents,
                         const std::vector<TenantRechargeItem>& items, std::string_view ownerName) {
  // A context made just for the texts, with its locale set to English, so the mail does not follow
  // the language of whoever sends it. It carries no request data and is used for nothing but T.
  http::RequestContext en;
  en.locale = "en";
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><body style=\"margin:0;padding:24px;background:#f3f4f6;font-family:"
      "Arial,sans-serif;color:#111827\"><div style=\"max-width:560px;margin:0 auto;background:#ffffff;border:1px "
      "solid #e5e7eb;border-radius:8px;padding:24px\">");
  h.Markup("<p>").Text(T(en, "recharge.email_hi")).Markup(" ").Text(tenantName).Markup(",</p><p>");
  h.Text(T(en, "recharge.email_intro_prefix")).Markup(" ").Text(propertyAddress).Markup(" ");
  h.Text(T(en, "recharge.email_intro_for")).Markup(" ").Text(periodStart).Markup(" - ").Text(periodEnd).Markup(".</p>");
  h.Markup(
      "<table style=\"width:100%;border-collapse:collapse\"><tr style=\"background:#f3f4f6\">"
      "<th style=\"text-align:left;padding:6px\">");
  h.Text(T(en, "recharge.col_vendor")).Markup("</th><th style=\"text-align:left;padding:6px\">");
  // The mail has three columns and leaves the description out, hence the colspan of 2 in its total
  // row against 3 on the detail page.
  h.Text(T(en, "recharge.col_kind")).Markup("</th><th style=\"text-align:right;padding:6px\">");
  h.Text(T(en, "recharge.col_amount")).Markup("</th></tr>");
  for (const auto& i : items) {
    h.Markup("<tr><td style=\"padding:6px\">").Text(i.Vendor).Markup("</td><td style=\"padding:6px;color:#6b7280\">");
    h.Text(i.BillKind).Markup("</td><td style=\"padding:6px;text-align:right\">").Text(rechargeDollars(i.AmountCents));
    h.Markup("</td></tr>");
  }
  h.Markup(
      "<tr style=\"background:#f9fafb;font-weight:bold\"><td colspan=\"2\" style=\"padding:6px;text-align:right\">");
  h.Text(T(en, "recharge.total"))
      .Markup("</td><td style=\"padding:6px;text-align:right\">")
      .Text(rechargeDollars(totalCents));
  h.Markup("</td></tr></table><p style=\"font-size:13px;color:#6b7280\">")
      .Text(T(en, "recharge.email_close"))
      .Markup("</p>");
  // Without an owner name the signature paragraph is left out instead of being written empty.
  if (!ownerName.empty()) h.Markup("<p style=\"font-size:13px\">").Text(ownerName).Markup("</p>");
  h.Markup("</div></body></html>");
}

}  // namespace html
