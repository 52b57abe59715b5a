// Open-banking connection flows: the cloud edition's own consent (start, callback) and the
// self-hosted edition's consent through the cloud (start, done, proxied sync).
#include "handler/banking/bank_connect.h"

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "bankfeed/cdr.h"
#include "bankfeed/http.h"
#include "cloudlink/link.h"
#include "csvimport/duplicates.h"
#include "handler/applicant_income/applicant_income_connect.h"
#include "handler/banking/bank_pages.h"
#include "handler/banking/bank_sync.h"
#include "handler/banking/csv_import.h"
#include "handler/helpers.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "matching/matching.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

using json = nlohmann::json;

// Null when the registered provider is not a CdrProvider; a null from the lookup passes through
// the cast as null too. Callers answer null with the "unconfigured" flash.
std::shared_ptr<const bankfeed::CdrProvider> cdrProvider(const std::string& name) {
  return std::dynamic_pointer_cast<const bankfeed::CdrProvider>(bankfeed::Get(name));
}

// Behind a proxy that ends TLS the connection here is plain HTTP, and the header tells which
// scheme the browser used.
std::string schemeOf(const http::Request& req) {
  return req.tls || req.Header("X-Forwarded-Proto") == "https" ? "https" : "http";
}

// Back to the bank page with a flash (303, or HX-Redirect for htmx).
void backWith(http::Request& req, http::Response& res, const std::string& flash) {
  // The flash is escaped because it can carry free text after a '|', such as a bank's error
  // message with spaces or '&'.
  uiRedirect(res, req, "/app/bank?flash=" + http::QueryEscape(flash));
}

// The callback's answers before the state is known: the bank page on the callback's own host.
void answerErr(http::Response& res, const std::string& key) { res.Redirect("/app/bank?flashErr=" + key, 303); }

// A browser does not send the URL fragment to the server, so an answer delivered there can be
// picked up by a script alone. This page exists to load that script.
constexpr std::string_view kBridgePage =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Connecting...</title>"
    "<script src=\"/static/bank-callback.js\" defer></script></head><body><main><p>Connecting your bank account...</p>"
    "<noscript><p>JavaScript is required to complete the bank connection.</p></noscript></main></body></html>";

// A missing claim and one that is not a string both give "", so callers test with empty() and need
// no exception handling for odd types.
std::string stringClaim(const json& claims, const char* key) {
  auto it = claims.find(key);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- the cloud edition's own consent ----

std::string cdrFamilyCallbackURI(const Handler& h, const http::Request& req) {
  // OAuth requires the token exchange to name the same redirect URI as the authorisation, so both
  // steps build it here. It uses the configured domain and not the request's Host; the host where
  // the user started travels in the state row instead.
  return schemeOf(req) + "://" + h.cfg().AppDomain + "/callback/cdr";
}

// The claims of a JARM answer, read and then checked as JARM prescribes: signed under the published
// keys of a registered bank's authorisation server, issued by it, meant for our client there and
// not expired.
json parseJARMResponse(const Handler& h, const std::string& token) {
  // Both dots must be present before the payload is cut out between them. Without a dot the error
  // reports 1 part, and "a.b" reports 2.
  size_t a = token.find('.');
  size_t b = a == std::string::npos ? std::string::npos : token.find('.', a + 1);
  if (a == std::string::npos || b == std::string::npos)
    throw std::runtime_error("invalid JWT: expected 3 parts, got " + std::to_string(a == std::string::npos ? 1 : 2));
  // This decoding is a check of shape, made before a bank is asked. The claims handed to the
  // caller are the ones VerifyJARM returns, not this unverified copy.
  auto payload = auth::DecodeBase64URLRaw(std::string_view(token).substr(a + 1, b - a - 1));
  if (!payload) throw std::runtime_error("decode claims: not base64url");
  // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
  // and so fails the next test.
  json claims = json::parse(*payload, nullptr, false);
  if (!claims.is_object()) throw std::runtime_error("unmarshal claims: not a JSON object");
  // One 30 second limit is shared by all the banks tried below, not granted to each.
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(30));
  for (const auto& p : bankfeed::ForCountry("NZ")) {
    auto bank = std::dynamic_pointer_cast<const bankfeed::CdrProvider>(p);
    if (!bank) continue;
    try {
      return json::parse(bank->VerifyJARM(ctx, token, h.clock().Now()));
    } catch (const std::exception& e) {
      // A message that starts with "iss:" means the answer is not from this bank, so the next one
      // is tried. Any other failure ends the search: going on would replace the real cause, such
      // as an expired answer, with the general "no registered bank" error below. The prefix is
      // therefore a contract with VerifyJARM.
      if (std::string_view(e.what()).rfind("iss:", 0) == 0) continue;  // another bank's answer
      throw std::runtime_error(p->Name() + ": " + e.what());
    }
  }
  throw std::runtime_error("iss: no registered bank issued this answer");
}

// Fetches a client token, creates the consent, stores the state and builds the bank's URL, in that
// order, since each step needs the one before or must precede the redirect. A failure is logged
// here and thrown as CDRStartError with its step, so the caller picks the message for the user.
// What the state row contains is left to the caller's saveState.
std::string beginCDRConsent(Handler& h, const http::Request& req, const bankfeed::CdrProvider& p,
                            const std::string& state, const bankfeed::PKCE& pkce, CDRAuthorize kind,
                            std::string_view logPrefix, const std::function<void()>& saveState) {
  const std::string prefix(logPrefix);
  const std::string provider = p.Name();
  // Returns the error instead of throwing it, so each catch block says "throw fail(...)" and
  // visibly ends there.
  auto fail = [&](CDRStartStep step, const char* what, const std::exception& e, bool withProvider = true) {
    if (withProvider) logging::Error(prefix + ": " + what, {{"provider", provider}, {"err", e.what()}});
    else logging::Error(prefix + ": " + what, {{"err", e.what()}});
    return CDRStartError(step, e.what());
  };
  const bankfeed::OAuthConfig o = p.OAuth();
  // The client token and the consent share this one time limit.
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(30));
  std::string clientToken;
  try {
    clientToken = p.GetClientToken(ctx, o);
  } catch (const std::exception& e) {
    throw fail(CDRStartStep::ClientToken, "client token failed", e);
  }
  bankfeed::ConsentResponse consent;
  try {
    consent = p.CreateConsent(ctx, clientToken);
  } catch (const std::exception& e) {
    throw fail(CDRStartStep::Consent, "create consent failed", e);
  }
  logging::Info(prefix + ": consent created", {{"provider", provider}, {"consent_id", consent.ConsentID}});
  try {
    // Authorisations never finished are swept here, so the table holds only live ones.
    h.DB->WithAdmin([&](store::Querier& q) {
      // The sweep covers the rows of every owner, hence the admin scope. Its "<=" is the exact
      // complement of the callback's "expires_at > now": a row expiring at this very instant is
      // already unusable there. A failed sweep is reported as a StoreState failure, because it
      // shares the try with saveState().
      q.Exec("DELETE FROM oauth_states WHERE expires_at <= $1::timestamptz", {h.clock().Now()});
    });
    // The state has to be stored before the URL is handed out, as the callback can recognise the
    // user by this row alone. If building the URL then fails, the row stays until it expires and
    // is swept.
    saveState();
  } catch (const std::exception& e) {
    throw fail(CDRStartStep::StoreState, "store state", e, false);
  }
  std::string url;
  try {
    // The signed form is used when the caller insists on it or the provider has a key. It also
    // takes the consent id, which the plain form is not given.
    if (kind == CDRAuthorize::SignedOnly || p.HasKey())
      url = p.BuildAuthorizeURLSigned(o, cdrFamilyCallbackURI(h, req), state, consent.ConsentID, pkce);
    else url = p.BuildAuthorizeURL(o, cdrFamilyCallbackURI(h, req), state, pkce);
  } catch (const std::exception& e) {
    throw fail(CDRStartStep::AuthorizeURL, "build authorize URL", e);
  }
  logging::Info(prefix + ": redirecting to bank", {{"provider", provider}, {"consent_id", consent.ConsentID}});
  return url;
}

// Starts the bank connection of an owner. The self-hosted edition is sent to the cloud flow before
// a local provider is looked up, so it does not need one configured.
void startCDRFamilyOAuth(Handler& h, http::Request& req, http::Response& res, const std::string& provider) {
  const std::string& owner = req.ctx.ownerID;
  if (bankDemoRefused(h, owner)) return backWith(req, res, "flash.bank_demo_disabled");
  if (h.cfg().IsSelfHosted()) return startCDRViaProxy(h, req, res, provider);
  auto p = cdrProvider(provider);
  if (!p) return backWith(req, res, "flash.bank_provider_unconfigured");
  std::string state;
  try {
    // The state ties the bank's answer to this start. Without a random one there is nothing to go
    // on with, so the request ends in a 500.
    state = auth::randomState();
  } catch (const std::exception&) {
    return res.Error("could not generate state", 500);
  }
  bankfeed::PKCE pkce;
  try {
    pkce = bankfeed::CdrProvider::GeneratePKCE();
  } catch (const std::exception&) {
    return res.Error("could not generate PKCE", 500);
  }
  const auto now = h.clock().Now();
  std::string url;
  try {
    // With SignedWhenKeyed a provider without a key still connects, through the plain
    // authorisation URL.
    url = beginCDRConsent(h, req, *p, state, pkce, CDRAuthorize::SignedWhenKeyed, "startCDRFamilyOAuth", [&] {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The callback arrives on the app domain and brings back the state but not the rest, so
        // the row keeps what it will need: the owner, the host to return to, the PKCE verifier and
        // the provider. A start at 12:00 can be completed until just before 12:30.
        q.Exec(
            "INSERT INTO oauth_states (state, owner_id, return_host, expires_at, pkce_verifier, provider, created_at) "
            "VALUES ($1, $2::uuid, $3, $4::timestamptz, $5, $6, $7::timestamptz)",
            {state, q.OwnerID(), req.Header("Host"), now + std::chrono::minutes(30), pkce.Verifier, provider, now});
      });
    });
  } catch (const CDRStartError& e) {
    // The first two steps pass the error text to the page after the '|'. The last two show a fixed
    // message, and their details are in the log that beginCDRConsent wrote.
    switch (e.step) {
      case CDRStartStep::ClientToken: return backWith(req, res, std::string("flash.bank_connect_error|") + e.what());
      case CDRStartStep::Consent: return backWith(req, res, std::string("flash.bank_consent_error|") + e.what());
      case CDRStartStep::StoreState: return backWith(req, res, "flash.cdr_start_error");
      case CDRStartStep::AuthorizeURL: return backWith(req, res, "flash.cdr_auth_url_error");
    }
  }
  res.Redirect(url, 302);
}

// This route and the next differ in the provider name alone. It is stored with the state, which
// lets both share one callback.
void UIBankCDROAuth(Handler& h, http::Request& req, http::Response& res) { startCDRFamilyOAuth(h, req, res, "cdr"); }
void UIBankASBOAuth(Handler& h, http::Request& req, http::Response& res) { startCDRFamilyOAuth(h, req, res, "asb"); }

// Reads the bank's answer, spends the state, swaps the code for a token, lists the accounts and
// stores them for an owner or an applicant. Until the state row is read the user's host is
// unknown, so errors go through answerErr(); after that they go through back() to the page where
// the user started.
void UIBankCDRCallback(Handler& h, http::Request& req, http::Response& res) {
  {
    // The log keeps the query without the code and the signed answer.
    http::Values kept;
    for (const auto& [k, v] : req.QueryValues().Pairs())
      if (k != "code" && k != "response") kept.Add(k, v);
    logging::Info("cdrFamilyCallback: entry", {{"query", kept.Encode()}});
  }
  std::string state, code, bankError, bankErrorDesc;
  // The signed answer takes precedence: when "response" is present, a plain code, state or error
  // in the query is ignored, and a failed check ends the request instead of falling back to them.
  if (const std::string jarm = req.Query("response"); !jarm.empty()) {
    try {
      json claims = parseJARMResponse(h, jarm);
      state = stringClaim(claims, "state"), code = stringClaim(claims, "code");
      bankError = stringClaim(claims, "error"), bankErrorDesc = stringClaim(claims, "error_description");
    } catch (const std::exception& e) {
      logging::Error("cdrFamilyCallback: parse JARM response", {{"err", e.what()}});
      return answerErr(res, "flash.cdr_jarm_error");
    }
  } else if (!req.Query("code").empty() || !req.Query("error").empty()) {
    state = req.Query("state"), code = req.Query("code");
    bankError = req.Query("error"), bankErrorDesc = req.Query("error_description");
  } else {
    // Neither form of answer is in the query, so it may be in the fragment. Nothing has been spent
    // yet, and the callback can be called again with the values.
    logging::Info("cdrFamilyCallback: serving fragment bridge");
    res.status = 200;
    res.headers.Set("Content-Type", "text/html; charset=utf-8");
    res.body = std::string(kBridgePage);
    return;
  }
  // A refusal by the bank is answered before the state is looked up, so its row stays until it
  // expires.
  if (!bankError.empty()) {
    logging::Warn("cdrFamilyCallback: bank error", {{"error", bankError}, {"desc", bankErrorDesc}});
    return answerErr(res, "flash.cdr_bank_error");
  }
  if (state.empty()) return answerErr(res, "flash.cdr_no_state");
  std::string owner, profile, returnHost, verifier, provider;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Finding and deleting are one statement, so a state works once: a repeated or simultaneous
      // callback with the same value gets no row. The admin scope is needed because the owner is
      // not known until the row is read. COALESCE turns NULL into "", which is how the flow below
      // tells an owner's row from an applicant's.
      found = q.QueryRow(
                   "DELETE FROM oauth_states WHERE state = $1 AND expires_at > $2::timestamptz RETURNING "
                   "COALESCE(owner_id::text, ''), COALESCE(profile_id::text, ''), return_host, "
                   "COALESCE(pkce_verifier, ''), COALESCE(provider, 'cdr')",
                   {state, h.clock().Now()})
                  .TryScan(owner, profile, returnHost, verifier, provider);
    });
  } catch (const std::exception& e) {
    logging::Warn("cdrFamilyCallback: invalid/expired state", {{"err", e.what()}});
    return answerErr(res, "flash.cdr_session_expired");
  }
  if (!found) {
    logging::Warn("cdrFamilyCallback: invalid/expired state", {{"err", "state not found or expired"}});
    return answerErr(res, "flash.cdr_session_expired");
  }
  logging::Info("cdrFamilyCallback: state verified",
                {{"provider", provider}, {"owner", owner}, {"profile", profile}, {"applicant_flow", owner.empty()}});
  // From here the user goes back where they started: an applicant to the income page of the
  // applicant portal, a landlord to the bank page.
  const bool applicantFlow = owner.empty();
  // A row with neither owner nor profile belongs to no one who could receive the account, so it is
  // treated like an expired session.
  if (applicantFlow && profile.empty()) return answerErr(res, "flash.cdr_session_expired");
  // The redirect must be absolute, since the callback runs on the app domain while the user may
  // have started on another host, the one kept in the row.
  const std::string base = schemeOf(req) + "://" + returnHost + (applicantFlow ? "/apply/income" : "/app/bank");
  auto back = [&](const std::string& flash) { res.Redirect(base + "?flash=" + http::QueryEscape(flash), 303); };
  // An applicant's failures are errors on the income page.
  const std::string err = applicantFlow ? "ERR:" : "";
  // The missing code is checked after the state was spent, so that the message can reach the right
  // portal. Trying again means starting a new consent.
  if (code.empty()) return back(err + "flash.cdr_no_code");
  auto p = cdrProvider(provider);
  if (!p) return back(err + "flash.bank_provider_unconfigured");
  // The time limit is shared by the code exchange and the account listing.
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::seconds(30));
  bankfeed::TokenResponse tok;
  try {
    // The redirect URI must equal the one sent at the start, and the verifier must be the one
    // whose challenge went with it; otherwise the bank refuses the code.
    tok = p->ExchangeCode(ctx, p->OAuth(), code, cdrFamilyCallbackURI(h, req), verifier);
  } catch (const std::exception& e) {
    logging::Error("cdrFamilyCallback: token exchange failed", {{"provider", provider}, {"err", e.what()}});
    return back(err + "flash.cdr_exchange_error");
  }
  std::vector<bankfeed::AccountInfo> accounts;
  try {
    accounts = p->ListAccounts(ctx, tok.AccessToken);
  } catch (const std::exception& e) {
    logging::Error("cdrFamilyCallback: list accounts failed", {{"provider", provider}, {"err", e.what()}});
    return back(err + "flash.cdr_list_accounts_error");
  }
  if (accounts.empty()) return back(err + "flash.cdr_no_accounts");
  std::string stored;
  try {
    // One consent yields one token for all its accounts, so it is encrypted once and the same
    // stored value goes into each row.
    stored = encryptToken(h, tok.AccessToken);
  } catch (const std::exception& e) {
    logging::Error("cdrFamilyCallback: encrypt token", {{"err", e.what()}});
    return back(err + "flash.server_error");
  }
  if (applicantFlow) {
    // Only the first authorised account is read for an applicant.
    const std::string account = accounts.front().AccountID;
    try {
      // The connection is stored before the sync starts, so a failure here ends with an error and
      // no sync runs.
      storeApplicantBank(h, profile, stored, account);
    } catch (const std::exception& e) {
      logging::Error("cdrFamilyCallback: store applicant token", {{"profile", profile}, {"err", e.what()}});
      return back("ERR:flash.cdr_save_error");
    }
    logging::Info("cdrFamilyCallback: applicant bank connected", {{"profile", profile}, {"account", account}});
    // The sync receives the plain token still in memory, not the encrypted value just stored.
    startApplicantIncomeSync(h, profile, tok.AccessToken, account, p);
    return back("flash.bank_syncing");
  }
  // Each account is stored in its own owner scope, so one failure does not undo the others. With
  // three accounts and one failure the user reads that 2 were connected.
  int connected = 0;
  for (const auto& a : accounts) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // Connecting an account again meets the conflict on owner and account and refreshes the
        // token, names and status. The id, provider and connected_at of the first connection are
        // not in the update list and stay as they were. $4 fills both name columns.
        q.Exec(
            "INSERT INTO bank_connections (id, owner_id, provider, display_name, user_token, account_id, account_name, "
            "connected_at, connection_status) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $4, $7::timestamptz, 'ACTIVE') "
            "ON CONFLICT (owner_id, account_id) DO UPDATE SET user_token = EXCLUDED.user_token, "
            "display_name = EXCLUDED.display_name, account_name = EXCLUDED.account_name, connection_status = 'ACTIVE'",
            {runtime::New(), q.OwnerID(), provider, a.AccountName, stored, a.AccountID, h.clock().Now()});
      });
      ++connected;
    } catch (const std::exception& e) {
      logging::Error("cdrFamilyCallback: store connection",
                     {{"provider", provider}, {"account", a.AccountID}, {"err", e.what()}});
    }
  }
  logging::Info("cdrFamilyCallback: connected", {{"provider", provider}, {"owner", owner}, {"accounts", connected}});
  // A partial success counts as success; the error appears when not one account could be stored.
  if (connected == 0) return back("ERR:flash.cdr_save_error");
  std::string display = p->Config().ProviderDisplayName.empty() ? "Open Banking (NZ)" : p->Config().ProviderDisplayName;
  back("flash.bank_cdr_connected|" + std::to_string(connected) + "|" + display);
}

// ---- the self-hosted edition: consent and lines through the cloud ----

std::string instanceGrant(Handler& h) { return cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey); }

// Sends one request to the cloud under the instance's grant and leaves the status to the caller.
// Status 0 means that no HTTP answer came, and the reason is then in the error field.
CloudAnswer cloudCall(const Handler& h, const std::string& method, const std::string& path, const std::string& grant,
                      const std::string& jsonBody) {
  // Trailing slashes are removed because the paths begin with one, and the joined URL would
  // otherwise contain "//".
  std::string base = h.cfg().CloudBaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  bankfeed::HttpRequest r;
  r.method = method;
  r.url = base + path;
  r.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  r.body = jsonBody;
  r.timeout = std::chrono::seconds(30);
  bankfeed::HttpResponse a = bankfeed::Send({}, r);
  return {a.status, a.body, a.error};
}

// Stores a nonce, asks the cloud for the bank's URL and sends the browser there. The return comes
// to UIBankSHCDRDone, which accepts it on the strength of that nonce.
void startCDRViaProxy(Handler& h, http::Request& req, http::Response& res, const std::string& provider) {
  const std::string grant = instanceGrant(h);
  if (grant.empty()) return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_grant_missing");
  const std::string& owner = req.ctx.ownerID;
  std::string nonce;
  try {
    nonce = bankfeed::randHex(16);
  } catch (const std::exception&) {
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_server_failed");
  }
  // The nonce travels inside the return address, so it comes back with the browser whatever else
  // is added to the query.
  const std::string done = "https://" + req.Header("Host") + "/app/bank/sh/cdr/done?n=" + nonce;
  const auto now = h.clock().Now();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // This sweep runs in the owner's scope and removes that owner's expired rows, unlike the
      // cloud flow's sweep over everyone's.
      q.Exec("DELETE FROM sh_cdr_oauth_states WHERE owner_id = $1::uuid AND expires_at <= $2::timestamptz",
             {q.OwnerID(), now});
      // $1 is used twice, so state and nonce hold the same value. The row is written before the
      // cloud is called; a return can then find it for 15 minutes.
      q.Exec(
          "INSERT INTO sh_cdr_oauth_states (state, owner_id, provider, callback_url, nonce, expires_at, created_at) "
          "VALUES ($1, $2::uuid, $3, $4, $1, $5::timestamptz, $6::timestamptz)",
          {nonce, q.OwnerID(), provider, done, now + std::chrono::minutes(15), now});
    });
  } catch (const std::exception& e) {
    logging::Error("startCDRViaProxy: store nonce", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_server_failed");
  }
  CloudAnswer a = cloudCall(h, "POST", "/api/license/proxy/cdr/oauth/start", grant,
                            json{{"callback_url", done}, {"provider", provider}}.dump());
  // No answer at all and an answer other than 200 get different messages, as the first points to
  // the network and the second to the cloud's refusal.
  if (a.status == 0) {
    logging::Error("startCDRViaProxy: proxy request failed", {{"err", a.error}});
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_server_unreachable");
  }
  if (a.status != 200) {
    logging::Error("startCDRViaProxy: proxy error", {{"status", a.status}, {"body", a.body.substr(0, 256)}});
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_bank_connect_failed");
  }
  // Malformed JSON, a body that is not an object and a missing auth_url all end as an empty URL
  // and share one message.
  json j = json::parse(a.body, nullptr, false);
  std::string authURL = j.is_object() ? stringClaim(j, "auth_url") : std::string();
  if (authURL.empty()) return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_server_invalid_resp");
  logging::Info("startCDRViaProxy: redirecting to bank OAuth", {{"provider", provider}});
  res.Redirect(authURL, 302);
}

// Completes the self-hosted connection: spends the nonce, records the account and starts a first
// sync in the background. The account id and name come from the query, while the provider comes
// from the stored row.
void UIBankSHCDRDone(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string nonce = req.Query("n"), status = req.Query("status"), accountID = req.Query("account_id"),
                    accountName = req.Query("account_name"), error = req.Query("error");
  // The nonce the start kept is spent first, whatever the cloud reports.
  std::string provider;
  bool spent = false;
  if (!nonce.empty()) {
    try {
      // The delete matches the nonce together with the signed-in owner and the expiry, so a nonce
      // begun by another owner gives no row. If the statement throws, spent stays false and the
      // user sees the "expired" message.
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        spent = q.QueryRow(
                     "DELETE FROM sh_cdr_oauth_states WHERE state = $1 AND owner_id = $2::uuid "
                     "AND expires_at > $3::timestamptz RETURNING provider",
                     {nonce, q.OwnerID(), h.clock().Now()})
                    .TryScan(provider);
      });
    } catch (const std::exception& e) {
      logging::Error("UIBankSHCDRDone: spend nonce", {{"err", e.what()}});
    }
  }
  if (!spent) return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_bank_connect_expired");
  // Both signs are required for success: no error and a status of exactly "ok". A missing status
  // therefore counts as a cancelled connection.
  if (!error.empty() || status != "ok") {
    logging::Warn("UIBankSHCDRDone: OAuth failed", {{"status", status}, {"error", error}});
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_bank_connect_cancelled");
  }
  if (accountID.empty()) return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_bank_no_account");
  const std::string grant = instanceGrant(h);
  // The grant is read again because it may have gone while the user was at the bank.
  if (grant.empty()) return uiRedirect(res, req, "/app/bank?flash=ERR:flash.sh_license_grant_expired");
  try {
    // The update goes first and its row count decides: 0 means this account is new for the owner
    // and provider, and a row is inserted.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // A reconnected account keeps its one row, with the name the bank now reports.
      if (q.Exec("UPDATE sh_bank_connections SET account_name = $1 WHERE owner_id = $2::uuid AND provider = $3 "
                 "AND account_id = $4",
                 {accountName, q.OwnerID(), provider, accountID}) == 0)
        q.Exec(
            "INSERT INTO sh_bank_connections (id, owner_id, provider, account_id, account_name, access_token, "
            "created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, '', $6::timestamptz)",
            {runtime::New(), q.OwnerID(), provider, accountID, accountName, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIBankSHCDRDone: record connection", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/bank?flash=ERR:flash.cdr_save_error");
  }
  // The strings are captured by value, since owner refers into the request, which can be gone
  // before the task runs. h is captured by reference and has to outlive the task.
  runtime::Go("handler/bank: first proxied sync", [&h, owner, provider, accountID, grant] {
    try {
      // The sync throws when the cloud gives no usable answer, so it is caught inside the task.
      // The connection is already recorded by then.
      syncCDRAccountViaProxy(h, owner, provider, accountID, grant, "");
    } catch (const std::exception& e) {
      logging::Warn("UIBankSHCDRDone: first sync failed; the next sync fetches again", {{"err", e.what()}});
    }
  });
  uiRedirect(res, req,
             "/app/bank?flash=" + http::QueryEscape("flash.sh_bank_connected_syncing|" +
                                                    (accountName.empty() ? accountID : accountName)));
}

// Fetches an account's lines through the cloud, drops unusable ones and duplicates, stores the
// rest and runs the matching. It throws if the cloud cannot be reached, answers other than 200 or
// sends no JSON object, so callers must catch.
ProxySyncResult syncCDRAccountViaProxy(Handler& h, const std::string& owner, const std::string& provider,
                                       const std::string& accountID, const std::string& grant,
                                       const std::string& since) {
  CloudAnswer a = cloudCall(h, "POST", "/api/license/proxy/cdr/sync", grant,
                            json{{"account_id", accountID}, {"provider", provider}, {"since", since}}.dump());
  if (a.status == 0) throw std::runtime_error("http: " + a.error);
  if (a.status != 200)
    throw std::runtime_error("proxy HTTP " + std::to_string(a.status) + ": " + a.body.substr(0, 256));
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_object()) throw std::runtime_error("decode: the answer is not a JSON object");
  struct Line {
    std::string id, date, description, type;
    std::int32_t cents = 0;
  };
  // Each line with an id ends as inserted or skipped, so fetched = inserted + skipped. Of 10 lines
  // with 1 bad date, 2 duplicates and 7 fresh ones of which 6 are stored, inserted is 6 and
  // skipped is 1 + 2 + 1 = 4.
  ProxySyncResult r;
  std::vector<Line> lines;
  // An answer without a transactions array is not an error: it counts as zero lines, and matching
  // still runs.
  if (auto t = j.find("transactions"); t != j.end() && t->is_array()) {
    for (const auto& o : *t) {
      if (!o.is_object()) continue;
      Line l;
      l.id = stringClaim(o, "id");
      // The id becomes part of the ledger's provider id, by which repeats are recognised. A line
      // without one is left out before it is counted.
      if (l.id.empty()) continue;
      ++r.fetched;
      l.date = stringClaim(o, "date"), l.description = stringClaim(o, "description"), l.type = stringClaim(o, "type");
      auto amount = o.find("amount_cents");
      bool amountOK = amount != o.end() && amount->is_number();
      if (amountOK) {
        const double v = amount->get<double>();
        // The range is tested on the double because casting a value outside int32 is undefined.
        // The largest amount accepted is 2147483647 cents.
        amountOK = v >= INT32_MIN && v <= INT32_MAX;
        if (amountOK) l.cents = static_cast<std::int32_t>(v);
      }
      // A bad line is skipped by itself and the rest are still imported. When both amount and date
      // are bad, the log names the amount.
      if (!amountOK || !rent::ParseDate(l.date)) {
        logging::Warn("syncCDRAccountViaProxy: line skipped", {{"id", l.id}, {"reason", amountOK ? "date" : "amount"}});
        ++r.skipped;
        continue;
      }
      // A stated DEBIT is kept; otherwise the sign decides. A "CREDIT" of -500 becomes DEBIT, and
      // 0 without a type becomes CREDIT.
      if (l.type != "DEBIT") l.type = l.cents < 0 ? "DEBIT" : "CREDIT";
      lines.push_back(std::move(l));
    }
  }
  // Declared outside the scope below because the follow-ups need the matches after it has closed.
  std::vector<matching::NewMatch> made;
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    csvimport::DuplicateIndex seen = loadDuplicateIndex(q);
    std::vector<ledger::NewLine> fresh;
    for (const auto& l : lines) {
      // This check goes by date, amount and description, so it finds a line already held under a
      // different id. Repeats with the same feed id are left to the insert.
      if (seen.IsDuplicate("", l.date, l.cents, l.description)) {
        ++r.skipped;
        continue;
      }
      // A non-empty result is the id of a manually entered line with this date and amount. The
      // bank's line is still stored, but marked as a likely duplicate and linked to that entry
      // through ReplacesID.
      const std::string manual = seen.ClaimManual(l.date, l.cents);
      ledger::NewLine& n = fresh.emplace_back();
      // The provider prefix keeps equal ids of two feeds apart: "cdr:123" and "asb:123" are
      // different lines.
      n.ProviderID = provider + ":" + l.id;
      n.AccountID = accountID;
      n.TxnDate = l.date;
      n.Description = l.description;
      n.AmountCents = l.cents;
      n.TxnType = l.type;
      n.Source = "bank_sync";
      if (!manual.empty()) {
        n.ReconciliationStatus = "likely_duplicate_of_manual";
        n.ReplacesID = manual;
      }
      n.CreatedAt = h.clock().Now();
    }
    // A line the account holds already (by the feed's id) is skipped by the insert.
    const long stored =
        static_cast<long>(ledger::RecordLines(q, q.OwnerID(), fresh, ledger::Repeat::SkipSameProviderID).size());
    // RecordLines returns the lines it stored, so the difference to fresh is what it passed over
    // as already held.
    r.inserted += stored;
    r.skipped += static_cast<long>(fresh.size()) - stored;
    // Matching uses the same querier, so it sees the lines just inserted. "Today" is the date in
    // New Zealand, which can be a day ahead of the server's.
    made = matching::runMatchingTx(q, jurisdiction::Todays::At(h.clock().Now(), jurisdiction::GetByCode("NZ")));
  });
  r.matched = static_cast<long>(made.size());
  // Follow-ups run after the owner scope has ended, when the lines and matches they concern are
  // already written.
  bankSyncFollowUps(h, owner, made);
  try {
    // The sync time is written separately and its failure is just logged, so it can neither undo
    // the imported lines nor make a finished sync look failed.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE sh_bank_connections SET last_synced_at = $1::timestamptz WHERE owner_id = $2::uuid "
          "AND provider = $3 AND account_id = $4",
          {h.clock().Now(), q.OwnerID(), provider, accountID});
    });
  } catch (const std::exception& e) {
    logging::Warn("syncCDRAccountViaProxy: last_synced_at", {{"err", e.what()}});
  }
  logging::Info("syncCDRAccountViaProxy: imported",
                {{"provider", provider}, {"account", accountID}, {"imported", r.inserted}, {"total", r.fetched}});
  return r;
}

}  // namespace handler
