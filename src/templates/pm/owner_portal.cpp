// The owner portal's pages and mails.
#include "templates/pm/owner_portal.h"

#include "model/money_format.h"
#include "statements/statements.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Renders the pages a property owner sees, the two mails that bring the owner there, and the card
// staff use to hand out or revoke access. The three page functions hand their content to one
// shared shell as a callback, so company name, width and footer stay alike. Both mails come from
// one builder, which writes into a buffer of its own and returns subject and HTML as strings.
// Nothing is kept between calls: what is shown comes from the arguments and the message catalogue,
// and forms and links carry the ids back in their paths.
void portalShell(Html& h, const http::RequestContext& ctx, const std::string& title, std::string_view pmCompany,
                 const Component& body) {
  // The full width of the body, so a wide table scrolls inside its box instead of widening the page.
  Base(
      h, ctx, title, "",
      [&](Html& h) {
        // The company name below is a paragraph and not a heading, because each body brings the
        // page's own h1.
        h.Markup(
            "<main class=\"mx-auto w-full max-w-3xl px-4 py-8\"><p class=\"text-center text-xs uppercase tracking-wide text-gray-600\">");
        h.Text(T(ctx, "pm.portal.prepared_by"))
            .Markup("</p><p class=\"mb-6 text-center text-2xl font-bold text-gray-900\">")
            .Text(pmCompany);
        h.Markup("</p>");
        // Runs while main is still open, so a body must close the tags it opens or the footer line
        // lands inside them.
        body(h);
        h.Markup("<p class=\"mt-8 text-center text-xs text-gray-600\">")
            .Text(T(ctx, "pm.portal.powered_by") + " " + std::string(pmCompany) + " · TallowBrook");
        h.Markup("</p></main>");
      },
      BaseFooter::LegalOnly);
}

// Turns a stored key into a label, on its own copy: "semi_detached" gives "Semi Detached". Letters
// after the first of a word keep their case, so "UNIT" stays "UNIT", and an empty string comes
// back empty.
std::string titleCase(std::string s) {
  bool start = true;
  for (char& c : s) {
    // An underscore or space is written as a space and arms start for the next character; two
    // separators in a row stay two spaces.
    if (c == '_' || c == ' ') {
      c = ' ';
      start = true;
    } else if (start) {
      // The cast matters: toupper is undefined for negative values, which a plain char holding a
      // non-ASCII byte can be.
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Cleared by whatever character opens the word, a digit too, so "2bed" stays "2bed" and does
      // not become "2Bed".
      start = false;
    }
  }
  return s;
}

// Builds either mail. The area names the group of message keys and otp picks the paragraphs that
// go with it, so the two must be passed as a matching pair: verify_note and bookmark_label are
// asked for only without otp, or_copy and ignore_note only with it.
PortalMail portalMail(const http::RequestContext& ctx, std::string_view area, std::string_view pmName,
                      std::string_view contactName, std::string_view link, std::string_view siteURL, bool otp) {
  // With area "otp_email" the header key becomes "pm.portal.otp_email.header"; the other keys of
  // the mail are formed the same way.
  const std::string k = "pm.portal." + std::string(area) + ".";
  PortalMail m;
  m.Subject = "[" + std::string(pmName) + "] " + T(ctx, k + "header");
  Html h;
  // Tables and inline styles carry the layout because many mail programs drop style sheets. The
  // width attribute of 600 serves programs that ignore max-width, while the style lets the box
  // shrink on a phone.
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"></head><body style=\"margin:0;background:#f3f4f6;"
      "font-family:system-ui,-apple-system,sans-serif\"><table role=\"presentation\" width=\"100%\" style=\"padding:24px 12px\"><tr>"
      "<td align=\"center\"><table role=\"presentation\" width=\"600\" style=\"max-width:600px;width:100%;background:#fff;"
      "border-radius:12px\"><tr><td style=\"background:#0d9488;color:#fff;padding:20px 28px;font-size:18px;font-weight:700;"
      "border-radius:12px 12px 0 0\">");
  h.Text(T(ctx, k + "header"))
      .Markup("</td></tr><tr><td style=\"padding:24px 28px;color:#374151;font-size:14px;line-height:1.6\"><p>");
  h.Text(T(ctx, k + "greeting") + " " + std::string(contactName) + ",").Markup("</p><p>");
  // The one-time mail's body text is a whole sentence, while the welcome text continues one that
  // begins with the manager's name and gets a second paragraph. Both branches leave a p open,
  // which the next Markup closes.
  if (otp) h.Text(T(ctx, k + "body"));
  else h.Text(std::string(pmName) + " " + T(ctx, k + "body")).Markup("</p><p>").Text(T(ctx, k + "verify_note"));
  h.Markup(
      "</p><p style=\"margin:24px 0\"><a style=\"background:#0d9488;color:#fff;padding:12px 20px;border-radius:8px;text-decoration:none\"");
  // Completes the a tag left open above. The same link is printed as text further down, for
  // readers whose mail program does not let them press the button.
  h.URLAttr("href", link)
      .Markup(">")
      .Text(T(ctx, k + "cta"))
      .Markup("</a></p><p style=\"font-size:12px;color:#6b7280\">");
  // The inner parentheses are needed: + binds tighter than ?:, so without them k + otp would be
  // evaluated first.
  h.Text(T(ctx, k + (otp ? "or_copy" : "bookmark_label")))
      .Markup("<br><span style=\"word-break:break-all\">")
      .Text(link)
      .Markup("</span></p>");
  // Only the one-time mail tells the reader what to do if they did not ask for it.
  if (otp) h.Markup("<p style=\"font-size:12px;color:#6b7280\">").Text(T(ctx, k + "ignore_note")).Markup("</p>");
  h.Markup("<p style=\"font-size:12px;color:#9ca3af\">")
      .Text(std::string(pmName) + " " + T(ctx, k + "powered_by") + " ");
  // Without a site address the name is plain text, so the mail never carries a link with an empty
  // target.
  if (siteURL.empty()) h.Text("TallowBrook");
  else h.Markup("<a style=\"color:#0d9488\"").URLAttr("href", siteURL).Markup(">TallowBrook</a>");
  h.Markup("</p></td></tr></table></td></tr></table></body></html>");
  // Taken only after the closing tags are written, since the mail is whatever the buffer holds at
  // this point.
  m.HTML = h.str();
  return m;
}

}  // namespace

// The link mail for an owner who asks for access; the otp flag selects its self-contained wording
// and the closing note.
PortalMail PMPortalOTPEmail(const http::RequestContext& ctx, std::string_view pmName, std::string_view contactName,
                            std::string_view link, std::string_view siteURL) {
  return portalMail(ctx, "otp_email", pmName, contactName, link, siteURL, true);
}
// The welcome variant: its body text follows the manager's name in the same sentence, so a
// translation of that key must read on from a name.
PortalMail PMPortalWelcomeEmail(const http::RequestContext& ctx, std::string_view pmName, std::string_view contactName,
                                std::string_view link, std::string_view siteURL) {
  return portalMail(ctx, "welcome_email", pmName, contactName, link, siteURL, false);
}

// The form where an owner enters an email address to be sent a link. The flash is compared with
// three known keys instead of being translated as it comes, so an empty or unexpected value shows
// no notice at all.
void PMOwnerPortalOTPPage(Html& h, const http::RequestContext& ctx, std::string_view pmCompany, std::string_view flash,
                          std::string_view contactID) {
  portalShell(h, ctx, T(ctx, "pm.portal.otp_page_title") + " - " + std::string(pmCompany), pmCompany, [&](Html& h) {
    h.Markup("<div class=\"mx-auto max-w-md rounded-lg border border-gray-200 bg-white p-6\">");
    // The same answer for every address, and no claim that a code went out: it says what to do.
    if (flash == "pm.portal.otp_sent")
      h.Markup("<p role=\"status\" class=\"mb-4 rounded-md border border-sky-200 bg-sky-50 p-3 text-sm text-sky-900\">")
          .Text(T(ctx, flash))
          .Markup("</p>");
    else if (flash == "pm.portal.otp_expired" || flash == "pm.portal.session_expired")
      h.Markup(
           "<p role=\"alert\" class=\"mb-4 rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, flash))
          .Markup("</p>");
    h.Markup("<h1 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "pm.portal.otp_heading"));
    h.Markup("</h1><p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, "pm.portal.otp_desc")).Markup("</p>");
    // The contact is named by the path, not by a field: id "42" posts to
    // "/owner/42/request-access", and only the email address is typed in.
    h.Markup("<form method=\"post\" class=\"mt-4 space-y-3\"")
        .Attr("action", "/owner/" + std::string(contactID) + "/request-access")
        .Markup(">");
    // Must stay between the form tags, or the token is not sent with the post.
    CSRFField(h, ctx);
    h.Markup("<label for=\"portal_email\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.portal.otp_email_label"));
    h.Markup(
        "</label><input id=\"portal_email\" name=\"email\" type=\"email\" required autofocus autocomplete=\"email\" "
        "placeholder=\"you@example.com\" class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
    h.Markup(
        "<button type=\"submit\" class=\"w-full rounded-lg bg-teal-700 px-4 py-2 text-sm font-medium text-white hover:bg-teal-800\">");
    h.Text(T(ctx, "pm.portal.otp_send_btn")).Markup("</button></form></div>");
  });
}

// Drawing this page submits nothing: the form goes out when its button is pressed, so a program
// that merely fetches the link, such as a mail preview, does not post it.
void PMOwnerPortalVerifyPage(Html& h, const http::RequestContext& ctx, std::string_view pmCompany,
                             std::string_view action) {
  portalShell(h, ctx, T(ctx, "pm.portal.otp_page_title") + " - " + std::string(pmCompany), pmCompany, [&](Html& h) {
    h.Markup(
        "<div class=\"mx-auto max-w-md rounded-lg border border-gray-200 bg-white p-6 text-center\"><h1 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(T(ctx, "pm.portal.verify_heading"))
        .Markup("</h1><p class=\"mt-2 text-sm text-gray-700\">")
        .Text(T(ctx, "pm.portal.verify_desc"));
    // Here the caller supplies the whole target, whereas the request page builds its own from the
    // contact id.
    h.Markup("</p><form method=\"post\" class=\"mt-4\"").Attr("action", action).Markup(">");
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" class=\"rounded-lg bg-teal-700 px-4 py-2 text-sm font-medium text-white hover:bg-teal-800\">");
    h.Text(T(ctx, "pm.portal.verify_btn")).Markup("</button></form></div>");
  });
}

// Draws the portal from top to bottom: money held, properties, statements, notes. Properties and
// statements keep their heading and say when they are empty, while the balance box and the notes
// vanish. Any non-empty flash is passed to T and shown as a success notice, so callers must pass a
// message key.
void PMOwnerPortal(Html& h, const http::RequestContext& ctx, const OwnerPortalData& d, std::string_view flash) {
  portalShell(h, ctx, d.ContactName + " - " + T(ctx, "pm.portal.title"), d.PMCompany, [&](Html& h) {
    if (!flash.empty())
      h.Markup(
           "<p role=\"status\" class=\"mb-4 rounded-md border border-green-200 bg-green-50 p-3 text-sm text-green-900\">")
          .Text(T(ctx, flash))
          .Markup("</p>");
    h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">")
        .Text(d.ContactName)
        .Markup("</h1><p class=\"text-sm text-gray-700\">");
    h.Text(T(ctx, "pm.portal.title")).Markup("</p>");
    // A zero or negative balance shows no box, so owners see this figure only when money is held
    // for them.
    if (d.TrustBalanceCents > 0) {
      h.Markup(
           "<div class=\"mt-4 rounded-lg border border-teal-200 bg-teal-50 p-4\"><p class=\"text-sm text-teal-900\">")
          .Text(T(ctx, "pm.portal.trust_balance"));
      h.Markup("</p><p class=\"text-2xl font-bold text-teal-900\" data-testid=\"portal-held\">")
          .Text(model::FormatMoneyCentsExact(d.TrustBalanceCents))
          .Markup("</p><p class=\"text-xs text-teal-900\">");
      h.Text(T(ctx, "pm.portal.collected_rent_desc")).Markup("</p></div>");
    }
    h.Markup("<section class=\"mt-6\"><h2 class=\"mb-2 text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "pm.portal.properties"))
        .Markup("</h2>");
    if (d.Properties.empty()) {
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.portal.no_properties")).Markup("</p>");
    } else {
      // The tabindex lets keyboard users focus the box and scroll it sideways; the role and label
      // tell a screen reader what it has landed on.
      h.Markup(
           "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "pm.portal.properties"))
          .Markup("><table class=\"min-w-full text-sm\"><thead class=\"bg-gray-50\"><tr>");
      h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_property"));
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_status"));
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-right text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_rent"));
      // Hidden on narrow screens by the same classes as its cells below. Change both together, or
      // headings and values shift against each other.
      h.Markup(
           "</th><th scope=\"col\" class=\"hidden sm:table-cell px-3 py-2 text-left text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_lease_end"));
      h.Markup("</th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& p : d.Properties) {
        h.Markup("<tr><td class=\"px-3 py-2\"><div class=\"text-gray-900\">")
            .Text(p.Address)
            .Markup("</div><div class=\"text-xs text-gray-600\">");
        // The test is whether a bedroom count is present, not its value: "town_house" with 2 gives
        // "Town House · 2 bed", a count of 0 still gives "0 bed", and no count leaves the type
        // alone.
        h.Text(titleCase(p.PropertyType) + (p.Bedrooms ? " · " + std::to_string(*p.Bedrooms) + " bed" : std::string()));
        h.Markup("</div></td><td class=\"px-3 py-2\">");
        // Both branches open a span and leave it open; the Markup after them closes it.
        if (p.Tenanted)
          h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-900\">")
              .Text(T(ctx, "pm.portal.tenanted"));
        else
          h.Markup("<span class=\"rounded-full bg-amber-100 px-2 py-0.5 text-xs text-amber-900\">")
              .Text(T(ctx, "pm.portal.vacant"));
        h.Markup("</span></td><td class=\"px-3 py-2 text-right\">");
        // One recorded figure is enough: a weekly 0 with 200000 cents per period still goes to the
        // formatter, and the dash appears only when neither is above zero.
        if (p.WeeklyRentCents > 0 || p.RentCentsPerPeriod > 0)
          h.Text(fmtRentDisplayI18n(ctx, p.WeeklyRentCents, p.RentCentsPerPeriod, p.PaymentFrequency));
        else h.Markup("<span class=\"text-gray-600\">-</span>");
        h.Markup("</td><td class=\"hidden sm:table-cell px-3 py-2\">");
        // An empty expiry means there is none, so it gets a dash and never reaches the date
        // formatter.
        if (!p.LeaseExpiry.empty()) h.Text(stmtDay(p.LeaseExpiry));
        else h.Markup("<span class=\"text-gray-600\">-</span>");
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    }
    h.Markup("</section><section class=\"mt-6\"><h2 class=\"mb-2 text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "pm.portal.statements"))
        .Markup("</h2>");
    if (d.Statements.empty()) {
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.portal.no_statements")).Markup("</p>");
    } else {
      h.Markup(
           "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "pm.portal.statements"))
          .Markup("><table class=\"min-w-full text-sm\"><thead class=\"bg-gray-50\"><tr>");
      h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_period"));
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-right text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_gross_rent"));
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-right text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "pm.portal.col_net"));
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2 text-left text-xs font-medium text-gray-700\">")
          .Text(T(ctx, "label.status"));
      // The column of links has no visible title; the hidden text gives screen readers a heading
      // for it.
      h.Markup("</th><th scope=\"col\" class=\"px-3 py-2\"><span class=\"sr-only\">")
          .Text(T(ctx, "pm.portal.download_pdf"))
          .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& s : d.Statements) {
        // Kept in a variable because it is used twice: as the first cell and, hidden, in the
        // download link.
        const std::string period = stmtDay(s.PeriodStart) + " - " + stmtDay(s.PeriodEnd);
        h.Markup("<tr><td class=\"px-3 py-2\">")
            .Text(period)
            .Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(model::FormatMoneyCentsExact(s.GrossRentCents));
        h.Markup("</td><td class=\"px-3 py-2 text-right\">")
            .Text(model::FormatMoneyCentsExact(s.NetPayoutCents))
            .Markup("</td><td class=\"px-3 py-2\">");
        // Only the exact status "paid" gets the green badge; any other value, an empty one
        // included, is shown as sent.
        if (s.Status == "paid")
          h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-900\">")
              .Text(T(ctx, "pm.portal.status_paid"));
        else
          h.Markup("<span class=\"rounded-full bg-blue-100 px-2 py-0.5 text-xs text-blue-900\">")
              .Text(T(ctx, "pm.portal.status_sent"));
        // Contact and statement id together form the path, as in "/owner/42/statement/7.pdf". The
        // hidden period after the link text tells otherwise identical links apart when a screen
        // reader lists them.
        h.Markup("</span></td><td class=\"px-3 py-2\"><a class=\"text-teal-800 underline\"")
            .Attr("href", "/owner/" + d.ContactID + "/statement/" + s.ID + ".pdf")
            .Markup(">")
            .Text(T(ctx, "pm.portal.download_pdf"))
            .Markup("<span class=\"sr-only\"> ")
            .Text(period)
            .Markup("</span></a></td></tr>");
      }
      h.Markup("</tbody></table></div>");
    }
    h.Markup("</section>");
    // Without notes the heading is left out too, unlike the two tables above.
    if (!d.Notes.empty()) {
      h.Markup("<section class=\"mt-6\"><h2 class=\"mb-2 text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "pm.portal.notes"))
          .Markup("</h2>");
      for (const auto& n : d.Notes) {
        h.Markup(
            "<div class=\"mb-2 rounded-lg border border-gray-200 bg-white p-3\"><div class=\"flex justify-between text-xs text-gray-600\"><span>");
        // The date is printed as it arrives, not through stmtDay, so the caller must supply it
        // ready to read. The class whitespace-pre-line on the body keeps the line breaks typed
        // into the note.
        h.Text(n.PropertyAddress)
            .Markup("</span><span>")
            .Text(n.Date)
            .Markup("</span></div><p class=\"mt-1 whitespace-pre-line text-sm text-gray-900\">");
        h.Text(n.Body).Markup("</p></div>");
      }
      h.Markup("</section>");
    }
  });
}

// Draws the card from two independent conditions. Without a portal address a notice replaces the
// link field, and without either an address or the contact's email the send button is missing.
// Revoking is offered in every case.
void PMContactPortalSection(Html& h, const http::RequestContext& ctx, std::string_view contactID, bool hasEmail,
                            std::string_view portalURL) {
  // Shared stem of both form targets: contact "42" posts to
  // "/app/pm/contacts/42/portal-token/send" or "/revoke" under the same path.
  const std::string base = "/app/pm/contacts/" + std::string(contactID) + "/portal-token";
  Card(h, [&](Html& h) {
    h.Markup("<section id=\"owner-portal\" class=\"p-4\"><h2 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "pm.portal.portal_section"));
    h.Markup("</h2><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "pm.portal.otp_explain")).Markup("</p>");
    if (portalURL.empty()) {
      h.Markup("<p class=\"mt-3 rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, "pm.portal.no_public_url"))
          .Markup("</p>");
    } else {
      h.Markup("<div class=\"mt-3 flex gap-2\"><label class=\"sr-only\" for=\"portal_url\">")
          .Text(T(ctx, "pm.portal.portal_section"));
      // The id is what the label's for and the copy button's data-target refer to, so all three
      // must change together. Readonly, unlike disabled, still lets the text be selected by hand.
      h.Markup(
           "</label><input id=\"portal_url\" type=\"text\" readonly class=\"block w-full rounded-md border border-gray-300 bg-gray-50 px-2 py-1.5 text-sm\"")
          .Attr("value", portalURL)
          .Markup(">");
      h.Markup(
          "<button type=\"button\" data-action=\"copy\" data-target=\"portal_url\" class=\"rounded-md border border-gray-300 bg-white px-3 py-1.5 text-sm text-gray-800\">");
      h.Text(T(ctx, "pm.portal.copy_link")).Markup("</button></div>");
    }
    h.Markup("<div class=\"mt-3 flex flex-wrap gap-3\">");
    // Needs both: somewhere to send the mail and an address to put into it.
    if (hasEmail && !portalURL.empty()) {
      h.Markup("<form method=\"post\"").Attr("action", base + "/send").Markup(">");
      CSRFField(h, ctx);
      h.Markup(
           "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-teal-800\">")
          .Text(T(ctx, "pm.portal.email_link"));
      h.Markup("</button></form>");
    }
    // Outside the condition above, because ending sessions needs neither an email nor a public
    // address. The confirmation text travels in data-confirm, already translated.
    h.Markup("<form method=\"post\"")
        .Attr("action", base + "/revoke")
        .Attr("data-confirm", T(ctx, "pm.portal.revoke_confirm"))
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"rounded-md px-3 py-1.5 text-sm text-red-700 hover:underline\">")
        .Text(T(ctx, "pm.portal.revoke_sessions"));
    h.Markup("</button></form></div></section>");
  });
}

}  // namespace html
