// The property register seen from outside: its routes are served, and nothing is read or changed
// for a request without a signed-in owner.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

// Starts a server and checks its property routes over HTTP, with starting rows written straight
// into its SQLite file. The first test sends no session and expects refusals that leave the
// property in place. The second signs its own session cookies with the secret it gave the server,
// then sets owner A, who has a property, against owner B, who has none, through both the JSON API
// and the HTML forms. The ids in this SQL appear again in the request paths and constants below
// and must change with them.
void propertiesAddOwner(const Instance& in) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  // The running server uses the same file, so a locked database is waited for up to 10 seconds
  // instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db,
                        "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES "
                        "('0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', 'owner@example.com', 'Owner', 'NZ'); "
                        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
                        "('1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '1 Main St', "
                        "'Napier')",
                        nullptr, nullptr, &err);
  // The message is copied before it is freed, and the database closed before the assertion,
  // because a failing ASSERT returns from the function there and then.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

}  // namespace

TEST(PropertyRoutes, NothingWithoutASignedInOwner) {
  // Its database starts migrated: the test is about the running server.
  Instance in(Options{.migrated = true});
  in.Start();
  propertiesAddOwner(in);
  // The last path names a property that exists, so a 401 shows that the session is checked before
  // any lookup could answer.
  for (auto path : {"/properties", "/properties/", "/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 401) << path << r.error;
    EXPECT_EQ(r.body, "{\"error\":\"unauthorized\"}\n") << path;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << path;  // the API group's session check
  }
  // As the API's clients send it (a bare DELETE meets the CSRF check's 403 first).
  auto del =
      in.Request("DELETE", "/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11", {{"Content-Type", "application/json"}});
  EXPECT_EQ(del.status, 401);
  for (auto path :
       {"/app/properties", "/app/properties/new", "/app/properties/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11/edit"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 303) << path << r.error;
    // Only the start is compared, so a login address with a query after it passes as well.
    EXPECT_EQ(r.Header("Location").rfind("/login", 0), 0u) << path;
  }
  EXPECT_EQ(in.Get("/app/api/market-rent-hint?suburb=Te+Aro&bedrooms=2").body, "");

  // The property is still there.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM properties", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The one row is the property inserted above, so the refused DELETE removed nothing.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

namespace {

// The server gets this key through its environment and the test signs with it. Were the two
// different, the sessions made here would not verify.
const std::string kPropertiesSecret = "0a15473bdef6f62723b31bfdb08f520f7bcf1f301bab67860fa5b7d5138420d6";
const std::string kPropertiesOwnerA = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kPropertiesOwnerB = "2b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22";
const std::string kPropertyA = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

// Gives the text between the name's "=" and the first ";", or "" when no such cookie is set. For
// "tb_csrf=ab12; Path=/" the value starts at 8 and the ";" is at 12, so 12 - 7 - 1 = 4 characters,
// "ab12", are taken. With no ";" the length is huge and substr stops at the end.
std::string propertiesSetCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

}  // namespace

TEST(PropertyRoutes, SignedInOwnersSeeOnlyTheirOwn) {
  Options o;
  // Its database starts migrated: the test is about the running server.
  o.migrated = true;
  o.env["TALLOWBROOK_SECRET_KEY"] = kPropertiesSecret;
  Instance in(o);
  in.Start();
  propertiesAddOwner(in);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    // Owner B is given no property, which is why B's list is expected to be exactly "[]" further
    // down.
    std::string sql = "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kPropertiesOwnerB +
                      "', 'b@example.com', 'B', 'NZ')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string csrf = propertiesSetCookie(in.Get("/login"), "tb_csrf");
  // Stops here if the login page set no full token, since the form posts below all depend on it.
  ASSERT_EQ(csrf.size(), 64u);
  // Both owners share one CSRF token. The cookie carries it here and post repeats it as the _csrf
  // field, so the two must stay the same value.
  auto as = [&](const std::string& owner) {
    return "tb_session=" + auth::SignToken(owner, kPropertiesSecret) + "; tb_csrf=" + csrf;
  };
  // Sends no _csrf value apart from the cookie; the JSON content type is what gets a DELETE past
  // the CSRF check, as in the first test.
  auto json = [&](const std::string& owner, const std::string& method, const std::string& path,
                  const std::string& body = "") {
    return in.Request(method, path, {{"Cookie", as(owner)}, {"Content-Type", "application/json"}}, body);
  };
  // Without a session that works, the statuses expected below would say nothing about ownership,
  // so the test ends here if it is refused.
  ASSERT_EQ(json(kPropertiesOwnerA, "GET", "/properties").status, 200) << "the API group takes the session";

  // A malformed id is a 400 in the API, while the edit page further down answers the same id with
  // a plain 404.
  auto bad = json(kPropertiesOwnerA, "GET", "/properties/not-a-uuid");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "{\"error\":\"invalid id\"}\n");
  EXPECT_EQ(json(kPropertiesOwnerA, "POST", "/properties",
                 R"({"address_line1":"2 Side Rd","city":"Napier","postcode":""})")
                .status,
            422);
  EXPECT_EQ(json(kPropertiesOwnerA, "GET", "/properties/" + kPropertyA).status, 200);
  // The 404, where a 403 might be expected, keeps B from learning that the id exists.
  EXPECT_EQ(json(kPropertiesOwnerB, "GET", "/properties/" + kPropertyA).status, 404);
  EXPECT_EQ(json(kPropertiesOwnerB, "GET", "/properties").body, "[]\n");
  EXPECT_EQ(json(kPropertiesOwnerB, "DELETE", "/properties/" + kPropertyA).status, 404);
  EXPECT_EQ(json(kPropertiesOwnerB, "PUT", "/properties/" + kPropertyA, R"({"city":"Mine"})").status, 404);

  auto page = [&](const std::string& owner, const std::string& path) {
    return in.Request("GET", path, {{"Cookie", as(owner)}});
  };
  auto notFound = page(kPropertiesOwnerA, "/app/properties/not-a-uuid/edit");
  EXPECT_EQ(notFound.status, 404);
  EXPECT_EQ(notFound.body, "404 page not found\n");
  EXPECT_EQ(page(kPropertiesOwnerB, "/app/properties/" + kPropertyA + "/edit").status, 404);
  // A's page proves that the address is shown in the list at all, which gives its absence from B's
  // page a meaning.
  EXPECT_NE(page(kPropertiesOwnerA, "/app/properties").body.find("1 Main St"), std::string::npos);
  EXPECT_EQ(page(kPropertiesOwnerB, "/app/properties").body.find("1 Main St"), std::string::npos);

  // The form text must already be URL-encoded, as it is sent unchanged with the token added at its
  // end.
  auto post = [&](const std::string& owner, const std::string& path, const std::string& form,
                  const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::pair<std::string, std::string>> headers = {{"Cookie", as(owner)},
                                                                {"Content-Type", "application/x-www-form-urlencoded"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return in.Request("POST", path, headers, form + "&_csrf=" + csrf);
  };
  // A refused form comes back as a 200 page with the field's message, not as a redirect.
  auto empty = post(kPropertiesOwnerA, "/app/properties", "address_line1=3+Hill+Rd&city=");
  EXPECT_EQ(empty.status, 200);
  EXPECT_NE(empty.body.find("Enter the town or city."), std::string::npos);
  // Decodes to " 1 MAIN st" in "napier", while the stored row has "1 Main St" in "Napier" and was
  // inserted without a postcode. The match must therefore ignore letter case, the leading space
  // and the added postcode.
  auto dup = post(kPropertiesOwnerA, "/app/properties", "address_line1=+1+MAIN+st&city=napier&postcode=4110");
  EXPECT_NE(dup.body.find("This property is already in your account"), std::string::npos);
  auto made = post(kPropertiesOwnerA, "/app/properties", "address_line1=3+Hill+Rd&city=Napier&postcode=4110");
  EXPECT_EQ(made.status, 303);
  EXPECT_EQ(made.Header("Location"), "/app/properties?flash=flash.property_created");
  // A browser request would follow a 303 out of htmx's sight, so an htmx post gets a 200 with the
  // target in HX-Redirect.
  auto hx = post(kPropertiesOwnerA, "/app/properties", "address_line1=4+Hill+Rd&city=Napier&postcode=4110",
                 {{"HX-Request", "true"}});
  EXPECT_EQ(hx.status, 200);
  EXPECT_EQ(hx.Header("HX-Redirect"), "/app/properties?flash=flash.property_created");
  std::string list = page(kPropertiesOwnerA, "/app/properties").body;
  // The property added later must come first. If it were missing, find would give npos, the
  // largest value, and the check would fail too.
  EXPECT_LT(list.find("4 Hill Rd"), list.find("1 Main St"));

  // The self-hosted edition reads the asking rent as the cloud does: dollars and cents stored
  // exactly, anything else refused with the field's message and the stored rent kept.
  auto askingRent = [&]() {
    // EXPECT and not ASSERT, because ASSERT needs a function returning void and this lambda
    // returns a string.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT listing_asking_rent_cents FROM properties WHERE id = '" + kPropertyA + "'").c_str(),
                       -1, &st, nullptr);
    std::string out;
    // NULL gives "". The text is copied into out before finalize, which ends the life of SQLite's
    // pointer.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  };
  const std::string edit = "/app/properties/" + kPropertyA;
  const std::string address = "address_line1=1+Main+St&city=Napier&postcode=4110&asking_rent=";
  // The values are URL-encoded: "1%2C000.5" is 1,000.5, stored as 100050 cents, and "%2412" is
  // $12, stored as 1200. The last pair matters, since the refusals below expect 1200 to be kept.
  for (const auto& [typed, cents] : std::vector<std::pair<std::string, std::string>>{{"650.50", "65050"},
                                                                                     {"1%2C000.5", "100050"},
                                                                                     {"%2412", "1200"}}) {
    // Each edit sends the property's own address again, which must not be refused as a duplicate
    // of itself.
    EXPECT_EQ(post(kPropertiesOwnerA, edit, address + typed).status, 303) << typed;
    EXPECT_EQ(askingRent(), cents) << typed;
  }
  // One amount is less than a cent and the other is negative; neither may be rounded or stored.
  for (const std::string typed : {"0.004", "-5"}) {
    auto refused = post(kPropertiesOwnerA, edit, address + typed);
    EXPECT_NE(refused.body.find("Asking rent: enter an amount such as 550 or $1,250.50."), std::string::npos) << typed;
    EXPECT_EQ(askingRent(), "1200") << typed;
  }

  // Owner B can neither remove, transfer nor photograph owner A's property.
  EXPECT_EQ(post(kPropertiesOwnerB, "/app/properties/" + kPropertyA + "/delete", "x=1").status, 404);
  EXPECT_EQ(
      post(kPropertiesOwnerB, "/app/properties/" + kPropertyA + "/delete", "transfer_email=b%40example.com").status,
      404);
  EXPECT_EQ(post(kPropertiesOwnerB, "/app/properties/" + kPropertyA + "/records", "record_type=other").status, 404);
  // A can still open the property, so B's attempts to delete and transfer it had no effect behind
  // their 404s.
  EXPECT_EQ(json(kPropertiesOwnerA, "GET", "/properties/" + kPropertyA).status, 200);
}
