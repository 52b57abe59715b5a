// The sign-in pages and the password sign-in: lockout, the self-hosted pepper and its migration,
// the session issue with its landing page, remembered device and login record.
#include <chrono>
#include <thread>

#include "auth/authz.h"
#include "auth/cookies.h"
#include "auth/lockout.h"
#include "auth/sessions.h"
#include "auth/token.h"
#include "handler/auth/auth.h"
#include "handler/auth/passwords.h"
#include "handler/auth/register.h"
#include "handler/helpers.h"
#include "i18n/i18n.h"
#include "middleware/session_auth.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/auth.h"

namespace handler {
namespace {

constexpr std::string_view kInvalid = "Invalid email or password";
constexpr std::string_view kDeletion = "This account is scheduled for deletion. Contact support to reactivate.";
constexpr std::string_view kSuspended = "This account has been suspended. Contact support for assistance.";
constexpr std::string_view kAuthLoginServerError = "Server error, please try again";

std::string trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The part of an address from its last "@" on; the whole text when it has none.
std::string emailDomain(const std::string& email) {
  size_t at = email.rfind('@');
  return at == std::string::npos ? email : email.substr(at);
}

}  // namespace

void Auth::background(std::string label, std::function<void()> fn) {
  inFlight_->fetch_add(1);
  runtime::Go(std::move(label), [counter = inFlight_, fn = std::move(fn)] {
    struct Done {
      std::atomic<int>& c;
      ~Done() { c.fetch_sub(1); }
    } done{*counter};
    fn();
  });
}

void Auth::WaitForBackground() const {
  while (inFlight_->load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool Auth::showGoogle() const { return !cfg().GoogleClientID.empty() && !cfg().GoogleClientSecret.empty(); }

html::SafeHtml Auth::antispamBlock() const {
  if (cfg().IsSelfHosted() || !svc_.antispamChallenge || !svc_.antispamFields) return {};
  return svc_.antispamFields(svc_.antispamChallenge());
}

bool Auth::safeNext(std::string_view next) {
  if (next.empty() || next[0] != '/') return false;
  if (next.size() > 1 && next[1] == '/') return false;
  // Browsers drop tabs and newlines from a URL and read "\\" as "/", so "/\t/host" or "/\\host"
  // would leave the site; no such byte belongs in a path of ours.
  for (unsigned char c : next)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  return true;
}

std::string Auth::loginFlashErr(const http::Request& req) {
  if (req.Query("locked") == "1") return i18n::T(req.ctx.locale, "auth.account_suspended");
  std::string v = req.Query("flashErr");
  const bool error = !v.empty();
  if (!error) v = req.Query("flash");
  if (v.empty()) return {};
  if (v.find(' ') == std::string::npos && v.find('.') != std::string::npos) {
    std::string t = i18n::T(req.ctx.locale, v);
    // A message key given as flash (not flashErr) is good news: the box shows it green.
    if (t != v) return error || !v.starts_with("flash.") ? t : "OK:" + t;
  }
  return v;
}

void Auth::loginErr(http::Request& req, http::Response& res, std::string_view msg) {
  const std::string next = req.FormValue("next"), email = req.FormValue("email");
  const bool google = showGoogle();
  const html::SafeHtml spam = antispamBlock();
  render(res, req, [&](html::Html& h) { html::LoginPage(h, req.ctx, msg, google, next, spam, email); });
}

void Auth::subdomainErr(http::Request& req, http::Response& res, std::string_view ownerName, std::string_view msg) {
  const bool google = showGoogle();
  const html::SafeHtml spam = antispamBlock();
  render(res, req,
         [&](html::Html& h) { html::SubdomainLoginPage(h, req.ctx, ownerName, msg, google, spam, cfg().AppDomain); });
}

void Auth::UILoginPage(http::Request& req, http::Response& res) {
  const std::string& secret = cfg().SecretKey;
  // Only a live session is sent on: a signed-out, ended or suspended one (or one whose owner
  // cannot be read) is dropped everywhere and the form is shown. A renewed cookie that a request
  // still in flight at sign-out brought back is such a session.
  if (req.Cookie(auth::kSessionCookie)) {
    if (middleware::LiveSessionOwner(h_.DB, req, secret, {cfg().SessionMaxAgeSeconds, &clock()})) {
      uiRedirect(res, req, "/app/");
      return;
    }
    for (const auto& d : auth::SessionCookieDomains(cfg().AppDomain))
      res.SetCookie(auth::AuthCookie(req, auth::kSessionCookie, "", 0, d));
    auth::ClearSessionCookie(res, req);
  }
  const std::string msg = loginFlashErr(req);
  const bool google = showGoogle();
  const std::string sub = auth::ExtractSubdomain(req.host, cfg().AppDomain);
  if (!sub.empty() && h_.DB) {
    std::string id, fullName;
    try {
      if (h_.DB->QueryRowNoRLS("SELECT id::text, full_name FROM owners WHERE subdomain = $1", {sub})
              .TryScan(id, fullName) &&
          auth::isKnownDevice(req, id, secret, clock())) {
        const html::SafeHtml spam = antispamBlock();
        render(res, req, [&](html::Html& h) {
          html::SubdomainLoginPage(h, req.ctx, fullName, msg, google, spam, cfg().AppDomain);
        });
        return;
      }
    } catch (const std::exception& e) {
      logging::Warn("UILoginPage: subdomain lookup failed", {{"err", e.what()}});
    }
  }
  const std::string next = req.Query("next");
  const html::SafeHtml spam = antispamBlock();
  render(res, req, [&](html::Html& h) { html::LoginPage(h, req.ctx, msg, google, next, spam); });
}

void Auth::UILogin(http::Request& req, http::Response& res) {
  const bool selfHosted = cfg().IsSelfHosted();
  const std::string& secret = cfg().SecretKey;
  if (!selfHosted && svc_.antispamVerify) {
    std::string err = svc_.antispamVerify(req);
    if (!err.empty()) {
      logging::Warn("UILogin: antispam rejected",
                    {{"reason", err}, {"ip", req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP}});
      loginErr(req, res, "Please try again");
      return;
    }
  }
  if (!h_.DB) {
    logging::Error("UILogin", {{"err", "no database"}});
    loginErr(req, res, kAuthLoginServerError);
    return;
  }
  store::Store& db = *h_.DB;
  const auto now = clock().Now();
  const std::string password = req.FormValue("password");
  auth::LoginAccount acct;

  if (req.FormValue("subdomain_login") == "1") {
    const std::string sub = auth::ExtractSubdomain(req.host, cfg().AppDomain);
    if (sub.empty()) {
      loginErr(req, res, "Invalid login context");
      return;
    }
    std::optional<auth::LoginAccount> found;
    try {
      found = auth::FindLoginAccountBySubdomain(db, sub);
    } catch (const std::exception& e) {
      logging::Error("UILogin", {{"err", e.what()}});
    }
    if (!found) {
      dummyPasswordCompare(password);
      subdomainErr(req, res, "", "Invalid password");
      return;
    }
    acct = std::move(*found);
    // No password and a lock answer as a wrong password does, at the same cost.
    if (acct.passwordHash.empty() || !passwordMayBeTried(req, res, acct, now)) {
      dummyPasswordCompare(password);
      subdomainErr(req, res, acct.fullName, "Invalid password");
      return;
    }
    const bool right = checkPasswordHash(acct.passwordHash, password);
    notePasswordResult(req, acct.id, right);
    if (!right) {
      subdomainErr(req, res, acct.fullName, "Invalid password");
      return;
    }
  } else {
    const std::string email = lower(trimSpace(req.FormValue("email")));
    if (email.empty() || password.empty()) {
      loginErr(req, res, "Email and password are required");
      return;
    }
    std::optional<auth::LoginAccount> found;
    try {
      found = auth::FindLoginAccountByEmail(db, email);
    } catch (const std::exception& e) {
      logging::Error("UILogin", {{"err", e.what()}});
    }
    if (!found) {
      dummyPasswordCompare(password);
      logging::Warn("login failed", {{"reason", "owner not found"}, {"domain", emailDomain(email)}});
      loginErr(req, res, kInvalid);
      return;
    }
    acct = std::move(*found);
    // An account without a password, a locked account and a wrong password get one answer at one
    // cost (a bcrypt comparison), so neither the message nor the time tells an address exists.
    if (acct.passwordHash.empty()) {
      dummyPasswordCompare(password);
      logging::Warn("login failed", {{"reason", "no password hash"}, {"owner", acct.id}});
      loginErr(req, res, kInvalid);
      return;
    }
    if (!passwordMayBeTried(req, res, acct, now)) {
      dummyPasswordCompare(password);
      logging::Warn("login failed", {{"reason", "locked"}, {"owner", acct.id}});
      loginErr(req, res, kInvalid);
      return;
    }
    const bool peppered = selfHosted && acct.passwordPeppered == 1;
    const std::string text = peppered ? pepperPassword(secret, password) : password;
    const bool right = checkPasswordHash(acct.passwordHash, text);
    notePasswordResult(req, acct.id, right);
    if (!right) {
      logging::Warn("login failed", {{"reason", selfHosted && acct.passwordPeppered != 1 ? "wrong password (unpeppered)"
                                                                                         : "wrong password"},
                                     {"owner", acct.id}});
      loginErr(req, res, kInvalid);
      return;
    }
    if (selfHosted && acct.passwordPeppered != 1) {
      try {
        std::string hash = hashPassword(pepperPassword(secret, password));
        db.WithOwner(acct.id, [&](store::Querier& q) {
          q.Exec("UPDATE owners SET password_hash = $2, password_peppered = 1 WHERE id = $1", {acct.id, hash});
        });
        logging::Info("login: migrated password to peppered hash", {{"owner", acct.id}});
      } catch (const std::exception& e) {
        logging::Warn("login: pepper migration failed", {{"owner", acct.id}, {"err", e.what()}});
      }
    }
  }

  // The account states were read with the account row, so no failed read can skip them.
  if (!selfHosted && !acct.emailVerified) {
    // The page says a link went out only when one did (an agent made by its manager has had none).
    const VerificationMail mail = sendVerificationNow(h_, acct.email);
    render(res, req, [&](html::Html& h) {
      html::VerifyEmailPage(h, req.ctx, acct.email, "Please verify your email before signing in.", "",
                            mail != VerificationMail::NotSent);
    });
    return;
  }
  if (acct.deletionRequested) {
    loginErr(req, res, kDeletion);
    return;
  }
  if (acct.adminLocked) {
    loginErr(req, res, kSuspended);
    return;
  }
  const std::string next = req.FormValue("next");
  if (!selfHosted && acct.totpEnabled && !auth::isKnownDevice(req, acct.id, secret, clock())) {
    std::string pending;
    try {
      pending = auth::SignPendingToken(acct.id, secret, clock());
    } catch (const std::exception&) {
      loginErr(req, res, kAuthLoginServerError);
      return;
    }
    res.SetCookie(auth::pendingCookie(std::move(pending), req));
    res.Redirect(next.empty() ? "/login/2fa" : "/login/2fa?next=" + http::QueryEscape(next), 303);
    return;
  }
  issueSessionNext(req, res, acct.id, next);
}

namespace {
std::string clientOf(const http::Request& req) { return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP; }
}  // namespace

bool Auth::passwordMayBeTried(const http::Request& req, http::Response& res, const auth::LoginAccount& acct,
                              runtime::TimePoint now) {
  // The account lock is the second factor's (its codes come after the right password).
  if (acct.LoginLocked(now)) return false;
  const auth::PasswordGate gate = auth::passwordGate(*h_.DB, acct.id, clientOf(req), clock());
  if (gate.locked) return false;
  if (gate.delay.count() > 0) {
    if (svc_.wait) svc_.wait(gate.delay);
    res.HoldFor(gate.delay);
  }
  return true;
}

void Auth::notePasswordResult(const http::Request& req, const std::string& ownerID, bool right) {
  if (right) auth::clearFailedPasswords(*h_.DB, ownerID, clientOf(req));
  else auth::recordFailedPassword(*h_.DB, ownerID, clientOf(req), clock());
}

std::string Auth::homeTarget(const http::Request& req, const std::string& ownerID, std::string_view next) {
  std::string subdomain, accountType;
  try {
    h_.DB
        ->QueryRowNoRLS("SELECT COALESCE(subdomain, ''), COALESCE(account_type, 'landlord') FROM owners WHERE id = $1",
                        {ownerID})
        .Scan(subdomain, accountType);
  } catch (const std::exception&) {
    subdomain.clear();
    accountType.clear();
  }
  // Each kind of account lands on its own home: a manager's console, an agent's workspace.
  std::string path = accountType == "pm" ? "/app/pm/" : accountType == "agent" ? "/app/agent/" : "/app/";
  if (safeNext(next)) path = std::string(next);
  if (subdomain.empty()) return path;
  return std::string(auth::IsSecureRequest(req) ? "https" : "http") + "://" + subdomain + "." + cfg().AppDomain + path;
}

void Auth::issueSessionNext(http::Request& req, http::Response& res, const std::string& ownerID, std::string_view next,
                            std::string_view method) {
  issueSessionTo(req, res, ownerID, homeTarget(req, ownerID, next), method);
}

bool Auth::completeSignIn(http::Request& req, http::Response& res, const std::string& ownerID,
                          std::string_view method) {
  const std::string& secret = cfg().SecretKey;
  if (!auth::StartSession(res, req, *h_.DB, ownerID, secret, cfg().AppDomain, clock())) return false;
  std::string m(method);
  if (m.empty()) {
    m = "password";
    if (req.Cookie(auth::kPendingCookie)) m = "totp";
    else if (auth::isKnownDevice(req, ownerID, secret, clock())) m = "device";
  }
  try {
    res.SetCookie(auth::deviceCookie(auth::SignDeviceToken(ownerID, secret, clock()), req));
  } catch (const std::exception&) {
  }
  recordLogin(req, ownerID, m);
  // The counters are cleared only here, once every factor has been given: a right password alone
  // must not wipe the count of wrong codes.
  auth::resetFailedLogins(*h_.DB, ownerID);
  if (svc_.preSync) svc_.preSync(ownerID);
  return true;
}

void Auth::issueSessionTo(http::Request& req, http::Response& res, const std::string& ownerID,
                          const std::string& target, std::string_view method) {
  if (!completeSignIn(req, res, ownerID, method)) {
    loginErr(req, res, kAuthLoginServerError);
    return;
  }
  if (target.starts_with("http://") || target.starts_with("https://")) {
    render(res, req, [&](html::Html& h) { html::SigningInPage(h, req.ctx, target); });
    return;
  }
  uiRedirect(res, req, target);
}

void Auth::recordLogin(const http::Request& req, const std::string& ownerID, const std::string& method) {
  store::Store* db = h_.DB;
  std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  std::string ua = req.Header("User-Agent");
  const runtime::TimePoint now = clock().Now();
  background("recordLogin", [db, ownerID, method, now, ip = std::move(ip), ua = std::move(ua)] {
    try {
      db->WithOwner(ownerID, [&](store::Querier& q) {
        // The account keeps its latest sign-in time beside the event, for the operator's list.
        q.Exec("INSERT INTO login_events (owner_id, method, ip, user_agent, created_at) VALUES ($1, $2, $3, $4, $5)",
               {ownerID, method, ip, ua, now});
        q.Exec("UPDATE owners SET last_login_at = $2 WHERE id = $1 AND (last_login_at IS NULL OR last_login_at < $2)",
               {ownerID, now});
      });
    } catch (const std::exception& e) {
      logging::Debug("recordLogin: insert failed", {{"owner", ownerID}, {"err", e.what()}});
    }
  });
}

}  // namespace handler
