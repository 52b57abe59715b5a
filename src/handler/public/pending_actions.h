// Actions held until an e-mailed link confirms them: the stored action with its 24-hour life, the
// confirmation mail, the registry of kinds (what a confirmed action runs, and the texts its
// confirm page shows), and the link's pages (GET shows a button and writes nothing; POST claims
// the action once and runs it; the spin-up POST opens an account instead).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace store {
class Querier;
}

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
  std::string intro;     // its first line after the greeting
  std::string name;      // the person the mail greets ("Hello," without one)
  // Whether the action mails its own confirmation link. A caller whose own mail to the same address
  // carries the link (pendingActionLink) sends none: one mail, one invitation.
  enum class Mail { Send, CallerCarriesLink } mail = Mail::Send;
};
enum class PendingCreated {
  Created,       // stored; the mail goes out on a background task
  Limited,       // the address or the client already has its share this hour: nothing stored or sent
  NotConfigured  // no public address to link to (self-hosted without TALLOWBROOK_PUBLIC_URL): nothing stored
};
// Throws std::runtime_error "createPendingAction: invalid verify email" for an address that
// isValidEmail refuses, "createPendingAction: insert: ..." when the row cannot be stored.
// Returns the action's id in *id when Created and id is given.
PendingCreated createPendingAction(Handler& h, const PendingActionRequest& r, std::string* id = nullptr);

// PublicBase + "/confirm/" + the signed "pa:" + id token (24 hours); empty when there is no base.
std::string pendingActionLink(const Handler& h, std::string_view actionID);

// A live (unconsumed, unexpired) action behind a link token.
struct PendingAction {
  std::string id, kind, verifyEmail, payload;
};
std::optional<PendingAction> loadPendingAction(Handler& h, std::string_view token);

// A kind's release. It runs inside the claim's transaction and does its writes through tx; a
// throw rolls the claim back with them, so the link works again. It returns the work for after the
// commit (its mails, and the page when that depends on them); or it writes the page itself and
// returns an empty function. The work after commit must not throw.
using PendingAfterCommit = std::function<void(http::Request&, http::Response&)>;
using PendingReleaser = std::function<PendingAfterCommit(Handler&, store::Querier& tx, http::Request&, http::Response&,
                                                         const std::string& payload)>;
struct PendingKind {
  PendingReleaser release;
  std::string confirmKey;  // the sentence of the kind's confirm page
  std::string titleKey;    // its heading
};
// Filled at start (before requests are served), read afterwards.
void registerPendingKind(std::string kind, PendingKind k);

void UIVerifyActionConfirm(Handler& h, http::Request& req, http::Response& res);  // GET /confirm/{token}
void UIVerifyActionRelease(Handler& h, http::Request& req, http::Response& res);  // POST /confirm/{token}
void UIVerifyActionSpinup(Handler& h, http::Request& req, http::Response& res);   // POST /confirm/{token}/spinup

// The kinds of the property-manager enquiry, as the confirm page and the spin-up read it.
inline constexpr std::string_view kPMEnquiryKind = "pm_enquiry";
struct PMEnquiryPayload {
  std::string pmName, name, email, role;
};
std::optional<PMEnquiryPayload> decodePMEnquiryPayload(const std::string& json);
std::string encodePMEnquiryPayload(const PMEnquiryPayload& p);

}  // namespace handler
