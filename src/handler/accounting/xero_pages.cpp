// The Xero connection flow (OAuth 2.0 with PKCE, no server state: the state and the owner travel
// in short-lived cookies, the verifier is derived from the state), the Xero tab, sync now, the
// push audit and the webhook receiver.
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "handler/accounting/accounting.h"
#include "handler/accounting/xero_link.h"
#include "handler/banking/bank_sync.h"
#include "handler/helpers.h"
#include "http/cookie.h"
#include "http/url.h"
#include "middleware/acl.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"
#include "templates/accounting/xero.h"
#include "xero/client.h"

namespace handler {
namespace {

constexpr const char* kStateCookie = "tb_xero_state";
constexpr const char* kOwnerCookie = "tb_xero_owner";
constexpr const char* kXeroPage = "/app/accounting/xero";

// Either the request's own flag or the server configuration is enough to count as self-hosted. The
// pages then redirect to the accounting page, while connect and the callback answer 501 and the
// webhook 503.
bool selfHosted(Handler& h, const http::Request& req) { return req.ctx.selfHosted || h.cfg().IsSelfHosted(); }

// Builds both flow cookies, and also their removal: a browser drops a cookie only when name,
// domain and path match the ones it was set with, so setting and clearing must both go through
// here. A maxAge of 600 keeps the cookie ten minutes; -1 with an empty value removes it.
http::Cookie flowCookie(Handler& h, const http::Request& req, const std::string& name, const std::string& value,
                        int maxAge) {
  http::Cookie c;
  c.name = name;
  c.value = value;
  c.path = "/";
  c.domain = "." + h.cfg().AppDomain;
  c.maxAge = maxAge;
  c.httpOnly = true;
  // Lax still sends the cookie on the top-level GET that brings the browser back from Xero; Strict
  // would withhold it on that cross-site navigation and the callback would find no state.
  c.sameSite = http::SameSite::Lax;
  // Behind a proxy that ends TLS the request itself arrives as plain HTTP, so the forwarded scheme
  // counts as well.
  c.secure = req.tls || req.Header("X-Forwarded-Proto") == "https";
  return c;
}

// Ends a callback on the Xero tab. The flash is escaped here, so callers pass it raw, even with an
// organisation name in it.
void back(http::Response& res, const std::string& flash) {
  res.Redirect(std::string(kXeroPage) + "?flash=" + http::QueryEscape(flash), 302);
}

void notConfigured(http::Response& res) { res.Error("Xero integration not configured", 501); }

// Gives the padded Base64 text of the HMAC, the form the webhook signature header is compared in.
// The tail is written for a 32-byte MAC only: ten full groups use bytes 0 to 29 and give 40
// characters, then the two bytes left give three characters and one '=', 44 in all. A digest of
// another length would need a different tail.
std::string hmacBase64(const std::string& key, const std::string& body) {
  std::string mac = auth::HmacSHA256(key, body);
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < mac.size(); i += 3) {
    unsigned v = (unsigned char)mac[i] << 16 | (unsigned char)mac[i + 1] << 8 | (unsigned char)mac[i + 2];
    out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63], out += tbl[v & 63];
  }
  unsigned v = (unsigned char)mac[i] << 16 | (unsigned char)mac[i + 1] << 8;  // 32 bytes: two left
  out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63], out += '=';
  return out;
}

// Counts completed 24-hour periods, not calendar days: 47 hours give 1, 23 hours give 0. The
// division truncates toward zero, so a time less than a day in the future also gives 0.
long long wholeDays(store::TimePoint now, store::TimePoint then) {
  return std::chrono::duration_cast<std::chrono::hours>(now - then).count() / 24;
}

}  // namespace

// Starts the flow: a fresh random state and a signed owner token go into cookies, and the browser
// is sent to Xero with the state and the challenge of the verifier derived from it. XeroCallback
// derives the same verifier from the cookie, so nothing has to be saved on the server in between.
void XeroConnect(Handler& h, http::Request& req, http::Response& res) {
  // The shared demo account links no Xero organisation (the callback would store it).
  if (middleware::RefuseDemoAccount(req, res, req.ctx.ownerID)) return;
  XeroLink* x = h.Xero;
  if (selfHosted(h, req) || !x || !x->Configured()) return notConfigured(res);
  std::string state, ownerToken;
  try {
    state = auth::randomState();
    ownerToken = auth::SignXeroOwnerToken(req.ctx.ownerID, h.cfg().SecretKey, h.clock());
  } catch (const std::exception& e) {
    logging::Error("xero connect: state failed", {{"err", e.what()}});
    res.Error("Server error", 500);
    return;
  }
  res.SetCookie(flowCookie(h, req, kStateCookie, state, 600));
  res.SetCookie(flowCookie(h, req, kOwnerCookie, ownerToken, 600));
  const std::string url = x->api().AuthorizeURL(x->RedirectURI(), XeroLink::kScopes, state,
                                                XeroLink::CodeChallenge(x->CodeVerifier(state)));
  logging::Info("xero connect: redirecting to Xero authorize", {{"owner", req.ctx.ownerID}});
  res.Redirect(url, 302);
}

// Finishes what XeroConnect began. The order matters: the state is checked first, then the owner
// token, and only then is the code exchanged and a connection stored. The owner comes from the
// signed cookie, not from the request context. Each failure ends with its own flash on the Xero
// tab.
void XeroCallback(Handler& h, http::Request& req, http::Response& res) {
  XeroLink* x = h.Xero;
  if (selfHosted(h, req) || !x || !x->Configured()) return notConfigured(res);
  if (const std::string err = req.Query("error"); !err.empty()) {
    logging::Warn("xero callback: Xero returned error", {{"error", err}, {"desc", req.Query("error_description")}});
    return back(res, "flash.xero_provider_error");
  }
  const auto state = req.Cookie(kStateCookie);
  const std::string given = req.Query("state");
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be equal
  // before it is called. An empty cookie is refused first; otherwise it would match a callback
  // that has no state parameter.
  if (!state || state->empty() || state->size() != given.size() ||
      CRYPTO_memcmp(state->data(), given.data(), given.size()) != 0) {
    logging::Warn("xero callback: state mismatch", {{"cookie_present", state ? "true" : "false"}});
    return back(res, "flash.xero_timeout");
  }
  // A matched state is spent: reloading the callback finds no cookie and stops at the check above.
  // The local copy is still needed for the code verifier below.
  res.SetCookie(flowCookie(h, req, kStateCookie, "", -1));
  const auto ownerCookie = req.Cookie(kOwnerCookie);
  if (!ownerCookie || ownerCookie->empty()) return back(res, "flash.xero_session_expired");
  const auto owner = auth::VerifyXeroOwnerToken(*ownerCookie, h.cfg().SecretKey, h.clock());
  if (!owner) {
    logging::Warn("xero callback: invalid owner token", {{"err", std::string(auth::kErrInvalidToken)}});
    return back(res, "flash.xero_invalid_session");
  }
  res.SetCookie(flowCookie(h, req, kOwnerCookie, "", -1));
  xero::Tokens tokens;
  try {
    // The redirect URI and the verifier must be the ones behind the authorize URL; both are
    // computed again here instead of being remembered.
    tokens = x->api().ExchangeCode(req.Query("code"), x->RedirectURI(), x->CodeVerifier(*state));
  } catch (const std::exception& e) {
    logging::Error("xero oauth: token error", {{"err", e.what()}});
    return back(res, "flash.xero_token_error");
  }
  xero::Connection org;
  try {
    auto conns = x->api().Connections(tokens.accessToken);
    if (conns.empty())
      throw std::runtime_error("no Xero organisations found - ensure you authorised at least one organisation");
    // One organisation is linked per flow: when the user authorised several, the first one listed
    // is taken.
    org = conns.front();
  } catch (const std::exception& e) {
    logging::Error("xero callback: get tenant failed", {{"err", e.what()}});
    return back(res, "flash.xero_tenant_error");
  }
  try {
    x->StoreTokens(*owner, org.tenantID, org.tenantName, tokens);
  } catch (const std::exception& e) {
    logging::Error("xero callback: store tokens failed", {{"err", e.what()}});
    return back(res, "flash.xero_db_error");
  }
  logging::Info("xero callback: connected successfully", {{"owner", *owner}, {"tenant", org.tenantName}});
  // The organisation name travels after the bar in the flash, behind the message key.
  back(res, "flash.xero_connected|" + org.tenantName);
}

// Removes the owner's connection rows and asks Xero to revoke the grant. The access token has to
// be read before the delete, because the row is its only source here. A token that can't be read
// or decrypted just skips the revocation; the delete goes ahead regardless.
void XeroDisconnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  std::string stored;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (!q.QueryRow(
                "SELECT access_token FROM xero_connections WHERE owner_id = $1::uuid ORDER BY connected_at LIMIT 1",
                {owner})
               .TryScan(stored))
        stored.clear();
    });
  } catch (const std::exception&) {
    stored.clear();
  }
  XeroLink* x = h.Xero;
  if (!stored.empty() && x) {
    std::string token;
    try {
      token = decryptToken(h, stored);
    } catch (const std::exception&) {
      token.clear();
    }
    // Revocation runs detached within its own deadline: every connection the token can see,
    // best effort (the rows are gone either way).
    if (!token.empty())
      x->Spawn("handler/xero: revoke", [x, token] {
        for (const auto& c : x->api().RevokeConnections(token))
          logging::Info("xero disconnect: revoked connection", {{"tenant", c.tenantName}});
      });
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // All of the owner's rows go, although the read above took only the oldest one.
      q.Exec("DELETE FROM xero_connections WHERE owner_id = $1::uuid", {owner});
    });
  } catch (const std::exception& e) {
    logging::Error("xero disconnect: delete failed", {{"owner", owner}, {"err", e.what()}});
    return res.Redirect(std::string(kXeroPage) + "?flash=ERR:flash.xero_disconnect_failed", 303);
  }
  res.Redirect(std::string(kXeroPage) + "?flash=flash.xero_disconnected", 303);
}

// Shows the tab from the owner's oldest connection. Without a client id the store is not read at
// all, and without a row the tenant id stays empty, which is what marks the page as not connected.
void UIAccountingXero(Handler& h, http::Request& req, http::Response& res) {
  if (selfHosted(h, req)) return res.Redirect("/app/accounting", 303);
  html::XeroSyncData d;
  d.Configured = !h.cfg().XeroClientID.empty();
  if (d.Configured) {
    try {
      h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
        std::optional<store::TimePoint> last;
        std::optional<long long> count;
        if (q.QueryRow("SELECT xero_tenant_id, COALESCE(tenant_name, ''), connected_at, updated_at, token_expires_at, "
                       "last_sync_at, sync_count FROM xero_connections WHERE owner_id = $1::uuid "
                       "ORDER BY connected_at, id LIMIT 1",
                       {req.ctx.ownerID})
                .TryScan(d.TenantID, d.TenantName, d.ConnectedAt, d.UpdatedAt, d.TokenExpiresAt, last, count)) {
          d.LastSyncAt = last;
          d.SyncCount = count.value_or(0);
        }
      });
    } catch (const std::exception&) {
      // Starts again from an empty record so that no half-read connection is shown; the page then
      // appears as configured but not connected.
      d = html::XeroSyncData{};
      d.Configured = true;
    }
  }
  d.Connected = !d.TenantID.empty();
  if (d.Connected) {
    const store::TimePoint now = h.clock().Now();
    // The warning starts at 46 completed days since updated_at: 45 days and 23 hours still count
    // as 45 and stay "ok".
    d.HealthStatus = wholeDays(now, d.UpdatedAt) > 45 ? "warn" : "ok";
    if (d.LastSyncAt) {
      long long days = wholeDays(now, *d.LastSyncAt);
      // With whole days, a sync 30 hours ago reads "1 day ago" and one 20 hours ago "today", even
      // if that was yesterday by date. Negative values from a clock difference also read "today".
      d.LastSyncHuman = days <= 0 ? "today" : days == 1 ? "1 day ago" : std::to_string(days) + " days ago";
    }
  }
  render(res, req, [&](html::Html& b) { html::AccountingXeroPage(b, req.ctx, d); });
}

void UIAccountingXeroSyncNow(Handler& h, http::Request& req, http::Response& res) {
  if (selfHosted(h, req)) return uiRedirect(res, req, "/app/accounting");
  XeroLink* x = h.Xero;
  if (!x || !x->Configured())
    return uiRedirect(res, req, std::string(kXeroPage) + "?flash=ERR:flash.xero_not_configured");
  try {
    // Called for its exception only: an owner without a usable token gets the error at once, since
    // the sync's outcome is not known when this response is sent.
    x->ValidToken(req.ctx.ownerID);
  } catch (const std::exception&) {
    return uiRedirect(res, req, std::string(kXeroPage) + "?flash=ERR:flash.xero_not_connected");
  }
  x->StartSyncNow(req.ctx.ownerID);
  uiRedirect(res, req, std::string(kXeroPage) + "?flash=flash.xero_sync_started");
}

// Lists the 50 latest pushes, newest first, with the id deciding between equal times. A failed
// read is logged and the page is still rendered, with whatever records were collected, normally
// none.
void UIAccountingXeroAudit(Handler& h, http::Request& req, http::Response& res) {
  if (selfHosted(h, req)) return res.Redirect("/app/accounting", 303);
  html::XeroAuditData d;
  d.Configured = !h.cfg().XeroClientID.empty();
  if (d.Configured) {
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        d.Records = store::CollectRows(
            q.Query("SELECT local_kind, local_key, COALESCE(xero_id, ''), pushed_at FROM xero_pushed_records "
                    "WHERE owner_id = $1::uuid ORDER BY pushed_at DESC, id DESC LIMIT 50",
                    {req.ctx.ownerID}),
            [](store::Row& r) {
              html::XeroPushedRecord rec;
              r.Scan(rec.Kind, rec.Key, rec.XeroID, rec.PushedAt);
              return rec;
            });
      });
    } catch (const std::exception& e) {
      logging::Warn("xero audit: read failed", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    }
  }
  render(res, req, [&](html::Html& b) { html::AccountingXeroAuditPage(b, req.ctx, d); });
}

// Checks the signature over the raw body bytes before parsing anything; parsing and writing the
// JSON out again could change the bytes and break the match. A wrong signature gets an empty 401.
// Once it matches, the answer is 200 whatever the body holds, and the events are handled after the
// response in a background task.
void XeroWebhook(Handler& h, http::Request& req, http::Response& res) {
  const std::string& key = h.cfg().XeroWebhookKey;
  XeroLink* x = h.Xero;
  if (key.empty() || !x || selfHosted(h, req)) {
    res.Error("Not configured", 503);
    return;
  }
  const std::string want = hmacBase64(key, req.body);
  const std::string got = req.Header("x-xero-signature");
  // The length test comes first because the comparison reads want.size() bytes from both strings;
  // a missing header fails here.
  if (got.size() != want.size() || CRYPTO_memcmp(got.data(), want.data(), want.size()) != 0) {
    res.status = 401;
    res.body.clear();
    return;
  }
  res.status = 200;
  res.body.clear();
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so falls into the branch below.
  nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
  if (!j.is_object() || !j.contains("events") || !j["events"].is_array()) {
    logging::Error("xero webhook: failed to parse body after valid signature",
                   {{"err", "not a JSON object with events"},
                    {"body_len", std::to_string(req.body.size())},
                    {"body_sha256", runtime::Sha256Hex(req.body)},
                    {"body_snippet", req.body.substr(0, 512)}});
    return;
  }
  std::vector<XeroEvent> events;
  // A field that is missing or not a string becomes empty, so one odd field does not throw away
  // the whole delivery.
  auto str = [](const nlohmann::json& o, const char* k) {
    auto it = o.find(k);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& e : j["events"]) {
    if (!e.is_object()) continue;
    events.push_back({str(e, "resourceUrl"), str(e, "resourceId"), str(e, "eventDateUtc"), str(e, "eventType"),
                      str(e, "eventCategory"), str(e, "tenantId")});
  }
  logging::Info("xero webhook: received", {{"events", std::to_string(events.size())}});
  // The events are captured by value because this handler's locals are gone before the task need
  // run.
  if (!events.empty()) x->Spawn("handler/xero: webhook events", [x, events] { x->ProcessEvents(events); });
}

}  // namespace handler
