// Support from inside the application: the contact page, the bug-report endpoint, and, in the
// self-hosted edition, their relay to the cloud service over the instance link.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/contact: the empty form.
void UIContactPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/contact: subject and message required, at most 200 and 5,000 characters; the cloud
// edition stores a support_messages row and mails the operator, the self-hosted edition relays.
// Always the page itself with status 200.
void UIContactSubmit(Handler& h, http::Request& req, http::Response& res);
// POST /app/bug-report: 400 "description required"; the cloud edition stores a bug_reports row
// (500 on failure), the self-hosted edition relays (502 with the reason when it was not sent).
void UIBugReport(Handler& h, http::Request& req, http::Response& res);

// Stores one message in the owner's scope, then mails it to the operator's support mailbox (a
// failed or impossible mail is logged). Throws when the row cannot be stored.
void storeSupportMessage(Handler& h, const std::string& ownerID, const std::string& subject,
                         const std::string& message);

// The number of characters (code points) of UTF-8 text.
std::size_t codePoints(std::string_view s);
// The screenshot as kept: a data:image/png;base64, URL whose base64 is well formed, at most
// 2 MiB in all; anything else is dropped (empty).
std::string keptScreenshot(std::string_view s);

// What a relay to the cloud came to: delivered only on a 200 answer.
struct RelayResult {
  bool delivered = false;
  std::string error;  // why not, for the log
};
RelayResult relayBugReportToCloud(Handler& h, std::string_view description, std::string_view url,
                                  std::string_view screenshot);
// How long a relay waits for the cloud's answer: 30 seconds, unless a test of a stalled cloud has
// set a shorter wait (zero sets the 30 seconds again).
std::chrono::milliseconds cloudRelayTimeout();
void setCloudRelayTimeoutForTesting(std::chrono::milliseconds wait);
RelayResult relaySupportToCloud(Handler& h, std::string_view subject, std::string_view message,
                                std::string_view referer);
// The address a self-hosted user writes to when a relay failed: help@ the public site.
std::string helpAddress();

}  // namespace handler
