// The property register's handlers on a migrated SQLite database, driven with filled requests of
// two owners: pages and posts, photos, records, removal and transfer, and the JSON API.
#include "handler/properties/properties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>

#include "documents/images.h"
#include "documents/testimages.h"
#include "handler/properties/property_search_cases.h"
#include "handler/properties/property_summary.h"
#include "handler/properties/property_transfer.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "jurisdiction/resolve.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/sqlite/query_plan_testing.h"
#include "store/testing/testdb.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 2026-03-01 10:00 in New Zealand.
const runtime::TimePoint kPropertiesNow =
    std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};

// Document store in a map that also keeps the content type, so a test can look at what was stored
// and how. Links for inline viewing end in ?inline=1 and download links do not, which lets a page
// check tell the two apart.
class PropertiesMemoryDocs : public store::DocumentStore {
 public:
  std::map<std::string, std::pair<std::string, std::string>> objects;  // key -> (type, data)
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)).second; }
  std::string PresignGet(std::string_view key, std::string_view) override { return "/docs/" + std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override {
    return "/internal/docs/" + std::string(key) + "?inline=1";
  }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Two owners on one fresh database, with the handler wired to the fixture's clock, settings and
// documents. The order of members carries meaning: the database is given the clock's address when
// it is built, so the clock comes first, and the handler, which points at all of them, comes last
// and is destroyed first.
struct PropertiesFixture {
  runtime::FakeClock clock{kPropertiesNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  PropertiesMemoryDocs docs;
  Handler h;
  std::string a, b;  // two owners sharing the database

  // The handler gets pointers and no copies, so a test can change cfg or the clock later, and the
  // handler sees it on its next call.
  PropertiesFixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("b@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }

  // Builds a request as a handler gets it after the session and the router: account in ctx, path
  // values in params. An empty owner gives a request that is not signed in.
  http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                        const Fields& fields = {}, const Fields& params = {}) {
    http::Request r;
    r.method = method;
    http::SetTarget(r, path);
    r.method = method;
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    // Fixed to English because the tests compare message texts.
    r.ctx.locale = "en";
    // A POST gets an encoded body even without fields, so it counts as an empty form. A GET
    // without fields has no body at all.
    if (!fields.empty() || method == "POST") {
      http::Values v;
      for (const auto& [k, val] : fields) v.Add(k, val);
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    for (const auto& p : params) r.params.push_back(p);
    return r;
  }

  // Takes the request by reference, so the handler works on the caller's object. Some tests send
  // the same request twice, before and after changing the database or the clock.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), http::Request& req) {
    http::Response res;
    fn(h, req, res);
    return res;
  }

  // A property of the owner made through the add form; returns its id.
  std::string create(const std::string& owner, const std::string& address, const Fields& extra = {}) {
    Fields f = {{"address_line1", address}, {"city", "Wellington"}, {"postcode", "6011"}};
    f.insert(f.end(), extra.begin(), extra.end());
    auto req = request(owner, "POST", "/app/properties", f);
    auto res = call(UIPropertyCreate, req);
    // Keeps creation times a second apart, so "newest first" has one right answer when several
    // properties are made in a row.
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(res.status, 303) << res.body;
    std::string id;
    // The redirect carries no id, so it is looked up by owner and address. The address must be
    // passed in the form it is stored in, without outer blanks.
    t->QueryRowNoRLS("SELECT id FROM properties WHERE owner_id = $1 AND address_line1 = $2", {owner, address}).Scan(id);
    return id;
  }

  // Reads one number past the owner filter, so rows of both owners count unless the SQL names one.
  // It also serves for reading a single stored amount, such as cost_cents.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    t->QueryRowNoRLS(sql, args).Scan(n);
    return n;
  }

  // Fetches the row as stored, whoever owns it. The columns must come from model::propertyColumns,
  // since scanProperty reads them in that order.
  model::Property load(const std::string& id) {
    model::Property p;
    auto row =
        t->QueryRowNoRLS("SELECT " + std::string(model::propertyColumns) + " FROM properties WHERE id = $1", {id});
    model::scanProperty(p, row);
    return p;
  }
};

// Turns a finished request into a file upload by replacing its body and Content-Type; account and
// params stay. The description comes before the file, as in the form. The part is labelled
// application/octet-stream whatever the data is, so the label tells the handler nothing about the
// picture. The data must not contain the boundary text.
http::Request multipart(http::Request r, const std::string& filename, const std::string& data, const std::string& alt) {
  const std::string bnd = "XyZboundary42";
  std::string body = "--" + bnd + "\r\nContent-Disposition: form-data; name=\"alt_text\"\r\n\r\n" + alt + "\r\n";
  body += "--" + bnd + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + bnd + "--\r\n";
  r.body = body;
  r.headers.Set("Content-Type", "multipart/form-data; boundary=" + bnd);
  return r;
}

// Follows the add form from its refusals to a filled list. Counts are taken over the whole table,
// so the steps depend on what earlier ones left behind.
TEST(PropertyCreate, RefusalsRedirectsAndNewestFirst) {
  PropertiesFixture f;
  // The city is sent but empty. A refusal answers 200 with the form again, and only success
  // redirects, so the status alone tells the two apart.
  auto empty = f.request(f.a, "POST", "/app/properties", {{"address_line1", "1 Main St"}, {"city", ""}});
  auto res = f.call(UIPropertyCreate, empty);
  EXPECT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("id=\"city-error\">Enter the town or city.</p>"));

  // A refused post keeps every field as typed and puts the message by the field it concerns.
  struct Case {
    const char* field;
    const char* value;
    const char* message;
  };
  for (auto c :
       {Case{"postcode", "60 11", "Enter the 4-digit postcode."}, Case{"postcode", "", "Enter the 4-digit postcode."},
        Case{"bedrooms", "three", "Bedrooms: enter a whole number from 0 to 20."},
        Case{"estimated_value", "-1", "Estimated value cannot be negative."},
        Case{"estimated_value", "1e9", "Estimated value: enter an amount such as 650000 or $650,000."},
        Case{"hh_heating_date", "2026-13-01", "Enter the date as YYYY-MM-DD."}}) {
    // A form that would pass as it stands, so the one field changed below is the sole reason for
    // the refusal.
    Fields fields = {{"address_line1", "9 Typed Lane"},
                     {"address_line2", "Flat 2"},
                     {"city", "Napier"},
                     {"postcode", "4110"},
                     {"hh_heating_compliant", "true"}};
    bool replaced = false;
    // Overwrites the field where it already exists and appends it otherwise. Appending in both
    // cases would send postcode twice, and the test would then hang on which value the handler
    // reads.
    for (auto& [k, v] : fields)
      if (k == c.field) v = c.value, replaced = true;
    if (!replaced) fields.push_back({c.field, c.value});
    auto bad = f.request(f.a, "POST", "/app/properties", fields);
    res = f.call(UIPropertyCreate, bad);
    EXPECT_EQ(res.status, 200) << c.field;
    EXPECT_THAT(res.body, HasSubstr("id=\"" + std::string(c.field) + "-error\">" + html::Escape(c.message) + "</p>"));
    EXPECT_THAT(res.body, HasSubstr("value=\"9 Typed Lane\""));
    EXPECT_THAT(res.body, HasSubstr("value=\"Flat 2\""));
    // The refused value itself comes back too, "60 11" as well as the empty postcode, so the user
    // corrects the text instead of typing it anew.
    EXPECT_THAT(res.body, HasSubstr("value=\"" + html::Escape(c.value) + "\""));
    EXPECT_THAT(res.body, HasSubstr("<option value=\"true\" selected>"));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 0) << c.field;
  }
  f.create(f.a, "5 Money St", {{"estimated_value", "$650,000"}});
  // The dollar sign and the thousands comma are accepted: "$650,000" is 650000 dollars, stored as
  // 65000000 cents.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE estimated_value_cents = 65000000"), 1);
  // Clears the property and its log entry, because the counts further down start from nothing: one
  // property after "1 Main St", and three create entries at the end.
  f.t->ExecNoRLS("DELETE FROM properties", {});
  f.t->ExecNoRLS("DELETE FROM activity_log", {});

  f.create(f.a, "1 Main St");
  // Blanks around the texts and letter case do not make a new address. The count staying at 1
  // shows that nothing was written along with the message.
  auto dup = f.request(f.a, "POST", "/app/properties",
                       {{"address_line1", "  1 MAIN st "}, {"city", "wellington "}, {"postcode", "6011"}});
  res = f.call(UIPropertyCreate, dup);
  EXPECT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("This property is already in your account"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 1);
  // The same address belongs to owner B without conflict.
  f.create(f.b, "1 Main St");

  // Letter case beyond ASCII: macrons compare as PostgreSQL compares them.
  f.create(f.b, "12 Rātā Street");
  auto macrons = f.request(f.b, "POST", "/app/properties",
                           {{"address_line1", "12 RĀTĀ STREET"}, {"city", "Wellington"}, {"postcode", "6011"}});
  res = f.call(UIPropertyCreate, macrons);
  EXPECT_THAT(res.body, HasSubstr("This property is already in your account"));
  // "1 Main St" and "12 Rātā Street" are owner B's two; the capital-letter variant was not added
  // as a third.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.b}), 2);

  auto second = f.request(f.a, "POST", "/app/properties",
                          {{"address_line1", "2 Side Rd"}, {"city", "Napier"}, {"postcode", "4110"}});
  f.clock.Advance(std::chrono::seconds(1));
  res = f.call(UIPropertyCreate, second);
  EXPECT_EQ(res.status, 303);
  // Without this step "2 Side Rd" and "3 Hill Rd" would share a creation time, and the order
  // checked in the list below would be open.
  f.clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_created");

  auto hx = f.request(f.a, "POST", "/app/properties",
                      {{"address_line1", "3 Hill Rd"}, {"city", "Napier"}, {"postcode", "4110"}});
  // A request from htmx gets 200 with the target in HX-Redirect. A 303 would be followed inside
  // the background request and would not move the browser's page.
  hx.headers.Set("HX-Request", "true");
  res = f.call(UIPropertyCreate, hx);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("HX-Redirect"), "/app/properties?flash=flash.property_created");

  auto list = f.request(f.a, "GET", "/app/properties?flash=flash.property_created");
  res = f.call(UIPropertiesList, list);
  ASSERT_EQ(res.status, 200);
  // Positions in the page text stand for the order of rows: a smaller offset is nearer the top.
  // The newest, "3 Hill Rd", must come before "2 Side Rd", and that before "1 Main St".
  auto third = res.body.find("3 Hill Rd"), first = res.body.find("1 Main St");
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(third, res.body.find("2 Side Rd"));
  EXPECT_LT(res.body.find("2 Side Rd"), first);
  EXPECT_THAT(res.body, HasSubstr("Property created"));

  // The activity log names the new property.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1 AND action = 'property.create'", {f.a}), 3);
}

// The form and the JSON API refuse by the same field rules: over-long and unreadable texts, and
// values outside the country, state and property type sets; the message names the field, the form
// comes back and nothing is written.
TEST(PropertyCreate, TextAndChoiceRulesOfFormAndAPI) {
  PropertiesFixture f;
  // 100,000 characters, far beyond the limit of 200, so the refusal must come from the field rule
  // before anything is stored.
  const std::string longText(100'000, 'x');
  struct Case {
    std::string field, value, message;
  } cases[] = {
      {"address_line1", longText, "Street address: at most 200 characters, please."},
      {"address_line2", longText, "Address line 2: at most 200 characters, please."},
      {"suburb", "Bad\xFF\xFE", "Suburb: holds characters that could not be read. Please type it again."},
      {"city", "Bad\xFF\xFE", "Town or city: holds characters that could not be read. Please type it again."},
      {"country", "Atlantis", "Country: choose one of NZ, AU."},
      {"state", "Atlantis", "State: choose one of NSW, VIC, QLD, WA, SA, TAS, ACT, NT."},
      {"property_type", "castle", "Property type: choose one of residential, apartment, townhouse, unit, commercial."},
  };
  for (const auto& c : cases) {
    // The base form is Australian because a state belongs to Australian properties; with NZ the
    // state case would not test the list of states.
    Fields fields = {{"address_line1", "9 Typed Lane"}, {"city", "Napier"}, {"postcode", "4110"}, {"country", "AU"}};
    bool replaced = false;
    for (auto& [k, v] : fields)
      if (k == c.field) v = c.value, replaced = true;
    if (!replaced) fields.push_back({c.field, c.value});
    auto form = f.request(f.a, "POST", "/app/properties", fields);
    auto res = f.call(UIPropertyCreate, form);
    EXPECT_EQ(res.status, 200) << c.field;
    if (c.field == "state" || c.field == "property_type")  // lists: the message stands above the form
      EXPECT_THAT(res.body,
                  HasSubstr("role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm "
                            "text-red-700\">" +
                            html::Escape(c.message) + "</div>"));
    else EXPECT_THAT(res.body, HasSubstr("id=\"" + c.field + "-error\">" + html::Escape(c.message) + "</p>"));
    // In the address_line1 case the typed address is the long text itself, so there is no "9 Typed
    // Lane" to look for.
    if (c.field != "address_line1") {
      EXPECT_THAT(res.body, HasSubstr("value=\"9 Typed Lane\""));
    }

    // The same fields again as a JSON object, so form and API are judged on equal input and must
    // give the same message.
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [k, v] : fields) body[k] = v;
    auto api = f.request(f.a, "POST", "/properties");
    api.headers.Set("Content-Type", "application/json");
    // Invalid UTF-8 cannot be written as JSON text; the parser refuses such a body (400).
    const bool readable = c.value.find('\xFF') == std::string::npos;
    // json::dump throws on invalid UTF-8, so the unreadable cases use a body written by hand with
    // the raw bytes in it.
    api.body = readable ? body.dump() : "{\"address_line1\":\"Bad\xFF\xFE\",\"city\":\"Napier\",\"postcode\":\"4110\"}";
    res = f.call(CreateProperty, api);
    // 422 means that the body was read but a value breaks a rule; 400 means that the body could
    // not be read as JSON. Only the first can name a field.
    EXPECT_EQ(res.status, readable ? 422 : 400) << c.field << " " << res.body;
    if (readable) {
      EXPECT_EQ(nlohmann::json::parse(res.body)["field"], c.field);
      EXPECT_EQ(nlohmann::json::parse(res.body)["error"], c.message);
    }
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 0) << c.field;
  }

  // The API's update takes the same rules; the row keeps its values.
  const std::string id = f.create(f.a, "1 Main St");
  // A type and a country outside their sets, a number above the limit of 20 and a date that is not
  // in the calendar. Each goes alone, so a refusal has one cause.
  for (const char* body : {R"({"property_type":"castle"})", R"({"country":"Atlantis"})", R"({"bedrooms":99})",
                           R"({"hh_heating":{"Date":"2026-02-30"}})"}) {
    auto api = f.request(f.a, "PUT", "/properties", {}, Fields{{"id", id}});
    api.headers.Set("Content-Type", "application/json");
    api.body = body;
    EXPECT_EQ(f.call(UpdateProperty, api).status, 422) << body;
  }
  // One query checks all four at once: the row matches only if each of the attempted columns still
  // has its value from the create.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE property_type = 'residential' AND country = 'NZ' AND "
                    "bedrooms IS NULL AND hh_heating_date IS NULL"),
            1);
}

// The activity entry is written in the write's own transaction: when it cannot be written, the
// property is not saved either, and the form says so instead of reporting success.
TEST(PropertyCreate, ActivityEntryCommitsWithTheWrite) {
  PropertiesFixture f;
  // Makes any insert into activity_log fail, which stands for a log that cannot be written. The
  // property insert itself would succeed, so a property found afterwards would mean that the two
  // are not in one transaction.
  f.t->ExecNoRLS(
      "CREATE TEMP TRIGGER refuse_activity BEFORE INSERT ON activity_log "
      "BEGIN SELECT RAISE(ABORT, 'activity refused'); END");
  auto req = f.request(f.a, "POST", "/app/properties",
                       {{"address_line1", "9 Audit Rd"}, {"city", "Napier"}, {"postcode", "4110"}});
  auto res = f.call(UIPropertyCreate, req);
  EXPECT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("Could not save property. Please try again."));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 0);
  f.t->ExecNoRLS("DROP TRIGGER refuse_activity");
  // The same address goes through once the trigger is gone. Had the failed attempt left its row,
  // this would be refused as a duplicate.
  const std::string id = f.create(f.a, "9 Audit Rd");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE property_id = $1 AND action = 'property.create'", {id}),
            1);
}

// Shows the link between a property's state and the owner's jurisdiction in both directions: a
// created property sets the jurisdiction, and the jurisdiction sets the country the next form
// starts with.
TEST(PropertyCreate, CountryFromTheOwnersState) {
  PropertiesFixture f;
  // An unknown state is refused, and the owner's jurisdiction is left alone.
  auto odd = f.request(f.a, "POST", "/app/properties",
                       {{"address_line1", "1 Outback Rd"},
                        {"city", "Alice Springs"},
                        {"postcode", "0870"},
                        {"country", "au"},
                        {"state", " xyz "}});
  // 200 is the form again, so the unknown state was refused and not dropped. The jurisdiction read
  // next must still be the one the owner was added with.
  EXPECT_EQ(f.call(UIPropertyCreate, odd).status, 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 0);
  std::string code;
  f.t->QueryRowNoRLS("SELECT jurisdiction FROM owners WHERE id = $1", {f.a}).Scan(code);
  EXPECT_EQ(code, "NZ");
  // Run again after each change, because the account has to be resolved anew: the form takes its
  // country from what ResolveAccount puts into the request's context.
  auto form = [&] {
    auto req = f.request(f.a, "GET", "/app/properties/new");
    jurisdiction::ResolveAccount(*f.h.DB, req.ctx);  // as the session's middleware does
    return f.call(UIPropertyNew, req).body;
  };
  EXPECT_THAT(form(), HasSubstr("id=\"country\" name=\"country\" value=\"NZ\""));
  // The state is typed in small letters and reaches the owner's jurisdiction as "VIC".
  f.create(f.a, "2 Beach Rd", {{"country", "AU"}, {"state", "vic"}});
  f.t->QueryRowNoRLS("SELECT jurisdiction FROM owners WHERE id = $1", {f.a}).Scan(code);
  EXPECT_EQ(code, "VIC");
  // The next property's form starts in the account's country, whatever site the request came by.
  const std::string next = form();
  EXPECT_THAT(next, HasSubstr("id=\"country\" name=\"country\" value=\"AU\""));
  EXPECT_THAT(next, HasSubstr("id=\"state\""));
  // Only an Australian property carries a state.
  std::string nz = f.create(f.a, "3 Kiwi St", {{"country", "NZ"}, {"state", "VIC"}});
  // "VIC" was sent together with NZ and is dropped without refusing the property.
  EXPECT_FALSE(f.load(nz).State);
}

// A form sends less than a row holds: an unticked box sends nothing, and some stored values have
// no control of their own. The saves below check which gaps mean "clear this" and which must leave
// the row alone.
TEST(PropertyUpdate, KeepsWhatTheFormCannotShow) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St", {{"hh_heating_compliant", "exempt"}, {"hh_heating_date", "2024-03-01"}});
  auto p = f.load(id);
  EXPECT_TRUE(p.HHHeating.Exempt);
  EXPECT_FALSE(p.HHHeating.Compliant);
  // An exempt standard counts as met, although Compliant is empty.
  EXPECT_EQ(p.HHCompliantCount(), 1);

  // Writes values past the form: the leased status, a bond of 6 weeks and a mask of 131072 + 5 =
  // 131077. A later save has to carry over the part of the mask that the form has no say in.
  f.t->ExecNoRLS(
      "UPDATE properties SET listing_status = 'leased', bond_weeks = 6, amenities_bitmask = $2, "
      "listing_asking_rent_cents = 45099 WHERE id = $1",
      {id, std::int64_t{(1 << 17) | 5}});

  // The edit page shows the exempt standard as exempt and offers the stored bond as it stands.
  auto edit = f.request(f.a, "GET", "/app/properties/" + id + "/edit", {}, {{"id", id}});
  auto res = f.call(UIPropertyEdit, edit);
  ASSERT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("<option value=\"exempt\" selected>"));
  // The stored 6 has to be offered and selected. If the select did not list it, saving the page
  // unchanged would send another bond.
  EXPECT_THAT(res.body, HasSubstr("<option value=\"6\" selected>6</option>"));
  EXPECT_THAT(res.body, HasSubstr("name=\"asking_rent\" value=\"450.99\""));

  // Saving the form as shown: toggle off, pets and smokers unticked, rent 450.99, bond 6, two amenities.
  Fields form = {{"address_line1", "1 Main St"}, {"city", "Wellington"},
                 {"postcode", "6011"},           {"hh_heating_compliant", "exempt"},
                 {"asking_rent", "450.99"},      {"bond_weeks", "6"},
                 {"amenities", "furnished"},     {"amenities", "refrigerator"},
                 {"amenities", "bogus"},         {"return", "/app/properties/" + id + "/summary?tab=x"}};
  auto save = f.request(f.a, "POST", "/app/properties/" + id, form, {{"id", id}});
  res = f.call(UIPropertyUpdate, save);
  ASSERT_EQ(res.status, 303) << res.body;
  // The return path already has a query, so the flash is joined with "&"; a second "?" would
  // become part of the tab value.
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties/" + id + "/summary?tab=x&flash=flash.property_updated");
  p = f.load(id);
  EXPECT_EQ(p.ListingStatus, "leased");
  EXPECT_FALSE(p.PetsOK);
  EXPECT_FALSE(p.SmokersOK);
  EXPECT_EQ(p.BondWeeks, 6);
  // furnished and refrigerator give back the low part, 5, the unknown name "bogus" adds nothing,
  // and bit 17 is carried over from the stored mask: 131077 again.
  EXPECT_EQ(p.AmenitiesBitmask, (1 << 17) | 5);
  EXPECT_EQ(p.ListingAskingRentCents, 45099);
  EXPECT_TRUE(p.HHHeating.Exempt);
  EXPECT_FALSE(p.HHHeating.Date);  // the emptied date field clears the date

  // Changed values are taken: listed, pets yes, a new rent, no amenities.
  form = {{"address_line1", "1 Main St"},
          {"city", "Wellington"},
          {"postcode", "6011"},
          {"listing_active", "on"},
          {"pets_ok", "on"},
          {"asking_rent", "500"},
          {"return", "https://evil.example/app/"}};
  save = f.request(f.a, "POST", "/app/properties/" + id, form, {{"id", id}});
  res = f.call(UIPropertyUpdate, save);
  // A return address on another site is dropped, and the redirect goes to the property list
  // instead.
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_updated");
  p = f.load(id);
  EXPECT_EQ(p.ListingStatus, "listed");
  EXPECT_EQ(p.PetsOK, true);
  EXPECT_EQ(p.ListingAskingRentCents, 50000);
  // With no amenities sent the low bits are cleared, and 131072, which the form cannot show,
  // stays.
  EXPECT_EQ(p.AmenitiesBitmask, 1 << 17);
  // Listed, it has its public page's address, which a later save keeps.
  EXPECT_EQ(p.ListingSlug, "1-main-st-wellington");
  // The property's own slug must not count as taken when it is saved a second time; otherwise the
  // public address would gain a suffix on each save.
  save = f.request(f.a, "POST", "/app/properties/" + id, form, {{"id", id}});
  f.call(UIPropertyUpdate, save);
  EXPECT_EQ(f.load(id).ListingSlug, "1-main-st-wellington");

  // An empty city re-renders the edit page with the fields as typed and nothing changed.
  save = f.request(f.a, "POST", "/app/properties/" + id, {{"address_line1", "x"}, {"city", ""}}, {{"id", id}});
  res = f.call(UIPropertyUpdate, save);
  EXPECT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("Enter the town or city."));
  EXPECT_THAT(res.body, HasSubstr("id=\"address_line1\" name=\"address_line1\" value=\"x\""));
  // The page shows the typed "x", but the row still has the old address: what the form displays
  // after a refusal comes from the request.
  EXPECT_EQ(f.load(id).AddressLine1, "1 Main St");
}

// While a manager's assignment is open, the landlord's edit page, the JSON update and the list all
// have to know about it.
TEST(PropertyUpdate, ManagedPropertyIsReadOnlyForItsLandlord) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St");
  std::string pm = f.t.AddOwner("pm@example.com", "NZ", "pm");
  // The landlord's id is passed once and used twice, as granted_by and as owner_id. Nothing is
  // given for ended_at, which keeps the assignment open.
  f.t->ExecNoRLS(
      "INSERT INTO pm_property_assignments (property_id, pm_owner_id, granted_by, owner_id) VALUES ($1, $2, $3, $3)",
      {id, pm, f.a});
  auto edit = f.request(f.a, "GET", "/app/properties/" + id + "/edit", {}, {{"id", id}});
  auto res = f.call(UIPropertyEdit, edit);
  EXPECT_EQ(res.status, 303);
  // The edit page sends the landlord on to the summary, where the property can still be read; the
  // flash says why.
  EXPECT_EQ(res.headers.Get("Location"),
            "/app/properties/" + id + "/summary?flash=ERR:flash.property_readonly_pm_managed");

  auto list = f.request(f.a, "GET", "/app/properties");
  res = f.call(UIPropertiesList, list);
  // No company name is set for this manager, so the list falls back to the name of the account.
  EXPECT_THAT(res.body, HasSubstr("Managed by Owner pm@example.com"));

  http::Request put = f.request(f.a, "PUT", "/properties/" + id, {}, {{"id", id}});
  put.body = R"({"city":"Napier"})";
  res = f.call(UpdateProperty, put);
  // The API answers 403 and not 404: the property is the caller's own, just not open to changes.
  // The city read back shows that the refusal came before the write.
  EXPECT_EQ(res.status, 403);
  EXPECT_EQ(f.load(id).City, "Wellington");
}

// Owner B tries the routes with ids that exist and belong to owner A. Correct ids matter here:
// with made-up ones a 404 would prove nothing about ownership.
TEST(PropertyAccess, AnotherOwnerReachesNothing) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St");
  f.docs.PutObject("property-photos/x.jpg", "image/jpeg", "x");
  // The description is left to the column's default, an empty text, and the check after the loop
  // looks for exactly that.
  f.t->ExecNoRLS(
      "INSERT INTO property_photos (id, owner_id, property_id, s3_key) VALUES ($1, $2, $3, 'property-photos/x.jpg')",
      {runtime::New(), f.a, id});
  std::string photo;
  f.t->QueryRowNoRLS("SELECT id FROM property_photos", {}).Scan(photo);
  // An id in capitals names the same property. The cast to unsigned char is needed because toupper
  // is undefined for negative char values.
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // One row per attempt, so a new route is covered by adding a line. UIPropertyDeletePost stands
  // twice, because with an email address it transfers instead of deleting.
  struct Route {
    void (*fn)(Handler&, http::Request&, http::Response&);
    std::string method, path;
    Fields form;
    Fields params;
  } routes[] = {
      {UIPropertyEdit, "GET", "/app/properties/" + upper + "/edit", {}, {{"id", upper}}},
      {UIPropertySummary, "GET", "/x", {}, {{"id", id}}},
      {UIPropertyUpdate, "POST", "/x", {{"address_line1", "Mine"}, {"city", "Now"}}, {{"id", id}}},
      {UIPropertyDeletePage, "GET", "/x", {}, {{"id", id}}},
      {UIPropertyDeletePost, "POST", "/x", {}, {{"id", id}}},
      {UIPropertyDeletePost, "POST", "/x", {{"transfer_email", "b@example.com"}}, {{"id", id}}},
      {UIPropertyDelete, "DELETE", "/x", {}, {{"id", id}}},
      {UIPropertyPhotoDelete, "POST", "/x", {}, {{"id", id}, {"photoID", photo}}},
      {UIPropertyPhotoUpdateAlt, "POST", "/x", {{"alt_text", "mine"}}, {{"id", id}, {"photoID", photo}}},
      {UIPropertyRecords, "GET", "/x", {}, {{"id", id}}},
      {UIPropertyRecordCreate, "POST", "/x", {{"record_type", "other"}}, {{"id", id}}},
      {GetProperty, "GET", "/x", {}, {{"id", id}}},
      {DeleteProperty, "DELETE", "/x", {}, {{"id", id}}},
  };
  for (auto& r : routes) {
    auto req = f.request(f.b, r.method, r.path, r.form, r.params);
    auto res = f.call(r.fn, req);
    // Two answers count as a refusal: 404, or a redirect whose flash is marked "ERR:". A 303
    // without that mark would be a success message and fails the test.
    EXPECT_TRUE(res.status == 404 ||
                (res.status == 303 && res.headers.Get("Location").find("ERR:") != std::string::npos))
        << r.method << " " << r.path << " " << r.params.size() << " -> " << res.status << " " << res.body;
  }
  // The upload needs a multipart body and the PUT a JSON one, which the table's form fields cannot
  // express, so both are sent by hand.
  auto upload =
      multipart(f.request(f.b, "POST", "/x", {}, {{"id", id}}), "p.jpg", documents::testimages::Jpeg(50, 50), "");
  EXPECT_EQ(f.call(UIPropertyPhotoUpload, upload).status, 404);
  http::Request put = f.request(f.b, "PUT", "/x", {}, {{"id", id}});
  put.body = R"({"city":"Napier"})";
  EXPECT_EQ(f.call(UpdateProperty, put).status, 404);

  auto p = f.load(id);
  EXPECT_EQ(p.OwnerID, f.a);
  EXPECT_EQ(p.AddressLine1, "1 Main St");
  // Covers two attempts at once: a deleted photo would give 0, and so would a description changed
  // to "mine".
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_photos WHERE alt_text = ''"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_records"), 0);
  EXPECT_EQ(f.docs.objects.size(), 1u);

  // The owner's own upper-case id opens the edit page; a malformed one is 404 before anything is read.
  auto mine = f.request(f.a, "GET", "/x", {}, {{"id", upper}});
  // Guards against the 404s above being right for the wrong reason: the capital-letter id works
  // for the owner, so owner B was refused over ownership and not over spelling.
  EXPECT_EQ(f.call(UIPropertyEdit, mine).status, 200);
  auto bad = f.request(f.a, "GET", "/app/properties/not-a-uuid/edit", {}, {{"id", "not-a-uuid"}});
  auto res = f.call(UIPropertyEdit, bad);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found\n");
}

// Builds a property with rows several levels down, tries to remove it while its tenancy is
// current, then lets the tenancy end and removes it. The second half also shows that the refused
// attempt had left everything in place.
TEST(PropertyDelete, RefusedWithACurrentTenancyElseRemovesEverything) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St");
  std::string tenant = runtime::New(), tenancy = runtime::New();
  f.t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1, $2, 'T')", {tenant, f.a});
  // The end date is today in New Zealand, the last day on which the tenancy still counts as
  // current.
  f.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
      "VALUES ($1, $2, $3, $4, '2025-01-01', '2026-03-01', '2025-01-01 00:00:00')",
      {tenancy, f.a, id, tenant});
  f.t->ExecNoRLS("INSERT INTO property_records (owner_id, property_id, record_type) VALUES ($1, $2, 'other')",
                 {f.a, id});
  f.t->ExecNoRLS("INSERT INTO property_photos (id, owner_id, property_id, s3_key) VALUES ($1, $2, $3, 'k1')",
                 {runtime::New(), f.a, id});
  f.docs.PutObject("k1", "image/jpeg", "x");
  // Rows further down: an inspection with an item, a tenancy document with a signature that an
  // expense's receipt points at.
  std::string insp = runtime::New(), doc = runtime::New();
  f.t->ExecNoRLS(
      "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type) "
      "VALUES ($1, $2, $3, $4, '2025-06-01', 'routine')",
      {insp, f.a, id, tenancy});
  // The item carries a photo of its own, k3, in the document store. Deleting the rows alone would
  // leave that file behind.
  f.t->ExecNoRLS(
      "INSERT INTO inspection_items (id, owner_id, inspection_id, room, photo_key) VALUES ($1, $2, $3, "
      "'Lounge', 'k3')",
      {runtime::New(), f.a, insp});
  f.docs.PutObject("k3", "image/jpeg", "x");
  f.t->ExecNoRLS(
      "INSERT INTO documents (id, owner_id, tenancy_id, s3_key, filename) VALUES ($1, $2, $3, 'k2', 'lease.pdf')",
      {doc, f.a, tenancy});
  f.docs.PutObject("k2", "application/pdf", "%PDF");
  // Makes the document a parent as well, so the removal has to go one level further down before it
  // can delete the document.
  f.t->ExecNoRLS(
      "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, signer_email, "
      "nonce, certificate_fingerprint, consent_text) VALUES ($1, $2, $3, 'h', 's', 'n', 'e', 'n', 'f', 'c')",
      {runtime::New(), f.a, doc});
  f.t->ExecNoRLS(
      "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date, receipt_doc_id) "
      "VALUES ($1, $2, $3, 'repairs', 'Tap', 5000, '2025-05-01', $4)",
      {runtime::New(), f.a, id, doc});
  // Owner B's rows are never touched.
  std::string other = f.create(f.b, "5 Other St");

  // The tenancy ends today: still current, so nothing is removed.
  auto post = f.request(f.a, "POST", "/x", {}, {{"id", id}});
  auto res = f.call(UIPropertyDeletePost, post);
  // The form route explains the refusal by a redirect to the summary; UIPropertyDelete, tried
  // next, answers the same situation with 409.
  EXPECT_EQ(res.headers.Get("Location"),
            "/app/properties/" + id + "/summary?flash=ERR:flash.property_has_active_tenancy");
  // Two are left: the one that was refused and owner B's.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 2);
  auto del = f.request(f.a, "DELETE", "/x", {}, {{"id", id}});
  EXPECT_EQ(f.call(UIPropertyDelete, del).status, 409);

  f.t->ExecNoRLS("UPDATE tenancies SET end_date = '2026-02-28'");
  // The same request as before; all that changed is the end date, now one day before today in New
  // Zealand.
  res = f.call(UIPropertyDeletePost, post);
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_deleted");
  // Table names cannot be bound as parameters, so they are joined into the SQL from this fixed
  // list. Each is counted over all owners.
  for (const char* table : {"tenancies", "tenancy_tenants", "property_records", "property_photos", "inspections",
                            "inspection_items", "documents", "document_signatures", "expenses"})
    EXPECT_EQ(f.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 1);
  EXPECT_EQ(f.load(other).OwnerID, f.b);
  // k1 from the photo, k2 from the document and k3 from the inspection item are all gone from the
  // store.
  EXPECT_TRUE(f.docs.objects.empty());
  std::string summary;
  f.t->QueryRowNoRLS("SELECT summary FROM activity_log WHERE action = 'property.delete'", {}).Scan(summary);
  // The entry spells out the address, because the property it speaks of can no longer be looked
  // up.
  EXPECT_EQ(summary, "Deleted property: 1 Main St, Wellington");
}

TEST(PropertyDelete, CurrentOnThePropertysLocalDate) {
  // 12:00 UTC on 1 March: already 2 March in New Zealand, still 1 March in Perth. A Western
  // Australian landlord's tenancy in Perth ending 1 March is current, on the summary and here alike.
  PropertiesFixture f;
  // The owner's jurisdiction is WA as well, so account and property agree on the time zone.
  std::string wa = f.t.AddOwner("perth@example.com", "WA");
  std::string id = f.create(wa, "3 Swan St", {{"country", "AU"}, {"state", "WA"}});
  std::string tenant = runtime::New();
  f.t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1, $2, 'T')", {tenant, wa});
  f.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
      "VALUES ($1, $2, $3, $4, '2025-01-01', '2026-03-01', '2025-01-01 00:00:00')",
      {runtime::New(), wa, id, tenant});
  // 21:00 on 28 February plus the second from create() plus this step is 12:00 UTC on 1 March.
  // That is 20:00 the same day in Perth and 01:00 on 2 March in New Zealand, so a check on the New
  // Zealand date would let the removal through.
  f.clock.Advance(std::chrono::hours(15) - std::chrono::seconds(1));  // create() moved it on by one second
  auto get = f.request(wa, "GET", "/x", {}, {{"id", id}});
  ASSERT_EQ(f.call(UIPropertySummary, get).status, 200);
  auto post = f.request(wa, "POST", "/x", {}, {{"id", id}});
  EXPECT_EQ(f.call(UIPropertyDeletePost, post).headers.Get("Location"),
            "/app/properties/" + id + "/summary?flash=ERR:flash.property_has_active_tenancy");
  // The next day in Perth the tenancy has ended and the property can go.
  f.clock.Advance(std::chrono::hours(12));
  // Twelve hours on it is 00:00 UTC on 2 March, 08:00 in Perth. The request is the one refused
  // before; the clock alone has moved.
  EXPECT_EQ(f.call(UIPropertyDeletePost, post).headers.Get("Location"), "/app/properties?flash=flash.property_deleted");
}

// Goes from refused addresses over a transfer without mail to one with mail, then to the monthly
// limit. Each successful transfer leaves a log entry that counts towards that limit, so the test
// keeps track of those entries.
TEST(PropertyTransfer, MovesToAnExistingAccountInOneStep) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St", {{"bedrooms", "3"}});
  auto post2 = [&](const std::string& property, const std::string& email) {
    auto req = f.request(f.a, "POST", "/x", {{"transfer_email", email}}, {{"id", property}});
    return f.call(UIPropertyDeletePost, req);
  };
  // Captures id by reference: when id is set to another property at the end of the test, post
  // moves that one.
  auto post = [&](const std::string& email) { return post2(id, email); };
  // Takes everything after "flashErr=", 9 characters long, to the end of the target, so it works
  // while that parameter comes last. Without an unescapable value the dereference would have
  // nothing to read.
  auto flashErr = [](const http::Response& r) {
    auto loc = r.headers.Get("Location");
    return *http::Unescape(loc.substr(loc.find("flashErr=") + 9), true);
  };
  EXPECT_EQ(flashErr(post("   ")), "Email address is required to transfer the property");
  // An address whose domain has no dot is turned down, although it has the form name@host.
  EXPECT_EQ(flashErr(post("someone@localhost")), "Please enter a valid email address");
  // An address nobody has signed up with gets a pending account: see the activation cases
  // (handler/auth/register_cases.h).
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.a}), 1);

  // Without a mail transport the transfer happens but says the new owner was not told.
  std::string unmailed = f.create(f.a, "3 Quiet St");
  EXPECT_EQ(post2(unmailed, "b@example.com").headers.Get("Location"),
            "/app/properties?flash=ERR:flash.property_transferred_not_mailed");
  // Removes the entry of the unmailed transfer. It would otherwise count towards the limit of
  // three and leave two rows for the summary lookup below.
  f.t->ExecNoRLS("DELETE FROM activity_log WHERE action = 'property.transfer'");

  // From here on mail can be delivered. The handler picks the settings up without being rebuilt,
  // because it points at cfg.
  mailtest::SMTPServer smtp;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = smtp.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // Blanks and capitals in the typed address are ignored in finding the account, and the mail goes
  // to the address in small letters.
  auto res = post("  B@Example.COM ");
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_transferred");
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"b@example.com"});
  EXPECT_THAT(mails[0].Data, HasSubstr("Subject: A property has been transferred to you - TallowBrook"));
  // None left with owner A: "3 Quiet St" moved in the step without mail and "1 Main St" now.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.a}), 0);
  // Ownership is held in two columns, and both must change to owner B. The address and bedrooms
  // show that the row itself moved with its details.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1 AND title_owner_id = $1 AND bedrooms = 3 AND "
                    "address_line1 = '1 Main St'",
                    {f.b}),
            1);
  // One for each of the two transfers, so the notification does not depend on whether mail went
  // out.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1", {f.b}), 2);
  std::string summary;
  f.t->QueryRowNoRLS("SELECT summary FROM activity_log WHERE action = 'property.transfer'", {}).Scan(summary);
  EXPECT_EQ(summary, "Transferred property to b@example.com");

  // A fourth transfer within 30 days is refused.
  for (int i = 0; i < 2; ++i)
    f.t->ExecNoRLS("INSERT INTO activity_log (owner_id, action, created_at) VALUES ($1, 'property.transfer', $2)",
                   {f.a, store::FormatTime(kPropertiesNow - std::chrono::hours(24 * 10))});
  // The limit counts log entries: one from the transfer above and two inserted as ten days old
  // make three, so this property would be the fourth within 30 days.
  id = f.create(f.a, "9 Last St");
  EXPECT_EQ(flashErr(post("b@example.com")), "Transfer failed: Maximum 3 property transfers per month");
}

// Follows a property's photos from the first upload to the limit of ten, then changes and deletes
// one. The counts build on each other, so a refused upload that stored something would upset the
// later numbers.
TEST(PropertyPhotos, ScaledStoredLimitedAndDescribed) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St");
  // The file is named photo.jpg whatever the data is; the tests also send PNG data and plain text
  // under that name. The result is read from the redirect, since refusals redirect as well.
  auto upload = [&](const std::string& data, const std::string& alt = "") {
    auto req = multipart(f.request(f.a, "POST", "/x", {}, {{"id", id}}), "photo.jpg", data, alt);
    return f.call(UIPropertyPhotoUpload, req).headers.Get("Location");
  };
  std::string edit = "/app/properties/" + id + "/edit";
  // 201 characters of which the 200th is two bytes: the cut keeps whole characters.
  std::string longAlt = "  " + std::string(199, 'a') + "é" + "z  ";
  // The picture is larger than what is kept. Scaling to a width of 1920 is a factor of 0.48, and
  // 3000 x 0.48 = 1440 keeps its proportions.
  EXPECT_EQ(upload(documents::testimages::Jpeg(4000, 3000), longAlt),
            edit + "?flash=flash.listing_photo_uploaded#photos");
  ASSERT_EQ(f.docs.objects.size(), 1u);
  // References into the map's single entry, valid as long as that entry is not erased.
  auto& [key, stored] = *f.docs.objects.begin();
  EXPECT_THAT(key, ::testing::StartsWith("property-photos/" + id + "/" + f.a + "/"));
  // Measures the stored bytes themselves, so the test sees the size of the scaled picture and not
  // of the upload.
  auto size = documents::readImageSize(stored.second, "image/jpeg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1920);
  EXPECT_EQ(size->height, 1440);
  std::string alt;
  f.t->QueryRowNoRLS("SELECT alt_text FROM property_photos", {}).Scan(alt);
  // The outer blanks go first, then the cut: 199 letters and the é are 200 characters but 201
  // bytes. A cut at 200 bytes would have split the é and left invalid text.
  EXPECT_EQ(alt, std::string(199, 'a') + "é");

  // Pictures claiming 30000 x 30000 or 10000 x 10000 pixels and something that is no picture are
  // refused, unstored.
  // Over the pixel cap, the flash says so in the document library's words.
  for (auto [side, words] : {std::pair{30000, "Image too large (900 megapixels) - maximum is 50"},
                             std::pair{10000, "Image too large (100 megapixels) - maximum is 50"}}) {
    // 30000 x 30000 is 900 million pixels and 10000 x 10000 is 100 million, both over the limit of
    // 50 million.
    std::string target = upload(documents::testimages::PngBomb(side, side));
    ASSERT_TRUE(target.starts_with(edit + "?flash=")) << target;
    // Parsed rather than compared as text, because the message holds blanks and brackets that are
    // escaped in the address.
    http::Values q = http::ParseQuery(target.substr(target.find('?') + 1));
    EXPECT_EQ(q.Get("flash"), std::string("ERR:") + words);
    http::RequestContext ctx;
    // This flash is a finished sentence and not a key such as flash.listing_photo_failed, and
    // flashText has to show it unchanged apart from the "ERR:" mark.
    EXPECT_EQ(html::flashText(ctx, q.Get("flash")), words);
  }
  EXPECT_EQ(upload("%PDF-1.4 not a photo"), edit + "?flash=ERR:flash.listing_photo_failed");
  EXPECT_EQ(f.docs.objects.size(), 1u);

  std::string small = documents::testimages::Png(40, 30, false);
  // With the first photo these nine make ten, so the next upload is the eleventh and is refused.
  for (int i = 0; i < 9; ++i) EXPECT_THAT(upload(small), HasSubstr("listing_photo_uploaded"));
  EXPECT_EQ(upload(small), edit + "?flash=ERR:flash.listing_photo_max");
  EXPECT_EQ(f.docs.objects.size(), 10u);
  // The first photo has position 0, so ten photos end at 9.
  EXPECT_EQ(f.count("SELECT MAX(sort_order) FROM property_photos"), 9);

  // The edit page lists them in order with inline links and no add form at 10.
  auto page = f.request(f.a, "GET", "/x", {}, {{"id", id}});
  auto res = f.call(UIPropertyEdit, page);
  EXPECT_THAT(res.body, HasSubstr("10/10"));
  EXPECT_THAT(res.body, HasSubstr("?inline=1"));
  // The description field is part of the add form, so its absence shows that the form is not
  // offered at the limit.
  EXPECT_THAT(res.body, Not(HasSubstr("id=\"photo_alt_text\"")));
  // A photo without a description is given one by its place in the list, counted from 1. The first
  // has its own text, so the second is the first to need it.
  EXPECT_THAT(res.body, HasSubstr("alt=\"Property photo 2\""));

  std::string photo;
  f.t->QueryRowNoRLS("SELECT id FROM property_photos WHERE sort_order = 0", {}).Scan(photo);
  // Stored as typed, without the outer blanks: the "<b>" is kept in the row and is not stripped on
  // the way in.
  auto altReq = f.request(f.a, "POST", "/x", {{"alt_text", "  Lounge <b>  "}}, {{"id", id}, {"photoID", photo}});
  EXPECT_EQ(f.call(UIPropertyPhotoUpdateAlt, altReq).headers.Get("Location"),
            edit + "?flash=flash.listing_photo_alt_updated#photos");
  f.t->QueryRowNoRLS("SELECT alt_text FROM property_photos WHERE id = $1", {photo}).Scan(alt);
  EXPECT_EQ(alt, "Lounge <b>");
  // The refusal travels through the redirect as a sentence, hence the escaping in the expected
  // target. The description saved just before must survive it.
  auto unreadable = f.request(f.a, "POST", "/x", {{"alt_text", "Bad\xFF\xFE"}}, {{"id", id}, {"photoID", photo}});
  EXPECT_EQ(f.call(UIPropertyPhotoUpdateAlt, unreadable).headers.Get("Location"),
            edit + "?flash=" +
                http::QueryEscape(
                    "ERR:Photo description: holds characters that could not be read. Please type it again."));
  f.t->QueryRowNoRLS("SELECT alt_text FROM property_photos WHERE id = $1", {photo}).Scan(alt);
  EXPECT_EQ(alt, "Lounge <b>");
  auto delReq = f.request(f.a, "POST", "/x", {}, {{"id", id}, {"photoID", photo}});
  EXPECT_EQ(f.call(UIPropertyPhotoDelete, delReq).headers.Get("Location"),
            edit + "?flash=flash.listing_photo_deleted#photos");
  // Deleting a photo takes its file as well; ten objects become nine.
  EXPECT_EQ(f.docs.objects.size(), 9u);
}

// The expiry dates are chosen around today, 1 March in New Zealand: one day past, 30 days ahead
// and 31 days ahead, so both ends of the warning period are covered.
TEST(PropertyRecords, CostsTypesAndExpiry) {
  PropertiesFixture f;
  std::string id = f.create(f.a, "1 Main St");
  auto add = [&](Fields form) {
    auto req = f.request(f.a, "POST", "/x", form, {{"id", id}});
    return f.call(UIPropertyRecordCreate, req).headers.Get("Location");
  };
  std::string page = "/app/properties/" + id + "/records";
  // Today in New Zealand is 2026-03-01.
  EXPECT_EQ(add({{"record_type", " smoke_alarm"}, {"cost", "12.35"}, {"expiry_date", "2026-03-31"}}),
            page + "?flash=flash.record_saved");
  EXPECT_EQ(add({{"record_type", "insurance"}, {"cost", "1.01"}, {"expiry_date", "2026-04-01"}, {"label", "AA"}}),
            page + "?flash=flash.record_saved");
  // A cost left blank is saved as no cost, which is not the same as 0; the date is yesterday and
  // must show as overdue.
  EXPECT_EQ(add({{"record_type", "gas_cert"}, {"cost", ""}, {"expiry_date", "2026-02-28"}}),
            page + "?flash=flash.record_saved");
  EXPECT_EQ(add({{"record_type", "other"}}), page + "?flash=flash.record_saved");
  // A cost that does not read, or is negative, refuses the record instead of dropping the cost.
  for (const char* bad : {"-5", "abc", "1e9", "5,00", "NaN", "0.004", "1.005"})
    EXPECT_EQ(add({{"record_type", "other"}, {"cost", bad}}), page + "?flash=ERR:flash.record_bad_cost") << bad;
  // Types are matched by exact letter case, although blanks around them are ignored, as "
  // smoke_alarm" above shows.
  EXPECT_EQ(add({{"record_type", "Smoke_alarm"}}), page + "?flash=ERR:flash.invalid_record_type");
  // 30 February does not exist, so the whole record is refused and not saved without its date.
  EXPECT_EQ(add({{"record_type", "other"}, {"expiry_date", "2026-02-30"}}), page + "?flash=ERR:flash.could_not_save");
  // Just the four good ones: none of the refused attempts left a row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_records"), 4);
  EXPECT_EQ(f.count("SELECT cost_cents FROM property_records WHERE record_type = 'smoke_alarm'"), 1235);
  EXPECT_EQ(f.count("SELECT cost_cents FROM property_records WHERE record_type = 'insurance'"), 101);
  // The gas certificate with its empty cost and the record sent without a cost field at all.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_records WHERE cost_cents IS NULL"), 2);

  auto req = f.request(f.a, "GET", "/x", {}, {{"id", id}});
  auto res = f.call(UIPropertyRecords, req);
  ASSERT_EQ(res.status, 200);
  const auto& body = res.body;
  // The page writes dates with the day first, and the offsets stand for the order of rows:
  // earliest expiry at the top.
  auto overdue = body.find("28/02/2026"), amber = body.find("31/03/2026"), grey = body.find("01/04/2026");
  ASSERT_NE(overdue, std::string::npos);
  EXPECT_LT(overdue, amber);
  EXPECT_LT(amber, grey);
  // The record without a renewal date comes last.
  EXPECT_LT(grey, body.find("<span class=\"font-medium text-gray-900\">Other</span>"));
  // Date and wording are checked together with their colours: red once past, amber at 30 days, and
  // at 31 days plain grey again. So 30 is the last day count that warns.
  EXPECT_THAT(body,
              HasSubstr("text-red-600 font-semibold\">28/02/2026</div><div class=\"text-xs text-gray-500\">overdue"));
  EXPECT_THAT(body,
              HasSubstr(
                  "text-amber-700 font-medium\">31/03/2026</div><div class=\"text-xs text-gray-500\">30 days away"));
  EXPECT_THAT(body, HasSubstr("text-gray-600\">01/04/2026</div><div class=\"text-xs text-gray-500\">31 days away"));

  std::string rec;
  f.t->QueryRowNoRLS("SELECT id FROM property_records WHERE record_type = 'other'", {}).Scan(rec);
  auto del = f.request(f.a, "POST", "/x", {}, {{"id", id}, {"recID", rec}});
  EXPECT_EQ(f.call(UIPropertyRecordDelete, del).headers.Get("Location"), page + "?flash=flash.record_deleted");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_records"), 3);
}

// Walks the JSON API through its answers with one property, from refused bodies to a second
// delete. The earlier refusals must store nothing, because the id is read later from a table
// expected to hold a single row.
TEST(PropertyAPI, StatusesPartialUpdateAndDelete) {
  PropertiesFixture f;
  // An empty id sends no id parameter at all, which is what the list and create routes get.
  auto json = [&](const std::string& owner, const std::string& method, const std::string& body,
                  void (*fn)(Handler&, http::Request&, http::Response&), const std::string& id = "") {
    auto req = f.request(owner, method, "/properties", {}, id.empty() ? Fields{} : Fields{{"id", id}});
    req.body = body;
    req.headers.Set("Content-Type", "application/json");
    return f.call(fn, req);
  };
  auto res = json("", "GET", "", ListProperties);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(res.body, "{\"error\":\"unauthorized\"}\n");
  // The API says 400 to a malformed id, where the edit page answers 404.
  res = json(f.a, "GET", "", GetProperty, "nope");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body, "{\"error\":\"invalid id\"}\n");
  EXPECT_EQ(json(f.a, "POST", R"({"address_line1":"1 Main St","city":"Napier","postcode":""})", CreateProperty).status,
            422);
  // 40000 is refused as a body that cannot be read, with 400, while the update test's 99 is read
  // and then refused by the field rule with 422.
  EXPECT_EQ(json(f.a, "POST", R"({"address_line1":"1 Main St","city":"Napier","postcode":"4110","bedrooms":40000})",
                 CreateProperty)
                .status,
            400);
  EXPECT_EQ(json(f.a, "POST", "[1]", CreateProperty).status, 400);

  // Three liberties are allowed here: a key in capitals is still recognised, an unknown key is
  // ignored, and the country may come in small letters.
  res = json(f.a, "POST",
             R"({"ADDRESS_LINE1":"1 Main St","city":"Napier","postcode":"4110","bedrooms":3,"country":"au",
                 "hh_heating":{"Compliant":true,"Date":"2024-01-02","Exempt":false},"extra":1})",
             CreateProperty);
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_THAT(res.body, HasSubstr("\"country\":\"AU\""));  // as the form stores it
  EXPECT_THAT(res.body, HasSubstr("\"hh_heating\":{\"Compliant\":true,\"Date\":\"2024-01-02\",\"Exempt\":false}"));
  EXPECT_THAT(res.body, HasSubstr("\"hh_draught\":{\"Compliant\":null,\"Date\":null,\"Exempt\":false}"));
  // The list of keys in the answer is not fixed: a contact name that is not set is left out, while
  // an empty standard is written with nulls.
  EXPECT_THAT(res.body, Not(HasSubstr("landlord_contact_name")));
  std::string id;
  f.t->QueryRowNoRLS("SELECT id FROM properties", {}).Scan(id);
  // The address check is the form's, without regard to letter case, but the API reports it as 409
  // and not in a page.
  EXPECT_EQ(
      json(f.a, "POST", R"({"address_line1":"1 MAIN ST","city":"napier","postcode":"4110"})", CreateProperty).status,
      409);

  // Keys left out keep their values; a key sent as null clears its column; the state is not written.
  res = json(f.a, "PUT", R"({"suburb":"Ahuriri","bathrooms":null,"state":"VIC"})", UpdateProperty, id);
  ASSERT_EQ(res.status, 200) << res.body;
  auto p = f.load(id);
  // bedrooms was not sent in the update and is still 3, and so is the heating standard from the
  // create. The state was sent and must not have been stored.
  EXPECT_EQ(p.Bedrooms, 3);
  EXPECT_EQ(p.Suburb, "Ahuriri");
  EXPECT_EQ(p.HHHeating.Compliant, true);
  EXPECT_FALSE(p.State);
  EXPECT_EQ(json(f.a, "PUT", R"({"city":""})", UpdateProperty, id).status, 422);
  // A well-formed id that no property has: the answer is 404, unlike the 400 for a text that is no
  // id.
  EXPECT_EQ(json(f.a, "PUT", R"({"city":"x"})", UpdateProperty, runtime::New()).status, 404);

  res = json(f.a, "GET", "", ListProperties);
  EXPECT_THAT(res.body, ::testing::StartsWith("[{"));
  // An owner without properties gets an empty array, so a client can loop over the answer without
  // a special case.
  EXPECT_EQ(json(f.b, "GET", "", ListProperties).body, "[]\n");

  res = json(f.a, "DELETE", "", DeleteProperty, id);
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(res.body, "");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties"), 0);
  // The second delete finds nothing and says so, instead of repeating the 204.
  EXPECT_EQ(json(f.a, "DELETE", "", DeleteProperty, id).status, 404);
  // The create opened the owner's period and the delete closed it from the same start.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_ownership_history WHERE property_id = $1 AND owner_id = $2 AND "
                    "owner_email IS NOT NULL AND reason = 'created' AND to_date IS NULL",
                    {id, f.a}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_ownership_history c JOIN property_ownership_history o ON "
                    "o.property_id = c.property_id AND o.reason = 'created' WHERE c.property_id = $1 AND "
                    "c.reason = 'deleted_by_owner' AND c.from_date = o.from_date AND c.to_date IS NOT NULL",
                    {id}),
            1);
}

// The JSON list pages newest first with the id as tie-break; the pages together hold every property
// of the owner once, and another owner's property is no cursor.
TEST(PropertyAPI, ListPagesByCursor) {
  PropertiesFixture f;
  // Listed in the order the pages must come in. The second and third share their creation time and
  // differ by id, with the smaller id first. Two rows to a page puts the page break exactly
  // between them, where a cursor on the time alone would skip or repeat one.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"00000000-0000-4000-8000-000000000003", "2026-01-03 10:00:00"},
      {"00000000-0000-4000-8000-000000000002", "2026-01-02 10:00:00"},
      {"00000000-0000-4000-8000-000000000005", "2026-01-02 10:00:00"},
      {"00000000-0000-4000-8000-000000000001", "2026-01-01 10:00:00"},
      {"00000000-0000-4000-8000-000000000004", "2025-12-31 10:00:00"}};
  for (const auto& [id, created] : rows)
    f.t->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, created_at) VALUES ($1, $2, 'x', 'Napier', $3)",
        {id, f.a, created});
  const std::string other = "00000000-0000-4000-8000-000000000009";
  // Owner B's property has two uses: it must not appear in owner A's pages, and its id serves
  // below as a cursor from outside the account.
  f.t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'y', 'Napier')",
                 {other, f.b});
  // Leaves the "?" out when there is no query, so the call without parameters is tested as a
  // client would send it.
  auto list = [&](const Fields& query) {
    std::string target = "/properties";
    http::Values v;
    for (const auto& [k, val] : query) v.Add(k, val);
    if (!query.empty()) target += "?" + v.Encode();
    auto req = f.request(f.a, "GET", target);
    return f.call(ListProperties, req);
  };

  std::vector<std::string> seen;
  std::string cursor;
  // Five rows at two to a page need three pages. The bound of 5 keeps a cursor that never ends
  // from looping for good; repeated rows would then fail the comparison with want.
  for (int page = 0; page < 5; ++page) {
    Fields q = {{"limit", "2"}};
    if (!cursor.empty()) q.push_back({"cursor", cursor});
    auto res = list(q);
    ASSERT_EQ(res.status, 200) << res.body;
    auto arr = nlohmann::json::parse(res.body);
    EXPECT_LE(arr.size(), 2u);
    for (const auto& p : arr) seen.push_back(p.at("id").get_ref<const std::string&>());
    cursor = res.headers.Get("X-Next-Cursor");
    if (cursor.empty()) break;
  }
  std::vector<std::string> want;
  for (const auto& r : rows) want.push_back(r.first);
  // Comparing the whole sequence catches missing, repeated and misplaced rows together.
  EXPECT_EQ(seen, want);

  // Without limit or cursor the first page is the whole (short) list, with no next cursor.
  auto all = list({});
  EXPECT_EQ(nlohmann::json::parse(all.body).size(), 5u);
  EXPECT_EQ(all.headers.Get("X-Next-Cursor"), "");
  // An id that exists but belongs to someone else gives an empty list, while text that is no id is
  // an error, as the cases below show.
  EXPECT_EQ(list({{"cursor", other}}).body, "[]\n");
  // Zero and 501 lie outside the range, "2x" is a number with a rest, and an empty limit is not
  // the same as none. Each answer names the parameter at fault.
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"limit", "0"}, {"limit", "501"}, {"limit", "2x"}, {"limit", ""}, {"cursor", "nope"}}) {
    auto bad = list({{k, v}});
    EXPECT_EQ(bad.status, 400) << k << "=" << v;
    EXPECT_EQ(bad.body, "{\"error\":\"invalid " + k + "\"}\n") << k << "=" << v;
  }
}

// Calls the form reading and the redirect rule directly, without a database; stored stands for the
// row before the save.
TEST(PropertyForm, ListingFromFormRules) {
  model::Property stored;
  stored.ListingStatus = "listed";
  stored.PetsOK = true;
  http::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  req.body = "asking_rent=452&listing_description=%3Cb%3ECall%3C%2Fb%3E+me+at+a%40b.co";
  auto v = listingFromForm(req, stored);
  // A listed property whose toggle is not sent becomes unlisted, in contrast to a leased one,
  // which keeps its status. In the same way the stored yes for pets turns to no.
  EXPECT_EQ(v.status, "unlisted");
  EXPECT_EQ(v.petsOK, false);
  EXPECT_FALSE(v.smokersOK);
  EXPECT_EQ(v.askingRentCents, 45200);
  EXPECT_EQ(v.description, "Call me at");
  // A target has to begin with "/app/", with the closing slash. "//evil/app/" begins with a slash
  // too, but a browser reads it as another host, so it falls back to the list.
  EXPECT_EQ(updateRedirectTarget("/app/", "f"), "/app/?flash=f");
  EXPECT_EQ(updateRedirectTarget("/app", "f"), "/app/properties?flash=f");
  EXPECT_EQ(updateRedirectTarget("//evil/app/", "f"), "/app/properties?flash=f");
}

}  // namespace
}  // namespace handler

#include "handler/properties/property_history.h"

namespace handler {
namespace {

// Calls the two recording functions directly and counts what they write. The edition is read from
// cfg at each call, so one fixture serves both.
TEST(AddressHistory, AnonymousRowsByAddressInTheCloudEditionOnly) {
  PropertiesFixture f;
  // A form's national address id is kept when the address list holds it under the typed line.
  f.t->ExecNoRLS("INSERT INTO linz_addresses (address_id, full_address) VALUES (77, '1 Main St, Wellington')");
  std::string withLinz = f.create(f.a, "1 Main St", {{"linz_address_id", "77"}});
  // Made without an address id; it is the property whose expense must leave no trace.
  std::string without = f.create(f.a, "2 Side Rd");
  std::string tenant = runtime::New(), tenancy = runtime::New();
  f.t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1, $2, 'T')", {tenant, f.a});
  f.t->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1, $2, $3, $4, '2025-01-01')",
      {tenancy, f.a, withLinz, tenant});
  auto day = std::chrono::sys_days{std::chrono::year{2026} / 2 / 27};

  // Run first while the table is still empty, so the zero proves that this edition writes nothing.
  f.cfg.AppEnv = "self-hosted";
  recordRentIncome(f.h, f.a, tenancy, 50000, day);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_history"), 0);

  f.cfg.AppEnv = "prod";
  recordRentIncome(f.h, f.a, tenancy, 50000, day);
  // The tenancy exists and has an address id, so its owner is the one thing that can stop this
  // call.
  recordRentIncome(f.h, f.b, tenancy, 50000, day);  // not owner B's tenancy
  recordExpenseHistory(f.h, f.a, withLinz, "repairs", 12000, day);
  recordExpenseHistory(f.h, f.a, without, "repairs", 12000, day);  // no address id
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_history WHERE linz_address_id = 77 AND amount_cents = 50000 AND "
                    "txn_date = '2026-02-27'"),
            1);
  // The count above names the expected row; this one without conditions shows that owner B's call
  // added none, under any values.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_history"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM expense_history WHERE category = 'repairs' AND expense_date = '2026-02-27'"),
            1);
}

}  // namespace
}  // namespace handler

namespace handler {
namespace {

// Changes one property's row step by step and looks at the list after each change.
TEST(PropertyList, EmptyArchivedAndManagerViews) {
  PropertiesFixture f;
  auto list = [&](const std::string& owner) {
    auto req = f.request(owner, "GET", "/app/properties");
    return f.call(UIPropertiesList, req).body;
  };
  std::string empty = list(f.a);
  EXPECT_THAT(empty, HasSubstr("No properties yet. Add your first property to get started."));
  EXPECT_THAT(empty, Not(HasSubstr("properties-table")));

  std::string id = f.create(f.a, "1 Main St");
  // The postcode is blanked as well, which the form would refuse, to see how the address line
  // looks without one.
  f.t->ExecNoRLS("UPDATE properties SET archived_at = '2026-01-01 00:00:00', postcode = ''");
  std::string archived = list(f.a);
  EXPECT_THAT(archived, HasSubstr("properties-table"));
  EXPECT_THAT(archived, HasSubstr("Archived"));
  // An archived property can still be removed from the list, but its row has no data-href and so
  // does not lead to the property.
  EXPECT_THAT(archived, HasSubstr("href=\"/app/properties/" + id + "/delete\""));
  EXPECT_THAT(archived, HasSubstr("Wellington, </div>"));
  EXPECT_THAT(archived, Not(HasSubstr("data-href=\"")));

  // A manager's open assignment marks the landlord's row; a manager's own view has no marks.
  f.t->ExecNoRLS("UPDATE properties SET archived_at = NULL");
  std::string pm = f.t.AddOwner("pm@example.com", "NZ", "pm");
  // With a company name set, the mark uses it in place of the account's name.
  f.t->ExecNoRLS("UPDATE owners SET pm_company_name = 'Harbour PM' WHERE id = $1", {pm});
  f.t->ExecNoRLS(
      "INSERT INTO pm_property_assignments (property_id, pm_owner_id, granted_by, owner_id) VALUES ($1, $2, $3, $3)",
      {id, pm, f.a});
  EXPECT_THAT(list(f.a), HasSubstr("Managed by Harbour PM"));
  // The assignment stays open here; what hides the mark is the type of the account that looks at
  // the list. The type is set back afterwards, so the last check depends on the assignment alone.
  f.t->ExecNoRLS("UPDATE owners SET account_type = 'pm' WHERE id = $1", {f.a});
  EXPECT_THAT(list(f.a), Not(HasSubstr("Managed by")));
  f.t->ExecNoRLS("UPDATE owners SET account_type = 'landlord' WHERE id = $1", {f.a});
  // Ending the assignment is enough to take the mark away; its row stays in the table.
  f.t->ExecNoRLS("UPDATE pm_property_assignments SET ended_at = '2026-01-01 00:00:00'");
  EXPECT_THAT(list(f.a), Not(HasSubstr("Managed by")));
}

// The SQLite half of the search cases that also run on PostgreSQL, so both databases are held to
// the same results.
TEST(PropertyList, SearchFindsWhatAScanOfTheAccountFinds) {
  PropertiesFixture f;
  // Takes the case's whole form, whose first field must be address_line1, because the id is looked
  // up by form[0].
  const auto create = [&](const std::string& owner, const Fields& form) {
    auto req = f.request(owner, "POST", "/app/properties", form);
    auto res = f.call(UIPropertyCreate, req);
    f.clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(res.status, 303) << res.body;
    std::string id;
    f.t->QueryRowNoRLS("SELECT id FROM properties WHERE owner_id = $1 AND address_line1 = $2", {owner, form[0].second})
        .Scan(id);
    return store::NormalizeID(id);
  };
  const auto edit = [&](const std::string& owner, const std::string& id, const Fields& form) {
    auto req = f.request(owner, "POST", "/app/properties/" + id, form, {{"id", id}});
    EXPECT_EQ(f.call(UIPropertyUpdate, req).status, 303);
  };
  const auto list = [&](const std::string& owner, const std::string& target) {
    auto req = f.request(owner, "GET", target);
    return f.call(UIPropertiesList, req).body;
  };
  propertysearchcases::findsWhatAScanFinds(f.t.db(), create, edit, list, f.a, f.b);
}

TEST(PropertyList, PagedAndSearchedInSQL) {
  PropertiesFixture f;
  // 55 properties are one full page of 50 and a rest of 5. The seventh alone gets a suburb, so a
  // search for that word has one answer.
  for (int i = 1; i <= 55; ++i)
    f.create(f.a, std::to_string(i) + " Kauri Street", i == 7 ? Fields{{"suburb", "Ponsonby"}} : Fields{});
  auto list = [&](const std::string& path) {
    auto req = f.request(f.a, "GET", path);
    return f.call(UIPropertiesList, req).body;
  };
  // Counts rows by the link attribute that a row of the list carries. Moving on by one after a hit
  // keeps find from returning the same place again.
  auto rows = [](const std::string& body) {
    int n = 0;
    for (size_t at = 0; (at = body.find("data-href=\"/app/properties/", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // Newest first: the 55th property heads the first page, the first ends the last.
  const std::string first = list("/app/properties");
  EXPECT_EQ(rows(first), 50);
  EXPECT_THAT(first, HasSubstr("Showing 1-50 of 55"));
  // The angle brackets pin the whole text of the cell; without them "1 Kauri Street" would also be
  // found inside "51 Kauri Street".
  EXPECT_THAT(first, HasSubstr(">55 Kauri Street<"));
  EXPECT_THAT(first, Not(HasSubstr(">1 Kauri Street<")));
  const std::string last = list("/app/properties?page=2");
  EXPECT_EQ(rows(last), 5);
  EXPECT_THAT(last, HasSubstr(">1 Kauri Street<"));
  EXPECT_THAT(last, HasSubstr("href=\"/app/properties?page=1\""));
  // The search reads the address fields in SQL; another owner's properties never match.
  EXPECT_EQ(rows(list("/app/properties?q=ponsonby")), 1);
  EXPECT_EQ(rows(list("/app/properties?q=5+Kauri")), 6);  // 5, 15, 25, 35, 45, 55
  f.create(f.b, "99 Other Road");
  // Owner B has a matching property, so a search that ignored the owner would show it. The message
  // also tells an empty search result from an empty account.
  EXPECT_THAT(list("/app/properties?q=Other"), HasSubstr("No properties match"));
  // The count follows the owner's properties as they come and go, and no other owner's.
  EXPECT_THAT(list("/app/properties"), HasSubstr("Showing 1-50 of 55"));
  const std::string newest = f.create(f.a, "56 Kauri Street");
  EXPECT_THAT(list("/app/properties"), HasSubstr("Showing 1-50 of 56"));
  // Both ids are ready before the loop body runs, so the 57th property is created before the 56th
  // is removed. With both gone the count is back to 55.
  for (const std::string& id : {newest, f.create(f.a, "57 Kauri Street")}) {
    auto post = f.request(f.a, "POST", "/x", {}, {{"id", id}});
    EXPECT_EQ(f.call(UIPropertyDeletePost, post).headers.Get("Location"),
              "/app/properties?flash=flash.property_deleted");
  }
  EXPECT_THAT(list("/app/properties"), HasSubstr("Showing 1-50 of 55"));
  EXPECT_EQ(rows(list("/app/properties?page=2")), 5);
}

// A property added is looked for among the owner's by its address as the checks compare it: each
// check reads the owner's index of those addresses, not every property the owner has (with the
// statistics the server takes at its start, after the migrations).
TEST(Properties, DuplicateChecksReadTheOwnersAddressIndex) {
  PropertiesFixture f;
  // Gives the planner a table with enough rows of one owner for the choice of index to matter.
  for (int i = 0; i < 40; ++i) f.create(f.a, std::to_string(i + 1) + " Long Road");
  f.create(f.b, "1 Long Road");
  // Taken after the rows are in, so the plans below are chosen with statistics that describe them.
  f.t->RefreshStatistics();
  std::string linz, address;
  f.t->WithOwnerRead(f.a, [&](store::Querier& q) {
    // The number need not exist as an address id: the plan is asked for, not the rows.
    linz = store::sqlitetest::QueryPlan(q, duplicateLinzSQL(), {q.OwnerID(), std::int64_t{1234}});
    address = store::sqlitetest::QueryPlan(q, duplicateAddressSQL(), {q.OwnerID(), "7 long road", "wellington"});
  });
  // All the columns compared appear as index conditions, so the search goes straight to the
  // matching entries. With owner_id alone it would walk through all of the owner's properties.
  EXPECT_THAT(linz, HasSubstr("INDEX idx_properties_owner_linz_address (owner_id=? AND linz_address_id=?)"));
  EXPECT_THAT(address, HasSubstr("INDEX idx_properties_owner_typed_address (owner_id=? AND <expr>=? AND <expr>=?)"));
  // The index finds what the check found before it: the same address as typed otherwise, and not
  // an archived one.
  const std::string archived = f.create(f.a, "90 Gone Street");
  f.t->ExecNoRLS("UPDATE properties SET archived_at = '2025-01-01T00:00:00Z' WHERE id = $1", {archived});
  // One match and three near misses: another city, a house number that merely begins like an
  // existing one, since the road ends at 40, and the archived address.
  const struct {
    const char* address;
    const char* city;
    bool duplicate;
  } cases[] = {
      {" 7 LONG road ", "WELLINGTON", true},
      {"7 Long Road", "Napier", false},
      {"77 Long Road", "Wellington", false},
      {"90 gone street", "Wellington", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Carries address and city and nothing else, so the answer comes from the comparison of the
    // typed address and not from an address id.
    model::PropertyRequest r;
    r.AddressLine1 = c.address;
    r.City = c.city;
    bool found = false;
    f.t->WithOwnerRead(f.a, [&](store::Querier& q) { found = isDuplicate(q, r); });
    EXPECT_EQ(found, c.duplicate);
  }
}

}  // namespace
}  // namespace handler
