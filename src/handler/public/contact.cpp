// The public contact form.
#include "handler/public/contact.h"
#include "handler/public/pm_profiles.h"

#include "antispam/antispam.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/public/home.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/public_contact.h"

namespace handler {
namespace {

// Takes a visitor's contact message from form to database row to support mail. Both handlers draw
// through page(), which takes the field values to show and a flash that is empty, an error text or
// the word "sent". A post runs through anti-spam, trimming, required fields, byte limits and the
// input reader, and the first refusal ends it. Storing comes before mailing: a failed insert
// brings the form back, while a failed mail is only logged.
constexpr std::string_view kRequired = "All fields are required.";
constexpr std::string_view kTooLong = "One or more fields exceed the maximum length.";
constexpr std::string_view kStoreFailed = "Failed to save your message. Please try again.";

// An error redraw gets these back so the visitor need not type them again; an empty Fields gives a
// blank form.
struct Fields {
  std::string name{}, email{}, subject{}, message{};
};

// The flash "sent" is a marker, not a text from the constants above: it also leaves out the
// anti-spam fields, so no challenge is made for that page.
void page(Handler& h, http::Request& req, http::Response& res, const Fields& f, std::string_view flash) {
  html::SafeHtml spam;
  if (flash != "sent") spam = antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
  render(res, req, [&](html::Html& b) {
    html::PublicContactPage(b, req.ctx,
                            {.name = f.name,
                             .email = f.email,
                             .subject = f.subject,
                             .message = f.message,
                             .flash = flash,
                             .antispam = flash == "sent" ? nullptr : &spam});
  });
}

// The code point starting at s[i] and its length; a broken sequence counts as one byte, U+FFFD.
char32_t decode(std::string_view s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. Anything else
  // above 0x7F, such as a lone continuation byte, gives 0 and is treated as broken.
  int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  // The mask drops the length bits and each later byte adds six. For E3 80 80, n is 3, the mask is
  // 0x0F and c starts at 3, then becomes 0xC0 and finally 0x3000, the ideographic space.
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  len = static_cast<size_t>(n);
  return c;
}

// U+FFFD is not in the set, so a broken byte ends the trimming instead of being cut off.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string supportMailbox(const runtime::Config& cfg) {
  return cfg.SupportEmail.empty() ? "support@" + cfg.AppDomain : cfg.SupportEmail;
}

// Returns a view into the caller's text, so that text must outlive the result; the submit handler
// copies it into a std::string at once. Text of white space only comes back empty.
std::string_view trimUnicodeSpace(std::string_view s) {
  size_t i = 0, len = 0;
  while (i < s.size() && isWhiteSpace(decode(s, i, len))) i += len;
  s.remove_prefix(i);
  // From the end: find the start of the last character, test it, repeat.
  while (!s.empty()) {
    // Steps back over continuation bytes, looking at four bytes at most, the longest UTF-8
    // sequence.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    // The second test makes sure the decoded character reaches the very end. For a space followed
    // by a stray 0x80, decode finds the space with len 1, but one byte is left over, so the loop
    // stops and both stay.
    if (!isWhiteSpace(decode(s, start, len)) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string contactNoticeBody(std::string_view name, std::string_view email, std::string_view subject,
                              std::string_view message, std::string_view ip, std::string_view referrer) {
  // The notice greets the desk that reads it, as every mail greets its reader.
  std::string b = "Kia ora TallowBrook Support,\n\nPublic contact from ";
  b.append(name).append(" <").append(email).append(">\n\nSubject: ").append(subject);
  b.append("\n\n---\n").append(message).append("\n---\n\nIP: ").append(ip).append("\nReferrer: ").append(referrer);
  return b;
}

void UIPublicContactPage(Handler& h, http::Request& req, http::Response& res) {
  logging::Debug("UIPublicContactPage: enter");
  // The CSRF check sends a refused post back here with its message; the values are lost with it.
  std::string flash;
  // Only this one code is turned into a message. Any other flashErr leaves the flash empty, so the
  // address can neither put its own text on the page nor fake the "sent" state.
  if (req.Query("flashErr") == "auth.session_expired") flash = i18n::T(req.ctx.locale, "auth.session_expired");
  page(h, req, res, {.subject = req.Query("subject")}, flash);
}

void UIPublicContactSubmit(Handler& h, http::Request& req, http::Response& res) {
  logging::Info("UIPublicContactSubmit: enter");
  const std::string ip = clientIP(req);
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIPublicContactSubmit: antispam rejected", {{"reason", why}, {"ip", ip}});
    page(h, req, res, {}, "sent");
    return;
  }
  Fields f{std::string(trimUnicodeSpace(req.FormValue("name"))), std::string(trimUnicodeSpace(req.FormValue("email"))),
           std::string(trimUnicodeSpace(req.FormValue("subject"))),
           std::string(trimUnicodeSpace(req.FormValue("message")))};
  // The values are already trimmed, so a field holding only blanks counts as missing.
  if (f.name.empty() || f.email.empty() || f.subject.empty() || f.message.empty()) {
    page(h, req, res, f, kRequired);
    return;
  }
  // Bytes, not letters: a name of 51 "ā" is 102 bytes and is refused.
  if (f.name.size() > 100 || f.email.size() > 200 || f.subject.size() > 200 || f.message.size() > 3000) {
    page(h, req, res, f, kTooLong);
    return;
  }
  // Lengths are bytes above; the reader refuses what is not text and an address that is none.
  if (auto r = input::Check{}
                   .Text({"name", "Name", 100}, f.name)
                   .Email({"email", "E-mail", 200}, f.email)
                   .Text({"subject", "Subject", 200}, f.subject)
                   .Text({"message", "Message", 3000}, f.message)
                   .refusal()) {
    page(h, req, res, f, r->message);
    return;
  }
  // The form's own field wins, because the Referer header of a post normally names the page that
  // held the form.
  std::string referrer = req.FormValue("referrer");
  if (referrer.empty()) referrer = req.Header("Referer");
  try {
    // Thrown inside the try so that a missing database ends like a failed insert: logged, the form
    // redrawn with its values, and no mail sent.
    if (!h.DB) throw std::runtime_error("no database");
    h.DB->ExecNoRLS(
        "INSERT INTO public_contact_messages (name, email, subject, message, ip_addr, referrer) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {f.name, f.email, f.subject, f.message, ip, referrer});
  } catch (const std::exception& e) {
    logging::Error("UIPublicContactSubmit: store", {{"err", e.what()}});
    page(h, req, res, f, kStoreFailed);
    return;
  }
  logging::Info("UIPublicContactSubmit: stored", {{"email", maskEmail(f.email)}, {"ip", ip}});
  // The message is kept for the operator console whatever the mail does.
  if (auto sender = mailSender(h, "contact")) {
    try {
      // The subject line keeps no line break (the body keeps the subject as written).
      std::string subject = "[TallowBrook Public Contact] ";
      // A line break in a mail header would end it and start another. "Leak\r\ntap" becomes
      // "Leaktap".
      for (char c : f.subject)
        if (c != '\r' && c != '\n') subject += c;
      sender->Send(supportMailbox(h.cfg()), subject,
                   contactNoticeBody(f.name, f.email, f.subject, f.message, ip, referrer) +
                       pmContactAdminActions(h, referrer, f.name, f.email));
    } catch (const std::exception& e) {
      // The row is already stored, so the visitor still gets the "sent" page below.
      logging::Error("UIPublicContactSubmit: send email", {{"err", e.what()}});
    }
  }
  page(h, req, res, {}, "sent");
}

}  // namespace handler
