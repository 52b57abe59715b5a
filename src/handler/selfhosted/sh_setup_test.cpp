/*
 * Exercises the set-up page, its submission and the update endpoint by calling the handlers
 * directly, the first two against a real test database. SetupEnv wires a self-hosted configuration
 * to a new database and posts encoded forms with the cookie and token a browser would send; the
 * tests then read the owners table itself to see what was stored. The update test needs no
 * database: a FakeUpdater is moved from one state to the next on a single handler. A successful
 * apply stops the server from a background task, so that test has to wait for the stop before it
 * goes on.
 */
#include "handler/selfhosted/sh_setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "handler/auth/passwords.h"
#include "handler/selfhosted/updater.h"
#include "http/url.h"
#include "store/testing/testdb.h"

using namespace handler;

namespace {

// 64 characters because csrfValid refuses a cookie of any other length.
const std::string kToken(64, 'a');
// Twelve characters with upper case, lower case, a digit and symbols, so the password rule is
// never what refuses a form using it.
const std::string kGood = "Str0ng pass!";

// The handler points at cfg and db in the same object, so an environment must not be copied or
// moved. Tests change cfg in place and the handler sees it on the next call.
struct SetupEnv {
  storetest::TestDB db;
  runtime::Config cfg;
  Handler h;
  SetupEnv() {
    cfg.AppEnv = "self-hosted";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = &db.db();
  }
  // Without withCSRF the form field is left out but the cookie is still sent, so the refusal comes
  // from the missing field. The request context stays empty, which makes the answers English.
  http::Response post(const std::vector<std::pair<std::string, std::string>>& fields, bool withCSRF = true) {
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    if (withCSRF) v.Add("_csrf", kToken);
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, "/setup");
    req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.headers.Add("Cookie", "tb_csrf=" + kToken);
    req.body = v.Encode();
    http::Response res;
    SHSetupSubmit(h, req, res);
    return res;
  }
  http::Response submit(const std::string& email, const std::string& pw, const std::string& confirm) {
    return post({{"full_name", "Jo Bloggs"}, {"email", email}, {"password", pw}, {"confirm_password", confirm}});
  }
  // Reads the table without going through the handlers, so the count does not rest on their
  // answers.
  long long owners() {
    long long n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM owners").Scan(n);
    return n;
  }
};

// Finds a message in either place the page can put it: the block above the form, or the paragraph
// under a field, whose opening tag ends in an id such as email-error. The text is compared
// unescaped, so msg must hold no character that the page escapes.
bool hasError(const http::Response& res, const std::string& msg) {
  return res.body.find("<div class=\"error\" role=\"alert\">" + msg + "</div>") != std::string::npos ||
         res.body.find("error\">" + msg + "</p>") != std::string::npos;
}

// An updater whose answers are set through its fields. Being busy wins over failWith, and applied
// changes only when Apply succeeds, so it shows the path that was really used.
class FakeUpdater : public Updater {
 public:
  UpdateState st;
  std::string failWith;
  bool busy = false;
  std::string applied;
  UpdateState State() const override { return st; }
  void Apply(const std::string& path) override {
    if (busy) throw ApplyBusy();
    if (!failWith.empty()) throw std::runtime_error(failWith);
    applied = path;
  }
};

}  // namespace

TEST(SetupPage, RendersEscapedSelfContainedForm) {
  std::string page = renderSetupPage({.error = "Bad <input>",
                                      .errorField = "email",
                                      .fullName = "Jo <b>",
                                      .email = "a\"b<c>@x.nz",
                                      .locale = "mi",
                                      .csrfToken = kToken,
                                      .nonce = "n0nce"});
  // rfind with position 0 can match only at the very start, so this tests the prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"mi\">", 0), 0u);
  // The message stands by the field it concerns; the fields keep what was typed.
  EXPECT_NE(page.find(
                "aria-describedby=\"email-error\">\n<p class=\"field-error\" id=\"email-error\">Bad &lt;input&gt;</p>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("value=\"a&#34;b&lt;c&gt;@x.nz\""), std::string::npos);
  EXPECT_NE(page.find("value=\"Jo &lt;b&gt;\""), std::string::npos);
  EXPECT_NE(page.find("<script nonce=\"n0nce\">"), std::string::npos) << "the inline script carries the nonce";
  EXPECT_NE(page.find("<input type=\"hidden\" name=\"_csrf\" value=\"" + kToken + "\">"), std::string::npos);
  EXPECT_NE(page.find("<title>TallowBrook - First-Time Setup</title>"), std::string::npos) << "English fallback";
  // Each search begins where the last one matched, so the loop checks the order of the elements as
  // well as their presence.
  size_t prev = 0;
  for (std::string field : {"name=\"full_name\"", "name=\"email\"", "name=\"password\"", "id=\"r-len\"",
                            "id=\"r-upper\"", "id=\"r-lower\"", "id=\"r-digit\"", "id=\"r-special\"",
                            "name=\"confirm_password\"", "id=\"confirm-msg\"", "?lang=en", "?lang=zh-cn", "?lang=mi"}) {
    size_t at = page.find(field, prev);
    EXPECT_NE(at, std::string::npos) << field;
    prev = at;
  }
  // The page asks for the server's own minimum.
  EXPECT_NE(page.find("minlength=\"10\""), std::string::npos);
  EXPECT_EQ(page.find("https://"), std::string::npos) << "no outside style sheet or script";

  // The class is matched with its quotes, so neither the style rule nor class="field-error" can
  // satisfy the search.
  EXPECT_EQ(renderSetupPage({.csrfToken = kToken}).find("class=\"error\""), std::string::npos);
  EXPECT_NE(
      renderSetupPage({.error = "Session expired", .csrfToken = kToken}).find("<div class=\"error\" role=\"alert\">"),
      std::string::npos)
      << "a message about no field stands above the form";
}

// Each case breaks one rule and is otherwise acceptable, so the expected message shows which check
// refused it. The owner count at the end covers all the refusals together.
TEST(SetupFlow, RefusalsShowTheFormAgainAndStoreNothing) {
  SetupEnv s;
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string message;
  };
  // "abcdefgh12" is long enough but has two character classes, while "Abc12" has three classes and
  // only five characters. The empty confirmation gets the mismatch message, not the one about
  // required fields.
  const Case cases[] = {
      {{{"full_name", "Jo"}, {"email", "   "}, {"password", kGood}, {"confirm_password", kGood}},
       "All fields are required."},
      {{{"full_name", ""}, {"email", "jo@ex.com"}, {"password", kGood}, {"confirm_password", kGood}},
       "All fields are required."},
      {{{"full_name", "Jo"}, {"email", "jo@ex.com"}, {"password", "abcdefgh12"}, {"confirm_password", "abcdefgh12"}},
       "Password must use at least 3 of: uppercase, lowercase, number, special character"},
      {{{"full_name", "Jo"}, {"email", "jo@ex.com"}, {"password", "Abc12"}, {"confirm_password", "Abc12"}},
       "Password must be at least 10 characters"},
      {{{"full_name", "Jo"}, {"email", "jo@ex.com"}, {"password", kGood}, {"confirm_password", ""}},
       "Passwords do not match."},
      {{{"full_name", "Jo\xFF\xFE"}, {"email", "jo@ex.com"}, {"password", kGood}, {"confirm_password", kGood}},
       "Full name: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    auto res = s.post(c.fields);
    EXPECT_EQ(res.status, 200) << c.message;
    // What was typed comes back, apart from the passwords.
    for (const auto& [name, value] : c.fields) {
      if (name == "full_name" && !value.empty()) {
        // This includes the name with the bytes FF and FE: it is refused as unreadable, yet comes
        // back unchanged.
        EXPECT_NE(res.body.find("value=\"" + value + "\""), std::string::npos) << c.message;
      }
    }
    EXPECT_EQ(res.headers.Get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(hasError(res, c.message)) << c.message << "\n" << res.body;
  }
  // Ten characters with three classes pass the server's rule.
  auto noToken = s.post(
      {{"full_name", "Jo"}, {"email", "jo@ex.com"}, {"password", "Abcdefgh12"}, {"confirm_password", "Abcdefgh12"}},
      false);
  EXPECT_EQ(noToken.status, 403) << "a submission without the CSRF token is refused";
  EXPECT_TRUE(hasError(noToken, "Session expired. Please try again.")) << noToken.body;
  EXPECT_EQ(s.owners(), 0);
  // Set-up stays open after refusals, so the user can try again.
  EXPECT_TRUE(SHSetupNeeded(s.h));
}

// Follows the whole life of the set-up: form, creation, then closed to both GET and POST.
TEST(SetupFlow, CreatesTheOneOwnerThenCloses) {
  SetupEnv s;
  http::Request get;
  get.method = "GET";
  http::Response page;
  SHSetupPage(s.h, get, page);
  EXPECT_EQ(page.status, 200);

  auto res = s.submit("  Jo@Ex.COM ", kGood, kGood);
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/login?flash=flash.sh_activated");

  std::string email, name, hash, jur;
  long long peppered = 0;
  s.db->QueryRowNoRLS("SELECT email, full_name, password_hash, password_peppered, jurisdiction FROM owners")
      .Scan(email, name, hash, peppered, jur);
  EXPECT_EQ(email, "jo@ex.com");
  EXPECT_EQ(name, "Jo Bloggs");
  EXPECT_EQ(peppered, 1);
  EXPECT_EQ(jur, "NZ");
  EXPECT_TRUE(checkPasswordHash(hash, pepperPassword(s.cfg.SecretKey, kGood)));
  // The plain password must fail, which proves that the pepper really went into the hash.
  EXPECT_FALSE(checkPasswordHash(hash, kGood));

  EXPECT_FALSE(SHSetupNeeded(s.h));
  http::Response again;
  SHSetupPage(s.h, get, again);
  EXPECT_EQ(again.status, 302);
  EXPECT_EQ(again.headers.Get("Location"), "/");
  auto second = s.submit("other@ex.com", kGood, kGood);
  // 302 marks the closed set-up, as against the 303 of a creation, and the count confirms that no
  // second row was written.
  EXPECT_EQ(second.status, 302);
  EXPECT_EQ(s.owners(), 1);
}

// The emails differ, so a rule about unique addresses could not be what stops the other three; it
// has to be the test for an empty table. A losing thread may be turned away by the first check or
// by an insert of no rows, and both give 302.
TEST(SetupFlow, SimultaneousSubmissionsMakeOneOwner) {
  SetupEnv s;
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Only the path that created an owner answers 303, so counting that status counts creations.
      if (s.submit("user" + std::to_string(i) + "@ex.com", kGood, kGood).status == 303) ++created;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(s.owners(), 1);
}

TEST(SetupFlow, OnlyTheSelfHostedEditionAsks) {
  SetupEnv s;
  s.cfg.AppEnv = "prod";
  EXPECT_FALSE(SHSetupNeeded(s.h));
  Handler noDB;
  noDB.Cfg = &s.cfg;
  // Set back to self-hosted, so the missing database is the one reason left for false.
  s.cfg.AppEnv = "self-hosted";
  EXPECT_FALSE(SHSetupNeeded(noDB));
}

// Steps through the answers in the order the handler tests for them, changing the shared updater
// between blocks: none, not ready, failing, busy, then successful.
TEST(ApplyUpdate, AnswersByUpdaterState) {
  runtime::Config cfg;
  Handler h;
  h.Cfg = &cfg;
  http::Request req;
  req.method = "POST";
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 503);
    EXPECT_EQ(res.body, "updater not configured\n");
  }
  FakeUpdater up;
  h.Updater = &up;
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 409);
  }
  up.st.UpdateReady = true;
  up.st.NewBinaryPath = "/data/update/tallowbrook.new";
  // The space and the ampersand must arrive escaped in the Location, as "+" and "%26".
  up.failWith = "boom & bust";
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flashErr=Update+failed%3A+boom+%26+bust");
  }
  up.failWith.clear();
  up.busy = true;
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 409) << "another apply holds the updater";
    EXPECT_EQ(res.body, "update already being applied\n");
  }
  up.busy = false;
  // Atomic because the stop function runs on the background task's thread while this one polls.
  std::atomic<bool> stopped{false};
  h.StopServer = [&] { stopped = true; };
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 202);
    // The request has no Accept header yet, so the 202 comes without a page.
    EXPECT_EQ(res.body, "");
    EXPECT_EQ(up.applied, "/data/update/tallowbrook.new");
  }
  // Waits up to two seconds (100 times 20 ms) for a stop due after 300 ms. It also keeps the first
  // stop from arriving after the flag is reset for the next block.
  for (int i = 0; i < 100 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stopped.load());
  // A form sent by a browser without the page's script gets a page that returns to the settings.
  stopped = false;
  req.headers.Set("Accept", "text/html,application/xhtml+xml");
  {
    http::Response res;
    SHApplyUpdate(h, req, res);
    EXPECT_EQ(res.status, 202);
    EXPECT_NE(res.body.find("content=\"15;url=/app/settings\""), std::string::npos) << res.body;
  }
  // The stop function refers to the local flag, so the test waits for it here before that flag
  // goes out of scope.
  for (int i = 0; i < 100 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stopped.load());
}
