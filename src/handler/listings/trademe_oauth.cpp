// The owner's link to the listing site (Trade Me): the OAuth 1.0a round trip (request token,
// the member's authorisation, access token), the sealed connection row, and the signed API calls
// that publishing and withdrawing make with it. No server state: the request-token secret and the
// owner travel in two short-lived cookies.
#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "handler/banking/bank_sync.h"
#include "handler/listings/trademe_listing.h"
#include "http/cookie.h"
#include "http/url.h"
#include "middleware/acl.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "trademe/client.h"
#include "trademe/oauth.h"

namespace handler {
namespace {

// These names tie TradeConnect, which sets both cookies, to TradeCallback, which reads and clears
// them. Changing one cuts off every link that is waiting for the member's answer.
constexpr const char* kRTSCookie = "tb_tm_rts";
constexpr const char* kOwnerCookie = "tb_tm_own";
// The query has to stand before the fragment: a browser keeps whatever follows "#" to itself, so a
// flash placed there would never reach the server.
constexpr const char* kConnectError = "/app/settings?flash=ERR:flash.trademe_connect_error#integrations";
constexpr const char* kCallbackError = "/app/settings?flash=ERR:flash.trademe_callback_error#integrations";

// Builds the cookies that must survive the trip to the other site and back. The domain covers the
// bare AppDomain and its subdomains, so a flow started on a subdomain still finds its cookies at
// the callback. Lax is needed because the callback is a navigation coming from another site, where
// Strict would hold them back.
http::Cookie flowCookie(Handler& h, const http::Request& req, const std::string& name, const std::string& value) {
  http::Cookie c;
  c.name = name;
  c.value = value;
  c.path = "/";
  c.domain = "." + h.cfg().AppDomain;
  // Ten minutes for the member to authorise; after that the browser drops the cookies and
  // TradeCallback answers with the session-expired flash.
  c.maxAge = 600;
  c.httpOnly = true;
  c.sameSite = http::SameSite::Lax;
  // Behind a proxy that ends TLS, req.tls is false and the forwarded header tells the scheme. On
  // plain HTTP the flag stays off, since browsers may refuse a secure cookie there.
  c.secure = req.tls || req.Header("X-Forwarded-Proto") == "https";
  return c;
}

// Same name, empty, deleted at once, no further attributes.
http::Cookie clearedCookie(Handler& h, const std::string& name) {
  // Path and domain must equal those in flowCookie: a browser identifies a cookie by name, domain
  // and path, and with another value here the original would stay.
  http::Cookie c;
  c.name = name;
  c.path = "/";
  c.domain = "." + h.cfg().AppDomain;
  c.maxAge = -1;
  return c;
}

}  // namespace

std::unique_ptr<trademe::Client> tradeClient(Handler& h) {
  return trademe::NewHTTPClient(trademe::SettingsFor(h.cfg()));
}

// Opens the owner's stored credentials and makes one signed call with them. Failing to load,
// decrypt or reach the API throws, but an HTTP error status comes back as an ordinary reply, so
// callers must check the status themselves. A non-empty contentType also switches logging on.
trademe::Reply tradeAPICallWithBody(Handler& h, const std::string& ownerID, const std::string& method,
                                    const std::string& path, const std::string& body, const std::string& contentType) {
  std::string token, secret;
  try {
    // The read scope closes before the network call, so a slow API answer holds no database scope
    // open.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT access_token, access_token_secret FROM trademe_connections WHERE owner_id = $1::uuid",
                 {q.OwnerID()})
          .Scan(token, secret);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("load trademe connection: ") + e.what());
  }
  // The two values are decrypted in separate blocks so that the error message tells which one
  // failed.
  try {
    token = decryptToken(h, token);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("decrypt access token: ") + e.what());
  }
  try {
    secret = decryptToken(h, secret);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("decrypt access token secret: ") + e.what());
  }
  const std::string url = trademe::EndpointsFor(h.cfg()).api + path;
  if (!contentType.empty()) logging::Info("trademe API call", {{"method", method}, {"url", url}});
  trademe::Reply r = tradeClient(h)->Call(method, path, token, secret, body, contentType);
  // Status 0 means that no HTTP answer arrived. It becomes an exception here, so callers of this
  // function see only real HTTP statuses.
  if (r.status == 0) throw std::runtime_error(r.error.empty() ? "no answer" : r.error);
  if (!contentType.empty() && r.status >= 400) {
    std::string headers;
    for (const auto& [k, v] : r.headers) headers += (headers.empty() ? "" : "; ") + k + ": " + v;
    logging::Info("trademe API error response", {{"status", r.status}, {"headers", headers}, {"body", r.body}});
  }
  return r;
}

// The empty content type keeps these calls out of the log, error responses included.
trademe::Reply tradeAPICall(Handler& h, const std::string& ownerID, const std::string& method,
                            const std::string& path) {
  return tradeAPICallWithBody(h, ownerID, method, path, "", "");
}

// Returns the new photo's id, or 0 when the reply is an object whose PhotoId is absent or null, so
// a caller has to tell 0 from an id. Any status but 200 or 201, and any reply of another shape,
// throws.
std::int64_t tradeUploadPhoto(Handler& h, const std::string& ownerID, const std::string& photoData) {
  // JSON strings hold text, so the raw image bytes are base64-encoded first.
  const std::string body =
      nlohmann::json{{"PhotoData", runtime::base64Encode(photoData)}}.dump(-1, ' ', false,
                                                                           nlohmann::json::error_handler_t::replace);
  trademe::Reply r = tradeAPICallWithBody(h, ownerID, "POST", "/Photos.json", body, "application/json");
  if (r.status != 200 && r.status != 201)
    throw std::runtime_error("trademe photo upload: status " + std::to_string(r.status) + " body " + r.body);
  // With exceptions turned off, the parser marks bad JSON as discarded instead of throwing. The
  // object check also refuses valid JSON of another kind, such as [1].
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw std::runtime_error("trademe photo upload: parse response: not a JSON object");
  auto it = j.find("PhotoId");
  if (it == j.end() || it->is_null()) return 0;
  // No conversion is tried: both "12" as a string and 12.0 are refused.
  if (!it->is_number_integer())
    throw std::runtime_error("trademe photo upload: parse response: PhotoId is not an integer");
  return it->get<std::int64_t>();
}

// First half of the round trip: obtains a request token, puts what the callback will need into
// cookies, then sends the browser to the authorisation page. Nothing is written to the database
// until TradeCallback succeeds.
void TradeConnect(Handler& h, http::Request& req, http::Response& res) {
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty()) return res.Error("404 page not found", 404);
  // The shared demonstration account links no member account (the callback would store it).
  if (middleware::RefuseDemoAccount(req, res, req.ctx.ownerID)) return;
  const std::string owner = req.ctx.ownerID;
  // Built from the configured domain and not from the request's host, so the member returns to the
  // bare AppDomain even if the flow began on a subdomain.
  const std::string callback = "https://" + h.cfg().AppDomain + "/callback/trademe";
  auto client = tradeClient(h);
  trademe::Reply r = client->RequestToken(callback);
  if (r.status == 0) {
    logging::Error("trademe connect: request token call failed", {{"err", r.error}});
    return res.Redirect(kConnectError, 303);
  }
  if (r.status != 200) {
    logging::Error("trademe connect: request token non-200", {{"status", r.status}, {"body", r.body}});
    return res.Redirect(kConnectError, 303);
  }
  // OAuth 1.0a token replies are form-encoded, not JSON, for example
  // oauth_token=abc&oauth_token_secret=xyz.
  const http::Values form = http::ParseQuery(r.body);
  const std::string token = form.Get("oauth_token"), secret = form.Get("oauth_token_secret");
  if (token.empty()) {
    logging::Error("trademe connect: parse request token");
    return res.Redirect(kConnectError, 303);
  }
  std::string ownerToken;
  try {
    // The callback takes the owner from this token, not from req.ctx, so it is signed to stop the
    // browser from changing it. Signing and verifying must use the same SecretKey.
    ownerToken = auth::SignTradeOwnerToken(owner, h.cfg().SecretKey, h.clock());
  } catch (const std::exception& e) {
    logging::Error("trademe connect: owner token", {{"err", e.what()}});
    return res.Error("Server error", 500);
  }
  res.SetCookie(flowCookie(h, req, kRTSCookie, secret));
  res.SetCookie(flowCookie(h, req, kOwnerCookie, ownerToken));
  logging::Info("trademe connect: redirecting to authorize", {{"owner", owner}});
  // Only the token goes into the URL; its secret stays in the cookie and is used again when the
  // access token is requested.
  res.Redirect(client->AuthorizeURL(token), 302);
}

// Second half of the round trip: checks the parameters and cookies, trades the request token for
// an access token, seals the result and stores it. The connection row is written last, so any
// earlier failure leaves an existing connection as it was.
void TradeCallback(Handler& h, http::Request& req, http::Response& res) {
  if (!h.Cfg || h.cfg().TradeConsumerKey.empty()) return res.Error("404 page not found", 404);
  const std::string requestToken = req.Query("oauth_token"), verifier = req.Query("oauth_verifier");
  if (requestToken.empty() || verifier.empty()) {
    logging::Warn("trademe callback: missing oauth params");
    return res.Redirect(kCallbackError, 302);
  }
  const auto rts = req.Cookie(kRTSCookie);
  if (!rts) {
    logging::Warn("trademe callback: missing rts cookie");
    return res.Redirect("/app/settings?flash=ERR:flash.trademe_session_expired#integrations", 302);
  }
  const auto ownerCookie = req.Cookie(kOwnerCookie);
  if (!ownerCookie) {
    logging::Warn("trademe callback: missing owner cookie");
    return res.Redirect("/app/settings?flash=ERR:flash.trademe_session_expired#integrations", 302);
  }
  const auto owner = auth::VerifyTradeOwnerToken(*ownerCookie, h.cfg().SecretKey, h.clock());
  if (!owner) {
    logging::Warn("trademe callback: invalid owner token", {{"err", std::string(auth::kErrInvalidToken)}});
    return res.Redirect(kCallbackError, 302);
  }
  // Cleared before the exchange, so every exit from here on drops the cookies, failures included,
  // and a new attempt has to begin at TradeConnect.
  res.SetCookie(clearedCookie(h, kRTSCookie));
  res.SetCookie(clearedCookie(h, kOwnerCookie));

  // The exchange needs all three parts: the token and verifier from the URL, and the request-token
  // secret from the cookie.
  trademe::Reply r = tradeClient(h)->AccessToken(requestToken, *rts, verifier);
  if (r.status == 0) {
    logging::Error("trademe callback: access token call failed", {{"err", r.error}});
    return res.Redirect(kCallbackError, 302);
  }
  if (r.status != 200) {
    logging::Error("trademe callback: access token non-200", {{"status", r.status}, {"body", r.body}});
    return res.Redirect(kCallbackError, 302);
  }
  const http::Values form = http::ParseQuery(r.body);
  // The field names repeat those of the request-token reply, but these values are the member's
  // access credentials.
  const std::string access = form.Get("oauth_token"), accessSecret = form.Get("oauth_token_secret");
  const std::string memberID = form.Get("member_id"), nickname = form.Get("nickname");
  if (access.empty()) {
    logging::Error("trademe callback: parse access token");
    return res.Redirect(kCallbackError, 302);
  }
  // Both values are sealed, because tradeAPICallWithBody runs decryptToken on both columns.
  std::string sealedToken, sealedSecret;
  try {
    sealedToken = encryptToken(h, access);
  } catch (const std::exception& e) {
    logging::Error("trademe callback: encrypt access token", {{"err", e.what()}});
    return res.Redirect(kCallbackError, 302);
  }
  try {
    sealedSecret = encryptToken(h, accessSecret);
  } catch (const std::exception& e) {
    logging::Error("trademe callback: encrypt access token secret", {{"err", e.what()}});
    return res.Redirect(kCallbackError, 302);
  }
  // A token can pass verification and still carry an owner that is no id, which must not reach the
  // uuid cast below.
  if (owner->empty() || !runtime::Valid(*owner)) {
    logging::Error("trademe callback: empty ownerID after token verification");
    return res.Redirect(kCallbackError, 302);
  }
  const std::string ownerID = store::NormalizeID(*owner);
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // An owner has at most one connection. Linking again overwrites the member, both credentials
      // and connected_at, while the row keeps its first id and the newly made one is discarded. An
      // empty nickname is stored as NULL.
      q.Exec(
          "INSERT INTO trademe_connections (id, owner_id, trademe_member_id, member_nickname, access_token, "
          "access_token_secret) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6) ON CONFLICT (owner_id) DO UPDATE SET "
          "trademe_member_id = EXCLUDED.trademe_member_id, member_nickname = EXCLUDED.member_nickname, "
          "access_token = EXCLUDED.access_token, access_token_secret = EXCLUDED.access_token_secret, connected_at = now()",
          {runtime::New(), q.OwnerID(), memberID, nickname.empty() ? std::optional<std::string>() : nickname,
           sealedToken, sealedSecret});
    });
  } catch (const std::exception& e) {
    logging::Error("trademe callback: store connection", {{"owner", ownerID}, {"err", e.what()}});
    return res.Redirect("/app/settings?flash=ERR:flash.trademe_db_error#integrations", 302);
  }
  logging::Info("trademe callback: connected", {{"owner", ownerID}, {"member_id", memberID}, {"nickname", nickname}});
  // The nickname is free text inside a query string, so the key, the bar and the nickname are
  // encoded together.
  const std::string flash =
      nickname.empty() ? "flash.trademe_connected_ok" : trademe::qenc("flash.trademe_connected|" + nickname);
  res.Redirect("/app/settings?tab=integrations&flash=" + flash, 302);
}

// Removes the local row only; no call goes to Trade Me. Without that row tradeAPICallWithBody has
// no credentials to use. An owner with no connection simply deletes nothing.
void TradeDisconnect(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("DELETE FROM trademe_connections WHERE owner_id = $1::uuid", {q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("trademe disconnect: delete failed", {{"owner", owner}, {"err", e.what()}});
  }
  res.Redirect("/app/settings?flash=flash.trademe_disconnected#integrations", 303);
}

}  // namespace handler
