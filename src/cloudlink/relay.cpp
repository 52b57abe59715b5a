// The cloud relay sender: every Sender operation as one POST to /api/sh/mail/send.
#include "cloudlink/relay.h"

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "mailer/compose.h"
#include "runtime/encoding.h"
#include "runtime/log.h"

namespace cloudlink {

namespace {

// nlohmann writes "<", ">" and "&" as they are; the wire form escapes them.
std::string escapeMarkupChars(const std::string& json) {
  std::string out;
  // A lower bound only: each escaped character grows from one byte to six.
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

}  // namespace

std::string relayRequestJSON(const std::vector<std::string>& to, std::string_view subject, std::string_view htmlBody,
                             std::string_view textBody, std::string_view replyTo, std::string_view emailType,
                             std::string_view listUnsubscribe, const std::vector<mailer::Attachment>& attachments) {
  // The ordered variant writes keys in the order they are assigned below; plain nlohmann::json
  // would sort them by name.
  nlohmann::ordered_json j;
  j["to"] = to;
  j["subject"] = std::string(subject);
  j["html_body"] = std::string(htmlBody);
  // From here on an empty value leaves its key out altogether, so the receiver sees an absent
  // field and not an empty string.
  if (!textBody.empty()) j["text_body"] = std::string(textBody);
  if (!replyTo.empty()) j["reply_to"] = std::string(replyTo);
  if (!emailType.empty()) j["email_type"] = std::string(emailType);
  if (!listUnsubscribe.empty()) j["list_unsubscribe"] = std::string(listUnsubscribe);
  if (!attachments.empty()) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& a : attachments) {
      nlohmann::ordered_json w;
      w["filename"] = a.Filename;
      w["content_type"] = a.ContentType;
      // Attachment bytes need not be valid UTF-8, which a JSON string requires, so they travel as
      // base64, about a third larger.
      w["data_b64"] = runtime::base64Encode(a.Data);
      arr.push_back(std::move(w));
    }
    j["attachments"] = std::move(arr);
  }
  // The arguments ask for compact output with non-ASCII text left as UTF-8. With the replace
  // handler, a malformed byte sequence in a subject or body becomes U+FFFD where the default
  // handler would throw and stop the mail. Escaping has to follow the dump: done earlier, the dump
  // would double the backslashes.
  return escapeMarkupChars(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string preformatted(std::string_view text) {
  std::string out = "<pre>";
  for (char c : text) {
    // Each input character is looked at once, so the "&" of an inserted entity is not escaped
    // again: "a<b" gives "a&lt;b", not "a&amp;lt;b".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out + "</pre>";
}

void RelayMailer::sendTyped(const std::vector<std::string>& to, std::string_view replyTo, std::string_view subject,
                            std::string_view htmlBody, std::string_view textBody, std::string_view emailType,
                            std::string_view listUnsubscribe,
                            const std::vector<mailer::Attachment>& attachments) const {
  // The grant is asked for anew with every mail, so a renewed one is used without rebuilding the
  // mailer. An unset GetGrant counts as no grant, and nothing is sent without one. IsLinked is not
  // consulted here; that is left to Available().
  const std::string grant = GetGrant ? GetGrant() : std::string();
  if (grant.empty()) throw mailer::SendError("relay: no grant token - the instance has not checked in with the cloud");
  std::string body;
  try {
    body = relayRequestJSON(to, subject, htmlBody, textBody, replyTo, emailType, listUnsubscribe, attachments);
  } catch (const std::exception& e) {
    // Rethrown as SendError so that callers handle a body that cannot be built like any other
    // failed send.
    throw mailer::SendError(std::string("relay: marshal: ") + e.what());
  }
  HttpCall call;
  call.method = "POST";
  call.url = CloudURL(RelayURL, "/api/sh/mail/send");
  call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  call.body = std::move(body);
  call.timeout = std::chrono::seconds(20);
  call.maxBody = 4096;
  HttpAnswer a = Do(call);
  // Status 0 means no HTTP answer came back, so the reason is in a.error and not in the body. Of
  // the real answers only 200 counts as sent; even another 2xx such as 202 ends in the last throw.
  if (a.status == 0) throw mailer::SendError("relay: HTTP: " + a.error);
  if (a.status == 200) return;
  if (a.status == 429) throw mailer::SendError("relay: daily email limit reached (50/day)");
  throw mailer::SendError("relay: HTTP " + std::to_string(a.status) + ": " + a.body);
}

void RelayMailer::SendHTML(std::string_view to, std::string_view subject, std::string_view htmlBody,
                           std::string_view textBody, std::string_view listUnsubscribe) {
  sendTyped({std::string(to)}, "", subject, htmlBody, textBody, "", listUnsubscribe, {});
}

void RelayMailer::SendHTMLWithLogo(std::string_view to, std::string_view subject, std::string_view htmlBody,
                                   std::string_view textBody, std::string_view, std::string_view listUnsubscribe) {
  // The logo parameter is unnamed because it is dropped; the mail still goes out.
  logging::Debug("relay: SendHTMLWithLogo - logo embedding not supported via relay, sending without inline image");
  sendTyped({std::string(to)}, "", subject, htmlBody, textBody, "", listUnsubscribe, {});
}

void RelayMailer::SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                                 std::string_view subject, std::string_view htmlBody,
                                                 std::string_view textBody, std::string_view,
                                                 const std::vector<mailer::Attachment>& attachments,
                                                 std::string_view listUnsubscribe) {
  std::vector<std::string> rcpts{std::string(to)};
  // Both addresses go into the request's "to" list, as there is no separate cc key. The check
  // keeps an empty cc from becoming an empty recipient.
  if (!cc.empty()) rcpts.emplace_back(cc);
  sendTyped(rcpts, replyTo, subject, htmlBody, textBody, "", listUnsubscribe, attachments);
}

void RelayMailer::SendHTMLWithReplyTo(std::string_view to, std::string_view replyTo, std::string_view subject,
                                      std::string_view htmlBody, std::string_view textBody,
                                      std::string_view listUnsubscribe) {
  sendTyped({std::string(to)}, replyTo, subject, htmlBody, textBody, "", listUnsubscribe, {});
}

void RelayMailer::SendPasswordReset(std::string_view to, std::string_view subject, std::string_view htmlBody,
                                    std::string_view textBody, std::string_view, std::string_view listUnsubscribe) {
  // The one operation here that sets email_type; the others pass it empty, which leaves the key
  // out. The logo is dropped here too, without a log line.
  sendTyped({std::string(to)}, "", subject, htmlBody, textBody, "password_reset", listUnsubscribe, {});
}

void RelayMailer::SendWithCC(std::string_view to, std::string_view cc, std::string_view subject, std::string_view body,
                             std::string_view listUnsubscribe) {
  std::vector<std::string> rcpts{std::string(to)};
  if (!cc.empty()) rcpts.emplace_back(cc);
  // A body that is a whole HTML mail travels as HTML with its text part; plain text in <pre>.
  if (mailer::looksHTML(body)) sendTyped(rcpts, "", subject, body, mailer::htmlToPlain(body), "", listUnsubscribe, {});
  else sendTyped(rcpts, "", subject, preformatted(body), body, "", listUnsubscribe, {});
}

}  // namespace cloudlink
