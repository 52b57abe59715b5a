// The bond feature's cases, run on SQLite and on PostgreSQL (bond_test.cpp, bond_pg_test.cpp).
#pragma once
#include "handler/bond/bond_env_testing.h"

#include <nlohmann/json.hpp>

#include <regex>

#include "auth/stored_secrets.h"
#include "handler/banking/bank_sync.h"
#include "handler/bond/bond_connection.h"
#include "handler/bond/bond_lodge.h"
#include "handler/bond/bond_refund.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"

namespace bondtest {

// The connection as a browser makes it: connect, the identity provider's consent, the callback.
// Waits (bounded) for the background registration a completed connection starts: the fake saw it
// and the owner's row holds its submission id.
inline void awaitRegistration(Env& e, const std::string& owner, size_t before) {
  // The request reaches the fake before its answer can be stored, so seeing the request alone does
  // not mean the row is written. The polling loop that follows covers that gap.
  e.awaitRequests("/registration", before + 1);
  // Up to 300 sleeps of 10 ms, about 3 seconds in all. Running out of tries reports no failure
  // here; a caller that depends on the registration has to check the row itself.
  for (int i = 0; i < 300; ++i) {
    // The fake numbers its submissions by count: with before = 0 the id awaited is REG-1, with
    // before = 1 it is REG-2.
    if (e.text("SELECT registration_submission_id FROM bond_connections WHERE owner_id = $1::uuid", {owner}) ==
        "REG-" + std::to_string(before + 1))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Plays the whole flow through e.jar, which carries the flow cookies from the connect call to the
// callback. Cookies a case puts in the jar beforehand, such as tb_bond_return, therefore take
// part. The query reaches the connect route alone.
inline http::Response connectFlow(Env& e, const std::string& owner, const std::string& query = "") {
  // Counted before the flow starts, because the registration runs in the background and could
  // already be included in a count taken after the callback.
  const size_t before = e.fake.requests("/registration").size();
  auto start = e.call(handler::UIBondConnect, owner, "GET", "/api/bond/connect" + query);
  // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which does not
  // compile in a function that returns a Response.
  EXPECT_EQ(start.status, 302) << start.body;
  std::string back = e.fake.authorize(start.headers.Get("Location"));
  // From the question mark on, the provider's return address holds the state and code or the
  // error. That part is replayed unchanged on the callback path. An address without a query would
  // make substr throw std::out_of_range.
  const auto q = back.find('?');
  auto res = e.call(handler::UIBondCallback, "", "GET", "/callback/bond" + back.substr(q));
  // Both success flashes are matched by substring, since the Location differs with the return
  // page. After another outcome there is no registration to wait for, and the response is returned
  // at once.
  if (res.headers.Get("Location").find("flash.bond_ts_connected") != std::string::npos ||
      res.headers.Get("Location").find("flash.bond_authenticated") != std::string::npos)
    awaitRegistration(e, owner, before);
  return res;
}

// Gives an owner a finished connection as the starting point for other cases. Defined here rather
// than in the class because it runs connectFlow. An empty landlord leaves the landlord number as
// the flow stored it.
inline void Env::connect(const std::string& owner, std::chrono::seconds expiresIn, const std::string& landlord) {
  // The lifetime has to be set before the flow, because the callback's token grant picks it up.
  // Line by line after that, it goes back to one hour, so a later refresh yields a token good for
  // 3600 seconds.
  fake.setExpiresIn(expiresIn.count());
  auto res = connectFlow(*this, owner);
  EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  fake.setExpiresIn(3600);
  if (!landlord.empty())
    exec(owner, "UPDATE bond_connections SET landlord_number = $2 WHERE owner_id = $1::uuid", {owner, landlord});
  // Drops what the flow left in the jar, so that the next call in a case starts without cookies.
  jar.clear();
}

// Expects a database without connections and a fake without registrations: the first submission
// must be REG-1 and kB must have no row until its own flows run. The steps build on one another
// through the jar and kA's row.
inline void connectionCases(Env& e) {
  // Not configured: both routes answer 501 whatever the query.
  e.unconfigure();
  for (auto fn : {handler::UIBondConnect, handler::UIBondCallback}) {
    // The query carries parameters for both routes, so the 501 shows that configuration is checked
    // before the parameters are looked at.
    auto res = e.call(fn, kA, "GET", "/api/bond/connect?bond_choice=existing&code=x&state=y");
    EXPECT_EQ(res.status, 501);
    EXPECT_EQ(res.body, "Bond API not configured\n");
  }
  e.configure();

  // Connect: the authorisation URL with its keys in alphabetical order, and six flow cookies.
  auto start = e.call(handler::UIBondConnect, kA, "GET",
                      "/api/bond/connect?bond_choice=existing&bond_lnl=+287094+&bond_name=Lee+Lim");
  ASSERT_EQ(start.status, 302);
  const std::string loc = start.headers.Get("Location");
  // The comparison stops after "&state=", because the state's value is made by the handler and is
  // not known here. Everything before it, including the order of the keys and their escaping, must
  // match exactly.
  EXPECT_TRUE(loc.starts_with(
      e.fake.authorizeURL() +
      "?client_id=bond-client&p=b2c_1a_api_consent_susi&redirect_uri=https%3A%2F%2Fexample.test%2Fcallback%2Fbond&response_type=code&scope=" +
      http::QueryEscape(e.fake.origin() + "/sandbox/BOND:manage offline_access") + "&state="))
      << loc;
  auto cookies = start.headers.Values("Set-Cookie");
  // ASSERT, so that a wrong number of cookies ends the case before the steps that need them in the
  // jar.
  ASSERT_EQ(cookies.size(), 6u);
  for (const auto& c : cookies) {
    EXPECT_TRUE(c.starts_with("tb_bond_")) << c;
    EXPECT_TRUE(has(c, "Max-Age=600") && has(c, "HttpOnly") && has(c, "SameSite=Lax") && has(c, "Domain=example.test"))
        << c;
  }
  // "+287094+" decodes to 287094 with a space on either side; the cookie holds it trimmed. Padding
  // and the LNL- prefix are checked on the stored row after the callback.
  EXPECT_EQ(e.jar["tb_bond_lnl"], "287094");
  EXPECT_EQ(e.jar["tb_bond_choice"], "existing");

  // A state that differs ends in the time-out flash; the cookies stay for the real return.
  auto wrong = e.call(handler::UIBondCallback, "", "GET", "/callback/bond?state=other&code=c");
  EXPECT_EQ(wrong.headers.Get("Location"), "/app/settings?flash=flash.bond_timeout");

  // The real return: tokens stored sealed, the landlord number normalised, one registration.
  std::string back = e.fake.authorize(loc);
  // The call names no owner, yet the row must end up under kA. The owner therefore has to come
  // from what the connect step left behind, not from a signed-in session.
  auto done = e.call(handler::UIBondCallback, "", "GET", "/callback/bond" + back.substr(back.find('?')));
  EXPECT_EQ(done.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  // This callback is called directly, not through connectFlow, so the wait is made here. The count
  // before it is 0, as nothing has registered yet.
  awaitRegistration(e, kA, 0);
  const std::string issued = e.fake.issuedAccessTokens().back();
  const std::string stored = e.text("SELECT access_token FROM bond_connections WHERE owner_id = $1::uuid", {kA});
  EXPECT_NE(stored, issued);
  // Inequality alone would still pass if the plain token were stored with a prefix. The
  // containment check excludes that, and the decryption that follows shows the stored value can be
  // turned back into the same token.
  EXPECT_FALSE(has(stored, issued));
  EXPECT_EQ(handler::decryptToken(e.h, stored), issued);
  // 287094 has six digits and is padded to eight, 00287094, before LNL- goes in front.
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "LNL-00287094");
  ASSERT_EQ(e.fake.requests("/registration").size(), 1u);
  auto reg = nlohmann::json::parse(e.fake.requests("/registration")[0].body);
  EXPECT_EQ(reg["landlord"]["landlordId"], "LNL-00287094");
  // The connect query gave bond_name as "Lee+Lim", which decodes to "Lee Lim"; the first name sent
  // is the part before the space.
  EXPECT_EQ(reg["landlordContact"]["firstName"], "Lee");
  EXPECT_EQ(reg["landlord"]["contactPhone"], "0000000000");
  EXPECT_EQ(e.text("SELECT registration_submission_id FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "REG-1");
  // These are the six cookies set by the connect route. A finished callback must remove all of
  // them, or a later return could match a flow that has already been used.
  for (const char* c :
       {"tb_bond_state", "tb_bond_owner", "tb_bond_choice", "tb_bond_lnl", "tb_bond_email", "tb_bond_name"})
    EXPECT_EQ(e.jar.count(c), 0u) << c;
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM bond_connections WHERE owner_id = $1::uuid", {kB}), 0);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kB));

  // A reconnection keeps the landlord number and the registration id.
  auto again = connectFlow(e, kA);
  EXPECT_EQ(again.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "LNL-00287094");

  // An owner token older than 5 minutes; the provider's refusal; a return cookie off the application.
  e.call(handler::UIBondConnect, kB, "GET", "/api/bond/connect");
  // Six minutes is past the owner token's 5 but within the cookies' Max-Age of 600 seconds. The
  // state is taken from the jar and matches, so the refusal must come from the age of the owner
  // token and not from a state mismatch.
  e.clock.Advance(std::chrono::minutes{6});
  auto late = e.call(handler::UIBondCallback, "", "GET", "/callback/bond?state=" + e.jar["tb_bond_state"] + "&code=c");
  EXPECT_EQ(late.headers.Get("Location"), "/app/settings?flash=flash.bond_invalid_session");
  e.clock.Set(kNow);
  auto denied =
      e.call(handler::UIBondCallback, "", "GET", "/callback/bond?error=access_denied&error_description=User+cancelled");
  // The flash value is a key and a detail joined by a bar, which appears here escaped as %7C.
  EXPECT_EQ(denied.headers.Get("Location"), "/app/settings?flash=flash.bond_connect_failed%7CUser+cancelled");
  // Clears the cookies of the two unfinished flows above. The return cookie is then planted by
  // hand: a foreign address must be ignored in favour of the settings page, while a path under
  // /app is followed and gets a different flash.
  e.jar.clear();
  e.jar["tb_bond_return"] = "https://evil.test/";
  auto evil = connectFlow(e, kB);
  EXPECT_EQ(evil.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  e.jar["tb_bond_return"] = "/app/tenancies/" + kTenancy + "/bond-lodge";
  auto home = connectFlow(e, kB);
  EXPECT_EQ(home.headers.Get("Location"), "/app/tenancies/" + kTenancy + "/bond-lodge?flash=flash.bond_authenticated");
  // kB never gave a landlord number, and the column must stay NULL rather than hold an invented
  // one. e.text shows NULL as "<null>".
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kB}), "<null>");
  e.jar.clear();
}

// Moves the test clock instead of waiting. The margin lies between the two lifetimes tried: 6
// minutes left counts as valid and 4 does not. The cases run in sequence on kA's single
// connection, so each step starts from the token the previous one left.
inline void refreshCases(Env& e) {
  // 6 minutes left: used as it is. 4 minutes left: refreshed once, then used.
  e.connect(kA, std::chrono::minutes{6});
  // Connecting has already used /token for its own grant, so refreshes are counted from this
  // baseline.
  const size_t grants = e.fake.requests("/token").size();
  const std::string first = e.fake.issuedAccessTokens().back();
  EXPECT_EQ(handler::getValidBondToken(e.h, kA), first);
  EXPECT_EQ(e.fake.requests("/token").size(), grants);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));
  e.clock.Advance(std::chrono::minutes{2});
  // hasValidBondConnection reports and does not refresh: the grant count read further down rises
  // by one in total, and that one belongs to getValidBondToken, which returned a different token.
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kA));
  const std::string fresh = handler::getValidBondToken(e.h, kA);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(e.fake.requests("/token").size(), grants + 1);
  EXPECT_TRUE(has(e.fake.requests("/token").back().body, "grant_type=refresh_token"));
  // The refreshed token has the one-hour lifetime that connect put back, so this second call
  // returns it again instead of asking for another.
  EXPECT_EQ(handler::getValidBondToken(e.h, kA), fresh);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));

  // A refresh refused: the connection is marked expired and no token is had.
  e.clock.Advance(std::chrono::hours{2});
  e.fake.script("token", 400, R"({"error":"invalid_grant"})");
  // Written as try and catch rather than EXPECT_THROW because the message is checked too.
  // ADD_FAILURE reports the case in which nothing is thrown.
  try {
    handler::getValidBondToken(e.h, kA);
    ADD_FAILURE() << "a token without a refresh";
  } catch (const handler::NoBondToken& err) {
    EXPECT_TRUE(std::string(err.what()).starts_with("refresh failed: ")) << err.what();
  }
  EXPECT_EQ(e.text("SELECT token_status FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "EXPIRED");
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kA));
  // kB has no connection at all in this case; it ends in the same exception type as a refused
  // refresh, so callers have one thing to catch.
  EXPECT_THROW(handler::getValidBondToken(e.h, kB), handler::NoBondToken);
  e.clock.Set(kNow);
}

// Its first eight characters matter: the statement reference of a tenancy is TB- followed by them,
// here TB-7d1e2c3b, and the lookup answers below rely on it.
inline const std::string kT2 = "7d1e2c3b-0000-4000-8000-0000000000b2";

// Returns the decoded flash text, with any "ERR:" prefix kept. When there is no "?flash=" or the
// decoding fails, the whole Location is returned, so a failed comparison shows where the redirect
// went. "?flashErr=" does not match and is returned undecoded.
inline std::string flashOf(const http::Response& res) {
  std::string loc = res.headers.Get("Location");
  auto q = loc.find("?flash=");
  if (q == std::string::npos) return loc;
  return http::Unescape(loc.substr(q + 7), true).value_or(loc);
}

inline void reminder(Env& e, const std::string& owner, const std::string& tenancy, const std::string& title) {
  e.exec(
      owner,
      "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, '2025-03-24'::date)",
      {runtime::New(), owner, tenancy, title});
}

// Follows three tenancies of kA in a fixed order: kTenancy is submitted as SUB-1 and later
// confirmed, kT2 fails twice and then becomes SUB-2, and t3 meets a refused refresh. Later
// assertions depend on the earlier submissions, so steps cannot be moved freely.
inline void lodgementCases(Env& e) {
  e.tenancy(kA);
  // Amounts are in cents: 95000 is a bond of $950.
  e.tenancy(kA, kT2, 95000, "2025-06-01");
  e.exec(kA, "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
         {runtime::New(), kA, kTenancy});
  // Two reminders with different titles: a submission must remove "Bond lodgement overdue", while
  // "lodge bond" has to be left alone, both after submission and after confirmation.
  reminder(e, kA, kTenancy, "Bond lodgement overdue");
  reminder(e, kA, kTenancy, "lodge bond");

  // Not configured: the page says so, a post is turned back, the wizard stays on its first step.
  e.unconfigure();
  auto page = e.page(handler::UIBondLodgePage, kA, kTenancy, "/bond-lodge");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "Tenancy Services bond API is not yet connected.")) << page.body;
  EXPECT_EQ(
      e.post(handler::UIBondLodgeSubmit, kA, kTenancy, {{"payment_method", "Direct Credit"}}).headers.Get("Location"),
      "/app/tenancies/" + kTenancy + "?flash=ERR:flash.bond_api_not_configured");
  auto wiz = e.call(handler::UILodgeBondWizard, kA, "GET", "/lodge-bond");
  EXPECT_TRUE(has(wiz.body, "Step 1 of 2") && has(wiz.body, "Bond API not available on this build")) << wiz.body;
  e.configure();

  // Another owner's tenancy, a malformed id: 404 on every route.
  for (auto fn : {handler::UIBondLodgePage, handler::UIBondLodgeSubmit, handler::UIBondSaveLDG}) {
    // The fields satisfy both posting routes, so the 404 comes from the ownership check and not
    // from a missing value.
    EXPECT_EQ(e.post(fn, kB, kTenancy, {{"payment_method", "Direct Credit"}, {"ldg_number", "LDG-1"}}).status, 404);
    // The last group has 11 hex digits instead of 12, so this is not a valid UUID. It must give
    // 404 rather than a database error.
    EXPECT_EQ(e.post(fn, kA, "3fa85f64-5717-4562-b3fc-2c963f66afa", {{"payment_method", "Direct Credit"}}).status, 404);
  }

  // No connection yet: the page asks for the landlord number; a post starts RealMe first.
  EXPECT_TRUE(has(e.page(handler::UIBondLodgePage, kA, kTenancy).body, "Register with Tenancy Services first."));
  e.connect(kA);
  page = e.page(handler::UIBondLodgePage, kA, kTenancy);
  EXPECT_TRUE(has(page.body, "LNL-00287094") && has(page.body, "name=\"dd_auth_id\"")) << page.body;

  // Direct Debit needs the authority id; a method other than the two is refused.
  EXPECT_EQ(flashOf(e.post(handler::UIBondLodgeSubmit, kA, kTenancy, {{"payment_method", "Direct Debit"}})),
            "ERR:Direct Debit requires your DDAUTHID from Tenancy Services");
  // The method is compared exactly, including case: "direct credit" is not "Direct Credit".
  EXPECT_EQ(flashOf(e.post(handler::UIBondLodgeSubmit, kA, kTenancy, {{"payment_method", "direct credit"}})),
            "ERR:Select a payment method");

  // Direct Credit: one lodgement in the client's member order, recorded in one go.
  auto ok = e.post(handler::UIBondLodgeSubmit, kA, kTenancy, {{"payment_method", "Direct Credit"}});
  EXPECT_EQ(
      flashOf(ok),
      "Bond submitted to Tenancy Services (ref: SUB-1). Pay Tenancy Services using reference TB-3fa85f64. Check your "
      "email for the LDG reference number.");
  auto sent = e.fake.requests("/lodgements");
  ASSERT_EQ(sent.size(), 1u);
  // ordered_json keeps members in the order they were sent. The plain json type sorts its keys,
  // which would make the order check below meaningless.
  auto arr = nlohmann::ordered_json::parse(sent[0].lodgements);
  ASSERT_EQ(arr.size(), 1u);
  std::string keys;
  for (auto& [k, v] : arr[0].items()) keys += k + ",";
  EXPECT_EQ(keys, "landlordId,tenancyAddress,tenancy,tenants,bond,payment,");
  // Comparing the dumped text also fixes the number format: a whole amount goes out as 475 or
  // 1900, not 475.0 or a quoted string. The bond is stored in cents, so 190000 is sent as 1900
  // dollars.
  EXPECT_EQ(arr[0]["tenancy"]["weeklyRent"].dump(), "475");
  EXPECT_EQ(arr[0]["bond"].dump(), R"({"totalGeneralBondAmount":1900,"bondType":"General Bond"})");
  EXPECT_EQ(arr[0]["payment"].dump(),
            R"({"paymentMethodId":"Direct Credit","paymentType":"Individual","statementReference":"TB-3fa85f64",)"
            R"("expectedGeneralPaymentAmount":1900,"totalExpectedPaymentAmount":1900})");
  EXPECT_EQ(arr[0]["tenancyAddress"].dump(),
            R"({"addressLine1":"12 Rata Street","addressCity":"Wellington","addressPostcode":"6011",)"
            R"("addressCountryId":"New Zealand","dwellingType":"House/Townhouse","numberOfBedrooms":3})");
  EXPECT_EQ(arr[0]["tenants"][0]["firstName"], "Ana");
  EXPECT_EQ(e.text("SELECT bond_submission_status FROM tenancies WHERE id = $1::uuid", {kTenancy}), "submitted");
  EXPECT_EQ(e.text("SELECT bond_reference FROM tenancies WHERE id = $1::uuid", {kTenancy}), "SUB-1");
  EXPECT_EQ(e.text("SELECT bond_lodgement_ref FROM tenancy_checklist WHERE tenancy_id = $1::uuid", {kTenancy}),
            "SUB-1");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid AND title = 'Bond lodgement overdue'",
                    {kTenancy}),
            0);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid AND title = 'lodge bond'", {kTenancy}),
            1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid AND entry_type = 'bond'", {kTenancy}), 1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE tenancy_id = $1::uuid AND action = 'bond.lodge'",
                    {kTenancy}),
            1);

  // A second submission is refused before anything reaches the service.
  EXPECT_EQ(flashOf(e.post(handler::UIBondLodgeSubmit, kA, kTenancy, {{"payment_method", "Direct Credit"}})),
            "ERR:This bond was already submitted to Tenancy Services.");
  // Still one request: the refusal came from the tenancy's own recorded status.
  EXPECT_EQ(e.fake.requests("/lodgements").size(), 1u);

  // The service answers 201: a failure, nothing recorded, the tenancy free again.
  e.fake.script("lodgements", 201, R"({"submissionId":"SUB-X"})");
  EXPECT_EQ(flashOf(e.post(handler::UIBondLodgeSubmit, kA, kT2, {{"payment_method", "Direct Credit"}})),
            R"(ERR:Submission failed: lodgement returned 201: {"submissionId":"SUB-X"})");
  EXPECT_EQ(e.text("SELECT bond_submission_status FROM tenancies WHERE id = $1::uuid", {kT2}), "<null>");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid", {kT2}), 0);
  // A long answer is cut for the page.
  e.fake.script("lodgements", 500, std::string(1000, 'x'));
  // The scripted body alone is 1000 characters, so a flash below 360 shows it was shortened before
  // going into the redirect address.
  EXPECT_LT(flashOf(e.post(handler::UIBondLodgeSubmit, kA, kT2, {{"payment_method", "Direct Credit"}})).size(), 360u);
  // Succeeds on the same tenancy after two failures, which shows that both released it. The
  // reference is SUB-2 because the scripted answers did not use up a number.
  auto dd = e.post(handler::UIBondLodgeSubmit, kA, kT2, {{"payment_method", "Direct Debit"}, {"dd_auth_id", "DD-7"}});
  EXPECT_EQ(flashOf(dd),
            "Bond submitted to Tenancy Services (ref: SUB-2). Payment will be debited from your bank account. "
            "Check your email for the LDG reference number.");
  EXPECT_EQ(nlohmann::json::parse(e.fake.requests("/lodgements").back().lodgements)[0]["payment"]["ddAuthId"], "DD-7");

  // LDG: trimmed and upper-cased, looked up once; confirmed only for this tenancy's reference.
  for (const std::string& bad : {std::string("00161068"), "LDG-" + std::string(100'000, '1'), std::string("LDG-1\xFF")})
    EXPECT_EQ(flashOf(e.post(handler::UIBondSaveLDG, kA, kTenancy, {{"ldg_number", bad}})),
              "ERR:Enter the LDG reference from your MBIE email (e.g. LDG-00161068)")
        << bad.substr(0, 12);
  // TB-00000000 is not the reference of kT2, so the number must be refused and nothing saved, even
  // though the answer says Lodged and names a bond.
  e.fake.script(
      "status", 200,
      R"({"statusCode":"Lodged","bond":{"bondNumber":"1234567"},"payment":{"statementReference":"TB-00000000"}})");
  EXPECT_EQ(flashOf(e.post(handler::UIBondSaveLDG, kA, kT2, {{"ldg_number", "LDG-1"}})),
            "ERR:This LDG reference belongs to another tenancy.");
  EXPECT_EQ(e.text("SELECT bond_lodgement_number FROM tenancies WHERE id = $1::uuid", {kT2}), "<null>");
  // The reference now fits kT2, but the status reads "lodged" in lower case, which does not count
  // as confirmation. The LDG number is saved and the tenancy stays submitted.
  e.fake.script(
      "status", 200,
      R"({"statusCode":"lodged","bond":{"bondNumber":"1234567"},"payment":{"statementReference":"TB-7d1e2c3b"}})");
  EXPECT_TRUE(
      flashOf(e.post(handler::UIBondSaveLDG, kA, kT2, {{"ldg_number", "LDG-2"}})).starts_with("LDG reference saved"));
  EXPECT_EQ(e.text("SELECT bond_submission_status FROM tenancies WHERE id = $1::uuid", {kT2}), "submitted");
  e.fake.clear();
  e.fake.script(
      "status", 200,
      R"({"statusCode":"Lodged","bond":{"bondNumber":"1234567"},"payment":{"statementReference":"TB-3fa85f64"}})");
  // Spaces are trimmed and letters raised, so " ldg-00161068 " is looked up as LDG-00161068. The
  // reference TB-3fa85f64 belongs to kTenancy and the status matches exactly, so the bond is
  // confirmed.
  EXPECT_EQ(flashOf(e.post(handler::UIBondSaveLDG, kA, kTenancy, {{"ldg_number", " ldg-00161068 "}})),
            "Bond confirmed: 1234567");
  auto looked = e.fake.requests("/lodgements/LDG-00161068");
  ASSERT_EQ(looked.size(), 1u);
  EXPECT_EQ(looked[0].query, "landlordNumber=LNL-00287094");
  EXPECT_EQ(e.text("SELECT bond_lodgement_number FROM tenancies WHERE id = $1::uuid", {kTenancy}), "LDG-00161068");
  // Confirmation replaces the submission reference SUB-1 with the bond number. The refund cases
  // use this column as the bond number they send.
  EXPECT_EQ(e.text("SELECT bond_reference FROM tenancies WHERE id = $1::uuid", {kTenancy}), "1234567");
  EXPECT_EQ(e.text("SELECT bond_submission_status FROM tenancies WHERE id = $1::uuid", {kTenancy}), "completed");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid AND title = 'lodge bond'", {kTenancy}),
            1);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM activity_log WHERE tenancy_id = $1::uuid AND action = 'bond.confirmed'",
                    {kTenancy}),
            1);

  // A refused refresh: the next lodgement goes to RealMe and comes back to the lodgement page.
  const std::string t3 = "0c4f2a1e-0000-4000-8000-0000000000c3";
  e.tenancy(kA, t3, 80000, "2025-09-01");
  // Three hours are well past the token's one hour, so the submission has to refresh first and
  // meets the refusal scripted next.
  e.clock.Advance(std::chrono::hours{3});
  e.fake.script("token", 400, R"({"error":"invalid_grant"})");
  auto relogin = e.post(handler::UIBondLodgeSubmit, kA, t3, {{"payment_method", "Direct Credit"}});
  EXPECT_EQ(relogin.status, 302);
  EXPECT_TRUE(relogin.headers.Get("Location").starts_with(e.fake.authorizeURL() + "?"))
      << relogin.headers.Get("Location");
  EXPECT_EQ(e.jar["tb_bond_return"], "/app/tenancies/" + t3 + "/bond-lodge");
  EXPECT_EQ(e.text("SELECT token_status FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "EXPIRED");
  // Going off to log in must not leave the tenancy marked as submitted, since nothing was sent and
  // the owner will post again on return.
  EXPECT_EQ(e.text("SELECT bond_submission_status FROM tenancies WHERE id = $1::uuid", {t3}), "<null>");
  e.clock.Set(kNow);
  e.jar.clear();
}

// Uses kB as the connected owner and leaves kA unconnected, because the last step needs an owner
// without a connection.
inline void wizardCases(Env& e) {
  // Configured and connected, one candidate: straight to its lodgement page.
  e.connect(kB);
  e.tenancy(kB, kTenancy, 190000, "2025-03-01");
  e.tenancy(kB, kT2, 0, "2025-08-01");  // no bond: never listed
  auto one = e.call(handler::UILodgeBondWizard, kB, "GET", "/lodge-bond");
  EXPECT_EQ(one.status, 303);
  EXPECT_EQ(one.headers.Get("Location"), "/app/tenancies/" + kTenancy + "/bond-lodge");
  // Three candidates, latest start first; one ending today is not among them.
  const std::string later = "11111111-0000-4000-8000-000000000001", latest = "22222222-0000-4000-8000-000000000002";
  e.tenancy(kB, later, 100000, "2025-05-01", "2026-03-03");
  e.tenancy(kB, latest, 100000, "2025-07-01");
  e.tenancy(kB, "33333333-0000-4000-8000-000000000003", 100000, "2025-09-01", "2026-03-02");
  auto three = e.call(handler::UILodgeBondWizard, kB, "GET", "/lodge-bond");
  ASSERT_EQ(three.status, 200);
  EXPECT_TRUE(has(three.body, "3 tenancies need a bond lodged") && has(three.body, "Step 2 of 2")) << three.body;
  // The first entry of the list is the one selected in advance.
  EXPECT_TRUE(has(three.body, "value=\"" + latest + "\" checked"));
  EXPECT_FALSE(has(three.body, "33333333-0000-4000-8000-000000000003"));
  EXPECT_LT(three.body.find(latest), three.body.find(later));
  EXPECT_LT(three.body.find(later), three.body.find(kTenancy));
  // The pick: the owner's own, with a bond; another owner's is not found.
  auto pick = [&](const std::string& owner, const std::string& id) {
    return e.call(handler::UILodgeBondWizardPick, owner, "POST", "/lodge-bond/tenancy", {{"tenancy_id", id}})
        .headers.Get("Location");
  };
  EXPECT_EQ(pick(kB, "22222222-0000-4000-8000-000000000002"), "/app/tenancies/" + latest + "/bond-lodge");
  EXPECT_EQ(pick(kB, kT2), "/lodge-bond?flashErr=flash.bond_amount_zero");
  EXPECT_EQ(pick(kA, latest), "/lodge-bond?flashErr=flash.tenancy_not_found");
  // PostgreSQL itself accepts a UUID written in braces, so the handler has to turn this form away
  // before a query for both databases to give the same result.
  EXPECT_EQ(pick(kB, "{" + latest + "}"), "/lodge-bond?flashErr=flash.select_tenancy");
  auto shown = e.call(handler::UILodgeBondWizard, kB, "GET", "/lodge-bond?flashErr=flash.bond_amount_zero");
  EXPECT_TRUE(has(shown.body, "This tenancy has no bond amount to lodge."));
  // Not connected: the connect card on step 1.
  auto a = e.call(handler::UILodgeBondWizard, kA, "GET", "/lodge-bond");
  EXPECT_TRUE(has(a.body, "Step 1 of 2") && has(a.body, "href=\"/api/bond/connect\"")) << a.body;
}

// The decoded base64 parts of a mail, one after another.
inline std::string mailText(const std::string& data) {
  std::string out, marker = "Content-Transfer-Encoding: base64";
  for (size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1)) {
    size_t start = data.find("\n\n", at), alt = data.find("\r\n\r\n", at);
    // Whichever blank line comes first wins. A CRLF pair takes four characters, so start is moved
    // on by 2 and the common start + 2 lands on the body: found at 50, start is 52 and the body
    // begins at 54.
    if (alt != std::string::npos && (start == std::string::npos || alt < start)) start = alt + 2;
    if (start == std::string::npos) break;
    // Base64 has no hyphen in its alphabet, so the next "--" is the boundary and not part of the
    // data. Without one, end is npos, the length stays huge and substr takes the rest of the mail.
    size_t end = data.find("--", start + 2);
    std::string b64;
    for (char c : data.substr(start + 2, end - start - 2))
      if (c != '\r' && c != '\n') b64 += c;
    out += runtime::base64Decode(b64).value_or("");
  }
  return out;
}
inline std::string claimFlash(const http::Response& res) { return flashOf(res); }

// Covers the refund sent straight away, without the tenant's agreement. The bond is $950, and the
// refused inputs come first because one successful refund closes the tenancy to others.
inline void directRefundCases(Env& e) {
  e.tenancy(kA, kTenancy, 95000);
  e.connect(kA);
  // Amounts are passed as the text a form would send, so parsing is tested along with the rules on
  // the shares.
  auto refund = [&](const std::string& landlord, const std::string& tenant) {
    return flashOf(
        e.post(handler::UIBondRefundSubmit, kA, kTenancy, {{"landlord_amount", landlord}, {"tenant_amount", tenant}}));
  };
  EXPECT_EQ(refund("0", "950"), "ERR:No bond reference on this tenancy. Lodge the bond first.");
  e.exec(kA, "UPDATE tenancies SET bond_reference = '1234567', bond_lodged = true WHERE id = $1::uuid", {kTenancy});
  EXPECT_EQ(e.post(handler::UIBondRefundSubmit, kB, kTenancy, {{"landlord_amount", "0"}}).status, 404);
  EXPECT_EQ(e.page(handler::UIBondRefundPage, kB, kTenancy, "/bond-refund").status, 404);
  auto page = e.page(handler::UIBondRefundPage, kA, kTenancy, "/bond-refund");
  EXPECT_TRUE(has(page.body, "$950") && has(page.body, "name=\"tenant_amount\"")) << page.body;
  EXPECT_EQ(refund("-1", "5"), "ERR:Refund amounts cannot be negative");
  // 100 + 900 = 1000, which is not the bond of 950.
  EXPECT_EQ(refund("100", "900"), "ERR:The two shares must add up to the bond of $950.");
  EXPECT_EQ(refund("abc", "950"), "ERR:Enter valid dollar amounts for landlord and tenant refund shares");
  // Zero and zero also fail to add up to 950, so this message shows that the zero total is tested
  // before the sum.
  EXPECT_EQ(refund("0", "0"), "ERR:Total refund must be greater than zero");
  // The shares are valid here, so the refusal is due to the bank boxes: they must all be empty or
  // all be filled with the right number of digits.
  EXPECT_EQ(flashOf(e.post(handler::UIBondRefundSubmit, kA, kTenancy,
                           {{"landlord_amount", "0.00"}, {"tenant_amount", "950.00"}, {"bank_number", "1"}})),
            "ERR:Bank account: enter 2, 4, 7 and 2-3 digits, or leave the four boxes empty.");
  // The service refuses: nothing stays recorded.
  e.fake.script("refunds", 400, R"({"message":"Bond not found"})");
  EXPECT_EQ(refund("0.00", "950.00"), R"(ERR:Refund failed: API returned 400: {"message":"Bond not found"})");
  // A row left behind by the failed call would make the retry below look like a second refund.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM bond_refund_claims WHERE tenancy_id = $1::uuid", {kTenancy}), 0);
  auto ok = e.post(handler::UIBondRefundSubmit, kA, kTenancy,
                   {{"landlord_amount", "0.00"},
                    {"tenant_amount", "950.00"},
                    {"bank_number", "12"},
                    {"branch_number", "3456"},
                    {"account_number", "0123456"},
                    {"account_suffix", "00"}});
  EXPECT_EQ(flashOf(ok), "flash.bond_refund_submitted|REF-1");
  EXPECT_EQ(
      e.fake.requests("/refunds").back().body,
      R"({"bondNumber":"1234567","landlordId":"LNL-00287094","generalBondRefund":{"landlordAmount":0,"tenantAmount":950}})");
  EXPECT_EQ(e.text("SELECT branch_number FROM owners WHERE id = $1::uuid", {kA}), "3456");
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims WHERE tenancy_id = $1::uuid", {kTenancy}), "lodged");
  // Either road now refuses a second refund.
  EXPECT_EQ(refund("0.00", "950.00"), "ERR:A refund of this bond was already lodged (ref: REF-1).");
  // Two requests: the one refused with 400 and the accepted one. The inputs that failed validation
  // and the repeated refund never reached the service.
  EXPECT_EQ(e.fake.requests("/refunds").size(), 2u);
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimAddDeduction, kA, kTenancy, {{"reason", "Clean"}, {"amount", "10"}})),
            "ERR:A refund of this bond was already lodged (ref: REF-1).");
  EXPECT_TRUE(has(e.page(handler::UIBondRefundPage, kA, kTenancy, "/bond-refund").body, "already lodged (ref: REF-1)"));
}

// Takes one claim from draft through proposed and agreed to lodged, then a second that starts as
// lodging. Many queries have no WHERE clause, so the claim tables must be empty at the start and
// kTenancy's claim must be the sole one until kT2 is added.
inline void claimCases(Env& e, mailtest::SMTPServer& smtp) {
  e.tenancy(kA);
  e.exec(kA, "UPDATE tenancies SET bond_reference = '1234567', bond_lodged = true WHERE id = $1::uuid", {kTenancy});
  // The page alone makes no claim.
  auto first = e.page(handler::UIBondClaimPage, kA, kTenancy, "/bond-claim");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM bond_refund_claims", {}), 0);
  EXPECT_EQ(e.page(handler::UIBondClaimPage, kB, kTenancy, "/bond-claim").status, 404);
  EXPECT_EQ(e.post(handler::UIBondClaimAddDeduction, kB, kTenancy, {{"reason", "x"}, {"amount", "1"}}).status, 404);
  EXPECT_EQ(claimFlash(
                e.post(handler::UIBondClaimAddDeduction, kA, kTenancy, {{"reason", "Carpet clean"}, {"amount", "0"}})),
            "ERR:flash.bondclaim_bad_line");
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimAddDeduction, kA, kTenancy,
                              {{"reason", "Carpet clean"}, {"amount", "250.00"}})),
            "flash.bondclaim_line_added");
  // A dollar sign and thousands separators are accepted in the amount: "$1,250.50" is read as
  // 1250.50.
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimAddDeduction, kA, kTenancy,
                              {{"reason", " Repairs "}, {"amount", "$1,250.50"}})),
            "flash.bondclaim_line_added");
  // Two lines but one claim: the first accepted line creates the draft and the second joins it.
  // The line refused for a zero amount did not create anything.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM bond_refund_claims", {}), 1);
  auto page = e.page(handler::UIBondClaimPage, kA, kTenancy, "/bond-claim");
  // 1900 - 250 - 1250.50 leaves 399.50 for the tenant.
  EXPECT_TRUE(has(page.body, "$399.50")) << page.body;
  // Removing a line removes it (3 lines to 2) and says so; another owner's request, or a line that
  // is not on this tenancy's claim, is not found and changes nothing.
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimAddDeduction, kA, kTenancy, {{"reason", "Extra"}, {"amount", "5"}})),
            "flash.bondclaim_line_added");
  const std::string extra = e.text("SELECT id::text FROM bond_refund_deductions WHERE reason = 'Extra'", {});
  auto lines = [&] { return e.count("SELECT COUNT(*) FROM bond_refund_deductions", {}); };
  EXPECT_EQ(e.post(handler::UIBondClaimDeleteDeduction, kB, kTenancy, {}, {{"did", extra}}).status, 404);
  EXPECT_EQ(e.post(handler::UIBondClaimDeleteDeduction, kA, kTenancy, {}, {{"did", runtime::New()}}).status, 404);
  EXPECT_EQ(lines(), 3);
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimDeleteDeduction, kA, kTenancy, {}, {{"did", extra}})),
            "flash.bondclaim_line_removed");
  EXPECT_EQ(lines(), 2);
  for (Fn fn : {handler::UIBondClaimPropose, handler::UIBondClaimRevise, handler::UIBondClaimLodge})
    EXPECT_EQ(e.post(fn, kB, kTenancy).status, 404);
  // Only a disputed claim can be reopened.
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimRevise, kA, kTenancy)), "ERR:flash.bondclaim_not_disputed");
  // A second open claim can never exist.
  EXPECT_THROW(
      e.exec(
          kA,
          "INSERT INTO bond_refund_claims (id, owner_id, tenancy_id, status) VALUES ($1::uuid, $2::uuid, $3::uuid, 'draft')",
          {runtime::New(), kA, kTenancy}),
      std::exception);

  // Propose: without a transport the proposal stands and the page says it was not mailed.
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimPropose, kA, kTenancy)), "ERR:Proposal saved, but not e-mailed.");
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims", {}), "proposed");
  // Put back by hand, because the revise route accepts nothing but a disputed claim. The proposal
  // can then be repeated, this time with a mail transport.
  e.exec(kA, "UPDATE bond_refund_claims SET status = 'draft' WHERE tenancy_id = $1::uuid", {kTenancy});
  e.cfg.SMTPHost = "127.0.0.1";
  e.cfg.SMTPPort = smtp.port();
  e.cfg.SMTPFrom = "noreply@example.test";
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimPropose, kA, kTenancy)), "flash.bondclaim_proposed");
  // The table keeps only the hash of the link's token.
  const std::string stored = e.text("SELECT response_token FROM bond_refund_claims", {});
  // A proposed claim keeps its lines and its status, and says why.
  const std::string carpet = e.text("SELECT id::text FROM bond_refund_deductions WHERE reason = 'Carpet clean'", {});
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimDeleteDeduction, kA, kTenancy, {}, {{"did", carpet}})),
            "ERR:flash.bondclaim_locked");
  EXPECT_EQ(lines(), 2);
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimRevise, kA, kTenancy)), "ERR:flash.bondclaim_not_disputed");
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims", {}), "proposed");
  EXPECT_EQ(stored.size(), 64u);
  // Two log entries, one for each proposal: the one that was not mailed counts as well. The
  // deductions are 250 + 1250.50 = 1500.50.
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM crm_log WHERE tenancy_id = $1::uuid AND body LIKE $2",
                    {kTenancy, "%Bond refund proposed. Bond $1,900, deductions $1,500.50, tenant refund $399.50.%"}),
            2);
  // One mail is expected although there were two proposals, as the first was made before the
  // transport was configured.
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  std::smatch link;
  const std::string mailed = mailText(mails[0].Data);
  ASSERT_TRUE(std::regex_search(mailed, link, std::regex("https://example\\.test/bond-refund/([0-9a-f]{48})")))
      << mailed;
  const std::string token = link[1].str();
  // The link carries 48 hex characters and the table a value of 64. Hashing the mailed token must
  // give the stored value, which is how a visitor's link is matched to the claim.
  EXPECT_EQ(auth::ShareTokenHash(token), stored);
  EXPECT_TRUE(has(e.page(handler::UIBondClaimPage, kA, kTenancy, "/bond-claim").body,
                  "https://example.test/bond-refund/" + token));

  // The tenant: reading writes nothing; a malformed answer goes back; "agree" is recorded once.
  auto tenantCall = [&](Fn fn, const std::string& method, const Fields& f = {}) {
    return e.call(fn, "", method, "/bond-refund/" + token, f, {{"token", token}});
  };
  const std::string before = e.text("SELECT updated_at::text FROM bond_refund_claims", {});
  auto view = tenantCall(handler::UIBondRefundTenantPage, "GET");
  EXPECT_EQ(view.status, 200);
  EXPECT_TRUE(has(view.body, "Refund to you") && has(view.body, "$399.50") && has(view.body, "Carpet clean"))
      << view.body;
  EXPECT_EQ(e.text("SELECT updated_at::text FROM bond_refund_claims", {}), before);
  EXPECT_EQ(e.call(handler::UIBondRefundTenantPage, "", "GET", "/bond-refund/x", {}, {{"token", "x"}}).status, 404);
  // The action is matched exactly: "Agree" with a capital is refused and the claim stays open for
  // the proper answer that follows.
  auto bad = tenantCall(handler::UIBondRefundTenantRespond, "POST", {{"action", "Agree"}});
  EXPECT_EQ(bad.status, 303);
  EXPECT_EQ(bad.headers.Get("Location"), "/bond-refund/" + token + "?error=1");
  auto agreed = tenantCall(handler::UIBondRefundTenantRespond, "POST", {{"action", "agree"}, {"note", "  fine  "}});
  EXPECT_EQ(agreed.status, 200);
  EXPECT_TRUE(has(agreed.body, "Response recorded"));
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims", {}), "agreed");
  EXPECT_EQ(e.text("SELECT tenant_response_note FROM bond_refund_claims", {}), "fine");
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid AND category = 'tenancy'", {kA}), 1);
  EXPECT_EQ(e.text("SELECT link FROM notifications WHERE owner_id = $1::uuid", {kA}),
            "/app/tenancies/" + kTenancy + "/bond-claim");
  // Once answered, the link no longer takes a response, so a repeated submit cannot send the owner
  // a second notification.
  EXPECT_EQ(tenantCall(handler::UIBondRefundTenantRespond, "POST", {{"action", "agree"}}).status, 404);
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid", {kA}), 1);
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimAddDeduction, kA, kTenancy, {{"reason", "More"}, {"amount", "1"}})),
            "ERR:flash.bondclaim_locked");

  // Lodging without a connection records it here, saying nothing was sent.
  auto agreedPage = e.page(handler::UIBondClaimPage, kA, kTenancy, "/bond-claim");
  EXPECT_TRUE(has(agreedPage.body, "Record as lodged")) << agreedPage.body;
  // With a connection: the agreed split goes to Tenancy Services.
  e.connect(kA);
  EXPECT_TRUE(has(e.page(handler::UIBondClaimPage, kA, kTenancy, "/bond-claim").body, "Lodge with Tenancy Services"));
  // A failed call must put the claim back to agreed and not leave it in lodging, so that the same
  // button works again on the next try.
  e.fake.script("refunds", 500, "{}");
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimLodge, kA, kTenancy)), "ERR:flash.bondclaim_lodge_failed");
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims", {}), "agreed");
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimLodge, kA, kTenancy)), "flash.bondclaim_lodged");
  // The agreed deductions become the landlord's share, 1500.5, and the rest the tenant's, 399.5.
  // Together they make the whole bond of 1900.
  EXPECT_EQ(
      e.fake.requests("/refunds").back().body,
      R"({"bondNumber":"1234567","landlordId":"LNL-00287094","generalBondRefund":{"landlordAmount":1500.5,"tenantAmount":399.5}})");
  EXPECT_EQ(e.text("SELECT status || ' ' || mbie_submission_id FROM bond_refund_claims", {}), "lodged REF-1");
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimLodge, kA, kTenancy)),
            "ERR:A refund of this bond was already lodged (ref: REF-1).");
  // The direct refund route sees the claim lodged through the tenant's agreement, so one bond
  // cannot be refunded by both routes.
  EXPECT_EQ(flashOf(e.post(handler::UIBondRefundSubmit, kA, kTenancy,
                           {{"landlord_amount", "0"}, {"tenant_amount", "1900"}})),
            "ERR:A refund of this bond was already lodged (ref: REF-1).");

  // Another agreed claim lodged with nothing to call: recorded, and said so.
  e.tenancy(kA, kT2, 50000);
  // Inserted directly in the state lodging, as if a call had started and its result was never
  // recorded. The page must not guess the outcome, and offers to record the claim by hand.
  e.exec(
      kA,
      "INSERT INTO bond_refund_claims (id, owner_id, tenancy_id, status, bond_total_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, 'lodging', 50000)",
      {runtime::New(), kA, kT2});
  auto unknown = e.page(handler::UIBondClaimPage, kA, kT2, "/bond-claim");
  EXPECT_TRUE(has(unknown.body, "Result unknown - check with Tenancy Services") &&
              has(unknown.body, "Record as lodged"))
      << unknown.body;
  // kA is connected at this point, so it is record_only that keeps the claim from being sent. The
  // request count at the end stays at 2, the failed and the successful call for kTenancy.
  EXPECT_EQ(claimFlash(e.post(handler::UIBondClaimLodge, kA, kT2, {{"record_only", "1"}})),
            "Recorded here; nothing was sent to Tenancy Services.");
  EXPECT_EQ(e.text("SELECT status FROM bond_refund_claims WHERE tenancy_id = $1::uuid", {kT2}), "lodged");
  EXPECT_EQ(e.fake.requests("/refunds").size(), 2u);
}

}  // namespace bondtest
