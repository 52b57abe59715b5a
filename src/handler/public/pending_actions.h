// Actions held until an e-mailed link confirms them (cloud edition): the stored action with its
// 24-hour life, the confirmation mail, the two registries of kinds (what a confirmed action runs,
// and the text its confirm page shows), and the link's page (GET shows a button and writes
// nothing; POST claims the action once and runs it).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::int64_t kPendingActionSeconds = 86400;
// Per hour: actions for one address (of any kind), and from one client address.
inline constexpr std::int64_t kPendingPerAddress = 3;
inline constexpr std::int64_t kPendingPerClient = 8;

// What createPendingAction is given.
struct PendingActionRequest {
  std::string kind;
  std::string email;     // the address to confirm (trimmed and lower-cased here)
  std::string clientIP;  // empty: no per-client limit
  std::string payload;   // JSON text
  std::string subject;   // of the confirmation mail
  std::string intro;     // its first line
};
enum class PendingCreated { Created, Limited };
// Stores the action (24 hours) and mails its link on a background task. Limited (nothing stored
// or sent, a warning logged) when the address or the client already has its share this hour.
// Throws std::runtime_error "createPendingAction: invalid verify email" for an address that is
// empty or has no "@", and "createPendingAction: insert: ..." when the row cannot be stored.
PendingCreated createPendingAction(Handler& h, const PendingActionRequest& r);

// "https://" + AppDomain + "/confirm/" + the signed "pa:" + id token (24 hours).
std::string pendingActionLink(const Handler& h, std::string_view actionID);

// A kind's release: runs the confirmed action and answers the request; an exception is answered
// 500 by the caller (the action stays consumed).
using PendingReleaser = std::function<void(Handler&, http::Request&, http::Response&, const std::string& payload)>;
// Registered once at start, read afterwards. confirmKey: the text of the kind's confirm page.
void registerPendingKind(std::string kind, PendingReleaser release, std::string confirmKey);

void UIVerifyActionConfirm(Handler& h, http::Request& req, http::Response& res);  // GET /confirm/{tok}
void UIVerifyActionRelease(Handler& h, http::Request& req, http::Response& res);  // POST /confirm/{tok}

}  // namespace handler
