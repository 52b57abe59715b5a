// Imported property-manager profiles on the public site: loading a profile page (an office, or an
// agent of an office), the canonical addresses of old or partial ones, the view counter, and the
// flows that reach or change a profile — the e-mail-confirmed enquiry, the consent, the claim and
// its verification, the opt-out, the operator's removal link and the logo. Cloud edition only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/public/pm_profile.h"

namespace store {
class Store;
}

namespace handler {

// ---- loading ----

// The office page's record (any visible profile with that slug; city "unknown" matches any city),
// with its agents (12) and the city's other offices (6). Throws store::NotFound when none.
html::PMProfilePublic loadPublicPMProfile(Handler& h, std::string_view citySlug, std::string_view slug);
// An agent of a visible office, with up to 6 colleagues. Throws store::NotFound when none.
html::PMProfilePublic loadPublicAgentProfile(Handler& h, std::string_view citySlug, std::string_view officeSlug,
                                             std::string_view agentSlug);
// Canonical addresses of a visible profile reached by a partial address; "" when none.
std::string pmProfileCanonicalBySlug(Handler& h, std::string_view slug);
std::string pmAgentCanonicalBySlugOnly(Handler& h, std::string_view agentSlug);
std::string pmAgentCanonicalBySlug(Handler& h, std::string_view officeSlug, std::string_view agentSlug);
// The role stored on the enquiry a valid consent token names; "" otherwise.
std::string enquiryRoleFromCTok(Handler& h, std::string_view ctok);

// ---- views ----

// Profile page views, counted in memory and written every interval in one statement per 100
// profiles, so crawlers never cost a write per view on the embedded database's single writer.
// Owned by the router that serves the pages; the writer loop stops when the counter goes, and the
// counter writes what it still holds as it goes.
class PMViewCounter : public std::enable_shared_from_this<PMViewCounter> {
 public:
  explicit PMViewCounter(store::Store& db) : db_(db) {}
  ~PMViewCounter();
  PMViewCounter(const PMViewCounter&) = delete;
  PMViewCounter& operator=(const PMViewCounter&) = delete;
  void Add(const std::string& profileID);
  // Writes what was counted (a failed write puts the counts back); returns the statements run.
  int Flush();
  // Starts the loop that flushes every interval.
  void Start(std::chrono::seconds every = std::chrono::seconds(60));

 private:
  store::Store& db_;
  std::mutex mu_;
  std::unordered_map<std::string, std::int64_t> pending_;
};

// ---- pages and flows (each answers 404 in the self-hosted edition: the routes are not served) ----

// views: where the page's view is counted (null: not counted).
void UIPMProfilePublic(Handler& h, PMViewCounter* views, http::Request& req,
                       http::Response& res);  // GET /property-managers/{city}/{slug}
void UIPMAgentProfilePublic(Handler& h, PMViewCounter* views, http::Request& req,
                            http::Response& res);  // GET …/{city}/{office}/{agent}

void UIPMProfileEnquiryGetRedirect(Handler& h, http::Request& req,
                                   http::Response& res);  // GET /property-managers/{id}/enquiry
void UIPMProfileEnquiryPost(Handler& h, http::Request& req, http::Response& res);  // POST
void UIPMEnquiryConsentPost(Handler& h, http::Request& req, http::Response& res);  // POST …/enquiry-consent/{tok}
// Registers the "pm_enquiry" pending-action kind (its release and its confirm page's sentence).
void registerPMEnquiryKind();

void UIPMProfileClaimForm(Handler& h, http::Request& req, http::Response& res);    // GET /property-managers/claim/{id}
void UIPMProfileClaimSubmit(Handler& h, http::Request& req, http::Response& res);  // POST
void UIPMProfileClaimVerify(Handler& h, http::Request& req, http::Response& res);  // GET …/claim/verify/{tok}
void UIPMProfileClaimVerifyPost(Handler& h, http::Request& req, http::Response& res);  // POST

void UIPMProfileOptoutForm(Handler& h, http::Request& req, http::Response& res);  // GET /property-managers/optout/{id}
void UIPMProfileOptoutSubmit(Handler& h, http::Request& req, http::Response& res);  // POST
void UIPMProfileUnsubscribe(Handler& h, http::Request& req, http::Response& res);  // GET /property-managers/unsub/{tok}
void UIPMProfileUnsubscribePost(Handler& h, http::Request& req, http::Response& res);  // POST

// The operator's removal link: the signature covers the id, the reply address and name and the
// expiry (Unix seconds), so no part of a link can be changed or reused for another address.
inline constexpr std::int64_t kPMAdminRemoveSeconds = 7 * 86400;
std::string pmAdminRemoveSig(std::string_view secret, std::string_view id, std::string_view replyTo,
                             std::string_view replyName, std::string_view exp);
// "https://<domain>/property-managers/admin-remove/<packed id, reply_to, reply_name, exp, sig>".
std::string pmAdminRemoveLink(const Handler& h, std::string_view id, std::string_view replyTo,
                              std::string_view replyName);
void UIPMProfileAdminRemove(Handler& h, http::Request& req, http::Response& res);      // GET …/admin-remove/{token}
void UIPMProfileAdminRemovePost(Handler& h, http::Request& req, http::Response& res);  // POST

// The public contact form's side: the profile a referrer names (the last segment of a
// /property-managers/… address of at least three segments, as a visible profile's slug), and the
// block its operator mail gains for it ("" when the referrer names none).
std::string pmProfileIDFromReferrer(Handler& h, std::string_view referrer);
std::string pmContactAdminActions(Handler& h, std::string_view referrer, std::string_view name, std::string_view email);

void UIPMProfileLogoServe(Handler& h, http::Request& req,
                          http::Response& res);  // GET /property-managers/logo/{profile_id}

}  // namespace handler
