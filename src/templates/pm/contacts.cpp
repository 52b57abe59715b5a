// The client-landlord pages of the console.
#include "templates/pm/contacts.h"

#include <functional>

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws a contact list, a form shared by adding and editing, and a detail page, each as callbacks
// nested inside App and Card. Every piece writes to the one Html object in document order, so a
// tag opened by one Markup call is often closed by a much later one, and moving a call moves or
// breaks the element around it. Fixed tags go through Markup, while stored values go through Text,
// Attr or URLAttr. The two helpers serve the form: one draws a labelled input, the other turns a
// missing optional into the empty string that input needs.
void field(Html& h, std::string_view name, std::string_view label, std::string_view type, const std::string& value,
           int maxLength, bool required, std::string_view placeholder = {}) {
  // name serves as the label's target, the input's id and the submitted key, so it has to be
  // unique on the page; a second field with the same name would take the label's focus away from
  // one of them.
  h.Markup("<div><label class=\"block text-sm font-medium text-gray-700\"").Attr("for", name).Markup(">").Text(label);
  // The star is hidden from screen readers because the required attribute on the input already
  // announces the same thing.
  if (required) h.Markup(" <span class=\"text-red-700\" aria-hidden=\"true\">*</span>");
  h.Markup("</label><input class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"");
  // The input tag is still open here and stays so until the final markup, so each optional
  // attribute has to be added before that point. maxlength limits what a user types; a longer
  // value that is already stored is shown whole, not cut.
  h.Attr("type", type)
      .Attr("id", name)
      .Attr("name", name)
      .Attr("value", value)
      .Attr("maxlength", std::to_string(maxLength));
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  if (required) h.Markup(" required");
  h.Markup("></div>");
}

// A missing value and a stored empty string look the same in the form, so whatever receives the
// submission can't tell from an empty field which of them it was.
std::string nvl(const std::optional<std::string>& s) { return s.value_or(""); }

}  // namespace

// Two kinds of empty list are told apart: a search that found nothing, and a manager without
// contacts, who is invited to add the first.
void PMContactsPage(Html& h, const http::RequestContext& ctx, const std::vector<LandlordContact>& contacts,
                    const ListPageView& view, std::string_view flash) {
  // The callbacks here and below capture by reference, so they rely on being run before this
  // function returns. Each takes its own h, which hides the outer one.
  App(h, ctx, AppArgs{T(ctx, "pm.contacts.title"), "pm-contacts", std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.contacts.title"),
               [&](Html& h) { BtnPrimary(h, "/app/pm/contacts/new", T(ctx, "pm.contacts.add")); });
    // Drawn before the checks for an empty list, so that a search without results still leaves the
    // box on the page for another try.
    if (view.Searchable()) ListSearchForm(h, ctx, view, T(ctx, "pm.contacts.search_label"), "contact-q");
    // Has to come before the plain empty check, which would otherwise catch this case too and tell
    // a manager with contacts that there are none. The return ends only the page body callback;
    // App still completes the layout around it.
    if (contacts.empty() && !view.Query.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<p id=\"contacts-no-match\" class=\"p-6 text-sm text-gray-700\">")
            .Text(Tf(ctx, "pm.contacts.no_match", view.Query))
            .Markup("</p>");
      });
      return;
    }
    // Reached with an empty list only when no search was made.
    if (contacts.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-6 text-center\"><p class=\"font-medium text-gray-900\">")
            .Text(T(ctx, "pm.contacts.empty"));
        h.Markup("</p><p class=\"mt-1 text-sm text-gray-600\">")
            .Text(T(ctx, "pm.contacts.empty_desc"))
            .Markup("</p><div class=\"mt-4\">");
        BtnPrimary(h, "/app/pm/contacts/new", T(ctx, "pm.contacts.add_first"));
        h.Markup("</div></div>");
      });
      return;
    }
    Card(h, [&](Html& h) {
      // tabindex makes the scrolling wrapper focusable, so a table wider than the screen can also
      // be scrolled from the keyboard.
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50\"><tr>");
      // cls is appended to the shared classes; an empty one leaves just a trailing space.
      auto th = [&](std::string_view key, std::string_view cls) {
        h.Markup("<th scope=\"col\"")
            .Attr("class",
                  std::string("px-4 py-3 text-left text-xs font-medium uppercase text-gray-600 ") + std::string(cls));
        h.Markup(">").Text(T(ctx, key)).Markup("</th>");
      };
      // The order and the hidden classes of these headings must match the cells written in the row
      // loop: contact from sm, tenancies from md, trust from lg. If only one side changes, the
      // figures end up under the wrong heading at some widths.
      th("pm.contacts.col_name", "");
      th("pm.contacts.col_contact", "hidden sm:table-cell");
      th("pm.contacts.col_properties", "");
      th("pm.contacts.col_tenancies", "hidden md:table-cell");
      th("pm.contacts.col_trust", "hidden lg:table-cell");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-200\">");
      for (const auto& c : contacts) {
        // The row's data-href and the link around the name share this address, so the contact can
        // be reached through an ordinary link as well as through the row.
        std::string href = "/app/pm/contacts/" + c.ID;
        h.Markup("<tr class=\"cursor-pointer hover:bg-gray-50\"")
            .Attr("data-href", href)
            .Markup("><td class=\"px-4 py-3\"><a");
        h.Attr("href", href)
            .Markup(" class=\"font-medium text-indigo-800 hover:underline\">")
            .Text(c.Name)
            .Markup("</a>");
        // The optionals are tested for presence, not for content: a stored empty string would
        // still draw an empty line.
        if (c.CompanyName) h.Markup("<div class=\"text-xs text-gray-600\">").Text(*c.CompanyName).Markup("</div>");
        h.Markup("</td><td class=\"hidden px-4 py-3 text-gray-700 sm:table-cell\">");
        if (c.Email) h.Markup("<div>").Text(*c.Email).Markup("</div>");
        if (c.Phone) h.Markup("<div>").Text(*c.Phone).Markup("</div>");
        h.Markup("</td><td class=\"px-4 py-3\">").Text(std::to_string(c.PropertyCount));
        h.Markup("</td><td class=\"hidden px-4 py-3 md:table-cell\">").Text(std::to_string(c.ActiveTenancies));
        h.Markup("</td><td class=\"hidden px-4 py-3 lg:table-cell\">");
        // Only a balance above zero is printed as money. 0 and -500 both show "-", so a dash
        // doesn't prove that the balance is nil.
        h.Text(c.TrustBalanceCents > 0 ? centsToNZD(c.TrustBalanceCents) : std::string("-")).Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      // Both early returns above skip the pager, so it appears only under a table. The count it
      // gets is that of the rows passed in.
      if (view.Pages > 1) ListPager(h, ctx, view, contacts.size(), "contacts-count");
    });
  });
}

// editID alone decides the mode: title, target, cancel link and button text follow from it, and
// c.ID is not read. The fields are filled from c in both modes, so a new-contact form shows
// whatever c holds, and a caller can pass back typed values along with error.
void PMContactForm(Html& h, const http::RequestContext& ctx, const LandlordContact& c, std::string_view error,
                   std::string_view editID) {
  const bool edit = !editID.empty();
  const std::string title = T(ctx, edit ? "pm.contacts.edit_title" : "pm.contacts.new_title");
  // With editID "42" the form posts to "/app/pm/contacts/42/edit" and cancel leads to
  // "/app/pm/contacts/42"; with an empty one they are "/app/pm/contacts/new" and the list.
  const std::string action = edit ? "/app/pm/contacts/" + std::string(editID) + "/edit" : "/app/pm/contacts/new";
  const std::string cancel = edit ? "/app/pm/contacts/" + std::string(editID) : "/app/pm/contacts";
  App(h, ctx, AppArgs{title, "pm-contacts", ""}, [&](Html& h) {
    PageHeader(h, title);
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6\">");
      if (!error.empty())
        h.Markup(
             "<div class=\"mb-4 rounded-md border border-red-200 bg-red-50 p-3 text-sm text-red-800\" role=\"alert\">")
            .Text(error)
            .Markup("</div>");
      h.Markup("<form method=\"post\" class=\"space-y-4\"").Attr("action", action).Markup(">");
      // Has to stay between the form's opening and closing tags, or the token isn't sent with the
      // submission.
      CSRFField(h, ctx);
      field(h, "name", T(ctx, "pm.contacts.field_name"), "text", c.Name, 200, true);
      field(h, "company_name", T(ctx, "pm.contacts.field_company"), "text", nvl(c.CompanyName), 200, false);
      // Required here although the struct lets it be absent: a contact stored without an email
      // opens with this field blank, and the browser won't submit the edit until one is entered.
      field(h, "email", T(ctx, "pm.contacts.field_email"), "email", nvl(c.Email), 200, true);
      field(h, "phone", T(ctx, "pm.contacts.field_phone"), "tel", nvl(c.Phone), 30, false);
      field(h, "tax_id", T(ctx, "pm.contacts.field_tax_id"), "text", nvl(c.TaxID), 20, false, "e.g. 123-456-789");
      // The checkbox has no value attribute, so a ticked box is sent as "on" and an unticked one
      // is not sent at all; the receiver has to read a missing key as false.
      h.Markup(
          "<div class=\"flex items-center gap-2\"><input type=\"checkbox\" id=\"gst_registered\" name=\"gst_registered\" "
          "class=\"h-4 w-4\"");
      if (c.GSTRegistered) h.Markup(" checked");
      h.Markup("><label for=\"gst_registered\" class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.contacts.field_gst"));
      h.Markup("</label></div><hr class=\"border-gray-200\"><h2 class=\"text-sm font-semibold text-gray-900\">");
      h.Text(T(ctx, "pm.contacts.section_payout")).Markup("</h2>");
      field(h, "bank_account", T(ctx, "pm.contacts.field_bank"), "text", nvl(c.BankAccount), 30, false,
            "e.g. 12-1234-1234567-00");
      field(h, "bank_account_name", T(ctx, "pm.contacts.field_bank_name"), "text", nvl(c.BankAccountName), 100, false);
      h.Markup(
          "<hr class=\"border-gray-200\"><div><label for=\"notes\" class=\"block text-sm font-medium text-gray-700\">");
      h.Text(T(ctx, "pm.contacts.field_notes"))
          .Markup(
              "</label><textarea id=\"notes\" name=\"notes\" rows=\"3\" maxlength=\"2000\" "
              "class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
      // A textarea takes its value from its content, not from an attribute. The text follows the
      // opening tag directly because spaces added between them would become part of the notes.
      h.Text(nvl(c.Notes))
          .Markup(
              "</textarea></div><div class=\"flex items-center gap-3\"><button type=\"submit\" "
              "class=\"rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium text-white\">");
      h.Text(T(ctx, edit ? "pm.contacts.save_btn" : "pm.contacts.add_btn")).Markup("</button><a");
      h.Attr("href", cancel).Markup(" class=\"text-sm text-gray-700 underline\">").Text(T(ctx, "pm.contacts.cancel"));
      h.Markup("</a></div></form></div>");
    });
  });
}

// Lays out two columns: details, figures and deletion on the left, properties and the caller's
// extra cards on the right. The figures come from c while the table comes from properties, and
// nothing here compares the two.
void PMContactDetail(Html& h, const http::RequestContext& ctx, const LandlordContact& c,
                     const std::vector<ContactPropertyRow>& properties, std::string_view flash, const Component& more) {
  App(h, ctx, AppArgs{c.Name, "pm-contacts", std::string(flash)}, [&](Html& h) {
    PageHeader(h, c.Name, [&](Html& h) {
      h.Markup("<a").Attr("href", "/app/pm/contacts/" + c.ID + "/edit");
      h.Markup(" class=\"rounded-md border border-gray-300 bg-white px-3 py-2 text-sm font-medium text-gray-800\">")
          .Text(T(ctx, "pm.contacts.edit"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"grid grid-cols-1 gap-6 lg:grid-cols-3\"><div class=\"space-y-6\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"mb-2 text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.contacts.detail_section"));
      h.Markup("</h2><dl class=\"space-y-2 text-sm\">");
      // The value is a callback so that an entry can hold plain text, a link or several pieces.
      // The callbacks dereference optionals, so each call below stands behind a check that the
      // value is present.
      auto entry = [&](std::string_view label, const std::function<void()>& value) {
        h.Markup("<div><dt class=\"text-gray-600\">").Text(label).Markup("</dt><dd class=\"text-gray-900\">");
        value();
        h.Markup("</dd></div>");
      };
      if (c.CompanyName) entry(T(ctx, "pm.contacts.detail_company"), [&] { h.Text(*c.CompanyName); });
      if (c.Email)
        entry(T(ctx, "pm.contacts.field_email"), [&] {
          h.Markup("<a class=\"text-indigo-800 underline\"")
              .URLAttr("href", "mailto:" + *c.Email)
              .Markup(">")
              .Text(*c.Email)
              .Markup("</a>");
        });
      if (c.Phone) entry(T(ctx, "pm.contacts.field_phone"), [&] { h.Text(*c.Phone); });
      // GST registration shows only through the choice of this label; without a tax number the
      // page doesn't mention it.
      if (c.TaxID)
        entry(T(ctx, c.GSTRegistered ? "pm.contacts.detail_tax_gst" : "pm.contacts.detail_tax_label"),
              [&] { h.Text(*c.TaxID); });
      // The account name is an addition in brackets after the number, as in "number (name)". A
      // name stored without a number is not shown.
      if (c.BankAccount)
        entry(T(ctx, "pm.contacts.detail_payout"), [&] {
          h.Text(*c.BankAccount);
          if (c.BankAccountName) h.Text(" (" + *c.BankAccountName + ")");
        });
      h.Markup("</dl>");
      // whitespace-pre-line keeps the line breaks of the notes but collapses runs of spaces.
      if (c.Notes)
        h.Markup("<p class=\"mt-3 whitespace-pre-line text-sm text-gray-700\">").Text(*c.Notes).Markup("</p>");
      h.Markup("</div>");
    });
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"grid grid-cols-2 gap-4 p-4 text-center\"><div><div class=\"text-2xl font-bold text-gray-900\" "
          "data-figure=\"properties\">");
      h.Text(std::to_string(c.PropertyCount))
          .Markup("</div><div class=\"text-xs text-gray-600\">")
          .Text(T(ctx, "pm.contacts.stat_properties"));
      h.Markup("</div></div><div><div class=\"text-2xl font-bold text-gray-900\" data-figure=\"tenancies\">");
      h.Text(std::to_string(c.ActiveTenancies))
          .Markup("</div><div class=\"text-xs text-gray-600\">")
          .Text(T(ctx, "pm.contacts.stat_tenancies"));
      h.Markup("</div></div></div>");
    });
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4\"><h2 class=\"text-sm font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.contacts.delete"));
      h.Markup("</h2><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "pm.contacts.delete_note")).Markup("</p>");
      // Deletion is decided by c.PropertyCount, not by the rows in properties. At 0 there is a
      // real form with its token; from 1 up there is only a span styled like a disabled button,
      // with nothing to submit, and a note giving the reason.
      if (c.PropertyCount < 1) {
        h.Markup("<form method=\"post\" class=\"mt-3\"").Attr("action", "/app/pm/contacts/" + c.ID + "/delete");
        h.Attr("data-confirm", T(ctx, "pm.contacts.delete_confirm")).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<button type=\"submit\" class=\"rounded-md bg-red-700 px-3 py-2 text-sm font-medium text-white\">");
        h.Text(T(ctx, "pm.contacts.delete")).Markup("</button></form>");
      } else {
        h.Markup(
            "<span class=\"mt-3 inline-block cursor-not-allowed rounded-md bg-gray-200 px-3 py-2 text-sm text-gray-700\"");
        h.Attr("title", T(ctx, "pm.contacts.delete_blocked_tip")).Markup(">").Text(T(ctx, "pm.contacts.delete"));
        h.Markup("</span><p class=\"mt-2 text-xs text-gray-600\">")
            .Text(T(ctx, "pm.contacts.delete_blocked_note"))
            .Markup("</p>");
      }
      h.Markup("</div>");
    });
    // The id lets a link ending in #fees jump to this column, which also holds the cards drawn by
    // more.
    h.Markup("</div><div id=\"fees\" class=\"space-y-6 lg:col-span-2\">");
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"flex items-center justify-between p-4\"><h2 class=\"text-sm font-semibold text-gray-900\">");
      h.Text(T(ctx, "pm.contacts.section_properties")).Markup("</h2><span class=\"text-xs text-gray-600\">");
      h.Text(std::to_string(properties.size()) + " " + T(ctx, "pm.contacts.stat_properties")).Markup("</span></div>");
      // Ends only this card, leaving out the table; the extra cards below are still drawn.
      if (properties.empty()) {
        h.Markup("<p class=\"px-4 pb-4 text-sm text-gray-600\">")
            .Text(T(ctx, "pm.contacts.properties_empty"))
            .Markup("</p>");
        return;
      }
      h.Markup(
          "<table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr><th scope=\"col\" "
          "class=\"px-4 py-2 text-left text-xs font-medium uppercase text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.prop_address"))
          .Markup(
              "</th><th scope=\"col\" class=\"hidden px-4 py-2 text-left text-xs "
              "font-medium uppercase text-gray-600 sm:table-cell\">");
      h.Text(T(ctx, "pm.contacts.prop_tenant"))
          .Markup(
              "</th><th scope=\"col\" class=\"px-4 py-2 text-right text-xs font-medium "
              "uppercase text-gray-600\">");
      h.Text(T(ctx, "pm.contacts.prop_rent")).Markup("</th></tr></thead><tbody class=\"divide-y divide-gray-200\">");
      for (const auto& p : properties) {
        std::string href = "/app/properties/" + p.ID + "/summary";
        h.Markup("<tr class=\"cursor-pointer hover:bg-gray-50\"")
            .Attr("data-href", href)
            .Markup("><td class=\"px-4 py-2\"><a");
        h.Attr("href", href).Markup(" class=\"text-indigo-800 hover:underline\">").Text(p.Address);
        h.Markup("</a></td><td class=\"hidden px-4 py-2 sm:table-cell\">");
        // The flag decides, not the name: a TenantName left on a row without an active tenancy is
        // ignored and the property shows as vacant.
        if (p.HasActiveTenancy) h.Text(p.TenantName);
        else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "pm.contacts.prop_vacant")).Markup("</span>");
        h.Markup("</td><td class=\"px-4 py-2 text-right\">");
        // The dash needs both amounts to be missing. A weekly figure of 0 with 90000 per period
        // still goes to the formatter, as does the reverse.
        if (p.WeeklyRentCents < 1 && p.RentCentsPerPeriod < 1) h.Markup("<span class=\"text-gray-600\">-</span>");
        else h.Text(fmtRentDisplayI18n(ctx, p.WeeklyRentCents, p.RentCentsPerPeriod, p.PaymentFrequency));
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table>");
    });
    // The default argument leaves this empty, hence the test before the call. It runs before the
    // closing tags so that its cards land in the right column.
    if (more) more(h);
    h.Markup("</div></div>");
  });
}

}  // namespace html
