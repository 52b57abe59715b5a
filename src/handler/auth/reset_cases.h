// The password reset, told once and run on SQLite and on PostgreSQL: the token store, the reset
// link's page and its post, the forgot-password request with its mail (a real SMTP server on
// loopback). A test file defines its Env (db(), ownerA, ownerB, clock) before including this.
#pragma once
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <thread>

#include "auth/sessions.h"
#include "handler/auth/auth.h"
#include "handler/auth/forgot_password.h"
#include "handler/auth/passwords.h"
#include "handler/auth/reset_tokens.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/settings.h"
#include "store/store.h"

namespace handler {
namespace resetcases {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the password reset against whichever store the Env supplies, calling Auth's handler methods
// directly on requests built by hand. Site ties the Env, a config, a handler and an Auth together
// and keeps a cookie jar between calls; Page reads the form's hidden token and the alert out of
// the HTML. The case templates seed rows by SQL, act through Site, then check both the page and
// the stored rows. Mail requested through the form goes out in the background, so
// WaitForBackground has to run before deliveries are counted.
inline const std::string kSecret(64, 's');
inline const std::string kCSRF(64, 'c');
// The link token of the raw bytes 0x00..0x1f, and the SHA-256 of those bytes.
inline const std::string kToken = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline const std::string kTokenHash = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";
// Ten characters, exactly the minimum the rule accepts, with all four character classes.
inline const std::string kNewPassword = "Abcdefgh1!";
inline const std::string kInvalidLink = "This reset link is invalid or has expired.";

// Hashes the characters as given. For a hex token that is the hash of its text, which the cases
// use as the value that must not match.
inline std::string sha256Hex(std::string_view s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

// The base64 body of the part of the given type, decoded.
inline std::string decodedPart(const std::string& msg, const std::string& type) {
  size_t p = msg.find("Content-Type: " + type);
  if (p == std::string::npos) return "";
  // The part's own headers end at the first blank line, and its body starts four characters after
  // that match.
  p = msg.find("\r\n\r\n", p) + 4;
  // The base64 alphabet has no '-', so the first "--" after the body belongs to the boundary that
  // closes the part.
  std::string b64 = msg.substr(p, msg.find("--", p) - p), clean;
  for (char c : b64)
    if (c != '\r' && c != '\n') clean += c;
  // Text that does not decode gives the empty string, the same result as a missing part.
  return runtime::base64Decode(clean).value_or("");
}

// A relay stand-in: records what it was handed.
struct RecordingRelay final : mailer::Sender {
  struct Mail {
    std::string to, subject, html, logo;
  };
  // Guards the append, since a send may run in the background. The cases read mails without it,
  // but only after a direct call has returned or WaitForBackground has run.
  std::mutex mu;
  std::vector<Mail> mails;
  // The other ways to send record nothing, so a reset mail that went through one of them would
  // fail the count of mails.
  void SendHTML(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void SendHTMLWithLogo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view) override {}
  void SendHTMLWithLogoAndAttachments(std::string_view, std::string_view, std::string_view, std::string_view,
                                      std::string_view, std::string_view, std::string_view,
                                      const std::vector<mailer::Attachment>&, std::string_view) override {}
  void SendHTMLWithReplyTo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                           std::string_view) override {}
  void SendWithCC(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) override {}
  // As the cloud relay does: the reset mail travels without its logo.
  void SendPasswordReset(std::string_view to, std::string_view subject, std::string_view html, std::string_view,
                         std::string_view, std::string_view) override {
    std::lock_guard lock(mu);
    // The views are copied into strings because they need not outlive the call.
    mails.push_back({std::string(to), std::string(subject), std::string(html), ""});
  }
};

struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  // The value of the form's hidden token field; "<no form>" without one.
  std::string hiddenToken() const {
    std::smatch m;
    // An empty field yields "" and a missing form "<no form>", so a case that expects "" also
    // requires the form to be there. The attributes must appear in exactly this order.
    static const std::regex re(R"re(<input type="hidden" name="token" value="([^"]*)")re");
    return std::regex_search(res.body, m, re) ? m[1].str() : "<no form>";
  }
  // The text between the alert's opening tag and the next tag, or "" without an alert; a case that
  // expects "" therefore expects no message.
  std::string alert() const {
    std::smatch m;
    static const std::regex re(R"re(role="alert">([^<]*)<)re");
    return std::regex_search(res.body, m, re) ? m[1].str() : "";
  }
};

enum class Edition { Cloud, SelfHosted };

template <class Env>
struct Site {
  Env env;
  runtime::Config cfg;
  Handler h;
  std::unique_ptr<Auth> auth;
  std::map<std::string, std::string> jar;

  explicit Site(Edition e) {
    cfg.AppEnv = e == Edition::SelfHosted ? "self-hosted" : "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = kSecret;
    // A pointer, so the SMTP settings and base URL that the cases change in cfg after construction
    // reach the handler.
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    auth = std::make_unique<Auth>(h, AuthServices{});
  }
  // A background send may still be using the config and the store, so it has to finish before the
  // members go.
  ~Site() { auth->WaitForBackground(); }
  store::Store& db() { return *env.db(); }

  // No router or middleware runs here, so what they would supply (path parameters, client address,
  // CSRF token, locale) is set by hand. A token in the path of target therefore has to be passed
  // in params as well.
  Page call(void (Auth::*m)(http::Request&, http::Response&), const std::string& method, const std::string& target,
            const std::vector<std::pair<std::string, std::string>>& form = {},
            const std::vector<std::pair<std::string, std::string>>& params = {}) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = cfg.AppDomain;
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.csrfToken = kCSRF;
    req.ctx.locale = "en";
    req.params = params;
    std::string cookie;
    // Joins the jar into one header: a=1 and b=2 become "a=1; b=2".
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    // Without form fields the request has neither a body nor a content type, as for a GET.
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    Page p;
    ((*auth).*m)(req, p.res);
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      auto eq = line.find('='), semi = line.find(';');
      // For "sid=abc; Path=/" eq is 3 and semi is 7, so the value is the 3 characters from
      // position 4. Without a semicolon the length is huge and substr stops at the end of the
      // line. Attributes are not kept.
      jar[line.substr(0, eq)] = line.substr(eq + 1, semi - eq - 1);
    }
    return p;
  }
  Page resetPage(const std::string& target, const std::string& pathToken = "") {
    std::vector<std::pair<std::string, std::string>> params;
    if (!pathToken.empty()) params.push_back({"token", pathToken});
    return call(&Auth::UIResetPasswordPage, "GET", target, {}, params);
  }
  // The path says "whatever" while the form carries the real token, so a reset that succeeds shows
  // that the form's token is the one used.
  Page reset(const std::string& token, const std::string& pw, const std::string& pw2) {
    return call(&Auth::UIResetPasswordSubmit, "POST", "/reset-password/whatever",
                {{"token", token}, {"password", pw}, {"password2", pw2}}, {{"token", "whatever"}});
  }
  Page forgot(const std::string& email) {
    return call(&Auth::UIForgotPasswordSubmit, "POST", "/forgot-password", {{"email", email}, {"_csrf", kCSRF}});
  }
  Page signIn(const std::string& email, const std::string& pw) {
    return call(&Auth::UILogin, "POST", "/app/auth/login", {{"email", email}, {"password", pw}});
  }

  // The flag and the hash must agree: the hash is taken over the peppered password exactly when
  // the flag is 1. The address is marked verified in the same update.
  void setPassword(const std::string& owner, const std::string& pw, bool peppered) {
    db().ExecNoRLS(
        "UPDATE owners SET password_hash = $2, password_peppered = $3, email_verified_at = NOW() WHERE id = $1::uuid",
        {owner, hashPassword(peppered ? pepperPassword(kSecret, pw) : pw), peppered ? 1 : 0});
  }
  void addToken(const std::string& owner, const std::string& hash,
                const std::string& expiry = "NOW() + INTERVAL '1 hour'") {
    // The expiry is spliced in as SQL so that the database evaluates it; pass an expression, not a
    // timestamp value. This is a plain insert: unlike storeResetToken, it leaves the owner's other
    // tokens open.
    db().ExecNoRLS("INSERT INTO password_reset_tokens (owner_id, token_hash, expires_at) VALUES ($1::uuid, $2, " +
                       expiry + ")",
                   {owner, hash});
  }
  // Reads a single text column outside any owner's scope, so queries cast counts and ids with
  // ::text. SQL NULL comes back as "NULL".
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    db().QueryRowNoRLS(sql, args).Scan(v);
    return v ? *v : "NULL";
  }
  // A count in the owner's scope (row-level security hides the rows elsewhere).
  long long ownerCount(const std::string& owner, const std::string& sql) {
    // Starts at -1 so that a result that was never filled in cannot pass for a count of 0.
    long long n = -1;
    db().WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, {owner}).Scan(n); });
    return n;
  }
  bool tokenUsed(const std::string& hash) {
    return one("SELECT CASE WHEN used_at IS NULL THEN 'open' ELSE 'used' END FROM password_reset_tokens WHERE token_hash = $1",
               {hash}) == "used";
  }
  std::string passwordHash(const std::string& owner) {
    return one("SELECT password_hash FROM owners WHERE id = $1::uuid", {owner});
  }
};

// The store: the form of tokens, the check that does not spend, the one spend, the supersede.
template <class Env>
void tokenStore() {
  Site<Env> s(Edition::Cloud);
  store::Store& db = s.db();
  const std::string a = s.env.ownerA;

  ResetToken t = generateResetToken();
  EXPECT_THAT(t.Token, ::testing::MatchesRegex("[0-9a-f]{64}"));
  EXPECT_EQ(resetTokenHash(t.Token), t.Hash);
  EXPECT_EQ(resetTokenHash(kToken), kTokenHash);  // SHA-256 of the bytes, not of the hex text
  EXPECT_NE(kTokenHash, sha256Hex(kToken));

  storeResetToken(db, a, t.Hash);
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(verifyResetToken(db, t.Token));
  std::string upper = t.Token;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper and lower case hex decode to the same bytes, and so to the same hash.
  EXPECT_NO_THROW(verifyResetToken(db, upper));
  EXPECT_TRUE(hasFreshResetToken(db, a));
  EXPECT_FALSE(hasFreshResetToken(db, s.env.ownerB));

  // Lengths 63, 65, 62 and 66, then 64 with a character that is not hex, then empty. 62 and 66 are
  // even and would decode as hex, so the length has to be checked by itself.
  for (std::string bad :
       {t.Token.substr(1), t.Token + "0", t.Token.substr(2), t.Token + "00", "g" + t.Token.substr(1), std::string()}) {
    try {
      verifyResetToken(db, bad);
      ADD_FAILURE() << bad;
    } catch (const ResetTokenError& e) {
      EXPECT_STREQ(e.what(), "invalid token format") << bad;
    }
    EXPECT_THROW(useResetToken(db, bad), ResetTokenError);
  }

  // A second token supersedes the first, even within its hour.
  ResetToken t2 = generateResetToken();
  storeResetToken(db, a, t2.Hash);
  EXPECT_THROW(verifyResetToken(db, t.Token), ResetTokenError);
  EXPECT_TRUE(s.tokenUsed(t.Hash));

  // The spend returns the id of the token's owner, which tells the caller whose password to
  // change.
  EXPECT_EQ(useResetToken(db, t2.Token), a);
  try {
    useResetToken(db, t2.Token);
    ADD_FAILURE() << "spent twice";
  } catch (const ResetTokenError& e) {
    // A well-formed token that matches no open row has its own text, distinct from the format
    // error above.
    EXPECT_STREQ(e.what(), "token invalid or expired: store: not found");
  }

  // A profile's token is not an owner's: the landlord spend neither matches nor spends it.
  const std::string profile = runtime::New();
  ResetToken p = generateResetToken();
  db.ExecNoRLS(
      "INSERT INTO password_reset_tokens (profile_id, token_hash, expires_at) VALUES ($1::uuid, $2, NOW() + INTERVAL '1 hour')",
      {profile, p.Hash});
  // The check accepts a token of either kind; only the spend is bound to owners.
  EXPECT_NO_THROW(verifyResetToken(db, p.Token));
  EXPECT_THROW(useResetToken(db, p.Token), ResetTokenError);
  EXPECT_FALSE(s.tokenUsed(p.Hash));

  // An owner token of 30 days (a property transfer's) is usable, and is no "fresh" link.
  ResetToken month = generateResetToken();
  // If this token counted as fresh, requests for a reset mail would be skipped for as long as it
  // stayed open; forgotMail checks the same rule through the form.
  s.addToken(s.env.ownerB, month.Hash, "NOW() + INTERVAL '30 days'");
  EXPECT_FALSE(hasFreshResetToken(db, s.env.ownerB));
  EXPECT_EQ(useResetToken(db, month.Token), s.env.ownerB);
}

// The reset link's page: checked, never spent.
template <class Env>
void resetPage() {
  Site<Env> s(Edition::Cloud);
  const std::string a = s.env.ownerA;
  s.addToken(a, kTokenHash);
  std::string upper = kToken;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string name, target, pathToken, alert, hidden;
  };
  // A refused link still renders the form, with an empty hidden field, while a good token is
  // echoed exactly as it was given, upper case included. Only the first query value counts, so
  // "token=&token=..." reads as missing. flashErr is a key looked up for its message: an unknown
  // one such as "Hacked" shows nothing, so a link cannot put its own words on the page.
  const std::vector<Case> cases = {
      {"path token", "/reset-password/" + kToken, kToken, "", kToken},
      {"the same again", "/reset-password/" + kToken, kToken, "", kToken},
      {"upper case", "/reset-password/" + upper, upper, "", upper},
      {"query token", "/reset-password?token=" + kToken, "", "", kToken},
      {"path before query", "/reset-password/" + kToken + "?token=abc", kToken, "", kToken},
      {"63 characters", "/reset-password/" + kToken.substr(1), kToken.substr(1), kInvalidLink, ""},
      {"65 characters", "/reset-password/" + kToken + "0", kToken + "0", kInvalidLink, ""},
      {"no such token", "/reset-password/" + std::string(64, 'e'), std::string(64, 'e'), kInvalidLink, ""},
      {"no token", "/reset-password", "", "Invalid or missing reset link.", ""},
      {"empty first query value", "/reset-password?token=&token=" + kToken, "", "Invalid or missing reset link.", ""},
      {"session expired", "/reset-password/" + kToken + "?flashErr=auth.session_expired", kToken,
       "Session expired. Please try again.", kToken},
      {"no other message", "/reset-password/" + kToken + "?flashErr=Hacked", kToken, "", kToken},
  };
  for (const auto& c : cases) {
    Page p = s.resetPage(c.target, c.pathToken);
    // A refused link is no HTTP error; the refusal shows only in the alert.
    EXPECT_EQ(p.res.status, 200) << c.name;
    EXPECT_EQ(p.alert(), c.alert) << c.name;
    EXPECT_EQ(p.hiddenToken(), c.hidden) << c.name;
    EXPECT_THAT(p.res.body, HasSubstr("action=\"/reset-password\"")) << c.name;
    EXPECT_THAT(p.res.body, HasSubstr("minlength=\"10\"")) << c.name;
    EXPECT_THAT(p.res.body, HasSubstr("/static/reset-password.js")) << c.name;
  }
  EXPECT_FALSE(s.tokenUsed(kTokenHash));

  // Expired (at now exactly), spent, or stored as the hash of the hex text: refused.
  for (
      auto [name, setup] : std::vector<std::pair<std::string, std::string>>{
          {"expired", "UPDATE password_reset_tokens SET expires_at = NOW() WHERE token_hash = $1"},
          {"spent",
           "UPDATE password_reset_tokens SET expires_at = NOW() + INTERVAL '1 hour', used_at = NOW() WHERE token_hash = $1"},
          {"hash of the hex", "UPDATE password_reset_tokens SET used_at = NULL, token_hash = '" + sha256Hex(kToken) +
                                  "' WHERE token_hash = $1"}}) {
    // The steps alter one row in turn, each leaving a single reason to refuse. "spent" first
    // restores the hour, so only used_at can refuse; the last clears used_at, so only the hash
    // can. That step must stay last, because afterwards no row matches kTokenHash.
    s.db().ExecNoRLS(setup, {kTokenHash});
    Page p = s.resetPage("/reset-password/" + kToken, kToken);
    EXPECT_EQ(p.alert(), kInvalidLink) << name;
    EXPECT_EQ(p.hiddenToken(), "") << name;
  }
}

// The reset post, in its order: token present, rule, confirmation, spend, hash, update.
template <class Env>
void resetSubmit(Edition edition) {
  Site<Env> s(edition);
  const bool selfHosted = edition == Edition::SelfHosted;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  // One owner starts without the pepper and one with it, so the reset is tried from both stored
  // states.
  s.setPassword(a, "Old pass word 1", /*peppered=*/false);
  s.setPassword(b, "Old pass word 2", /*peppered=*/true);
  const std::string bHash = s.passwordHash(b);
  s.addToken(a, kTokenHash);
  // 4 + 69 = 73 bytes, one over the limit of 72, with upper case, lower case, digits and a special
  // character, so only the length can refuse it.
  const std::string long73 = "Aa1!" + std::string(69, 'x');

  struct Case {
    std::string name, token, pw, pw2, alert, hidden;
  };
  // Each post is refused before the token is spent. A password that breaks the rule or differs
  // from its confirmation returns the token in the form, so the user can try again; a missing or
  // malformed token returns an empty field. "Abc1!" has all four classes and fails on length
  // alone, and the trailing space shows that passwords are compared untrimmed.
  std::vector<Case> cases = {
      {"no token", "", kNewPassword, kNewPassword, "Invalid reset link.", ""},
      {"short", kToken, "Abc1!", "Abc1!", "Password must be at least 10 characters", kToken},
      {"two classes", kToken, "abcdefghij", "abcdefghij",
       "Password must use at least 3 of: uppercase, lowercase, number, special character", kToken},
      {"rule before the token", "not-a-token", "abcdefghij", "abcdefghij",
       "Password must use at least 3 of: uppercase, lowercase, number, special character", "not-a-token"},
      {"trailing space", kToken, kNewPassword, kNewPassword + " ", "Passwords do not match.", kToken},
      {"malformed token", "zz", kNewPassword, kNewPassword, kInvalidLink, ""},
  };
  // The self-hosted edition accepts this password; there it is the one the successful reset below
  // uses.
  if (!selfHosted) cases.push_back({"73 bytes", kToken, long73, long73, "Password must be at most 72 bytes", kToken});
  for (const auto& c : cases) {
    Page p = s.reset(c.token, c.pw, c.pw2);
    EXPECT_EQ(p.res.status, 200) << c.name;
    EXPECT_EQ(p.alert(), c.alert) << c.name;
    EXPECT_EQ(p.hiddenToken(), c.hidden) << c.name;
  }
  // The successful reset below needs this token still open.
  EXPECT_FALSE(s.tokenUsed(kTokenHash));

  // A profile's token posted to the landlord form: refused, not spent, no account changed.
  ResetToken prof = generateResetToken();
  s.db().ExecNoRLS(
      "INSERT INTO password_reset_tokens (profile_id, token_hash, expires_at) VALUES ($1::uuid, $2, NOW() + INTERVAL '1 hour')",
      {runtime::New(), prof.Hash});
  // Taken before the profile token is posted, and used again below to show that the real reset did
  // change the hash.
  const std::string aHash = s.passwordHash(a);
  EXPECT_EQ(s.reset(prof.Token, kNewPassword, kNewPassword).alert(), kInvalidLink);
  EXPECT_FALSE(s.tokenUsed(prof.Hash));
  EXPECT_EQ(s.passwordHash(a), aHash);

  const auto genBefore = auth::SessionGeneration(s.db(), a);
  const std::string password = selfHosted ? long73 : kNewPassword;  // the pepper takes any length
  Page done = s.reset(kToken, password, password);
  EXPECT_THAT(done.res.body, HasSubstr("Password updated!"));
  EXPECT_THAT(done.res.body, Not(HasSubstr("<form")));
  EXPECT_THAT(done.res.body, Not(HasSubstr("role=\"alert\"")));
  EXPECT_TRUE(s.tokenUsed(kTokenHash));
  // The same post a second time: the token is spent, so it is refused like an unknown one.
  EXPECT_EQ(s.reset(kToken, password, password).alert(), kInvalidLink);

  // Only A's row changed; A's earlier sessions ended; one notification says so.
  EXPECT_EQ(s.passwordHash(b), bHash);
  EXPECT_NE(s.passwordHash(a), aHash);
  // A missing generation counts as 0, so the reset has to leave a stored value above the earlier
  // one.
  EXPECT_GT(auth::SessionGeneration(s.db(), a).value_or(0), genBefore.value_or(0));
  EXPECT_EQ(
      s.ownerCount(a, "SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND category = 'password_changed'"),
      1);
  EXPECT_EQ(s.ownerCount(b, "SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid"), 0);
  // Shows which form the new hash was stored in: peppered on the self-hosted edition, plain on the
  // cloud edition.
  EXPECT_EQ(s.one("SELECT password_peppered::text FROM owners WHERE id = $1::uuid", {a}), selfHosted ? "1" : "0");
  // A sign-in that succeeds redirects with 303; one that fails answers 200.
  EXPECT_EQ(s.signIn("a@example.com", password).res.status, 303);
  EXPECT_EQ(s.signIn("a@example.com", "Old pass word 1").res.status, 200);

  // B's flag was already 1: the new password signs in all the same.
  ResetToken tb = generateResetToken();
  storeResetToken(s.db(), b, tb.Hash);
  EXPECT_THAT(s.reset(tb.Token, kNewPassword, kNewPassword).res.body, HasSubstr("Password updated!"));
  // Whichever form the update stores, flag and hash must agree, or this sign-in would answer 200.
  EXPECT_EQ(s.signIn("b@example.com", kNewPassword).res.status, 303);
}

// A listener that takes connections and says nothing until released: an SMTP server that holds
// the mail.
class SilentSMTP {
 public:
  SilentSMTP() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0, so the system picks a free one; getsockname then tells which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    // Started last, when the socket is listening and the port is known. It serves a single
    // connection.
    th_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) {
        // Set before the wait, so a case can see that the mail is being held while it still is.
        accepted_ = true;
        while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(c);
      }
    });
  }
  ~SilentSMTP() {
    // The order matters: the release ends the wait of a held connection, the shutdown wakes an
    // accept that nobody connected to, and only then can the join return.
    Release();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    th_.join();
  }
  std::string port() const { return std::to_string(port_); }
  bool Accepted() const { return accepted_; }
  // No reply is written even now; the connection is just closed, and the client sees it end.
  void Release() { released_ = true; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread th_;
  // Shared between the case and the listener thread, hence atomic. Both are initialized before the
  // constructor's body starts the thread.
  std::atomic<bool> accepted_{false}, released_{false};
};

// The request for a link and its mail, through a real SMTP server.
template <class Env>
void forgotMail() {
  Site<Env> s(Edition::Cloud);
  mailtest::SMTPServer smtp;
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "TallowBrook <noreply@tallowbrook.test>";
  const std::string a = s.env.ownerA;
  s.db().ExecNoRLS("UPDATE owners SET email = 'owner@example.test' WHERE id = $1::uuid", {a});
  // Waits for background sends first; otherwise the count would race with the mail.
  auto mailsNow = [&] {
    s.auth->WaitForBackground();
    return smtp.deliveries().size();
  };

  Page page = s.call(&Auth::UIForgotPasswordPage, "GET", "/forgot-password");
  EXPECT_THAT(page.res.body, HasSubstr("action=\"/forgot-password\""));
  EXPECT_THAT(page.res.body, Not(HasSubstr("name=\"hp\"")));
  EXPECT_EQ(s.call(&Auth::UIForgotPasswordPage, "GET", "/forgot-password?flashErr=auth.session_expired").alert(),
            "Session expired. Please try again.");

  // The address is stored in lower case without spaces, so it has to be trimmed and matched
  // without regard to case.
  Page sent = s.forgot(" Owner@Example.test ");
  EXPECT_THAT(sent.res.body, HasSubstr("Check your email"));
  EXPECT_THAT(sent.res.body, Not(HasSubstr("<form")));
  // An assertion that stops the case, because the delivery is read by index next.
  ASSERT_EQ(mailsNow(), 1u);
  const mailtest::Delivery d = smtp.deliveries(1)[0];
  EXPECT_EQ(d.Rcpts, std::vector<std::string>{"owner@example.test"});
  EXPECT_THAT(d.Data, HasSubstr("Subject: Reset your TallowBrook password"));
  EXPECT_THAT(d.Data, HasSubstr("Content-ID: <logo>"));
  EXPECT_THAT(d.Data, Not(HasSubstr("List-Unsubscribe")));
  const std::string html = decodedPart(d.Data, "text/html");
  std::smatch m;
  // No public base URL is set here, so the link is built on AppDomain. The match refers into html,
  // which is why html is a named variable.
  ASSERT_TRUE(std::regex_search(html, m, std::regex("https://tallowbrook\\.test/reset-password/([0-9a-f]{64})")))
      << html;
  const std::string token = m[1].str();
  EXPECT_THAT(html, HasSubstr("This link is valid for 1 hour."));
  EXPECT_THAT(html, Not(HasSubstr("unsubscribe")));
  // The mail carries the token and the table its hash, so the row is found by hashing the token
  // from the link.
  const std::string hash = *resetTokenHash(token);
  EXPECT_EQ(s.one("SELECT owner_id::text FROM password_reset_tokens WHERE token_hash = $1", {hash}), a);

  // Again within the minute: the same page, no mail, the link still good.
  EXPECT_THAT(s.forgot("owner@example.test").res.body, HasSubstr("Check your email"));
  // The first link is still fresh, so no second one is sent, and the page does not say so.
  EXPECT_EQ(mailsNow(), 1u);
  EXPECT_FALSE(s.tokenUsed(hash));

  // Only a 30-day token open: a mail, and that token superseded.
  s.db().ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW() WHERE owner_id = $1::uuid", {a});
  ResetToken month = generateResetToken();
  s.addToken(a, month.Hash, "NOW() + INTERVAL '30 days'");
  s.forgot("owner@example.test");
  EXPECT_EQ(mailsNow(), 2u);
  EXPECT_TRUE(s.tokenUsed(month.Hash));

  // Nobody's address, an account pending deletion: the same page, no mail.
  s.db().ExecNoRLS("UPDATE owners SET deletion_requested_at = NOW() WHERE id = $1::uuid", {s.env.ownerB});
  // The answer is the same as for a known address, so it does not reveal whether an account exists
  // or what state it is in.
  for (std::string email : {"nobody@example.test", "b@example.com"})
    EXPECT_THAT(s.forgot(email).res.body, HasSubstr("Check your email")) << email;
  EXPECT_EQ(mailsNow(), 2u);

  // Trimmed, the address is empty. This is refused before any lookup matters, so it may have a
  // message of its own.
  EXPECT_EQ(s.forgot("   ").alert(), "Email is required.");

  // A server that holds the mail does not hold the answer.
  SilentSMTP held;
  s.cfg.SMTPPort = held.port();
  // With a fresh token open the mail would be skipped, and nothing would connect to the silent
  // server.
  s.db().ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW() WHERE owner_id = $1::uuid", {a});
  EXPECT_THAT(s.forgot("owner@example.test").res.body, HasSubstr("Check your email"));
  // Waits at most 200 times 10 ms, about 2 seconds, for the background send to connect.
  for (int i = 0; i < 200 && !held.Accepted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(held.Accepted());
  // Must come before the wait below, which would otherwise depend on a send stuck on a silent
  // server.
  held.Release();
  s.auth->WaitForBackground();
}

// The transports of the self-hosted edition and the links they carry.
template <class Env>
void selfHostedTransports() {
  Site<Env> s(Edition::SelfHosted);
  const std::string a = s.env.ownerA;
  // Spends the tokens of all owners, so that a fresh one does not stop the next mail.
  auto clearTokens = [&] { s.db().ExecNoRLS("UPDATE password_reset_tokens SET used_at = NOW()"); };

  // Neither SMTP nor a linked relay: the page says so, without a form, and nothing is stored.
  for (Page p : {s.call(&Auth::UIForgotPasswordPage, "GET", "/forgot-password"), s.forgot("a@example.com")}) {
    EXPECT_THAT(p.res.body, HasSubstr("This instance cannot send e-mail, so a password cannot be reset by e-mail."));
    EXPECT_THAT(p.res.body, Not(HasSubstr("<form")));
  }
  s.auth->WaitForBackground();
  // The lack of a transport has to be noticed before a token is stored, or a link nobody received
  // would count as fresh later.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM password_reset_tokens"), "0");
  EXPECT_EQ(sendPasswordResetEmail(s.h, "en", a, "a@example.com"), ResetMailOutcome::NoTransport);

  // Linked without SMTP: the relay carries it.
  auto relay = std::make_shared<RecordingRelay>();
  s.h.MailRelay = relay;
  EXPECT_EQ(sendPasswordResetEmail(s.h, "en", a, "a@example.com"), ResetMailOutcome::Sent);
  // The call before stored a token that is still fresh, so this one sends nothing and the relay
  // keeps a single mail.
  EXPECT_EQ(sendPasswordResetEmail(s.h, "en", a, "a@example.com"), ResetMailOutcome::SkippedFresh);
  ASSERT_EQ(relay->mails.size(), 1u);
  EXPECT_EQ(relay->mails[0].subject, "Reset your TallowBrook password");
  // Without a public base URL in the config, a self-hosted link starts with runtime::AppBaseURL().
  EXPECT_THAT(relay->mails[0].html, HasSubstr(runtime::AppBaseURL() + "/reset-password/"));

  // SMTP wins over the relay; the public base URL, when set, is the links' host.
  mailtest::SMTPServer smtp;
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "noreply@ll.example.test";
  s.cfg.PublicBaseURL = "https://ll.example.test";
  // The link sent through the relay is still fresh and would suppress this mail.
  clearTokens();
  EXPECT_THAT(s.forgot("a@example.com").res.body, HasSubstr("Check your email"));
  s.auth->WaitForBackground();
  ASSERT_EQ(smtp.deliveries(1).size(), 1u);
  EXPECT_THAT(decodedPart(smtp.deliveries(1)[0].Data, "text/html"),
              HasSubstr("https://ll.example.test/reset-password/"));
  // The relay is still set, so an unchanged count shows that the mail went by SMTP alone.
  EXPECT_EQ(relay->mails.size(), 1u);
}

}  // namespace resetcases
}  // namespace handler
