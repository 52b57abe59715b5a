// Cloud bank-feed proxy: the five JSON endpoints instances call and the bank's browser callback.
#include "handler/banking/license_proxy.h"

#include <nlohmann/json.hpp>

#include "bankfeed/cdr.h"
#include "handler/banking/bank_sync.h"
#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "http/url.h"
#include "model/dates.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

using json = nlohmann::json;

// The cast yields null both when Get has nothing to give and when the named provider is of another
// kind, so callers need a single null check before using any CDR call.
std::shared_ptr<const bankfeed::CdrProvider> licenseProxyCdrProvider(const std::string& name) {
  auto p = bankfeed::Get(name);
  return std::dynamic_pointer_cast<const bankfeed::CdrProvider>(p);
}

// Built in one place because OAuth requires the redirect address sent with the code exchange to
// equal the one in the authorize URL; start and callback both take it from here.
std::string redirectURI(const Handler& h) {
  return "https://" + h.cfg().AppDomain + "/api/license/proxy/cdr/oauth/callback";
}

// An https URL whose path is the instance's return page (a query string is allowed).
bool validCallbackURL(const std::string& u) {
  // The match is case sensitive and anchored at position 0, so plain http or an upper-case scheme
  // is refused.
  if (u.rfind("https://", 0) != 0) return false;
  // The search starts at 8, the length of the scheme prefix. A slash found exactly at 8 means the
  // host is empty, and no slash at all means there is no path to compare.
  auto slash = u.find('/', 8);
  if (slash == std::string::npos || slash == 8) return false;
  const std::string host = u.substr(8, slash - 8);
  if (host.find_first_of("@\\ \t\r\n") != std::string::npos) return false;
  auto end = u.find_first_of("?#", slash);
  // A fragment is refused because joinQuery appends to the end of the string: parameters placed
  // after a # stay in the browser and would not reach the instance.
  if (u.find('#') != std::string::npos) return false;
  // The path must equal kProxyCallbackPath exactly, so a trailing slash or an extra segment fails.
  // Only the part from the first slash up to the query is compared.
  return u.substr(slash, end == std::string::npos ? std::string::npos : end - slash) == kProxyCallbackPath;
}

// Appends an already encoded query. A callback ending in ?a=1 gets &status=ok, one without a query
// gets ?status=ok; nothing is escaped here, so callers must do it.
std::string joinQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') != std::string::npos ? "&" : "?") + query;
}

// The code goes into the URL unescaped, so callers pass either a fixed word or text already
// reduced to letters, digits and underscores.
void proxyRedirectWithError(http::Response& res, const std::string& callbackURL, const std::string& code) {
  res.Redirect(joinQuery(callbackURL, "status=error&code=" + code), 302);
}

// With exceptions turned off, malformed JSON becomes a discarded value instead of a throw. field
// then reads it as a non-object, and the caller answers with its ordinary "required" error.
json body(const http::Request& req) { return json::parse(req.body, nullptr, false); }

// Missing key, wrong type and non-object body all come back as an empty string, so handlers test
// only for empty.
std::string field(const json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Opens an authorisation: gets a client token, creates a consent with it, stores a state row and
// returns the bank URL to visit. Bank failures answer 502, local ones 500. The row is written
// before the URL is returned, so the callback can find it as soon as the customer comes back.
void LicenseProxyCDROAuthStart(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  json b = body(req);
  const std::string provider = field(b, "provider"), callback = field(b, "callback_url");
  if (provider.empty() || callback.empty()) return writeJSONError(res, 400, "provider and callback_url required");
  if (!validCallbackURL(callback)) return writeJSONError(res, 400, "invalid callback_url");
  auto p = licenseProxyCdrProvider(provider);
  if (!p) return writeJSONError(res, 400, "unknown CDR provider " + bankfeed::Quote(provider));
  const bankfeed::OAuthConfig o = p->OAuth();
  // One context is made here and handed to both bank calls, the client token and the consent.
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(60));
  std::string clientToken;
  try {
    clientToken = p->GetClientToken(ctx, o);
  } catch (const std::exception& e) {
    logging::Error("license proxy: CDR client credentials", {{"err", e.what()}, {"provider", provider}});
    return writeJSONError(res, 502, "Could not obtain client token from bank");
  }
  bankfeed::ConsentResponse consent;
  try {
    consent = p->CreateConsent(ctx, clientToken);
  } catch (const std::exception& e) {
    logging::Error("license proxy: CDR create consent", {{"err", e.what()}, {"provider", provider}});
    return writeJSONError(res, 502, "Could not create bank consent");
  }
  bankfeed::PKCE pkce;
  std::string state;
  try {
    pkce = bankfeed::CdrProvider::GeneratePKCE();
    // This value is the only link between the browser's later return and the row stored below,
    // since the callback has no bearer grant to identify the instance.
    state = "sh-" + bankfeed::randHex(16);
  } catch (const std::exception& e) {
    return writeJSONError(res, 500, "PKCE generation failed");
  }
  const auto now = h.clock().Now();
  try {
    // Authorisations never finished are swept here, so the table holds only live ones.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Runs as admin because the sweep covers rows of every owner. It removes rows with
      // expires_at at or before now, while the callback accepts only later ones, so the two agree
      // on the exact moment of expiry.
      q.Exec("DELETE FROM proxy_cdr_oauth_states WHERE expires_at <= $1::timestamptz", {now});
    });
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // The verifier is kept with the state because the callback needs it for the code exchange. A
      // row written at 10:00 can be redeemed until just before 10:15.
      q.Exec(
          "INSERT INTO proxy_cdr_oauth_states (state, owner_id, instance_id, provider, callback_url, pkce_verifier, "
          "expires_at, created_at) VALUES ($1, $2::uuid, $3::uuid, $4, $5, $6, $7::timestamptz, $8::timestamptz)",
          {state, q.OwnerID(), grant->instanceID, provider, callback, pkce.Verifier, now + std::chrono::minutes(15),
           now});
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: store OAuth state", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  // Stays empty when the provider has no key or when signing throws; either way the unsigned URL
  // is built below, so a signing failure does not fail the request.
  std::string url;
  if (p->HasKey()) {
    try {
      url = p->BuildAuthorizeURLSigned(o, redirectURI(h), state, consent.ConsentID, pkce);
    } catch (const std::exception& e) {
      logging::Warn("license proxy: signed auth URL failed, using unsigned", {{"err", e.what()}});
    }
  }
  if (url.empty()) url = p->BuildAuthorizeURL(o, redirectURI(h), state, pkce);
  writeJSON(res, 200, json{{"auth_url", url}});
}

// Reached by the customer's browser, so the owner and instance come from the state row and not
// from a grant. Until that row is read there is no known place to return to and errors are shown
// directly; afterwards most failures are redirected to the instance with a status=error code.
void LicenseProxyCDROAuthCallback(Handler& h, http::Request& req, http::Response& res) {
  const std::string state = req.Query("state"), code = req.Query("code"), bankError = req.Query("error");
  // The bank must send a state plus either a code or an error. If both of the latter arrive, the
  // code wins and the error is ignored.
  if (state.empty() || (code.empty() && bankError.empty())) return res.Error("missing state or code", 400);
  std::string owner, instance, provider, callback, verifier;
  bool found = false;
  try {
    // Admin scope is needed because the owner is not known until this row has been read.
    h.DB->WithAdmin([&](store::Querier& q) {
      // Deleting and returning in one statement makes a state usable once: a repeated or
      // concurrent callback finds no row. The row is gone even if a later step fails, so the
      // instance must then start a new authorisation.
      found = q.QueryRow(
                   "DELETE FROM proxy_cdr_oauth_states WHERE state = $1 AND expires_at > $2::timestamptz "
                   "RETURNING owner_id::text, instance_id::text, provider, callback_url, COALESCE(pkce_verifier, '')",
                   {state, h.clock().Now()})
                  .TryScan(owner, instance, provider, callback, verifier);
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: lookup state", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error("state not found or expired", 400);
  // The customer declined at the bank (or the bank refused): back to the instance with its reason.
  if (code.empty()) {
    // The bank's text ends up unescaped in a redirect, so only letters, digits and underscores are
    // kept: "access denied!" becomes "accessdenied". An empty result falls back to access_denied,
    // and longer ones are cut to 64 characters.
    std::string reason;
    for (char c : bankError)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') reason += c;
    return proxyRedirectWithError(res, callback, reason.empty() ? "access_denied" : reason.substr(0, 64));
  }
  auto p = licenseProxyCdrProvider(provider);
  if (!p) return res.Error("unknown provider", 500);
  const bankfeed::OAuthConfig o = p->OAuth();
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(60));
  bankfeed::TokenResponse tok;
  try {
    tok = p->ExchangeCode(ctx, o, code, redirectURI(h), verifier);
  } catch (const std::exception& e) {
    logging::Error("license proxy: exchange code", {{"err", e.what()}});
    return proxyRedirectWithError(res, callback, "token_exchange_failed");
  }
  // The account behind the token; an account the cloud could never sync is not recorded.
  bankfeed::AccountInfo account;
  // If verification throws, the first listed account is used instead. A failure of the listing is
  // only logged, because the empty AccountID check below covers every way of ending up without an
  // account.
  try {
    account = p->VerifyAndGetAccount(ctx, tok.AccessToken, "");
  } catch (const std::exception& e) {
    logging::Warn("license proxy: verify account", {{"err", e.what()}});
    try {
      auto all = p->ListAccounts(ctx, tok.AccessToken);
      if (!all.empty()) account = all.front();
    } catch (const std::exception& le) {
      logging::Warn("license proxy: list accounts", {{"err", le.what()}});
    }
  }
  if (account.AccountID.empty()) return proxyRedirectWithError(res, callback, "account_lookup_failed");
  std::string access;
  // Left unset when the bank sends no refresh token, which stores NULL and lets the upsert keep an
  // earlier one.
  std::optional<std::string> refresh;
  try {
    access = encryptToken(h, tok.AccessToken);
    if (!tok.RefreshToken.empty()) refresh = encryptToken(h, tok.RefreshToken);
  } catch (const std::exception& e) {
    logging::Error("license proxy: encrypt access token", {{"err", e.what()}});
    return proxyRedirectWithError(res, callback, "encryption_failed");
  }
  // Without a positive lifetime the expiry is stored as NULL, and the sync handler then makes no
  // attempt to refresh this connection's token.
  std::optional<runtime::TimePoint> expires;
  if (tok.ExpiresIn > 0) expires = h.clock().Now() + std::chrono::seconds(tok.ExpiresIn);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Reconnecting the same account on the same instance updates the existing row: tokens and
      // expiry are replaced, while id, account_name and created_at keep their first values. A
      // stored refresh token survives if the new grant brought none.
      q.Exec(
          "INSERT INTO proxy_bank_connections (id, owner_id, instance_id, provider, account_id, account_name, "
          "access_token, refresh_token, token_expires_at, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, "
          "$7, $8, $9::timestamptz, $10::timestamptz) ON CONFLICT (instance_id, provider, account_id) DO UPDATE SET "
          "access_token = EXCLUDED.access_token, token_expires_at = EXCLUDED.token_expires_at, "
          "refresh_token = COALESCE(EXCLUDED.refresh_token, proxy_bank_connections.refresh_token)",
          {runtime::New(), q.OwnerID(), instance, provider, account.AccountID, account.AccountName, access, refresh,
           expires, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: upsert bank connection", {{"err", e.what()}});
    return proxyRedirectWithError(res, callback, "db_error");
  }
  logging::Info("license proxy: CDR connection established",
                {{"instance_id", instance}, {"provider", provider}, {"account_name", account.AccountName}});
  // Both values come from the bank and may hold spaces or &, so they are escaped before being
  // joined to the callback's query.
  res.Redirect(joinQuery(callback, "status=ok&account_id=" + http::QueryEscape(account.AccountID) +
                                       "&account_name=" + http::QueryEscape(account.AccountName)),
               302);
}

// Counts the request, loads the stored connection, refreshes its token when it is close to expiry,
// then fetches transactions and returns them in the reply. The transactions are not stored here.
void LicenseProxyCDRSync(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  // Counted before the body is read: every authenticated request uses up one of the day's syncs.
  const std::string today = bankfeed::NZDate(h.clock().Now());
  long count = 0;
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // One UPDATE both resets and increments, so simultaneous requests are counted one after
      // another by the row lock. A stored date of yesterday gives 1 whatever the old count;
      // today's date with count 1 gives 2.
      q.QueryRow(
           "UPDATE sh_instances SET cdr_syncs_today = CASE WHEN cdr_sync_date = $1::date THEN cdr_syncs_today + 1 "
           "ELSE 1 END, cdr_sync_date = $1::date WHERE id = $2::uuid AND owner_id = $3::uuid RETURNING cdr_syncs_today",
           {today, grant->instanceID, q.OwnerID()})
          .Scan(count);
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy CDR: sync counter update", {{"instance_id", grant->instanceID}, {"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  // The count already includes this request, so the request that reaches kProxyDailySyncs still
  // passes and the next one is refused. Refused requests go on raising the counter.
  if (count > kProxyDailySyncs) {
    logging::Warn("license proxy CDR: daily sync limit exceeded",
                  {{"instance_id", grant->instanceID}, {"syncs_today", count}});
    return writeJSONError(res, 429, "Daily CDR sync limit reached (2 per day).");
  }
  json b = body(req);
  const std::string provider = field(b, "provider"), accountID = field(b, "account_id");
  if (provider.empty() || accountID.empty()) return writeJSONError(res, 400, "provider and account_id required");
  const auto now = h.clock().Now();
  // Default start: three calendar months back at the same time of day. The date and the time are
  // split because the month step is applied to the date alone; 15 July 09:30 becomes 15 April
  // 09:30.
  runtime::TimePoint since = model::AddMonths(std::chrono::floor<std::chrono::days>(now), -3) +
                             (now - std::chrono::floor<std::chrono::days>(now));
  // A missing or unparseable value silently keeps the default; the reply's since field shows which
  // start was used.
  if (auto s = bankfeed::ParseRFC3339(field(b, "since"))) since = *s;
  auto p = licenseProxyCdrProvider(provider);
  if (!p) return writeJSONError(res, 400, "unknown provider " + bankfeed::Quote(provider));
  std::string connID, access, refresh;
  std::optional<runtime::TimePoint> expires;
  bool found = false;
  try {
    h.DB->WithOwnerRead(grant->ownerID, [&](store::Querier& q) {
      // Matching on instance as well as owner means a connection made by another instance of the
      // same owner gives 404.
      found = q.QueryRow(
                   "SELECT id::text, access_token, COALESCE(refresh_token, ''), token_expires_at "
                   "FROM proxy_bank_connections WHERE owner_id = $1::uuid AND instance_id = $2::uuid "
                   "AND provider = $3 AND account_id = $4",
                   {q.OwnerID(), grant->instanceID, provider, accountID})
                  .TryScan(connID, access, refresh, expires);
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: read connection", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  if (!found) return writeJSONError(res, 404, "Bank connection not found. Reconnect via OAuth.");
  std::string token;
  try {
    // Failure ends the request here, before a refresh is considered, even if a refresh token is
    // stored.
    token = decryptToken(h, access);
  } catch (const std::exception& e) {
    return writeJSONError(res, 500, "Token decryption failed");
  }
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(60));
  // Needs a stored refresh token and a known expiry. With 4 minutes left it refreshes, with
  // exactly 5 it does not; an expired token gives a negative difference and also refreshes.
  if (!refresh.empty() && expires && *expires - now < std::chrono::minutes(5)) {
    try {
      const std::string plainRefresh = decryptToken(h, refresh);
      try {
        bankfeed::TokenResponse t = p->RefreshToken(ctx, p->OAuth(), plainRefresh);
        // Assigned before anything is saved, so if encryption or the UPDATE fails, this sync still
        // uses the fresh token. If RefreshToken itself throws, the old token stays in use.
        token = t.AccessToken;
        // Unset when the bank sends no new refresh token or when encrypting it fails; COALESCE in
        // the UPDATE then keeps the stored one, and the new access token is still saved.
        std::optional<std::string> newRefresh;
        if (!t.RefreshToken.empty()) {
          try {
            newRefresh = encryptToken(h, t.RefreshToken);
          } catch (const std::exception&) {
          }
        }
        std::optional<runtime::TimePoint> newExpiry;
        // Counted from now, which was read before the bank call, so the stored expiry falls
        // slightly early, not late.
        if (t.ExpiresIn > 0) newExpiry = now + std::chrono::seconds(t.ExpiresIn);
        const std::string sealed = encryptToken(h, t.AccessToken);
        h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
          q.Exec(
              "UPDATE proxy_bank_connections SET access_token = $1, refresh_token = COALESCE($2, refresh_token), "
              "token_expires_at = $3::timestamptz WHERE id = $4::uuid AND owner_id = $5::uuid",
              {sealed, newRefresh, newExpiry, connID, q.OwnerID()});
        });
      } catch (const std::exception& e) {
        logging::Warn("license proxy: token refresh failed", {{"err", e.what()}});
      }
    } catch (const std::exception&) {
      // A refresh token that does not open is left alone; the stored access token is tried.
    }
  }
  std::vector<bankfeed::BankTxn> lines;
  try {
    lines = p->FetchTransactions(ctx, token, accountID, since);
  } catch (const std::exception& e) {
    logging::Error("license proxy: fetch transactions", {{"err", e.what()}});
    return writeJSONError(res, 502, "Failed to fetch transactions from bank");
  }
  // The transactions are already in hand, so a failure to record the sync time is only logged and
  // the reply still goes out.
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      q.Exec(
          "UPDATE proxy_bank_connections SET last_synced_at = $1::timestamptz WHERE id = $2::uuid AND owner_id = $3::uuid",
          {now, connID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Warn("license proxy: last_synced_at", {{"err", e.what()}});
  }
  json out = json::array();
  for (const auto& t : lines)
    out.push_back({{"id", t.ProviderID},
                   {"date", t.DateText},
                   {"description", t.Description},
                   {"amount_cents", t.AmountCents},
                   {"type", t.Type}});
  // With no transactions the field is null, not an empty array, and count is 0; clients must
  // accept both forms.
  writeJSON(res, 200,
            json{{"transactions", lines.empty() ? json(nullptr) : out},
                 {"count", lines.size()},
                 {"since", bankfeed::RFC3339(since)}});
}

// Lists this instance's connections from the database alone, oldest first; tokens are not
// selected. With none, the reply is an empty array.
void LicenseProxyCDRConnections(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  json out = json::array();
  try {
    h.DB->WithOwnerRead(grant->ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT provider, account_id, account_name, last_synced_at, created_at::text "
          "FROM proxy_bank_connections WHERE owner_id = $1::uuid AND instance_id = $2::uuid "
          "ORDER BY created_at, id",
          {q.OwnerID(), grant->instanceID});
      while (rows.Next()) {
        std::string provider, account, name, created;
        std::optional<runtime::TimePoint> synced;
        // A row that cannot be scanned is skipped so that the others are still listed. Other
        // exceptions reach the outer handler and give 500.
        try {
          rows.Scan(provider, account, name, synced, created);
        } catch (const store::ScanError&) {
          continue;
        }
        json r = {{"provider", provider}, {"account_id", account}, {"account_name", name}};
        // The key is left out, not set to null, for a connection that has not been synced yet.
        // created_at below is the database's own text form, not RFC 3339.
        if (synced) r["last_synced_at"] = bankfeed::RFC3339(*synced);
        r["created_at"] = created;
        out.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: list connections", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  writeJSON(res, 200, out);
}

// Removes stored connections and their tokens; the bank is not contacted.
void LicenseProxyCDRDisconnect(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  json b = body(req);
  const std::string provider = field(b, "provider"), accountID = field(b, "account_id");
  if (provider.empty()) return writeJSONError(res, 400, "provider required");
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(grant->ownerID, [&](store::Querier& q) {
      // Without an account_id the condition on $4 holds for every row, so all of this instance's
      // connections to the provider are deleted. Otherwise just the named account goes.
      n = q.Exec(
          "DELETE FROM proxy_bank_connections WHERE owner_id = $1::uuid AND instance_id = $2::uuid "
          "AND provider = $3 AND ($4 = '' OR account_id = $4)",
          {q.OwnerID(), grant->instanceID, provider, accountID});
    });
  } catch (const std::exception& e) {
    logging::Error("license proxy: disconnect", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  // Zero deleted rows gives 404, so repeating a successful disconnect reports not found.
  if (n == 0) return writeJSONError(res, 404, "Bank connection not found");
  writeJSON(res, 200, json{{"status", "disconnected"}});
}

}  // namespace handler
