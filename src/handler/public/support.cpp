/*
 * Takes support messages and bug reports from signed-in users and either stores them or, on a
 * self-hosted instance, posts them to the cloud. Both submit handlers check the sign-in first,
 * then the fields, and only then branch on IsSelfHosted. The two relay functions build different
 * JSON bodies but share one endpoint and one grant token through postToCloud, which returns its
 * outcome in a RelayResult. In the other branch a support message is stored before it is mailed,
 * so a failed mail does not lose it, while a bug report is only stored.
 */
#include "handler/public/support.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "cloudlink/link.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/public/contact.h"
#include "mailer/mailer.h"
#include "runtime/buildinfo.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/public/support.h"

namespace handler {
namespace {

constexpr std::chrono::milliseconds kCloudRelayTimeout = std::chrono::seconds(30);
// Atomic because it is read on each relay and may be set from another thread. Zero or less means
// the default wait.
std::atomic<long long> relayTimeoutForTesting{0};  // milliseconds; 0: kCloudRelayTimeout

constexpr std::size_t kSubjectChars = 200, kMessageChars = 5000;
// These limits count bytes, unlike the two above, which count code points. The screenshot's 2 MiB
// cover the whole data URL, prefix included.
constexpr std::size_t kDescriptionBytes = 5000, kURLBytes = 1000, kScreenshotBytes = 2097152;
constexpr std::string_view kPNGPrefix = "data:image/png;base64,";
constexpr std::string_view kThanks =
    "<p class=\"text-green-700 text-sm font-medium py-1\">Thank you! We will not respond but will review and fix if "
    "needed.</p>";

// On false the redirect is already written, so the caller must return at once. Status 303 makes
// the browser follow a POST with a GET.
bool supportSignedIn(const http::Request& req, http::Response& res) {
  if (!req.ctx.ownerID.empty()) return true;
  res.Redirect("/login", 303);
  return false;
}

void supportPage(http::Response& res, const http::Request& req, std::string_view banner, std::string_view subject,
                 std::string_view message) {
  render(res, req, [&](html::Html& h) { html::ContactPage(h, req.ctx, banner, subject, message); });
}

// One POST of a JSON body to the cloud's relay endpoint with the grant token; one attempt, which
// waits cloudRelayTimeout() for the answer.
RelayResult postToCloud(Handler& h, const std::string& body) {
  RelayResult r;
  // The token is read from the database on each call, so a newly linked instance can relay without
  // a restart. Both settings are checked before any network traffic.
  const std::string grant = cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey);
  if (grant.empty()) {
    r.error = "no grant token (instance not linked)";
    return r;
  }
  if (h.cfg().CloudBaseURL.empty()) {
    r.error = "no cloud address configured";
    return r;
  }
  cloudlink::HttpCall call;
  call.method = "POST";
  call.url = cloudlink::CloudURL(h.cfg().CloudBaseURL, "/api/sh/bug-report");
  call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  call.body = body;
  call.timeout = cloudRelayTimeout();
  call.maxBody = 1024;
  const cloudlink::HttpAnswer a = cloudlink::Do(call);
  // Only 200 counts as delivered, so another success code such as 202 is reported as an error.
  // Status 0 marks a call that got no answer at all, and a.error then holds the reason.
  if (a.status == 200) {
    r.delivered = true;
  } else if (a.status == 0) {
    r.error = "no answer: " + a.error;
  } else {
    r.error = fmt::format("cloud returned {}: {}", a.status, std::string(auth::cutUTF8(a.body, 1024)));
  }
  return r;
}

std::string notSent() {
  const std::string to = helpAddress();
  return to.empty() ? std::string(
                          "Your message was not sent: this instance could not reach the TallowBrook "
                          "service. Please try again later.")
                    : "Your message was not sent: this instance could not reach the TallowBrook service. Please "
                      "write to " +
                          to + " instead.";
}

}  // namespace

// Skips UTF-8 continuation bytes, those of the form 10xxxxxx, so each character counts once:
// "Māori" is 6 bytes but gives 5. The text itself is not checked for being valid UTF-8.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Returns the data URL unchanged or nothing at all; it does not shorten or repair one. Only the
// base64 form is checked, not whether the decoded bytes are really a PNG image.
std::string keptScreenshot(std::string_view s) {
  if (s.size() > kScreenshotBytes || s.substr(0, kPNGPrefix.size()) != kPNGPrefix) return "";
  const std::string_view b64 = s.substr(kPNGPrefix.size());
  // Padded base64 comes in groups of four. Requiring that here also means at least four
  // characters, so the size minus 2 in the loop cannot wrap round.
  if (b64.empty() || b64.size() % 4 != 0) return "";
  std::size_t pad = 0;
  for (std::size_t i = 0; i < b64.size(); ++i) {
    const char c = b64[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '=') {
      // Padding may stand only in the last two places, and nothing else may follow it: "QQ=="
      // passes, "QQ=A" is refused at the A.
      if (i < b64.size() - 2) return "";
      ++pad;
    } else if (pad > 0 || !(alnum || c == '+' || c == '/')) {
      return "";
    }
  }
  return std::string(s);
}

std::string helpAddress() {
  const std::string& site = html::settings().PublicSiteDomain;
  return site.empty() ? "" : "help@" + site;
}

// A failed insert throws to the caller and no mail is tried. Once the row is in, a missing mail
// transport or a failing send is only logged, and the caller still sees success.
void storeSupportMessage(Handler& h, const std::string& ownerID, const std::string& subject,
                         const std::string& message) {
  const std::string id = runtime::New();
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    q.Exec("INSERT INTO support_messages (id, owner_id, subject, message) VALUES ($1::uuid, $2::uuid, $3, $4)",
           {id, q.OwnerID(), subject, message});
  });
  logging::Info("UIContactSubmit: message saved", {{"owner_id", ownerID}, {"msg_id", id}});
  auto sender = mailSender(h, "support");
  if (!sender) {
    logging::Warn("UIContactSubmit: no mail transport, message kept for the support inbox", {{"msg_id", id}});
    return;
  }
  std::string mailSubject = "[TallowBrook Support] ";
  // A subject typed over several lines is one line of single blanks in the header.
  for (char c : subject) {
    // A line break would end the Subject header. The prefix ends in a blank, so blanks at the
    // start are dropped and back() has a character to look at: "Leak", a line break, two blanks
    // and "urgent" become "Leak urgent".
    const bool blank = c == '\r' || c == '\n' || c == '\t' || c == ' ';
    if (!blank) mailSubject += c;
    else if (mailSubject.back() != ' ') mailSubject += ' ';
  }
  try {
    sender->Send(
        supportMailbox(h.cfg()), mailSubject,
        fmt::format(
            "Kia ora TallowBrook Support,\n\nSupport message from owner {}\n\nSubject: {}\n\n---\n{}\n---\n\nView in overlord: "
            "/overlord/support",
            ownerID, subject, message));
  } catch (const std::exception& e) {
    logging::Error("UIContactSubmit: send email", {{"err", e.what()}});
  }
}

std::chrono::milliseconds cloudRelayTimeout() {
  const long long set = relayTimeoutForTesting.load();
  return set > 0 ? std::chrono::milliseconds(set) : kCloudRelayTimeout;
}

void setCloudRelayTimeoutForTesting(std::chrono::milliseconds wait) { relayTimeoutForTesting = wait.count(); }

RelayResult relayBugReportToCloud(Handler& h, std::string_view description, std::string_view url,
                                  std::string_view screenshot) {
  // The replace handler swaps invalid UTF-8 for the replacement character. With the default
  // handler dump would throw on such input and the report would not be sent.
  const std::string body = nlohmann::json{{"description", description},
                                          {"url", url},
                                          {"version", buildinfo::kVersion},
                                          {"screenshot_b64", screenshot}}
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  RelayResult r = postToCloud(h, body);
  if (r.delivered)
    logging::Info("bug report relay: ok", {{"url", std::string(url)}, {"screenshot_bytes", screenshot.size()}});
  return r;
}

RelayResult relaySupportToCloud(Handler& h, std::string_view subject, std::string_view message,
                                std::string_view referer) {
  // The description repeats subject and message as one text, for example "[Support] Leak", an
  // empty line and then the message. The kind field sets this body apart from a bug report, which
  // has none.
  const std::string body = nlohmann::json{
      {"kind", "support"},
      {"subject", subject},
      {"message", message},
      {"description", fmt::format("[Support] {}\n\n{}", subject, message)},
      {"url", referer}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return postToCloud(h, body);
}

void UIContactPage(Handler&, http::Request& req, http::Response& res) {
  if (!supportSignedIn(req, res)) return;
  logging::Debug("UIContactPage: enter");
  supportPage(res, req, "", "", "");
}

void UIContactSubmit(Handler& h, http::Request& req, http::Response& res) {
  if (!supportSignedIn(req, res)) return;
  logging::Info("UIContactSubmit: enter");
  // Trimmed before the checks, so a field of blanks counts as empty and outer blanks do not use up
  // the limit.
  const std::string subject(trimUnicodeSpace(req.FormValue("subject")));
  const std::string message(trimUnicodeSpace(req.FormValue("message")));
  if (subject.empty() || message.empty())
    return supportPage(res, req, "Subject and message are required.", subject, message);
  // Refused rather than cut, with the text handed back to the page so that the user can shorten
  // it.
  if (codePoints(subject) > kSubjectChars)
    return supportPage(res, req, "Subject must be 200 characters or fewer.", subject, message);
  if (codePoints(message) > kMessageChars)
    return supportPage(res, req, "Message must be 5,000 characters or fewer.", subject, message);
  // Text as typed or refused: no control character is sent or stored.
  input::Check text;
  text.Text({"subject", "Subject", kSubjectChars}, subject).Text({"message", "Message", kMessageChars}, message);
  // Refused text goes back to the page through input::Shown, not as it was typed as in the answers
  // above.
  if (text.refusal())
    return supportPage(res, req, text.refusal()->message, input::Shown(subject), input::Shown(message));
  if (h.cfg().IsSelfHosted()) {
    // The relay runs inside the request, so the user may wait up to cloudRelayTimeout() for the
    // page. Nothing is stored locally, so on failure the typed text is handed back.
    const RelayResult r = relaySupportToCloud(h, subject, message, req.Header("Referer"));
    if (r.delivered) {
      logging::Info("UIContactSubmit SH: relayed to cloud");
      return supportPage(res, req, "sent", "", "");
    }
    logging::Warn("UIContactSubmit SH: not relayed", {{"err", r.error}});
    return supportPage(res, req, notSent(), subject, message);
  }
  try {
    storeSupportMessage(h, req.ctx.ownerID, subject, message);
  } catch (const std::exception& e) {
    logging::Error("UIContactSubmit: store message", {{"err", e.what()}});
    return supportPage(res, req, "Failed to save your message. Please try again.", subject, message);
  }
  supportPage(res, req, "sent", "", "");
}

void UIBugReport(Handler& h, http::Request& req, http::Response& res) {
  if (!supportSignedIn(req, res)) return;
  std::string description, url, screenshot;
  try {
    description = std::string(trimUnicodeSpace(req.FormValue("description")));
    url = req.FormValue("url");
    screenshot = req.FormValue("screenshot");
  } catch (const std::exception&) {
    // A form that cannot be read is treated like an empty description and gets the same 400 below.
    description.clear();
  }
  if (description.empty()) return res.Error("description required", 400);
  if (input::HasControlChar(description) || input::HasControlChar(url))
    return res.Error("Description: holds a control character that cannot be stored. Please type it again without it.",
                     400);
  // Too long text is shortened here instead of refused as on the contact form. The cut comes after
  // the control character check, so that check sees the whole text.
  description = std::string(auth::cutUTF8(description, kDescriptionBytes));
  url = std::string(auth::cutUTF8(url, kURLBytes));
  // An unusable screenshot becomes an empty string and the report goes on without it.
  screenshot = keptScreenshot(screenshot);
  if (h.cfg().IsSelfHosted()) {
    const RelayResult r = relayBugReportToCloud(h, description, url, screenshot);
    if (!r.delivered) {
      logging::Warn("bug report: cloud relay failed", {{"err", r.error}});
      const std::string to = helpAddress();
      // Nothing is kept locally when the relay fails, so the answer must not look like success.
      // The mail address is named only if a public site domain is set.
      res.status = 502;
      res.headers.Set("Content-Type", "text/plain; charset=utf-8");
      res.body = to.empty() ? "Your report was not sent." : "Your report was not sent. Please write to " + to + ".";
      return;
    }
  } else {
    try {
      h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
        // NULLIF stores null instead of an empty string when there is no screenshot.
        q.Exec(
            "INSERT INTO bug_reports (owner_id, url, description, screenshot_data) "
            "VALUES ($1::uuid, $2, $3, NULLIF($4, ''))",
            {q.OwnerID(), url, description, screenshot});
      });
    } catch (const std::exception& e) {
      logging::Error("bug report insert", {{"err", e.what()}});
      res.status = 500;
      return;
    }
  }
  // Reached from both branches once the report is relayed or stored. The body is an HTML fragment,
  // not a whole page.
  res.status = 200;
  res.headers.Set("Content-Type", "text/html");
  res.body = std::string(kThanks);
}

}  // namespace handler
