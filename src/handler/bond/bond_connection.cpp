// The owner's bond-service connection: connect and callback, sealed tokens, refresh, registration.
#include "handler/bond/bond_connection.h"

#include <chrono>
#include <optional>
#include <string>

#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/token.h"
#include "handler/banking/bank_sync.h"
#include "handler/helpers.h"
#include "handler/settings/settings.h"
#include "http/url.h"
#include "middleware/acl.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// How long the flow cookies live, 10 minutes. If the browser has dropped them by the return, the
// callback finds no state and ends in the time-out flash.
constexpr int kCookieSeconds = 600;
// Shared by the connection test and the token getter so that they agree. Both compare strictly: a
// token with exactly 5 minutes left already counts as lapsed.
constexpr auto kExpiryMargin = std::chrono::minutes{5};
// The landlord's form values, cleared together once the tokens are stored. The state, owner and
// return cookies are cleared one by one at their own points in the callback.
const char* const kFlowCookies[] = {"tb_bond_choice", "tb_bond_lnl", "tb_bond_email", "tb_bond_name"};

bond::AppCredentials appCredentials(const runtime::Config& cfg) {
  return {cfg.MBIEBondTokenURL, cfg.MBIEBondClientID, cfg.MBIEBondClientSecret};
}

// Used in the authorisation URL and again in the code exchange. OAuth requires the two to be
// identical, so both take it from here.
std::string redirectURI(const runtime::Config& cfg) { return "https://" + cfg.AppDomain + "/callback/bond"; }

void setFlowCookie(const Handler& h, http::Request& req, http::Response& res, std::string_view name,
                   std::string value) {
  res.SetCookie(auth::AuthCookie(req, name, std::move(value), kCookieSeconds, h.cfg().AppDomain));
}

// A clearing cookie: empty value, Path "/", the same Domain, Max-Age 0.
void clearFlowCookie(const Handler& h, http::Response& res, std::string_view name) {
  // A browser replaces a cookie only when name, domain and path all match, so these must stay the
  // same as in the cookie that was set.
  http::Cookie c;
  c.name = std::string(name);
  c.path = "/";
  c.domain = h.cfg().AppDomain;
  // The negative value is what makes the writer send Max-Age=0.
  c.maxAge = -1;
  res.SetCookie(c);
}

// Undoes the escaping done in UIBondConnect: "Lee+Lim" gives "Lee Lim". A missing cookie and one
// that can't be unescaped both give "", which the callback treats as nothing entered.
std::string unescapedCookie(const http::Request& req, std::string_view name) {
  auto v = req.Cookie(name);
  if (!v) return "";
  return http::Unescape(*v, true).value_or("");
}

}  // namespace

// One empty setting is enough to turn the whole feature off, and connect and callback then answer
// 501.
bool bondConfigured(const runtime::Config& cfg) {
  return !cfg.MBIEBondClientID.empty() && !cfg.MBIEBondClientSecret.empty() && !cfg.MBIEBondSubscriptionKey.empty() &&
         !cfg.MBIEBondGatewayURL.empty() && !cfg.MBIEBondAuthorizeURL.empty() && !cfg.MBIEBondTokenURL.empty();
}

std::unique_ptr<bond::Client> bondClient(const Handler& h, const std::string& accessToken) {
  const auto& cfg = h.cfg();
  return bond::NewClient(bond::BaseURL(cfg.MBIEBondGatewayURL, bondSandbox(cfg)), cfg.MBIEBondSubscriptionKey,
                         accessToken);
}

// Tests the form alone, with hex digits in either case. Whether such a row exists and belongs to
// the owner is left to the query. The length is checked first, which keeps the indexing below
// within bounds.
bool bondPathID(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The limit is counted in bytes, and the ellipsis comes on top of it. If a three-byte character
// occupies bytes 298 to 300, the cut steps back from 300 to 298 and drops the character whole, so
// the flash stays valid UTF-8.
std::string bondErrorForFlash(std::string_view err) {
  if (err.size() <= 300) return std::string(err);
  // Cut on a character boundary.
  size_t n = 300;
  while (n > 0 && (static_cast<unsigned char>(err[n]) & 0xC0) == 0x80) --n;
  return std::string(err.substr(0, n)) + "…";
}

// No row gives false, and so does a null expiry. A null status does not count against the
// connection; just the exact value "EXPIRED" does.
bool hasValidBondConnection(Handler& h, store::Querier& q) {
  std::optional<runtime::TimePoint> expires;
  std::optional<std::string> status;
  if (!q.QueryRow("SELECT token_expires_at, token_status FROM bond_connections WHERE owner_id = $1::uuid",
                  {q.OwnerID()})
           .TryScan(expires, status))
    return false;
  if (status && *status == "EXPIRED") return false;
  return expires && *expires > h.clock().Now() + kExpiryMargin;
}

// Opens its own read for callers that have none. A store error is logged and comes back as false,
// so the caller sees an unconnected owner and not an exception.
bool hasValidBondConnection(Handler& h, std::string_view ownerID) {
  try {
    bool valid = false;
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { valid = hasValidBondConnection(h, q); });
    return valid;
  } catch (const std::exception& e) {
    logging::Warn("hasValidBondConnection: read failed", {{"err", e.what()}});
    return false;
  }
}

// Both tokens are sealed before the database is touched, so a failure to encrypt leaves the
// existing row as it was. Errors are thrown on to the caller with a prefix saying which token
// failed.
void storeBondTokens(Handler& h, std::string_view ownerID, const bond::TokenResponse& t) {
  const auto now = h.clock().Now();
  // The provider gives a lifetime in seconds, not a time: 3600 received at 10:00 is stored as
  // 11:00. The same now is used for the row's timestamps.
  const auto expires = now + std::chrono::seconds{t.ExpiresIn};
  std::string access, refresh;
  try {
    access = encryptToken(h, t.AccessToken);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("encrypt access token: ") + e.what());
  }
  try {
    refresh = encryptToken(h, t.RefreshToken);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("encrypt refresh token: ") + e.what());
  }
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // On conflict the update names just the token columns, the status and updated_at, which is why
    // the landlord number, the registration id and created_at survive a reconnection. Setting
    // ACTIVE also lifts an earlier EXPIRED mark. A column added to the SET list would be
    // overwritten at every refresh.
    q.Exec(
        "INSERT INTO bond_connections (owner_id, access_token, refresh_token, token_expires_at, token_status, "
        "created_at, updated_at) VALUES ($1::uuid, $2, $3, $4, 'ACTIVE', $5, $5) ON CONFLICT (owner_id) DO UPDATE SET "
        "access_token = EXCLUDED.access_token, refresh_token = EXCLUDED.refresh_token, "
        "token_expires_at = EXCLUDED.token_expires_at, token_status = 'ACTIVE', updated_at = EXCLUDED.updated_at",
        {q.OwnerID(), access, refresh, expires, now});
  });
}

// Reads the row, returns the stored token while it has more than the margin left, and otherwise
// trades the refresh token for a new pair. The status column is not read: a row marked EXPIRED is
// tried again on the next call, and a refresh that succeeds makes it ACTIVE.
std::string getValidBondToken(Handler& h, std::string_view ownerID) {
  std::string access, refresh;
  runtime::TimePoint expires{};
  try {
    bool found = false;
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      found =
          q.QueryRow(
               "SELECT access_token, refresh_token, token_expires_at FROM bond_connections WHERE owner_id = $1::uuid",
               {q.OwnerID()})
              .TryScan(access, refresh, expires);
    });
    // Thrown inside the try, so the first handler below passes it on unchanged. Without that
    // handler the general one would catch it too, as NoBondToken is a runtime_error, and put the
    // same prefix on twice.
    if (!found) throw NoBondToken("no bond connection: store: not found");
  } catch (const NoBondToken&) {
    throw;
  } catch (const std::exception& e) {
    throw NoBondToken(std::string("no bond connection: ") + e.what());
  }
  if (h.clock().Now() + kExpiryMargin < expires) {
    try {
      return decryptToken(h, access);
    } catch (const std::exception& e) {
      throw NoBondToken(std::string("decrypt access token: ") + e.what());
    }
  }
  if (refresh.empty()) throw NoBondToken("access token expired and no refresh token");
  std::string plainRefresh;
  try {
    plainRefresh = decryptToken(h, refresh);
  } catch (const std::exception& e) {
    throw NoBondToken(std::string("decrypt refresh token: ") + e.what());
  }
  bond::TokenResponse fresh;
  try {
    // Called after the read above has finished, so no database work is held open while the
    // provider answers.
    fresh = bond::RefreshToken(appCredentials(h.cfg()), plainRefresh);
  } catch (const std::exception& e) {
    // A try of its own: if marking the row fails as well, that is just logged, and the caller
    // still gets the reason the refresh failed.
    try {
      h.DB->WithOwner(ownerID, [&](store::Querier& q) {
        q.Exec("UPDATE bond_connections SET token_status = 'EXPIRED', updated_at = $2 WHERE owner_id = $1::uuid",
               {q.OwnerID(), h.clock().Now()});
      });
    } catch (const std::exception& e2) {
      logging::Warn("bond: marking the connection expired failed",
                    {{"owner", std::string(ownerID)}, {"err", e2.what()}});
    }
    logging::Warn("bond: refresh failed, marked EXPIRED", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    throw NoBondToken(std::string("refresh failed: ") + e.what());
  }
  try {
    // A failure here does not lose the call: the new token is good and is returned below. The row
    // keeps its old values, so the next call will go through the refresh again.
    storeBondTokens(h, ownerID, fresh);
  } catch (const std::exception& e) {
    logging::Warn("bond: failed to store refreshed tokens", {{"err", e.what()}});
  }
  return fresh.AccessToken;
}

// Starts the flow: checks first, then the cookies, then the redirect. Nothing is written on the
// owner's row here; all that the callback needs travels in the cookies.
void UIBondConnect(Handler& h, http::Request& req, http::Response& res) {
  // The shared demo account links no bond service login (the callback would store its tokens).
  if (middleware::RefuseDemoAccount(req, res, req.ctx.ownerID)) return;
  const auto& cfg = h.cfg();
  if (!bondConfigured(cfg)) return res.Error("Bond API not configured", 501);
  std::string state, owner;
  try {
    // The state ties the provider's answer to this browser, as the callback compares it with the
    // cookie. The owner's id is signed because the callback takes it from the cookie and has to
    // detect a changed or outdated one.
    state = auth::randomState();
    owner = auth::SignPendingToken(req.ctx.ownerID, cfg.SecretKey, h.clock());
  } catch (const std::exception&) {
    return res.Error("Server error", 500);
  }
  if (state.empty() || owner.empty()) return res.Error("Server error", 500);
  std::string choice = req.Query("bond_choice");
  // The callback acts on "existing" alone. Another value, this default included, saves no landlord
  // number on the row.
  if (choice.empty()) choice = "new";
  // A value of nothing but white space becomes "", so the callback sees it as not entered.
  auto trimmed = [&](const char* k) {
    std::string v = req.Query(k);
    const auto b = v.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return std::string();
    const auto e = v.find_last_not_of(" \t\r\n\f\v");
    return v.substr(b, e - b + 1);
  };
  setFlowCookie(h, req, res, "tb_bond_state", state);
  setFlowCookie(h, req, res, "tb_bond_owner", owner);
  // Text from the form is escaped, since a space or ";" would break the cookie. The state and the
  // owner token above are stored as they are and read back the same way.
  setFlowCookie(h, req, res, "tb_bond_choice", http::QueryEscape(choice));
  setFlowCookie(h, req, res, "tb_bond_lnl", http::QueryEscape(trimmed("bond_lnl")));
  setFlowCookie(h, req, res, "tb_bond_email", http::QueryEscape(trimmed("bond_email")));
  setFlowCookie(h, req, res, "tb_bond_name", http::QueryEscape(trimmed("bond_name")));
  http::Values q;
  q.Add("client_id", cfg.MBIEBondClientID);
  q.Add("p", std::string(bond::kPolicy));
  q.Add("redirect_uri", redirectURI(cfg));
  q.Add("response_type", "code");
  q.Add("scope", bond::UserScope(cfg.MBIEBondGatewayURL, bondSandbox(cfg)));
  q.Add("state", state);
  // The configured address may already carry a query. "?" starts one and "&" continues it, so both
  // forms give a valid URL.
  const std::string url =
      cfg.MBIEBondAuthorizeURL + (cfg.MBIEBondAuthorizeURL.find('?') == std::string::npos ? "?" : "&") + q.Encode();
  logging::Info("bond connect: redirecting to MBIE authorize", {{"url", url}});
  res.Redirect(url, 302);
}

// The path goes into the cookie as given, and the callback checks it before using it. The cookie
// must be added before UIBondConnect completes the response.
void startBondOAuth(Handler& h, http::Request& req, http::Response& res, std::string_view returnPath) {
  setFlowCookie(h, req, res, "tb_bond_return", std::string(returnPath));
  UIBondConnect(h, req, res);
}

// Goes through refusal, state, owner, code exchange and storing in that order, and the first that
// fails ends in its own flash on the settings page. Just after the tokens are stored do the
// landlord number and the registration follow, and their failures no longer change what the
// browser is told.
void UIBondCallback(Handler& h, http::Request& req, http::Response& res) {
  const auto& cfg = h.cfg();
  if (!bondConfigured(cfg)) return res.Error("Bond API not configured", 501);
  auto settings = [&](std::string_view flash) { res.Redirect("/app/settings?flash=" + std::string(flash), 302); };
  if (std::string err = req.Query("error"); !err.empty()) {
    const std::string desc = req.Query("error_description");
    logging::Warn("bond callback: MBIE returned error", {{"error", err}, {"desc", desc}});
    // Key and description are joined by "|" and escaped as one value: "User cancelled" gives
    // flash.bond_connect_failed%7CUser+cancelled.
    return settings(http::QueryEscape("flash.bond_connect_failed|" + desc));
  }
  auto state = req.Cookie("tb_bond_state");
  // An empty cookie is refused explicitly, as it would otherwise equal a state missing from the
  // query. Nothing is cleared on this path, so a stray request does not spoil a flow still under
  // way.
  if (!state || state->empty() || *state != req.Query("state")) {
    logging::Warn("bond callback: state mismatch", {{"cookie_present", state ? "true" : "false"}});
    return settings("flash.bond_timeout");
  }
  // Cleared as soon as it has matched, whatever happens next: the browser can't use the same state
  // for a second return.
  clearFlowCookie(h, res, "tb_bond_state");
  auto ownerCookie = req.Cookie("tb_bond_owner");
  if (!ownerCookie) return settings("flash.bond_session_expired");
  // From here on the owner is the one in the signed token. The request context's owner is not
  // consulted, as the return may arrive without one.
  auto owner = auth::VerifyPendingToken(*ownerCookie, cfg.SecretKey, h.clock());
  if (!owner || owner->empty()) {
    logging::Warn("bond callback: invalid owner token", {{"err", "rejected"}});
    return settings("flash.bond_invalid_session");
  }
  clearFlowCookie(h, res, "tb_bond_owner");
  const std::string ownerID = *owner;

  bond::TokenResponse tokens;
  try {
    tokens = bond::ExchangeCode(appCredentials(cfg), req.Query("code"), redirectURI(cfg));
  } catch (const std::exception& e) {
    logging::Error("bond oauth: code exchange failed", {{"err", e.what()}});
    return settings("flash.bond_connection_error");
  }
  try {
    storeBondTokens(h, ownerID, tokens);
  } catch (const std::exception& e) {
    logging::Error("bond callback: store tokens failed", {{"err", e.what()}});
    return settings("flash.bond_db_error");
  }
  logging::Info("bond callback: connected successfully", {{"owner", ownerID}});

  // The values are read from the request, while the clearing below writes to the response. Earlier
  // failures return before this point and leave these four cookies in place.
  BondRegOpts o{unescapedCookie(req, "tb_bond_choice"), unescapedCookie(req, "tb_bond_lnl"),
                unescapedCookie(req, "tb_bond_email"), unescapedCookie(req, "tb_bond_name")};
  for (const char* c : kFlowCookies) clearFlowCookie(h, res, c);
  if (o.choice == "existing" && !o.lnl.empty()) {
    // "287094" is saved as "LNL-00287094"; input that can't be normalised gives "" and is skipped.
    // This is an UPDATE, so it relies on the row storeBondTokens has just written.
    if (std::string number = normalizeLandlordNumber(o.lnl); !number.empty()) {
      try {
        h.DB->WithOwner(ownerID, [&](store::Querier& q) {
          q.Exec("UPDATE bond_connections SET landlord_number = $2, updated_at = $3 WHERE owner_id = $1::uuid",
                 {q.OwnerID(), number, h.clock().Now()});
        });
      } catch (const std::exception& e) {
        logging::Warn("bond callback: landlord number not saved", {{"owner", ownerID}, {"err", e.what()}});
      }
    }
  }
  // Runs in the background so that the redirect does not wait for the service. The owner id, token
  // and options are copied, because the locals end with this call. The handler is captured by
  // reference and must outlive the task.
  runtime::Go("bond: register landlord",
              [&h, ownerID, token = tokens.AccessToken, o] { autoRegisterLandlord(h, ownerID, token, o); });

  auto ret = req.Cookie("tb_bond_return");
  if (ret && !ret->empty()) {
    clearFlowCookie(h, res, "tb_bond_return");
    // Only a path of this application: a cookie is no place to take an address from elsewhere.
    const std::string target = appReturnTarget(*ret, "", "flash.bond_authenticated");
    // With "" as the fallback, a refused address leaves just the flash query, which begins with
    // "?". Such a target falls through to the settings page. The cookie has been cleared by then
    // either way.
    if (!target.starts_with("?")) return res.Redirect(target, 302);
  }
  settings("flash.bond_ts_connected");
}

// Nobody waits for this result, so failures are logged and never thrown from the database or
// service calls. Needs the token of a connection already stored, as the submission id goes onto
// that row.
void autoRegisterLandlord(Handler& h, const std::string& ownerID, const std::string& accessToken,
                          const BondRegOpts& o) {
  std::string name, email, phone;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(full_name, ''), email, COALESCE(phone, '') FROM owners WHERE id = $1::uuid",
                 {q.OwnerID()})
          .Scan(name, email, phone);
    });
  } catch (const std::exception& e) {
    logging::Error("autoRegisterLandlord: load owner", {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  // What the landlord typed before connecting wins over the owner's record. The record itself is
  // not changed.
  if (!o.name.empty()) name = o.name;
  if (!o.email.empty()) email = o.email;
  if (phone.empty()) phone = "0000000000";
  std::string first = name, last;
  // Splits at the first space: "Ana Maria Roa" gives "Ana" and "Maria Roa". A single word becomes
  // the first name with an empty last name.
  if (auto sp = name.find(' '); sp != std::string::npos) {
    first = name.substr(0, sp);
    last = name.substr(sp + 1);
  }
  // The number from the form comes first, then the one on the row. A null column, a missing row or
  // a failed read all leave it empty, and the registration goes ahead without a number.
  std::string landlord = o.lnl;
  if (landlord.empty()) {
    try {
      std::optional<std::string> stored;
      h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
        q.QueryRow("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {q.OwnerID()})
            .TryScan(stored);
      });
      landlord = stored.value_or("");
    } catch (const std::exception&) {
      landlord.clear();
    }
  }
  if (!landlord.empty()) landlord = normalizeLandlordNumber(landlord);
  bond::RegistrationRequest r;
  // Filled by position, so the order must follow the struct's fields. The address is a fixed
  // placeholder, the same for all owners.
  r.Landlord = {landlord, name, email, phone, "Private Owner", {0, "Not provided", "", "Auckland", "", "New Zealand"}};
  r.LandlordContact = {first, last, email};
  bond::SubmissionResponse answer;
  try {
    answer = bondClient(h, accessToken)->Register(r);
  } catch (const std::exception& e) {
    logging::Warn("autoRegisterLandlord: registration failed (may already exist)",
                  {{"owner", ownerID}, {"err", e.what()}});
    return;
  }
  try {
    // Replaces the id of an earlier registration. If the write fails, the service has the
    // submission all the same, so the function still goes on to log it as submitted.
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec("UPDATE bond_connections SET registration_submission_id = $2, updated_at = $3 WHERE owner_id = $1::uuid",
             {q.OwnerID(), answer.SubmissionID, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Warn("autoRegisterLandlord: submission id not stored", {{"owner", ownerID}, {"err", e.what()}});
  }
  logging::Info("autoRegisterLandlord: submitted", {{"owner", ownerID}, {"submissionId", answer.SubmissionID}});
}

}  // namespace handler
