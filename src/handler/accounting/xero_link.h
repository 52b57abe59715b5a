// The cloud edition's link to the accounting service (Xero): the stored connection and its token
// rule, the pushes of tenant contacts, rent payments and expenses (each record claimed once in
// xero_pushed_records), the background "sync now" run and the webhook's events. Built once at
// start when the edition is the cloud; without a client id every push ends at once.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "handler/accounting_sync.h"

namespace xero {
class API;
struct Settings;
struct Tokens;
}  // namespace xero

namespace handler {

struct Handler;

// The settings of the accounting service from the configuration and the environment
// (XERO_AUTHORIZE_URL, XERO_TOKEN_URL, XERO_CONNECTIONS_URL, XERO_API_BASE; empty: Xero's hosts).
struct XeroEndpoints {
  std::string authorizeURL, tokenURL, connectionsURL, apiBase;
};

// One event of a webhook delivery.
struct XeroEvent {
  std::string resourceURL, resourceID, eventDateUTC, eventType, eventCategory, tenantID;
};

// What a claim of a push found.
enum class Claim { Claimed, Taken };

class XeroLink final : public AccountingSync {
 public:
  // The client's settings (URLs, timeout, sleeper) come from s; the id and secret from h's Config.
  XeroLink(Handler& h, const xero::Settings& s);
  ~XeroLink() override;
  XeroLink(const XeroLink&) = delete;
  XeroLink& operator=(const XeroLink&) = delete;

  bool Configured() const;
  xero::API& api() { return *api_; }
  static constexpr const char* kScopes =
      "offline_access openid profile email accounting.contacts accounting.invoices accounting.banktransactions "
      "accounting.settings.read";
  // "https://<AppDomain>/callback/xero".
  std::string RedirectURI() const;
  // The PKCE verifier of a connect attempt: base64url HMAC-SHA256 of its state under a key
  // derived from the instance secret (nothing is stored); and its S256 challenge.
  std::string CodeVerifier(const std::string& state) const;
  static std::string CodeChallenge(const std::string& verifier);

  // The token rule: the owner's access token in clear and the organisation id, renewed first when
  // it expires within 5 minutes. One renewal at a time per owner; a renewed pair is stored only
  // while the row still holds the refresh token used (else the row is read again). Throws
  // std::runtime_error ("no xero connection: ...", "decrypt access token: ...",
  // "access token expired and no refresh token", "refresh failed: ...").
  struct Token {
    std::string accessToken, tenantID;
  };
  Token ValidToken(const std::string& ownerID);
  // Inserts or updates the owner's row of the organisation (the name kept when empty).
  void StoreTokens(const std::string& ownerID, const std::string& tenantID, const std::string& tenantName,
                   const xero::Tokens& t);
  void BumpLastSync(const std::string& ownerID);

  // Background pushes (AccountingSync).
  void SyncTenantContact(const std::string& ownerID, const std::string& tenantID, const std::string& name,
                         const std::string& email) override;
  void PushRentPayment(const std::string& ownerID, const std::string& tenancyID, const std::string& transactionID,
                       std::int64_t cents, const std::string& date) override;
  void PushExpense(const std::string& ownerID, const std::string& propertyID, const std::string& description,
                   const std::string& category, std::int64_t cents, const std::string& date, bool gstInclusive,
                   const std::string& key) override;

  // Sync now: one run per owner at a time, in the background. False when a run is already going.
  bool StartSyncNow(const std::string& ownerID);
  // The run itself: contacts of up to 200 tenants without one, then the rent payments matched and
  // the expenses and maintenance costs recorded since the connection that have no claim (at most
  // 500), then one bump.
  void RunSyncNow(const std::string& ownerID);

  // A verified webhook delivery's events, one after another (a failure never stops the next).
  void ProcessEvents(const std::vector<XeroEvent>& events);

  // Starts fn as a background task counted by WaitIdle.
  void Spawn(const std::string& label, std::function<void()> fn);
  // Tests: waits until every task this link started has ended.
  void WaitIdle();

 private:
  Claim claim(const std::string& ownerID, const std::string& kind, const std::string& key);
  void record(const std::string& ownerID, const std::string& kind, const std::string& key, const std::string& xeroID);
  void release(const std::string& ownerID, const std::string& kind, const std::string& key);
  std::string idempotencyKey(const std::string& ownerID, const std::string& kind, const std::string& id) const;
  std::shared_ptr<std::mutex> ownerLock(const std::string& ownerID);
  void handleInvoiceEvent(const XeroEvent& e);
  void handleBillEvent(const XeroEvent& e);
  std::string ownerOfOrganisation(const std::string& tenantID);

  Handler& h_;
  std::unique_ptr<xero::API> api_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<std::mutex>> refreshLocks_;
  std::set<std::string> syncing_;
  std::condition_variable idle_;
  int running_ = 0;
};

// The endpoints from the environment (empty: Xero's own).
XeroEndpoints XeroEndpointsFromEnv();
// The client settings of the endpoints (an empty one keeps Xero's default).
xero::Settings XeroSettings(const XeroEndpoints& e);

// Supplier matching of the bill intake, the same on both sides: trimmed, lower-cased, anything
// but ASCII letters, digits and spaces dropped, runs of white space made one space.
std::string normalizeCompanyName(std::string_view name);
// The 13-digit NZBN of a contact number or tax number (first that has exactly 13 digits).
std::string extractNZBN(std::string_view contactNumber, std::string_view taxNumber);

}  // namespace handler
