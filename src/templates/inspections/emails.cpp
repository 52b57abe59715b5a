// The inspection mails' HTML.
#include "templates/inspections/emails.h"

#include "i18n/i18n.h"
#include "templates/html.h"

namespace html {
namespace {

// Fixes the locale so that callers pass a key alone. Texts with places to fill go through i18n::Tf
// with its own "en", so a change of language has to reach those calls too.
std::string t(std::string_view key) { return i18n::T("en", key); }

// Raises a lower-case ASCII first letter and leaves the rest alone: "poor" becomes "Poor", while
// an empty string or one that starts with a multi-byte character comes back unchanged.
std::string upperFirst(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

}  // namespace

// Unknown keys share the colour of "good", so a new condition needs a branch here before it stands
// out in the mail. The result is put straight after "color:" in a style attribute, hence the bare
// value.
std::string inspectionConditionColour(const std::string& c) {
  if (c == "fair") return "#d97706";
  if (c == "poor" || c == "damaged") return "#dc2626";
  return "#16a34a";
}

// Writes the document from top to bottom into one buffer, with the styles inline on the elements.
// The optional blocks depend on empty strings alone, and an empty Items still leaves the table
// with its heading row.
std::string InspectionReportEmailHTML(const InspectionEmailData& d) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html><body style=\"font-family:Arial,Helvetica,sans-serif;color:#1f2937;max-width:640px;"
      "margin:0 auto;padding:24px\"><p>");
  // The comma is added here, so the greeting must come without one. The sentence is pieced
  // together from catalogue fragments around the bold values; their order is fixed by this code,
  // only the wording is the catalogue's.
  h.Text(d.Greeting).Markup(",</p><p>").Text(t("inspect.email.body_prefix")).Markup(" <strong>").Text(d.InspType);
  h.Markup("</strong> ").Text(t("inspect.email.body_of")).Markup(" <strong>").Text(d.PropertyAddr).Markup("</strong> ");
  h.Text(t("inspect.email.body_on")).Markup(" ").Text(d.InspDate).Markup(".</p>");
  h.Markup("<table style=\"width:100%;border-collapse:collapse;font-size:14px\"><thead><tr>");
  // These three headings pair with the three cells written for each item below, in the same order.
  for (const char* k : {"inspect.email.col_room", "inspect.email.col_condition", "inspect.email.col_notes"})
    h.Markup("<th style=\"text-align:left;border-bottom:1px solid #e5e7eb;padding:6px\">").Text(t(k)).Markup("</th>");
  h.Markup("</tr></thead><tbody>");
  for (const auto& it : d.Items) {
    h.Markup("<tr><td style=\"padding:6px;border-bottom:1px solid #f3f4f6\">").Text(it.Room);
    h.Markup("</td><td style=\"padding:6px;border-bottom:1px solid #f3f4f6\"><strong")
        .Attr("style", "color:" + inspectionConditionColour(it.Condition))
        .Markup(">");
    // A label equal to its key is taken as missing. A condition "worn" with no catalogue text is
    // then shown as "Worn" and not as "ll.inspections.condition_worn".
    const std::string key = "ll.inspections.condition_" + it.Condition;
    const std::string label = i18n::T("en", key);
    h.Text(label == key ? upperFirst(it.Condition) : label).Markup("</strong></td>");
    h.Markup("<td style=\"padding:6px;border-bottom:1px solid #f3f4f6\">").Text(it.Notes);
    // The same address serves as link and as picture source, and both pass the URL filter. The
    // size is capped in the style, so a large photo shows as a thumbnail that opens in full.
    if (!it.PhotoURL.empty()) {
      h.Markup("<br><a").URLAttr("href", it.PhotoURL).Markup("><img").URLAttr("src", it.PhotoURL);
      h.Markup(" alt=\"photo\" style=\"max-width:200px;max-height:150px;margin-top:4px\"></a>");
    }
    h.Markup("</td></tr>");
  }
  h.Markup("</tbody></table>");
  if (!d.ViewLink.empty())
    h.Markup(
         "<p style=\"margin:24px 0\"><a style=\"background:#4f46e5;color:#ffffff;padding:10px 16px;"
         "border-radius:6px;text-decoration:none\"")
        .URLAttr("href", d.ViewLink)
        .Markup(">")
        .Text(t("inspect.email.view_link"))
        .Markup("</a></p>");
  if (!d.SignupLink.empty())
    h.Markup(
         "<div style=\"margin:24px 0;padding:16px;border:1px solid #99f6e4;background:#f0fdfa;border-radius:6px\"><p "
         "style=\"margin:0 0 12px\">")
        .Text(t("inspect.signup.offer"))
        .Markup(
            "</p><a style=\"background:#0f766e;color:#ffffff;padding:8px 14px;border-radius:6px;text-decoration:none\"")
        .URLAttr("href", d.SignupLink)
        .Markup(">")
        .Text(t("inspect.signup.offer_button"))
        .Markup("</a></div>");
  h.Markup("<p>").Text(t("inspect.email.questions")).Markup("</p><p>").Text(t("inspect.email.regards"));
  h.Markup("<br><strong>").Text(d.OwnerName).Markup("</strong></p>");
  if (!d.SiteURL.empty()) {
    h.Markup(
        "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:24px 0\"><p style=\"text-align:center;"
        "font-size:12px;color:#9ca3af\">");
    // The address is filled in first and the finished sentence is escaped as a whole, so a tag in
    // this catalogue text would be shown as characters.
    h.Text(i18n::Tf("en", "inspect.email.footer", d.SiteURL)).Markup("</p>");
  }
  h.Markup("</body></html>");
  return h.str();
}

// Takes statute, notice period and entry hours as ready-made words from the caller; nothing is
// worked out here. TypeLabel is used twice, in the sentence and in the purpose row.
std::string InspectionNoticeEmailHTML(const InspectionNoticeEmailData& d) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html><body style=\"background:#f3f4f6;font-family:Arial,Helvetica,sans-serif;color:#1f2937;"
      "padding:24px\"><div style=\"max-width:560px;margin:0 auto;background:#ffffff;border-radius:8px;"
      "padding:24px\"><p style=\"font-size:12px;text-transform:uppercase;color:#6b7280;margin:0\">");
  h.Text(i18n::Tf("en", "insp.notice.email.label", d.Act))
      .Markup("</p><h1 style=\"font-size:20px;margin:4px 0 16px\">");
  h.Text(t("insp.notice.email.heading")).Markup("</h1>");
  // Without a tenant name the whole salutation goes, so no greeting is left with a gap before its
  // comma.
  if (!d.TenantName.empty())
    h.Markup("<p>").Text(t("insp.notice.email.dear") + " " + d.TenantName + ",").Markup("</p>");
  h.Markup("<p>").Text(t("insp.notice.email.body_prefix")).Markup(" <strong>").Text(d.OwnerName).Markup("</strong>");
  // This text follows the closing tag directly, so the space before it has to come from the
  // catalogue. The same holds for the suffix below.
  h.Text(t("insp.notice.email.body_entering")).Markup(" <strong>").Text(d.PropertyAddr).Markup("</strong> ");
  h.Text(t("insp.notice.email.body_for")).Markup(" <strong>").Text(d.TypeLabel).Markup("</strong>");
  // The statute is the first value and the notice period the second; swapping them would still
  // compile, as both are strings.
  h.Text(i18n::Tf("en", "insp.notice.email.body_suffix", d.Act, d.NoticePeriod)).Markup("</p>");
  h.Markup(
      "<table style=\"width:100%;border:1px solid #e5e7eb;border-radius:6px;font-size:14px\"><tr><td "
      "style=\"padding:8px\">");
  h.Text(t("insp.notice.email.col_date")).Markup(" <strong>").Text(d.InspDate).Markup("</strong></td></tr>");
  h.Markup("<tr><td style=\"padding:8px\">").Text(t("insp.notice.email.col_purpose")).Markup(" <strong>");
  h.Text(d.TypeLabel).Markup("</strong></td></tr><tr><td style=\"padding:8px\">");
  h.Text(i18n::Tf("en", "insp.notice.email.entry_hours", d.EntryHours)).Markup("</td></tr></table>");
  h.Markup("<p style=\"font-size:12px;color:#6b7280;margin-top:16px\">").Text(t("insp.notice.email.footer_note"));
  h.Markup("</p></div><p style=\"text-align:center;font-size:12px;color:#9ca3af\">")
      .Text(t("insp.notice.email.footer"));
  if (!d.AppDomain.empty()) h.Markup("&nbsp;&middot;&nbsp;").Text(d.AppDomain);
  h.Markup("</p></body></html>");
  return h.str();
}

// Draws the button without testing ViewLink, so the caller must supply the link; the results mail
// instead leaves its button out when the link is empty.
std::string InspectionAckRequestEmailHTML(const InspectionEmailData& d) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html><body style=\"font-family:Arial,Helvetica,sans-serif;color:#1f2937;max-width:640px;"
      "margin:0 auto;padding:24px\"><p>");
  h.Text(d.Greeting).Markup(",</p><p>");
  h.Text(i18n::Tf("en", "inspect.ack_request.body", d.InspType, d.PropertyAddr, d.InspDate)).Markup("</p>");
  h.Markup(
       "<p style=\"margin:24px 0\"><a style=\"background:#4f46e5;color:#ffffff;padding:10px 16px;"
       "border-radius:6px;text-decoration:none\"")
      .URLAttr("href", d.ViewLink)
      .Markup(">")
      .Text(t("inspect.ack_request.button"))
      .Markup("</a></p>");
  h.Markup("<p>").Text(t("inspect.email.questions")).Markup("</p><p>").Text(t("inspect.email.regards"));
  h.Markup("<br><strong>").Text(d.OwnerName).Markup("</strong></p>");
  if (!d.SiteURL.empty()) {
    h.Markup(
        "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:24px 0\"><p style=\"text-align:center;"
        "font-size:12px;color:#6b7280\">");
    h.Text(i18n::Tf("en", "inspect.email.footer", d.SiteURL)).Markup("</p>");
  }
  h.Markup("</body></html>");
  return h.str();
}

// Takes plain strings in place of a data struct, and all six have the same type, so the compiler
// can't notice two arguments in the wrong order.
std::string InspectionPostAckEmailHTML(const std::string& greeting, const std::string& type, const std::string& address,
                                       const std::string& date, const std::string& ownerName,
                                       const std::string& appDomain) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html><body style=\"font-family:Arial,Helvetica,sans-serif;color:#1f2937;max-width:640px;"
      "margin:0 auto;padding:24px\"><p>");
  h.Text(greeting).Markup(",</p><p>").Text(t("inspect.postack.body_intro")).Markup("</p><p><strong>").Text(type);
  h.Markup("</strong> ").Text(t("inspect.email.body_of")).Markup(" <strong>").Text(address).Markup("</strong> ");
  h.Text(t("inspect.email.body_on")).Markup(" ").Text(date).Markup(".</p><p>").Text(t("inspect.postack.body_attached"));
  h.Markup("</p><p>").Text(t("inspect.email.regards")).Markup("<br><strong>").Text(ownerName).Markup("</strong></p>");
  if (!appDomain.empty()) {
    h.Markup(
        "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:24px 0\"><p style=\"text-align:center;"
        "font-size:12px;color:#9ca3af\">");
    h.Text(i18n::Tf("en", "inspect.email.footer", "https://" + appDomain)).Markup("</p>");
  }
  h.Markup("</body></html>");
  return h.str();
}

}  // namespace html
