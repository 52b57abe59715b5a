// The rent receipt's page and mails, and the public pages of the tenant's links.
#include "templates/ledger/receipt.h"

#include "mailer/wording.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// The label is written as text, but the value is a component so that a row can hold markup such as
// a bold amount. The component has to pass its own data through Text.
void receiptRow(Html& h, std::string_view label, const Component& value) {
  h.Markup(
       "<div class=\"flex justify-between gap-4 py-2 border-b border-gray-100 last:border-0\">"
       "<dt class=\"text-sm text-gray-600\">")
      .Text(label)
      .Markup("</dt><dd class=\"text-sm text-gray-900 text-right\">");
  h.Render(value);
  h.Markup("</dd></div>");
}

// Opens the <dl> that the rows need around them, so `rows` should write its content through
// receiptRow.
void box(Html& h, std::string_view heading, const Component& rows) {
  h.Markup(
       "<section class=\"mt-6 rounded-lg border border-gray-200 p-4\"><h2 class=\"text-xs font-semibold uppercase "
       "tracking-wide text-gray-600 mb-2\">")
      .Text(heading)
      .Markup("</h2><dl>");
  h.Render(rows);
  h.Markup("</dl></section>");
}

// The outer table of a mail: a grey page with a white card of at most 600 pixels.
void mailDocument(Html& h, const Component& rows) {
  // Layout is done with nested tables and inline styles because many mail programs ignore
  // stylesheets and modern layout rules. The logo is addressed as "cid:logo", so the message must
  // carry an inline part with that content id or the image stays blank. The cell opened last holds
  // `rows` and is closed after it.
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"></head>"
      "<body style=\"margin:0;padding:0;background:#f3f4f6;font-family:Arial,Helvetica,sans-serif;color:#111827\">"
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f3f4f6;"
      "padding:24px 0\"><tr><td align=\"center\"><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" "
      "cellspacing=\"0\" style=\"max-width:600px;background:#ffffff;border:1px solid #e5e7eb;border-radius:8px\">"
      "<tr><td style=\"padding:24px 32px 0\"><img src=\"cid:logo\" alt=\"TallowBrook\" height=\"40\" "
      "style=\"height:40px\"></td></tr><tr><td style=\"padding:16px 32px 24px;font-size:15px;line-height:1.5\">");
  h.Render(rows);
  h.Markup("</td></tr></table></td></tr></table></body></html>");
}

// Sets the bottom margin inline, so the spacing does not depend on a mail program's defaults for
// <p>.
void para(Html& h, const Component& body) {
  h.Markup("<p style=\"margin:0 0 16px\">");
  h.Render(body);
  h.Markup("</p>");
}

// An empty address drops the whole block, the rule and the pitch included, so callers can call
// this without testing first. The link is styled as a button because a mail has no script to run
// one.
void invite(Html& h, std::string_view pitch, std::string_view cta, std::string_view url) {
  if (url.empty()) return;
  h.Markup(
       "<hr style=\"border:0;border-top:1px solid #e5e7eb;margin:24px 0\">"
       "<p style=\"margin:0 0 12px;font-size:13px;color:#6b7280\">")
      .Text(pitch)
      .Markup("</p><a")
      .Attr("href", url)
      .Markup(
          " style=\"display:inline-block;background:#4f46e5;color:#ffffff;font-weight:bold;text-decoration:none;"
          "padding:10px 18px;border-radius:6px\">")
      .Text(cta)
      .Markup("</a>");
}

// Reads as one sentence: prefix, product name, `onBehalf`, owner. The single spaces between the
// parts are written here, so the translations need none at their ends.
void footer(Html& h, std::string_view prefix, std::string_view siteURL, std::string_view onBehalf,
            std::string_view owner) {
  h.Markup(
       "<hr style=\"border:0;border-top:1px solid #e5e7eb;margin:24px 0 12px\">"
       "<p style=\"margin:0;font-size:12px;color:#9ca3af\">")
      .Text(prefix)
      .Markup(" ");
  // Without a site address the name stays as plain text, which avoids a link that leads nowhere.
  if (siteURL.empty()) h.Markup("TallowBrook");
  else h.Markup("<a").Attr("href", siteURL).Markup(" style=\"color:#9ca3af\">TallowBrook</a>");
  h.Markup(" ").Text(onBehalf).Markup(" ").Text(owner).Markup("</p>");
}

// One centred card on a grey page, with a teal envelope (question) or a green check (done).
void linkCard(Html& h, const http::RequestContext& ctx, std::string_view title, bool done, std::string_view heading,
              const Component& body) {
  // The empty description makes Base leave out the description tags. All four public link pages
  // below go through here and differ in icon, heading and body.
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-100 flex items-center justify-center px-4 py-12\">"
        "<div class=\"w-full max-w-md rounded-2xl border border-gray-200 bg-white p-8 text-center\">");
    // Both icons are hidden from screen readers, so the heading has to say by itself whether this
    // is a question or a result.
    if (done)
      h.Markup(
          "<div class=\"mx-auto mb-4 flex h-14 w-14 items-center justify-center rounded-full bg-green-100\">"
          "<svg class=\"h-7 w-7 text-green-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
          "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "d=\"M5 13l4 4L19 7\"/></svg></div>");
    else
      h.Markup(
          "<div class=\"mx-auto mb-4 flex h-14 w-14 items-center justify-center rounded-full bg-teal-100\">"
          "<svg class=\"h-7 w-7 text-teal-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
          "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "d=\"M3 8l9 6 9-6M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v10a2 2 0 002 2z\"/></svg></div>");
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900\">").Text(heading).Markup("</h1>");
    h.Render(body);
    h.Markup("</div></main>");
  });
}

// A form with no action (it posts back to the address the page was loaded from) and one button.
void postBack(Html& h, const http::RequestContext& ctx, std::string_view label, const Component& fields) {
  // The token is written straight from the context, and the caller's fields are rendered inside
  // the form ahead of the button, so they are sent along with it.
  h.Markup("<form method=\"post\" class=\"mt-6\"><input type=\"hidden\" name=\"_csrf\"")
      .Attr("value", ctx.csrfToken)
      .Markup(">");
  h.Render(fields);
  h.Markup(
       "<button type=\"submit\" class=\"w-full rounded-lg bg-teal-700 px-4 py-2 font-semibold text-white "
       "hover:bg-teal-800 focus:outline-none focus:ring-2 focus:ring-teal-500 focus:ring-offset-2\">")
      .Text(label)
      .Markup("</button></form>");
}

// Attr writes its own leading space and quotes, so the tag is left open before it and closed after
// it. The same pattern is used throughout these templates.
void hidden(Html& h, std::string_view name, std::string_view value) {
  h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
}

}  // namespace

// Writes a complete document of its own instead of using Base or App, so no site navigation ends
// up on the printed receipt. That is why the stylesheet and the script behind the buttons are
// linked here. The "print:" classes strip the grey page, card border and padding on paper.
void RentReceiptPage(Html& h, const http::RequestContext& ctx, const pdf::RentReceiptData& d) {
  // Derived once from the transaction id, so the window title and the receipt's heading show the
  // same number.
  const std::string number = pdf::receiptNumber(d.TxnID);
  h.Markup(
       "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>Rent Receipt ")
      .Text(number)
      .Markup("</title><link rel=\"stylesheet\"")
      .URLAttr("href", staticURL("/static/tailwind.min.css"))
      .Markup("><script")
      .Attr("src", staticURL("/static/actions.js"))
      .Markup(
          "></script></head><body class=\"bg-gray-100 print:bg-white min-h-screen py-8 print:p-0 print:m-0\">"
          "<main class=\"mx-auto max-w-2xl px-4 print:max-w-none print:p-0\">");

  // The action bar, not printed.
  h.Markup(
       "<div class=\"mb-4 flex flex-wrap items-center gap-3 print:hidden\">"
       "<button type=\"button\" data-action=\"close-window\" data-href=\"/app/transactions\" class=\"text-sm "
       "font-medium text-gray-700 hover:underline\">&larr; ")
      .Text(T(ctx, "btn.close"))
      .Markup(
          "</button><span class=\"flex-1\"></span>"
          "<button type=\"button\" data-action=\"print\" class=\"rounded-lg bg-indigo-700 px-4 py-2 text-sm "
          "font-semibold text-white hover:bg-indigo-800\">")
      .Text(T(ctx, "btn.print_pdf"))
      .Markup("</button>");
  // Without a tenant address there is nobody to mail, so the form is left out and the bar keeps
  // only its close and print buttons.
  if (!d.TenantEmail.empty()) {
    // The form names the transaction but not the recipient; the address to mail is not taken from
    // the browser.
    h.Markup("<form method=\"post\"").URLAttr("action", "/app/transactions/" + d.TxnID + "/receipt/email");
    h.Markup("><input type=\"hidden\" name=\"_csrf\"").Attr("value", ctx.csrfToken).Markup(">");
    h.Markup(
         "<button type=\"submit\" class=\"rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm "
         "font-semibold text-gray-800 hover:bg-gray-50\">")
        .Text(T(ctx, "btn.email_tenant"))
        .Markup("</button></form>");
  }
  // Closes the action bar whether or not the mail form was written.
  h.Markup("</div>");

  // The receipt card.
  h.Markup(
      "<article class=\"rounded-xl border border-gray-200 bg-white p-8 shadow-sm print:shadow-none print:border-0 "
      "print:p-0 print:m-0 print:rounded-none print:w-full\">");
  h.Markup("<header class=\"flex justify-between gap-6\"><div><h1 class=\"text-2xl font-bold text-gray-900\">")
      .Text(T(ctx, "receipt.title"))
      .Markup("</h1><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(number)
      .Markup("</p></div><div class=\"text-right\">");
  // The bold line is the company when there is one, with the landlord's name in small text below
  // it. Otherwise the landlord's name moves up into the bold line.
  if (!d.LandlordCompany.empty())
    h.Markup("<p class=\"font-semibold text-gray-900\">")
        .Text(d.LandlordCompany)
        .Markup("</p><p class=\"text-sm text-gray-600\">")
        .Text(d.LandlordName)
        .Markup("</p>");
  else h.Markup("<p class=\"font-semibold text-gray-900\">").Text(d.LandlordName).Markup("</p>");
  // The phone line is optional, whereas the email line after it is written in every case.
  if (!d.LandlordPhone.empty()) h.Markup("<p class=\"text-sm text-gray-600\">").Text(d.LandlordPhone).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-600\">").Text(d.LandlordEmail).Markup("</p></div></header>");

  box(h, T(ctx, "receipt.section_payment"), [&](Html& h) {
    receiptRow(h, T(ctx, "label.date"), [&](Html& h) { h.Text(fmtDate(d.TxnDate)); });
    receiptRow(h, T(ctx, "receipt.amount_received"), [&](Html& h) {
      h.Markup("<strong class=\"text-green-700\">").Text(centsToNZD(d.AmountCents)).Markup("</strong>");
    });
    // A receipt without a usable rent gets neither the period row nor the rent row; the date and
    // the amount above stand on their own.
    if (auto rent = pdf::receiptRent(d)) {
      // Turns the rent's unit into the frequency word that periodsApprox takes. Anything other
      // than "month" or "fortnight" is treated as weekly.
      const std::string freq = rent->per == "month" ? "monthly" : rent->per == "fortnight" ? "fortnightly" : "weekly";
      // Compares the amount received with the rent for one period. An empty answer means there is
      // no count to state, and the row is dropped. The result is shown behind the "approx" wording
      // because it is derived from the amount, not recorded with the payment.
      if (std::string n = pdf::periodsApprox(d.AmountCents, rent->cents, freq); !n.empty())
        receiptRow(h, T(ctx, "receipt.period_covered"), [&](Html& h) { h.Text(T(ctx, "receipt.approx") + " " + n); });
      // The label and the unit are both chosen from `freq`, so they cannot disagree: "fortnight"
      // gives "receipt.fortnightly_rent" together with "receipt.per_fortnight".
      const bool monthly = freq == "monthly", fortnightly = freq == "fortnightly";
      const std::string label = T(ctx, monthly       ? "receipt.monthly_rent"
                                       : fortnightly ? "receipt.fortnightly_rent"
                                                     : "receipt.weekly_rent");
      const std::string per = T(ctx, monthly       ? "receipt.per_month"
                                     : fortnightly ? "receipt.per_fortnight"
                                                   : "receipt.per_week");
      receiptRow(h, label, [&](Html& h) { h.Text(centsToNZD(rent->cents) + " " + per); });
    }
    if (!d.Description.empty()) receiptRow(h, T(ctx, "label.description"), [&](Html& h) { h.Text(d.Description); });
    // The row appears when at least one of the three bank fields is filled. An empty code or
    // reference is skipped together with its separator, so "RENT", "" and "12A" become "RENT /
    // 12A".
    if (!d.MetaParticulars.empty() || !d.MetaCode.empty() || !d.MetaReference.empty()) {
      std::string ref = d.MetaParticulars;
      if (!d.MetaCode.empty()) ref += " / " + d.MetaCode;
      if (!d.MetaReference.empty()) ref += " / " + d.MetaReference;
      receiptRow(h, T(ctx, "receipt.bank_reference"),
                 [&](Html& h) { h.Markup("<span class=\"font-mono text-gray-600\">").Text(ref).Markup("</span>"); });
    }
  });

  // This section hangs on the property's address: without one the tenant names are not shown
  // either.
  if (!d.PropertyAddress.empty()) {
    box(h, T(ctx, "receipt.section_property_tenant"), [&](Html& h) {
      receiptRow(h, T(ctx, "label.property"), [&](Html& h) { h.Text(d.PropertyAddress); });
      // Presence is tested before the value is read, so names that are not set and names that are
      // set but empty both leave the row out.
      if (d.TenantNames && !d.TenantNames->empty())
        receiptRow(h, T(ctx, "receipt.tenants_label"), [&](Html& h) { h.Text(*d.TenantNames); });
    });
  }

  // This note is written on every receipt, whatever the payment or the tenant.
  h.Markup(
       "<section class=\"mt-6 rounded-lg border border-blue-200 bg-blue-50 p-4\"><h2 class=\"text-sm "
       "font-semibold text-blue-900\">")
      .Text(T(ctx, "receipt.winz_note_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-blue-900\">")
      .Text(T(ctx, "receipt.winz_note_desc"))
      .Markup("</p></section>");
  // The domain is added only when there is one, so no separator is left dangling. The escapes
  // \xC2\xB7 are the UTF-8 bytes of a middle dot. The space after them also ends the second
  // escape, since a hex escape in C++ swallows every hex digit that follows it.
  std::string issued = Tf(ctx, "receipt.footer", d.LandlordName);
  if (const std::string site = issuingDomain(); !site.empty()) issued += " \xC2\xB7 " + site;
  // Closes the card, <main> and the document, all of which were opened by hand further up.
  h.Markup("<footer class=\"mt-8 border-t border-gray-200 pt-4 text-center text-xs text-gray-600\">")
      .Text(issued)
      .Markup("</footer></article></main></body></html>");
}

// Takes a locale and not a request context, so it can be rendered where no request of the reader
// exists. The date, amount and receipt number arrive as finished strings and are not formatted
// again.
void ReceiptEmailHTML(Html& h, std::string_view locale, const ReceiptEmailData& d) {
  auto t = [&](std::string_view key) { return i18n::T(locale, key); };
  mailDocument(h, [&](Html& h) {
    para(h, [&](Html& h) { h.Text(t("receipt.email.dear")).Markup(" ").Text(d.TenantName).Markup(","); });
    // No space is written between the address and `body_end`, so the translation must begin with
    // whatever belongs there, such as a full stop or a space.
    para(h, [&](Html& h) {
      h.Text(t("receipt.email.body_prefix")).Markup(" <strong>").Text(d.Address).Markup("</strong>");
      h.Text(t("receipt.email.body_end"));
    });
    h.Markup(
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"border:1px solid "
        "#e5e7eb;border-radius:6px;margin:0 0 16px\">");
    // `rowStyle` is the row's whole style, while `valueStyle` is appended to the value cell's own.
    // The fixed part ends in a semicolon so that an addition such as "color:#047857" stays a valid
    // declaration.
    auto line = [&](std::string_view label, std::string_view value, std::string_view rowStyle,
                    std::string_view valueStyle) {
      h.Markup("<tr").Attr("style", rowStyle).Markup("><td style=\"padding:8px 12px;color:#6b7280\">").Text(label);
      h.Markup("</td><td align=\"right\"")
          .Attr("style", "padding:8px 12px;font-weight:bold;" + std::string(valueStyle));
      h.Markup(">").Text(value).Markup("</td></tr>");
    };
    // The three rows differ only in styling: the date row is shaded and the amount is green.
    line(t("receipt.email.col_date"), d.DateStr, "background:#f9fafb", "");
    line(t("receipt.email.col_amount"), d.AmountStr, "", "color:#047857");
    line(t("receipt.email.col_receipt"), d.ReceiptRef, "", "");
    h.Markup("</table>");
    para(h, [&](Html& h) { h.Text(t("receipt.email.sign_off")); });
    para(h, [&](Html& h) { h.Markup("<strong>").Text(d.LandlordName).Markup("</strong>"); });
    // Writes nothing when InviteURL is empty, so the mail then goes from the signature straight to
    // the footer.
    invite(h, t("receipt.email.apply_pitch"), t("receipt.email.apply_cta"), d.InviteURL);
    footer(h, t("receipt.email.footer_prefix"), d.SiteURL, t("receipt.email.footer_on_behalf"), d.LandlordName);
    // The always-receive link is nested in the unsubscribe line. An AlwaysReceiveURL without an
    // UnsubURL therefore shows nothing.
    if (!d.UnsubURL.empty()) {
      h.Markup("<p style=\"margin:8px 0 0;font-size:11px;color:#d1d5db\"><a").Attr("href", d.UnsubURL);
      h.Markup(" style=\"color:#9ca3af\">").Text(t("receipt.email.unsub_link")).Markup("</a> ");
      if (!d.AlwaysReceiveURL.empty()) {
        h.Markup("&nbsp;&middot;&nbsp;<a").Attr("href", d.AlwaysReceiveURL);
        h.Markup(" style=\"color:#9ca3af\">").Text(t("receipt.email.always_receive_link")).Markup("</a>");
      }
      h.Markup("</p>");
    }
  });
}

// Shares the frame, invitation and footer with the receipt mail, but gives the amount and address
// in a sentence instead of a table.
void PaymentNotifyEmailHTML(Html& h, std::string_view locale, const PaymentNotifyData& d) {
  auto t = [&](std::string_view key) { return i18n::T(locale, key); };
  mailDocument(h, [&](Html& h) {
    // The whole salutation comes from mailer::greeting, whereas the receipt mail puts the word,
    // the name and the comma together itself.
    para(h, [&](Html& h) { h.Text(mailer::greeting(t("payment.notify.email.dear"), d.TenantName)); });
    para(h, [&](Html& h) {
      // Spaces are written around the amount and before the address, but none before the suffix,
      // which has to bring its own punctuation or space.
      h.Text(t("payment.notify.email.body_prefix")).Markup(" <strong>").Text(d.AmountStr).Markup("</strong> ");
      h.Text(t("payment.notify.email.body_for")).Markup(" <strong>").Text(d.Address).Markup("</strong>");
      h.Text(t("payment.notify.email.body_suffix"));
    });
    para(h, [&](Html& h) { h.Text(t("payment.notify.email.sign_off")); });
    para(h, [&](Html& h) { h.Markup("<strong>").Text(d.OwnerName).Markup("</strong>"); });
    invite(h, t("payment.notify.email.apply_pitch"), t("payment.notify.email.apply_cta"), d.InviteURL);
    footer(h, t("payment.notify.email.footer_prefix"), d.SiteURL, t("payment.notify.email.footer_on_behalf"),
           d.OwnerName);
    // One link at most: unlike the receipt mail, this one offers no always-receive choice beside
    // it.
    if (!d.UnsubURL.empty())
      h.Markup("<p style=\"margin:8px 0 0;font-size:11px\"><a")
          .Attr("href", d.UnsubURL)
          .Markup(" style=\"color:#9ca3af\">")
          .Text(t("payment.notify.email.unsub_link"))
          .Markup("</a></p>");
  });
}

// The headline, text and button are translation keys supplied by the caller, so one page can ask
// about different actions. Nothing here checks that they describe d.Action, so the caller must
// choose them to match. Showing the page only asks; the answer is sent by the form.
void ReceiptPrefConfirmPage(Html& h, const http::RequestContext& ctx, const ReceiptPrefConfirmData& d) {
  linkCard(h, ctx, T(ctx, "receipt.pref.page_title"), false, T(ctx, d.HeadlineKey), [&](Html& h) {
    h.Markup("<p class=\"mt-4 text-gray-700\">").Text(T(ctx, d.BodyKey)).Markup("</p>");
    postBack(h, ctx, T(ctx, d.ButtonKey), [&](Html& h) {
      // The details go back as hidden fields exactly as they were given. They can be altered in
      // the browser before they return, so the receiver has to check them again along with the
      // token.
      hidden(h, "tid", d.TenancyID);
      hidden(h, "email", d.Email);
      hidden(h, "action", d.Action);
      hidden(h, "token", d.Token);
    });
  });
}

// `confirmKey` is a translation key, not text to show. The page holds no form, so reloading its
// content offers nothing to send again.
void ReceiptPrefUpdatedPage(Html& h, const http::RequestContext& ctx, std::string_view confirmKey) {
  linkCard(h, ctx, T(ctx, "receipt.pref.updated_title"), true, T(ctx, "receipt.pref.updated_heading"),
           [&](Html& h) { h.Markup("<p class=\"mt-4 text-gray-700\">").Text(T(ctx, confirmKey)).Markup("</p>"); });
}

// The title doubles as the heading.
void PaymentUnsubConfirmPage(Html& h, const http::RequestContext& ctx) {
  linkCard(h, ctx, T(ctx, "payment.unsub.confirm_title"), false, T(ctx, "payment.unsub.confirm_title"), [&](Html& h) {
    h.Markup("<p class=\"mt-4 text-gray-700\">").Text(T(ctx, "payment.unsub.confirm_body")).Markup("</p>");
    // The empty lambda means the form sends only the CSRF token. Whatever else the receiver needs
    // has to come from the rest of the request, such as the page's own address that the form posts
    // back to.
    postBack(h, ctx, T(ctx, "payment.unsub.confirm_btn"), [](Html&) {});
  });
}

// The closing counterpart of the confirmation page: the same card with the green check and no
// button. It takes no data about the tenant or the property, so the wording is the same for
// everyone.
void PaymentUnsubDonePage(Html& h, const http::RequestContext& ctx) {
  linkCard(h, ctx, T(ctx, "payment.unsub.title"), true, T(ctx, "payment.unsub.title"), [&](Html& h) {
    h.Markup("<p class=\"mt-4 text-gray-700\">").Text(T(ctx, "payment.unsub.body")).Markup("</p>");
  });
}

}  // namespace html
