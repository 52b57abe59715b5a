// Signing up from outside: the cloud edition (plain HTTP behind its load balancer) on SQLite and on
// PostgreSQL with a real SMTP server on loopback — the form, the mailed link and its button, the
// sign-in, the limits on registration and resend, the property-manager host and the JSON
// registration — and the self-hosted edition, where registration is closed.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <libpq-fe.h>

#include "auth/token.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "oidc/testing/fake_realme.h"
#include "reputation/envelope.h"
#include "runtime/encoding.h"
#include "store/postgres/testing.h"

using namespace tbtest;

namespace {

// The cloud nodes get this as SECRET_KEY and the self-hosted instance as TALLOWBROOK_SECRET_KEY.
// The last test also signs a session cookie with it, which works only while both sides hold the
// same value.
const std::string kSignupSecret = "0a15473bdef6f62723b31bfdb08f520f7bcf1f301bab67860fa5b7d5138420d6";
const std::string kSignupDomain = "tallowbrook.test";

// libcurl may deliver a body in several pieces, so each is appended. Returning anything but the
// full byte count would make it abort the transfer.
size_t signupCollect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

// A status of 0 means that the transfer itself failed, which the start-up probe of SignupCloudNode
// relies on. The write callback fills body; headers and setCookies are left to the header
// callback.
struct SignupAnswer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  // A list, because one response may carry several Set-Cookie headers and the map above holds one
  // value per name.
  std::vector<std::string> setCookies;
};

// Reads the first line of the file that the variable names; the result is empty when the variable
// is unset or the file cannot be read.
std::string signupS3URL() {
  std::string url;
  if (const char* f = std::getenv("TB_TEST_S3_URL_FILE")) std::getline(std::ifstream(f), url);
  return url;
}

// A cloud node over plain HTTP on 127.0.0.1, on the database given, mailing through smtp.
struct SignupCloudNode {
  // Must stay declared before the instance: members are initialised in declaration order, and the
  // lambda that builds the instance's options writes this port into PORT.
  int port = FreePort();
  Instance in;
  // Cookies by name, without regard to host or path, unlike a real browser's. A tb_csrf cookie
  // received from one site is therefore sent to the others too, which the tests use when they post
  // one token to several hosts.
  std::map<std::string, std::string> jar;

  SignupCloudNode(const std::string& databaseURL, const std::string& smtpPort, bool postgres,
                  const std::map<std::string, std::string>& extra = {})
      : in([&] {
          Options o;
          o.env = {
              {"APP_ENV", "test"},           {"DATABASE_URL", databaseURL},  {"SECRET_KEY", kSignupSecret},
              {"APP_DOMAIN", kSignupDomain}, {"PORT", std::to_string(port)}, {"LISTEN_ADDRESS", "127.0.0.1"},
              {"SMTP_HOST", "127.0.0.1"},    {"SMTP_PORT", smtpPort},        {"SMTP_FROM", "noreply@tallowbrook.test"}};
          // Only the PostgreSQL node is given object storage settings; the SQLite one runs without
          // them.
          if (postgres)
            for (auto [k, v] : std::map<std::string, std::string>{{"AWS_S3_BUCKET", "tallowbrook-test"},
                                                                  {"AWS_REGION", "ap-southeast-2"},
                                                                  {"AWS_ACCESS_KEY_ID", "S3RVER"},
                                                                  {"AWS_SECRET_ACCESS_KEY", "S3RVER"},
                                                                  {"AWS_ENDPOINT_URL", signupS3URL()}})
              o.env[k] = v;
          // Applied last, so an entry of extra replaces a default of the same name.
          for (const auto& [k, v] : extra) o.env[k] = v;
          o.waitHealthy = false;
          return o;
        }()) {
    // Any HTTP status ends the wait, as call() leaves 0 while nothing answers. Whether the node is
    // actually healthy is checked separately on the next line.
    StartOnFreePort(in, "PORT", port, [&] { return call("GET", "/healthz").status != 0; });
    EXPECT_EQ(call("GET", "/healthz").status, 200) << in.Output();
  }

  // Sends one request on a new curl handle and stores the cookies of the answer in jar. Redirects
  // are not followed, so callers see the 303 and its Location themselves. A failed transfer raises
  // nothing and shows as status 0.
  SignupAnswer call(const std::string& method, const std::string& path, const std::string& body = "",
                    std::vector<std::string> headers = {}, const std::string& host = kSignupDomain) {
    SignupAnswer a;
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, ("Host: " + host).c_str());
    std::string cookies;
    for (auto& [k, v] : jar) cookies += (cookies.empty() ? "" : "; ") + k + "=" + v;
    if (!cookies.empty()) headers.push_back("Cookie: " + cookies);
    bool typed = false;
    // A POST or PUT without a content type is sent as a form. The comparison is case-sensitive, so
    // a caller with a JSON body has to spell the header exactly this way to avoid a second one.
    for (auto& line : headers) typed = typed || line.starts_with("Content-Type:");
    if ((method == "POST" || method == "PUT") && !typed)
      headers.push_back("Content-Type: application/x-www-form-urlencoded");
    for (auto& line : headers) h = curl_slist_append(h, line.c_str());
    // libcurl keeps the pointer without copying, so body has to live until the transfer is over;
    // its length is taken up to the first NUL. This option also turns the request into a POST, and
    // CURLOPT_CUSTOMREQUEST below then puts the wanted method in its place.
    if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + path).c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, signupCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, tbtest::CollectHeaderLine<SignupAnswer>);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a);
    // Keeps a hanging node from blocking the test: after 20 seconds the transfer fails and the
    // status stays 0.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    // Freed only after the transfer, since the handle uses the list without copying it.
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    for (auto& line : a.setCookies) {
      // For "tb_csrf=abc; Path=/" eq is 7 and semi 11, so the value is the 3 characters from
      // position 8, "abc". Without a semicolon the length becomes huge and substr stops at the end
      // of the line.
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      // The server deletes a cookie by sending it with Max-Age=0. Dropping it here lets a test
      // check for the deletion by looking in jar.
      if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return a;
  }
  // Called before a section that counts requests, so that it starts from zero. A failed ASSERT
  // leaves only this method; the calling test runs on, marked as failed.
  void flush() { ASSERT_EQ(call("POST", "/testing/flush-rate-limits").status, 204); }
};

// Decodes the first base64 part of a raw message, or returns an empty string when there is none or
// it does not decode. The search for the blank line starts at the part's own encoding header, so
// the headers of the message before it are passed over.
std::string mailBody(const std::string& msg) {
  size_t p = msg.find("Content-Transfer-Encoding: base64");
  if (p == std::string::npos) return "";
  p = msg.find("\r\n\r\n", p);
  std::string clean;
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  // Base64 has no dash, so the first "--" belongs to the MIME boundary after the part, and
  // everything from there on is cut off.
  if (size_t dash = clean.find("--"); dash != std::string::npos) clean.resize(dash);
  return runtime::base64Decode(clean).value_or("");
}

// The token runs from the slash to the next white space. An empty result means that the mail holds
// no such link.
std::string linkToken(const std::string& msg) {
  std::smatch m;
  const std::string body = mailBody(msg);
  static const std::regex re(R"(/verify-email/(\S+))");
  return std::regex_search(body, m, re) ? m[1].str() : "";
}

// Registration, the link, the sign-in and the limits, on the node's database.
void cloudFlow(SignupCloudNode& node, mailtest::SMTPServer& smtp) {
  node.flush();
  // The utm_source parameter is there to obtain the tb_signup_ctx cookie, which the registration
  // below has to clear again.
  SignupAnswer page = node.call("GET", "/register?utm_source=newsletter");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Create your account"), std::string::npos);
  EXPECT_TRUE(node.jar.count("tb_signup_ctx"));
  // The form repeats the cookie's value as _csrf. This one copy serves every later post of the
  // flow, on the other hosts as well.
  const std::string csrf = node.jar["tb_csrf"];
  const std::string form =
      "_csrf=" + csrf + "&email=" + tbtest::URLEscape(" Jo@Example.NZ ") +
      "&full_name=Jo+Bloggs&password=Abcdefgh12&confirm_password=Abcdefgh12&agree_terms=on&reg_country=AU&" +
      AntispamForm(page.body);
  SignupAnswer sent = node.call("POST", "/app/auth/register", form);
  ASSERT_EQ(sent.status, 200) << sent.body.substr(0, 400);
  EXPECT_NE(sent.body.find("Verify your email"), std::string::npos);
  EXPECT_NE(sent.body.find("jo@example.nz"), std::string::npos);
  EXPECT_FALSE(node.jar.count("tb_signup_ctx")) << "the attribution is read once";
  auto mails = smtp.deliveries(1);
  // Asserted rather than expected, because mails[0] is read right after.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"jo@example.nz"});
  const std::string token = linkToken(mails[0].Data);
  ASSERT_EQ(token.size(), 44u);

  // Signing in before the address is verified: the check-your-e-mail page.
  SignupAnswer login = node.call("GET", "/login");
  // The password is the right one, so the unverified address is what stops this sign-in.
  const std::string signIn = "_csrf=" + csrf + "&email=jo%40example.nz&password=Abcdefgh12&" + AntispamForm(login.body);
  EXPECT_NE(node.call("POST", "/app/auth/login", signIn).body.find("Please verify your email before signing in."),
            std::string::npos);

  SignupAnswer confirm = node.call("GET", "/verify-email/" + token);
  EXPECT_EQ(confirm.status, 200);
  EXPECT_NE(confirm.body.find(">Verify email</button>"), std::string::npos);
  SignupAnswer verified = node.call("POST", "/verify-email/" + token, "_csrf=" + csrf);
  EXPECT_EQ(verified.status, 303);
  // The message travels encoded in the query: %3A is a colon, %21 an exclamation mark and a plus a
  // space, giving "OK:Email verified! Please log in."
  EXPECT_EQ(verified.headers["location"], "/login?flash=OK%3AEmail+verified%21+Please+log+in.");
  node.flush();
  login = node.call("GET", "/login");
  SignupAnswer in =
      node.call("POST", "/app/auth/login",
                "_csrf=" + csrf + "&email=jo%40example.nz&password=Abcdefgh12&" + AntispamForm(login.body));
  EXPECT_EQ(in.status, 303) << in.body.substr(0, 300);
  EXPECT_EQ(in.headers["location"], "/app/");

  // Five registration posts an hour per address, the JSON one counted with the form.
  node.flush();
  // Without the session cookie the posts below come from a signed-out browser.
  node.jar.erase("tb_session");
  // These posts lack all fields but the token and still count. Four of them and the JSON
  // registration make five, so the next form post is the sixth and is refused.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(node.call("POST", "/app/auth/register", "_csrf=" + csrf).status, 200) << i;
  SignupAnswer api =
      node.call("POST", "/owners", R"({"email":"api@example.nz","full_name":"Api","password":"Abcdefgh12"})",
                {"Content-Type: application/json"});
  EXPECT_EQ(api.status, 201) << api.body;
  SignupAnswer refused = node.call("POST", "/app/auth/register", "_csrf=" + csrf);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headers["retry-after"], "60");
  EXPECT_EQ(node.call("POST", "/register", "_csrf=" + csrf, {}, "pm." + kSignupDomain).status, 429)
      << "one count with the PM form";

  // Three resends an hour, whatever the address.
  node.flush();
  // The first address is verified, the second registered but not verified, the third unknown. All
  // three must get the same text, so that the page does not tell who has an account.
  for (const std::string e : {"jo%40example.nz", "api%40example.nz", "nobody%40example.nz"}) {
    SignupAnswer r = node.call("POST", "/resend-verification", "_csrf=" + csrf + "&email=" + e);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("If that email is registered, we&#39;ve sent a new verification link."), std::string::npos)
        << e;
  }
  // The fourth request since the flush, one over the limit.
  EXPECT_EQ(node.call("POST", "/resend-verification", "_csrf=" + csrf + "&email=nobody%40example.nz").status, 429);

  // The property-manager host: its form, its resend.
  node.flush();
  // Same port and same cookies as before; the Host argument alone selects the manager's site.
  SignupAnswer pm = node.call("GET", "/register", "", {}, "pm." + kSignupDomain);
  EXPECT_EQ(pm.status, 200);
  EXPECT_NE(pm.body.find("Create your PM account"), std::string::npos);
  SignupAnswer pmSent = node.call(
      "POST", "/register",
      "_csrf=" + csrf +
          "&email=pm%40example.nz&full_name=Pat&password=Abcdefgh12&confirm_password=Abcdefgh12&agree_terms=on&" +
          AntispamForm(pm.body),
      {}, "pm." + kSignupDomain);
  EXPECT_NE(pmSent.body.find("pm@example.nz"), std::string::npos) << pmSent.body.substr(0, 400);
  SignupAnswer pmResend =
      node.call("POST", "/resend-verification", "_csrf=" + csrf + "&email=pm%40example.nz", {}, "pm." + kSignupDomain);
  EXPECT_EQ(pmResend.status, 200);
  EXPECT_NE(pmResend.body.find("we&#39;ve sent a new verification link"), std::string::npos);
  // The activation links are served on the applicant portal's host as well.
  SignupAnswer act = node.call("GET", "/activate/zz", "", {}, "apply." + kSignupDomain);
  // The token zz matches no invitation. The redirect, rather than a 404, is what shows that the
  // route exists on this host.
  EXPECT_EQ(act.status, 303);
  EXPECT_EQ(act.headers["location"], "/login?flash=flash.activation_link_expired");
  SignupAnswer dup =
      node.call("POST", "/owners", R"({"email":"pm@example.nz","full_name":"Api","password":"Abcdefgh12"})",
                {"Content-Type: application/json"});
  // The address was registered above through the manager's host, so the two ways of registering
  // share one set of accounts.
  EXPECT_EQ(dup.status, 409);
}

}  // namespace

TEST(Signup, CloudOnSQLite) {
  // Declared before the node, which needs its port, and thus destroyed after it, so the node has a
  // mail server for its whole life.
  mailtest::SMTPServer smtp;
  const std::string dir = TempDir("tb-signup");
  SignupCloudNode node("sqlite:" + dir + "/cloud.db", smtp.port(), false);
  cloudFlow(node, smtp);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(Signup, CloudOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  // The last argument adds the object storage settings; the flow is the same as on SQLite.
  SignupCloudNode node(pgtest::NewDatabase("signup"), smtp.port(), true);
  cloudFlow(node, smtp);
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

namespace {

// One value of a query run as the superuser on a node's PostgreSQL database ("<none>" without a row).
std::string signupPgValue(const std::string& appURL, const std::string& sql) {
  PGconn* c = PQconnectdb(pgtest::AsAdmin(appURL).c_str());
  PGresult* r = PQexec(c, sql.c_str());
  // Failures come back as text, so a comparison in a test prints the database's own message. A
  // statement that returns no result set, such as a plain INSERT, ends in the last branch with an
  // empty message, so a caller who wants to see success adds a RETURNING clause.
  std::string out = "<none>";
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
    out = PQgetisnull(r, 0, 0) ? "NULL" : PQgetvalue(r, 0, 0);
  else if (PQresultStatus(r) != PGRES_TUPLES_OK) out = PQresultErrorMessage(r);
  // The value belongs to the result, so it has to be copied into out before this call.
  PQclear(r);
  PQfinish(c);
  return out;
}

// The path and query of an absolute URL.
std::string signupPathOf(const std::string& url) {
  const size_t host = url.find("://");
  return host == std::string::npos ? url : url.substr(url.find('/', host + 3));
}

}  // namespace

// The cloud on PostgreSQL with its outside services configured, as browsers would go: an applicant
// registering, confirming the address (which links the payment record kept for it), signing in and
// verifying the name and date of birth with RealMe (its loopback fake), which the profile form can
// then no longer change; a landlord whose property at an address of the national list shows its map
// with the LINZ aerial tiles; and a waitlist sign-up on the Australian site, kept as one lead.
TEST(Signup, ConfiguredServicesServeApplicantsAndLandlordsOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  oidcfake::FakeRealMe realme("realme-client", "realme-secret");
  const std::string apply = "apply." + kSignupDomain;
  const std::string db = pgtest::NewMigratedDatabase("realme");
  // RealMe's addresses all point to the fake, while the callback names the apply host, which the
  // test reaches only through the Host header. That is why the redirect back is replayed by hand
  // further down.
  SignupCloudNode node(db, smtp.port(), true,
                       {{"REALME_CLIENT_ID", "realme-client"},
                        {"REALME_CLIENT_SECRET", "realme-secret"},
                        {"REALME_ISSUER_URL", realme.origin()},
                        {"REALME_AUTHORIZE_URL", realme.authorizeURL()},
                        {"REALME_TOKEN_URL", realme.tokenURL()},
                        {"REALME_CALLBACK_URL", "http://" + apply + "/apply/realme/callback"},
                        {"LINZ_BASEMAPS_API_KEY", "tiles-key"}});
  node.flush();
  SignupAnswer form = node.call("GET", "/apply/register", "", {}, apply);
  ASSERT_EQ(form.status, 200);
  const std::string csrf = node.jar["tb_csrf"];
  // The name typed here differs from the one the fake RealMe gives, so the change made by the
  // verification can be seen.
  SignupAnswer sent = node.call("POST", "/apply/auth/register",
                                "_csrf=" + csrf +
                                    "&full_name=Janie+D&email=jane%40example.nz&password=Abcdefgh12"
                                    "&confirm_password=Abcdefgh12&" +
                                    AntispamForm(form.body),
                                {}, apply);
  ASSERT_EQ(sent.status, 200) << sent.body.substr(0, 400);
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  std::smatch m;
  const std::string mail = mailBody(mails[0].Data);
  // The matches in m point into mail, so mail has to stay alive and unchanged until m[1] is used
  // below.
  ASSERT_TRUE(std::regex_search(mail, m, std::regex(R"(/apply/verify-email/([0-9a-f]+))"))) << mail;
  const std::string digest = reputation::EmailSHA256("jane@example.nz");
  // The same query runs before and after the confirmation: first it finds no row, then the id of
  // the new profile.
  const std::string identity =
      "SELECT profile_id::text FROM tenant_reputation_identities WHERE email_sha256 = '" + digest + "'";
  EXPECT_EQ(signupPgValue(db, identity), "<none>") << "an address not yet proven claims nothing";
  EXPECT_EQ(node.call("POST", "/apply/verify-email/" + m[1].str(), "_csrf=" + csrf, {}, apply).status, 200);
  const std::string profile = signupPgValue(db, "SELECT id::text FROM tenant_profiles WHERE email = 'jane@example.nz'");
  EXPECT_EQ(signupPgValue(db, identity), profile);

  // Signed in, the applicant starts the verification: the browser goes to RealMe and comes back.
  SignupAnswer login = node.call("GET", "/apply/login", "", {}, apply);
  SignupAnswer in =
      node.call("POST", "/apply/auth/login",
                "_csrf=" + csrf + "&email=jane%40example.nz&password=Abcdefgh12&" + AntispamForm(login.body), {},
                apply);
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 400);
  ASSERT_TRUE(node.jar.count("tb_applicant"));
  SignupAnswer start = node.call("GET", "/apply/realme/start", "", {}, apply);
  ASSERT_EQ(start.status, 303) << start.body.substr(0, 400);
  const std::string authorize = start.headers["location"];
  // rfind with position 0 looks at the start of the string only, so this tests for a prefix.
  ASSERT_EQ(authorize.rfind(realme.authorizeURL() + "?", 0), 0u) << authorize;
  // The fake answers on loopback; its answer sends the browser back to the callback.
  CURL* c = curl_easy_init();
  // A separate handle is used because call() always connects to the node's port, while this
  // request goes to the fake.
  curl_easy_setopt(c, CURLOPT_URL, authorize.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // Without a write function libcurl would print the body to standard output.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, signupCollect);
  std::string ignored;
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ignored);
  ASSERT_EQ(curl_easy_perform(c), CURLE_OK);
  char* back = nullptr;
  // Redirects are not followed here; curl reports where it would have gone. The string belongs to
  // the handle, so it is copied before the cleanup.
  curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &back);
  const std::string callback = back ? back : "";
  curl_easy_cleanup(c);
  ASSERT_EQ(callback.rfind("http://" + apply + "/apply/realme/callback?code=", 0), 0u) << callback;
  // Only the path and query of the callback are used, sent to the node with the apply host and the
  // applicant's cookies.
  SignupAnswer done = node.call("GET", signupPathOf(callback), "", {}, apply);
  EXPECT_EQ(done.status, 303) << done.body.substr(0, 400);
  EXPECT_EQ(done.headers["location"], "/apply/profile?flash=flash.realme_verified");
  // Joining the three columns lets one comparison check them together. In SQL a null operand makes
  // the whole text null, so a missing name or date would read "NULL".
  const std::string person =
      "SELECT full_name || ' ' || date_of_birth::text || ' ' || (realme_verified_at IS NOT NULL)::text "
      "FROM tenant_profiles WHERE id = '" +
      profile + "'";
  EXPECT_EQ(signupPgValue(db, person), "Jane Anne Doe 1990-05-01 true");
  // The verified name and date of birth stay whatever the profile form sends.
  SignupAnswer edited =
      node.call("POST", "/apply/profile",
                "_csrf=" + csrf + "&full_name=Someone+Else&date_of_birth=2001-01-01&phone=021+555+0101", {}, apply);
  EXPECT_EQ(edited.status, 303) << edited.body.substr(0, 400);
  EXPECT_EQ(signupPgValue(db, person), "Jane Anne Doe 1990-05-01 true");
  // The new phone number shows that the form was really saved, so the unchanged name and date were
  // kept and not merely part of a rejected post.
  EXPECT_EQ(signupPgValue(db, "SELECT phone FROM tenant_profiles WHERE id = '" + profile + "'"), "021 555 0101");

  // A landlord signs up and adds a property at an address of the national list (which the cloud's
  // operator loads outside the system): its page shows the map with the aerial tiles.
  node.flush();
  // The same jar now plays the landlord. The applicant's cookie goes, while tb_csrf stays, so csrf
  // remains usable.
  node.jar.erase("tb_applicant");
  SignupAnswer reg = node.call("GET", "/register");
  ASSERT_EQ(node.call("POST", "/app/auth/register",
                      "_csrf=" + csrf +
                          "&email=lana%40example.nz&full_name=Lana&password=Abcdefgh12&confirm_password=Abcdefgh12"
                          "&agree_terms=on&reg_country=NZ&" +
                          AntispamForm(reg.body))
                .status,
            200);
  // Deliveries are counted over the whole test: the first mail went to the applicant, so the
  // landlord's is mails[1].
  mails = smtp.deliveries(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(node.call("POST", "/verify-email/" + linkToken(mails[1].Data), "_csrf=" + csrf).status, 303);
  SignupAnswer landlordLogin = node.call("GET", "/login");
  ASSERT_EQ(node.call("POST", "/app/auth/login",
                      "_csrf=" + csrf + "&email=lana%40example.nz&password=Abcdefgh12&" +
                          AntispamForm(landlordLogin.body))
                .status,
            303);
  // RETURNING 1 gives signupPgValue a row to report. The address_id 1001 is the one the property
  // form sends as linz_address_id.
  ASSERT_EQ(
      signupPgValue(db,
                    "INSERT INTO linz_addresses (address_id, full_address, full_address_number, full_road_name, "
                    "suburb_locality, town_city, territorial_authority, gd2000_xcoord, gd2000_ycoord) VALUES (1001, "
                    "'12 Queen Street, Kelburn, Wellington', '12', 'Queen Street', 'Kelburn', 'Wellington', "
                    "'Wellington City', 174.77, -41.29) RETURNING 1"),
      "1");
  SignupAnswer added =
      node.call("POST", "/app/properties",
                "_csrf=" + csrf +
                    "&address_line1=12+Queen+Street&suburb=Kelburn&city=Wellington&postcode=6012&linz_address_id=1001");
  EXPECT_EQ(added.status, 303) << added.body.substr(0, 400);
  const std::string property = signupPgValue(db, "SELECT id::text FROM properties WHERE linz_address_id = 1001");
  SignupAnswer summary = node.call("GET", "/app/properties/" + property + "/summary");
  ASSERT_EQ(summary.status, 200) << summary.body.substr(0, 400);
  EXPECT_NE(summary.body.find("id=\"tb-map\""), std::string::npos);
  // The braces stay as placeholders in the page, for the map to fill in for each tile; the key is
  // the one configured above.
  EXPECT_NE(summary.body.find(
                "data-tile-url=\"https://basemaps.linz.govt.nz/v1/tiles/aerial/WebMercatorQuad/{z}/{x}/{y}.webp"
                "?api=tiles-key\""),
            std::string::npos);

  // A landlord on the Australian site joins the waitlist three times, by its path and on its own
  // host: one sign-up, one lead.
  node.flush();
  SignupAnswer page = node.call("GET", "/au/register");
  // Two spellings of one address, posted with the fields of the same page; the post on the au.
  // host below is the third.
  for (const std::string email : {"Lee%40Example.com.au", "lee%40example.com.au"}) {
    SignupAnswer joined =
        node.call("POST", "/au/waitlist", "_csrf=" + csrf + "&email=" + email + "&" + AntispamForm(page.body));
    EXPECT_EQ(joined.status, 200) << joined.headers["location"];
  }
  const std::string auHost = "au." + kSignupDomain;
  SignupAnswer auPage = node.call("GET", "/register", "", {}, auHost);
  SignupAnswer joined =
      node.call("POST", "/waitlist", "_csrf=" + csrf + "&email=lee%40example.com.au&" + AntispamForm(auPage.body), {},
                auHost);
  EXPECT_EQ(joined.status, 200) << joined.headers["location"];
  EXPECT_EQ(signupPgValue(db, "SELECT COUNT(*)::text FROM waitlist_signups"), "1");
  // string_agg joins all rows with commas, so a second lead would lengthen the text and fail the
  // comparison.
  EXPECT_EQ(signupPgValue(
                db, "SELECT string_agg(email || ' ' || source || ' ' || country_code, ',') FROM au_landlord_waitlist"),
            "lee@example.com.au waitlist AU");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(Signup, SelfHostedIsClosed) {
  Options o;
  o.env["TALLOWBROOK_SECRET_KEY"] = kSignupSecret;
  Instance in(o);
  in.Start();
  // Fixed, because the same id goes into the inserted row and into the signed cookie further down.
  const std::string owner = "11111111-1111-4111-8111-111111111111";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    // The instance is running and may hold a lock on the file, so the insert waits up to 10
    // seconds instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // With registration closed, the owner is written straight into the database, already verified.
    // This comes after Start(), when the table exists.
    const std::string sql = "INSERT INTO owners (id, email, full_name, email_verified_at) VALUES ('" + owner +
                            "', 'a@example.com', 'A', datetime('now'))";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  for (const std::string path : {"/register", "/au/register", "/register/r/x", "/register?utm_source=x"}) {
    // The foreign Referer and the utm_source parameter are what a sign-up source could be read
    // from; even so, no tb_signup_ctx cookie may be set.
    HttpResult r = in.Request("GET", path, {{"Referer", "https://elsewhere.example/"}});
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find("Registrations closed"), std::string::npos) << path;
    for (auto& c : r.Headers("Set-Cookie")) EXPECT_EQ(c.find("tb_signup_ctx"), std::string::npos) << path;
  }
  EXPECT_EQ(in.Get("/nz/register").status, 302);
  EXPECT_EQ(in.Get("/invite/abc/def").status, 404);
  // The body is not JSON, yet the answer is 403: closed registration is reported whatever was
  // sent.
  HttpResult api = in.Request("POST", "/owners", {{"Content-Type", "application/json"}}, "garbage");
  EXPECT_EQ(api.status, 403);
  EXPECT_EQ(api.body, "{\"error\":\"registrations are currently closed\"}\n");
  // The cookie is signed here with the instance's own secret, so the owner needs neither a
  // password nor a sign-in.
  HttpResult me = in.Request("GET", "/owners/me", {{"Cookie", "tb_session=" + auth::SignToken(owner, kSignupSecret)}});
  EXPECT_EQ(me.status, 200) << me.body;
  // The insert named four columns only; the unset alias and tax rate must appear as an empty
  // string and 0, not as null.
  EXPECT_NE(me.body.find("\"email_alias\":\"\""), std::string::npos) << me.body;
  EXPECT_NE(me.body.find("\"tax_rate_pct\":0"), std::string::npos);
  // The same request without the cookie is refused, so the 200 above was due to the signed token.
  EXPECT_EQ(in.Request("GET", "/owners/me").status, 401);
}
