// Connecting bank accounts by open-banking consent. The cloud edition runs the bank's consent
// itself (start, the bank's callback, the authorised accounts stored in bank_connections); the
// self-hosted edition asks the cloud to run it, records the account the cloud sends back in
// sh_bank_connections and fetches its lines through the cloud's proxied sync.
#pragma once
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace bankfeed {
class CdrProvider;
struct PKCE;
}  // namespace bankfeed

namespace handler {

// The bank-facing steps of an open-banking consent, shared by the landlord's start and the
// applicant's: a client-credentials token, the account-access consent, the state row (written by
// saveState in the scope it chooses, after expired rows are swept), then the authorize URL naming cdrFamilyCallbackURI;
// signed, or (SignedWhenKeyed) unsigned when the client has no signing key. Each failure is
// logged once under logPrefix and thrown as CDRStartError with its step and the cause's message.
enum class CDRAuthorize { SignedWhenKeyed, SignedOnly };
enum class CDRStartStep { ClientToken, Consent, StoreState, AuthorizeURL };
class CDRStartError : public std::runtime_error {
 public:
  CDRStartError(CDRStartStep s, const std::string& msg) : std::runtime_error(msg), step(s) {}
  CDRStartStep step;
};
std::string beginCDRConsent(Handler& h, const http::Request& req, const bankfeed::CdrProvider& p,
                            const std::string& state, const bankfeed::PKCE& pkce, CDRAuthorize kind,
                            std::string_view logPrefix, const std::function<void()>& saveState);

// GET /app/bank/cdr/start and /app/bank/asb/start.
void UIBankCDROAuth(Handler& h, http::Request& req, http::Response& res);
void UIBankASBOAuth(Handler& h, http::Request& req, http::Response& res);
void startCDRFamilyOAuth(Handler& h, http::Request& req, http::Response& res, const std::string& provider);
// GET /callback/cdr and /app/bank/cdr/callback (no session): the bank's answer.
void UIBankCDRCallback(Handler& h, http::Request& req, http::Response& res);
// The callback address on the application domain ("https" when the request came over TLS or
// X-Forwarded-Proto is exactly "https").
std::string cdrFamilyCallbackURI(const Handler& h, const http::Request& req);

// Self-hosted: the start handed to the cloud, and GET /app/bank/sh/cdr/done?n=… (in the session:
// the one-time nonce the start kept, 15 minutes, names the provider).
void startCDRViaProxy(Handler& h, http::Request& req, http::Response& res, const std::string& provider);
void UIBankSHCDRDone(Handler& h, http::Request& req, http::Response& res);

// One JSON call to the cloud with the grant token as bearer (30 s). status 0: no answer.
struct CloudAnswer {
  long status = 0;
  std::string body, error;
};
CloudAnswer cloudCall(const Handler& h, const std::string& method, const std::string& path, const std::string& grant,
                      const std::string& jsonBody);
// The instance's grant token ("" when none).
std::string instanceGrant(Handler& h);

// Totals of a proxied sync.
struct ProxySyncResult {
  long fetched = 0, inserted = 0, skipped = 0, matched = 0;
};
// Fetches one proxied account's lines since `since` (RFC 3339; "" lets the cloud choose) and
// stores each once in one transaction with the shared duplicate rule, then the rent matcher;
// last_synced_at moves after the commit. Throws std::runtime_error ("proxy HTTP 429: …", "http:
// …", "decode: …") and leaves nothing half-stored.
ProxySyncResult syncCDRAccountViaProxy(Handler& h, const std::string& ownerID, const std::string& provider,
                                       const std::string& accountID, const std::string& grant,
                                       const std::string& since);

}  // namespace handler
