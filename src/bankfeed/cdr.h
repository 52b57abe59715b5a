// The New Zealand open-banking (v2.3) provider: accounts and transactions of a customer's access
// token, and the consent and authorisation flow (PS512 client assertions and request objects,
// PKCE, pushed authorisation requests, code exchange and renewal).
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bankfeed/provider.h"

struct evp_pkey_st;

namespace bankfeed {

struct CdrConfig {
  std::string BaseURL;        // scheme and host, no trailing "/"
  std::string PrivateKeyPEM;  // RSA key signing the client's tokens; empty: none
  std::string KeyID;
  std::string ClientID;
  std::string SubscriptionKey;
  std::string ProviderName;         // empty: "cdr"
  std::string ProviderDisplayName;  // empty: "Open Banking (NZ)"
  bool HybridFlow = false;
  bool UseJARM = false;
  bool UsePKCE = false;
  std::chrono::milliseconds Timeout{30000};  // each request
};

struct OAuthConfig {
  std::string AuthorizeURL, TokenURL, PARURL;
  std::vector<std::string> Scopes;
};

struct PKCE {
  std::string Verifier, Challenge, Method = "S256";
};

struct TokenResponse {
  std::string AccessToken, RefreshToken, TokenType;
  long long ExpiresIn = 0;
  std::string Scope, IDToken;
};

struct ConsentResponse {
  std::string ConsentID, Status;
};

// One transaction as the bank sends it (the fields used).
struct ApiTransaction {
  std::string TransactionID, TransactionReference, CreditDebitIndicator, Status, BookingDateTime,
      TransactionInformation, Amount;
};

// The bank line in provider-neutral form: the amount by the house money reader ("1.005" is 101
// cents), "Debit" (exactly) negative with the type "DEBIT", anything else "CREDIT"; the booking
// time with a zone, without one (UTC), or a date alone (midnight UTC), dated in New Zealand; the
// hash SHA-256 of "account|id|NZ date|amount text|cents". Throws Error ("parse amount ...",
// "parse date ...") for a line to skip; an amount beyond 32-bit cents is refused too.
BankTxn convertTransaction(const std::string& accountID, const ApiTransaction& t);

// The S256 challenge of a verifier: unpadded base64url of its SHA-256.
std::string PKCEChallenge(const std::string& verifier);

class CdrProvider final : public Provider {
 public:
  // Throws Error when the PEM text is given but is no RSA private key.
  explicit CdrProvider(CdrConfig cfg);
  ~CdrProvider() override;

  std::vector<std::string> Countries() const override { return {"NZ"}; }
  std::string DisplayName() const override;
  std::string Name() const override;
  bool OAuthEnabled() const override { return true; }
  // Pages follow "Links.Next" only on the base URL's scheme, host and port, at most 100 of them;
  // "Pending" lines are left out (booked later under a new id). 401/403: "unauthorized: token
  // may be revoked"; other statuses "CDR API returned %d: %s".
  std::vector<BankTxn> FetchTransactions(const Context& ctx, const std::string& accessToken,
                                         const std::string& accountID, TimePoint since) const override;
  AccountInfo VerifyAndGetAccount(const Context& ctx, const std::string& accessToken,
                                  const std::string& accountID) const override;
  std::vector<AccountInfo> ListAccounts(const Context& ctx, const std::string& accessToken) const;

  // The bank's OAuth endpoints under the base URL, scopes "openid accounts".
  OAuthConfig OAuth() const;
  bool HasKey() const { return key_ != nullptr; }
  const CdrConfig& Config() const { return cfg_; }

  std::string GetClientToken(const Context& ctx, const OAuthConfig& o) const;
  ConsentResponse CreateConsent(const Context& ctx, const std::string& clientToken) const;
  static PKCE GeneratePKCE();
  std::string BuildAuthorizeURL(const OAuthConfig& o, const std::string& redirectURI, const std::string& state,
                                const PKCE& p) const;
  std::string BuildAuthorizeURLSigned(const OAuthConfig& o, const std::string& redirectURI, const std::string& state,
                                      const std::string& consentID, const PKCE& p) const;
  TokenResponse ExchangeCode(const Context& ctx, const OAuthConfig& o, const std::string& code,
                             const std::string& redirectURI, const std::string& verifier) const;
  TokenResponse RefreshToken(const Context& ctx, const OAuthConfig& o, const std::string& refreshToken) const;

  // The claims of a JARM answer (a signed authorisation response) when it is this bank's: its
  // issuer is the one the bank's OpenID metadata (BaseURL + "/.well-known/openid-configuration")
  // names, its signature (PS256, PS512 or RS256) verifies under a key of the bank's published key
  // set, its audience is this client and its "exp" lies after `now`. Throws Error saying which
  // check failed; a token of another issuer throws ErrorCode::Other with "iss: ..." first.
  std::string VerifyJARM(const Context& ctx, const std::string& token, TimePoint now) const;

  // Internal steps, public for their tests.
  std::string buildClientAssertionJWT(const std::string& audience) const;
  // The signed request object and its nonce.
  std::pair<std::string, std::string> buildRequestObjectJWT(const OAuthConfig& o, const std::string& redirectURI,
                                                            const std::string& state, const std::string& consentID,
                                                            const PKCE& p) const;
  std::string pushAuthorizationRequest(const OAuthConfig& o, const std::string& requestObject) const;

 private:
  std::string apiGet(const Context& ctx, const std::string& url, const std::string& token, long& status) const;
  TokenResponse doTokenRequest(const Context& ctx, const std::string& tokenURL,
                               std::vector<std::pair<std::string, std::string>> fields) const;
  CdrConfig cfg_;
  std::shared_ptr<evp_pkey_st> key_;
};

// 16 random bytes as 32 lower-case hex characters.
std::string randomID();
// n random bytes as 2n lower-case hex characters.
std::string randHex(size_t n);

}  // namespace bankfeed
