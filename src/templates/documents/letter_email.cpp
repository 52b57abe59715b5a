// The letter mail's HTML body, a table layout as mail clients need.
#include "templates/documents/letter_email.h"

#include "i18n/i18n.h"

namespace html {

// Writes one complete HTML mail document into h, from the doctype to the closing html tag, in a
// single pass. The wording is looked up under the locale argument, as no request context is passed
// in, and the letter's own values are set between those texts. An empty URL drops the part that
// depends on it. The tables opened by the first large block are closed by the last line, so new
// content belongs between the two and must balance its own tags.
void LetterEmailHTML(Html& h, std::string_view locale, const LetterEmailData& d) {
  auto t = [&](std::string_view key) { return i18n::T(locale, key); };
  constexpr std::string_view kP = "margin:0 0 16px;font-size:15px;color:#374151";
  constexpr std::string_view kRule = "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:16px 0\">";
  // The logo's cid: address points to a part of the same mail, so the message has to carry an
  // inline image whose Content-ID is logo.
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"></head>"
      "<body style=\"margin:0;padding:0;background:#f9fafb;font-family:system-ui,-apple-system,sans-serif\">"
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
      "style=\"background:#f9fafb;padding:32px 16px\"><tr><td align=\"center\">"
      "<table role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:600px;"
      "width:100%;background:#ffffff;border-radius:12px;border:1px solid #e5e7eb\">"
      "<tr><td style=\"padding:24px 32px 0\"><img src=\"cid:logo\" alt=\"TallowBrook\" height=\"40\" "
      "style=\"height:40px;display:block;margin-bottom:8px\"></td></tr>"
      "<tr><td style=\"padding:16px 32px 32px\">");
  h.Markup("<p").Attr("style", kP).Markup(">").Text(t("letter.email.dear") + " " + d.TenantName + ",").Markup("</p>");
  // One sentence is put together from three translated pieces around two bold values: prefix,
  // description, middle, address, end. The spaces are written here, except before the last piece,
  // which follows the address directly so that it can begin with punctuation.
  h.Markup("<p")
      .Attr("style", kP)
      .Markup(">")
      .Text(t("letter.email.body_prefix"))
      .Markup(" <strong>")
      .Text(d.LetterDesc);
  h.Markup("</strong> ").Text(t("letter.email.body_middle")).Markup(" <strong>").Text(d.PropertyAddress);
  h.Markup("</strong>").Text(t("letter.email.body_end")).Markup("</p>");
  // Filed changes the wording only; the paragraph itself is always there.
  h.Markup("<p style=\"margin:0 0 24px;font-size:15px;color:#374151\">")
      .Text(t(d.Filed ? "letter.email.body2" : "letter.email.body2_unfiled"))
      .Markup("</p>");
  if (!d.VerifyURL.empty())
    h.Markup("<p style=\"margin:0 0 12px;font-size:12px;color:#6b7280\">")
        .Text(t("letter.email.verify_prefix"))
        .Markup(" <a")
        .Attr("href", d.VerifyURL)
        .Markup(" style=\"color:#0d9488\">")
        .Text(t("letter.email.verify_link"))
        .Markup("</a></p>");
  h.Markup("<p style=\"margin:0 0 8px;font-size:15px;color:#374151\">").Text(t("letter.email.sign_off")).Markup("</p>");
  h.Markup("<p").Attr("style", kP).Markup("><strong>").Text(d.OwnerName).Markup("</strong></p>");
  // The block brings its own rule, so a mail without an invitation has just the footer's rule and
  // not two in a row.
  if (!d.InviteURL.empty()) {
    h.Markup(kRule)
        .Markup("<p style=\"margin:0 0 12px;font-size:13px;color:#6b7280\">")
        .Text(t("letter.email.apply_pitch"));
    h.Markup(
         "</p><table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin-bottom:16px\"><tr>"
         "<td style=\"background:#6366f1;border-radius:8px;padding:10px 20px\"><a")
        .Attr("href", d.InviteURL)
        .Markup(" style=\"color:#ffffff;font-weight:600;font-size:13px;text-decoration:none\">")
        .Text(t("letter.email.apply_cta"))
        .Markup("</a></td></tr></table>");
  }
  h.Markup(kRule)
      .Markup("<p style=\"margin:0;font-size:12px;color:#9ca3af\">")
      .Text(t("letter.email.footer_prefix"))
      .Markup(" ");
  // Without a site address the name stays as plain text, which avoids a link with an empty href.
  if (d.SiteURL.empty()) h.Markup("TallowBrook");
  else h.Markup("<a").Attr("href", d.SiteURL).Markup(" style=\"color:#0d9488\">TallowBrook</a>");
  h.Markup(" ").Text(t("letter.email.footer_on_behalf") + " " + d.OwnerName).Markup("</p>");
  h.Markup("</td></tr></table></td></tr></table></body></html>");
}

}  // namespace html
