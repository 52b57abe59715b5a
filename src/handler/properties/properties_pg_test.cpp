// The property register's statements on PostgreSQL with row-level security, as the application
// role: add, edit, list, photos, records, the JSON API, removal with dependants (in foreign-key
// order) and transfer, each checked against what the database then holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "documents/testimages.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_search_cases.h"
#include "http/url.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

using ::testing::HasSubstr;

// 21:00 UTC on 28 February 2026 is 10:00 on 1 March in New Zealand, which is then 13 hours ahead.
// The two calendars disagree on the date, so a count of days made in UTC would come out one day
// off in the expectations below.
const runtime::TimePoint kPropertiesPgNow =
    std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// Document store held in a map, so a test can put a file in place and later see that a handler
// removed it. Content types are dropped. GetObject throws std::out_of_range for a key that was not
// stored, while Delete of such a key does nothing.
class MemoryDocs : public store::DocumentStore {
 public:
  std::map<std::string, std::string> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view key, std::string_view) override { return "/d/" + std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return "/d/" + std::string(key); }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// One test's database, clock, settings, document store and the handler wired to them. The handler
// holds plain pointers to its neighbours, so it stands last: members are destroyed in reverse
// order, and the handler goes before what it points at.
struct PG {
  runtime::FakeClock clock{kPropertiesPgNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  MemoryDocs docs;
  Handler h;

  // Opens the database first, because h.DB borrows the raw pointer from db, which keeps ownership.
  // No mail server is set in cfg, and the transfer test below counts on that.
  PG() {
    db = pgtest::OpenWithTwoOwners("properties", kA, kB, nullptr);
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }

  // Builds a request as it would look after the session and the router have done their work: the
  // account is loaded into r.ctx and params carry path values such as id. The fields are
  // form-encoded into the body whatever the method is. Callers that need another body or target
  // overwrite it afterwards.
  http::Request request(const std::string& owner, const std::string& method, const Fields& fields = {},
                        const Fields& params = {}) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = method;
    if (!owner.empty()) {
      // Loading goes through the database, so an owner that is not there shows up here by id. It
      // is an EXPECT, so the request is still built and the test runs on.
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& p : params) r.params.push_back(p);
    return r;
  }
  // Takes the request by value: the handler works on a copy, and a caller's named request stays as
  // it was built.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), http::Request req) {
    http::Response res;
    fn(h, req, res);
    return res;
  }
  // Counted as the superuser, who sees every row.
  long long count(const std::string& sql, store::Args args = {}) {
    // Starts at -1, a value no COUNT can give, so a query that leaves n alone cannot pass for zero
    // rows.
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // Adds a property through the form handler, so the row has been through the same rules as a
  // user's. The extra fields follow the three basic ones. The address has to be given exactly as
  // it will be stored, because the id is looked up by it afterwards.
  std::string create(const std::string& owner, const std::string& address, const Fields& extra = {}) {
    Fields f = {{"address_line1", address}, {"city", "Wellington"}, {"postcode", "6011"}};
    f.insert(f.end(), extra.begin(), extra.end());
    auto res = call(UIPropertyCreate, request(owner, "POST", f));
    EXPECT_EQ(res.status, 303) << res.body;
    // Moves the fake clock on, so whatever is stamped from it differs between two properties made
    // in a row.
    clock.Advance(std::chrono::seconds(1));
    std::string id;
    // The redirect after a create leads to the list and carries no id, so the id is read back by
    // owner and address.
    db->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {owner, address})
          .Scan(id);
    });
    return id;
  }
  // Reads the row as superuser, whoever owns it. The select list has to be model::propertyColumns
  // because scanProperty takes the values in that order.
  model::Property load(const std::string& id) {
    model::Property p;
    db->WithAdmin([&](store::Querier& q) {
      auto row =
          q.QueryRow("SELECT " + std::string(model::propertyColumns) + " FROM properties WHERE id = $1::uuid", {id});
      model::scanProperty(p, row);
    });
    return p;
  }
};

// The tests assert on this instead of skipping, so a run without a cluster fails visibly.
bool haveCluster() { return !pgtest::AdminURL().empty(); }

// Runs the search cases shared with the SQLite tests. The three lambdas hide how this database is
// driven; the cases see owner ids, forms and page text.
TEST(PropertiesOnPostgres, ListSearchFindsWhatAScanOfTheAccountFinds) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PG f;
  // Unlike the fixture's create, this takes the whole form from the case. The first field must be
  // address_line1, since form[0] is what the id is looked up by.
  const auto create = [&](const std::string& owner, const Fields& form) {
    auto res = f.call(UIPropertyCreate, f.request(owner, "POST", form));
    EXPECT_EQ(res.status, 303) << res.body;
    f.clock.Advance(std::chrono::seconds(1));
    std::string id;
    f.db->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2",
                 {owner, form[0].second})
          .Scan(id);
    });
    return store::NormalizeID(id);
  };
  const auto edit = [&](const std::string& owner, const std::string& id, const Fields& form) {
    EXPECT_EQ(f.call(UIPropertyUpdate, f.request(owner, "POST", form, {{"id", id}})).status, 303);
  };
  const auto list = [&](const std::string& owner, const std::string& target) {
    auto req = f.request(owner, "GET");
    // Replaces the fixed "/x" that request() sets, because the search text and page travel in the
    // query string.
    http::SetTarget(req, target);
    return f.call(UIPropertiesList, req).body;
  };
  propertysearchcases::findsWhatAScanFinds(*f.db, create, edit, list, kA, kB);
}

// One long pass in which later steps build on earlier ones: the property made first is edited,
// listed, given a photo and a record, and counted again by the JSON paging. Reordering the steps
// changes what those counts see.
TEST(PropertiesOnPostgres, AddEditListPhotosRecordsAPI) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PG f;
  std::string id = f.create(kA, "1 Main St",
                            {{"hh_heating_compliant", "exempt"},
                             {"hh_heating_date", "2024-03-01"},
                             {"estimated_value", "650000.50"},
                             {"bedrooms", "3"}});
  // Differs from the stored address by a leading blank and by letter case in both street and city.
  // The refusal comes back as text in the page, not as an error status.
  auto dup =
      f.call(UIPropertyCreate,
             f.request(kA, "POST", {{"address_line1", " 1 MAIN ST"}, {"city", "wellington"}, {"postcode", "6011"}}));
  EXPECT_THAT(dup.body, HasSubstr("This property is already in your account"));
  f.create(kA, "12 Rātā Street");
  // Capital letters with macrons have to fold to their small forms too; a comparison folding ASCII
  // alone would take this for a new address.
  dup = f.call(UIPropertyCreate,
               f.request(kA, "POST",
                         {{"address_line1", "12 RĀTĀ STREET"}, {"city", "Wellington"}, {"postcode", "6011"}}));
  EXPECT_THAT(dup.body, HasSubstr("This property is already in your account"));
  auto p = f.load(id);
  // "exempt" is a choice of the same select as compliant, but it is stored as a flag of its own
  // and leaves Compliant empty.
  EXPECT_TRUE(p.HHHeating.Exempt);
  EXPECT_FALSE(p.HHHeating.Compliant);
  EXPECT_EQ(p.HHHeating.Date, "2024-03-01");
  // Money is held in whole cents: 650000.50 becomes 65000050.
  EXPECT_EQ(p.EstimatedValueCents, 65000050);

  // Puts the property into a state the add form did not give it. Exec returns the number of rows
  // changed, so the 1 also proves that the id matched.
  f.db->WithAdmin([&](store::Querier& q) {
    EXPECT_EQ(
        q.Exec("UPDATE properties SET listing_status = 'leased', listing_asking_rent_cents = 45099 WHERE id = $1::uuid",
               {id}),
        1);
  });
  // The form is sent without listing_active. For a leased property that must not be read as taking
  // it off the list, so the status stays "leased" while the other listing fields are saved.
  auto saved = f.call(UIPropertyUpdate, f.request(kA, "POST",
                                                  {{"address_line1", "1 Main St"},
                                                   {"city", "Wellington"},
                                                   {"postcode", "6011"},
                                                   {"asking_rent", "450.99"},
                                                   {"available_from", "2026-04-01"},
                                                   {"amenities", "furnished"},
                                                   {"acc_hoist", "on"}},
                                                  {{"id", id}}));
  ASSERT_EQ(saved.status, 303) << saved.body;
  p = f.load(id);
  EXPECT_EQ(p.ListingStatus, "leased");
  EXPECT_EQ(p.ListingAskingRentCents, 45099);
  EXPECT_EQ(p.ListingAvailableDate, "2026-04-01");
  EXPECT_TRUE(p.Accessibility.Hoist);
  // The edit left the heating date out, and a field left out of the form clears its column: the
  // 2024-03-01 from the create is gone.
  EXPECT_FALSE(p.HHHeating.Date);
  EXPECT_FALSE(p.ListingSlug);  // not listed: no public page
  // Listed through the form: the public page's address, one across accounts (another owner's
  // property at the same address takes a suffix).
  const std::string other = f.create(kB, "1 Main St");
  // The order matters: owner A is listed first and gets the plain slug, so owner B's property is
  // the one that has to take a suffix.
  for (auto [owner, prop] : {std::pair{kA, id}, std::pair{kB, other}})
    ASSERT_EQ(f.call(UIPropertyUpdate, f.request(owner, "POST",
                                                 {{"address_line1", "1 Main St"},
                                                  {"city", "Wellington"},
                                                  {"postcode", "6011"},
                                                  {"listing_active", "on"}},
                                                 {{"id", prop}}))
                  .status,
              303);
  EXPECT_EQ(f.load(id).ListingSlug, "1-main-st-wellington");
  EXPECT_THAT(f.load(other).ListingSlug.value_or(""), ::testing::MatchesRegex("1-main-st-wellington-[0-9a-f]{4}"));

  auto list = f.call(UIPropertiesList, f.request(kA, "GET"));
  EXPECT_THAT(list.body, HasSubstr("1 Main St"));
  EXPECT_EQ(f.call(UIPropertyEdit, f.request(kB, "GET", {}, {{"id", id}})).status, 404);

  // A photo.
  http::Request up = f.request(kA, "POST", {}, {{"id", id}});
  std::string bnd = "b0undary";
  // Written out by hand: a blank line ends the part's headers, and the line break before the
  // closing boundary belongs to the boundary and not to the picture.
  up.body = "--" + bnd + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n\r\n" +
            documents::testimages::Png(30, 20, false) + "\r\n--" + bnd + "--\r\n";
  up.headers.Set("Content-Type", "multipart/form-data; boundary=" + bnd);
  EXPECT_THAT(f.call(UIPropertyPhotoUpload, up).headers.Get("Location"), HasSubstr("listing_photo_uploaded"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_photos WHERE property_id = $1::uuid", {id}), 1);
  EXPECT_EQ(f.call(UIPropertyEdit, f.request(kA, "GET", {}, {{"id", id}})).status, 200);

  // A record, listed with its days to expiry.
  auto rec =
      f.call(UIPropertyRecordCreate,
             f.request(kA, "POST", {{"record_type", "insurance"}, {"cost", "12.35"}, {"expiry_date", "2026-03-31"}},
                       {{"id", id}}));
  EXPECT_THAT(rec.headers.Get("Location"), HasSubstr("flash.record_saved"));
  auto page = f.call(UIPropertyRecords, f.request(kA, "GET", {}, {{"id", id}}));
  // From 1 March, today's date in New Zealand, to 31 March is 30 days. Counted from the UTC date,
  // 28 February, it would be 31.
  EXPECT_THAT(page.body, HasSubstr("30 days away"));

  // The JSON API.
  http::Request post = f.request(kA, "POST");
  // Replaces the encoded form that request() wrote. The form Content-Type stays on the request,
  // and the handler still reads the body as JSON.
  post.body = R"({"address_line1":"2 Side Rd","city":"Napier","postcode":"4110","hh_draught":{"Exempt":true}})";
  auto made = f.call(CreateProperty, post);
  ASSERT_EQ(made.status, 201) << made.body;
  std::string apiID;
  f.db->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM properties WHERE address_line1 = '2 Side Rd'").Scan(apiID);
  });
  // The JSON list pages one property at a time through every property of the owner, newest first.
  {
    int owned = int(f.count("SELECT count(*) FROM properties WHERE owner_id = $1::uuid", {kA})), listed = 0;
    std::string cursor, first;
    // The bound allows one page more than there are properties, so a cursor that never ran out
    // would end the loop and show as a wrong count. With the three properties made above, listed
    // must reach 3; an empty last page adds nothing.
    for (int page = 0; page <= owned; ++page) {
      http::Request get = f.request(kA, "GET");
      http::SetTarget(get, cursor.empty() ? "/properties?limit=1" : "/properties?limit=1&cursor=" + cursor);
      auto res = f.call(ListProperties, get);
      ASSERT_EQ(res.status, 200) << res.body;
      if (page == 0) first = res.body;
      if (res.body != "[]\n") ++listed;
      cursor = res.headers.Get("X-Next-Cursor");
      if (cursor.empty()) break;
    }
    EXPECT_EQ(listed, owned);
    EXPECT_THAT(first, HasSubstr("2 Side Rd"));
  }
  // Sends two keys. The heating standard is replaced as a whole, while the draught standard, not
  // mentioned here, must keep the exemption it was created with.
  http::Request put = f.request(kA, "PUT", {}, {{"id", apiID}});
  put.body = R"({"bedrooms":2,"hh_heating":{"Compliant":true,"Date":"2025-01-02"}})";
  auto upd = f.call(UpdateProperty, put);
  ASSERT_EQ(upd.status, 200) << upd.body;
  EXPECT_THAT(upd.body, HasSubstr("\"hh_heating\":{\"Compliant\":true,\"Date\":\"2025-01-02\",\"Exempt\":false}"));
  EXPECT_THAT(upd.body, HasSubstr("\"hh_draught\":{\"Compliant\":null,\"Date\":null,\"Exempt\":true}"));
  EXPECT_EQ(f.call(GetProperty, f.request(kB, "GET", {}, {{"id", apiID}})).status, 404);
  // Owner B's attempt comes first, so the 204 that follows also shows that the property was still
  // there for its owner.
  EXPECT_EQ(f.call(DeleteProperty, f.request(kB, "DELETE", {}, {{"id", apiID}})).status, 404);
  EXPECT_EQ(f.call(DeleteProperty, f.request(kA, "DELETE", {}, {{"id", apiID}})).status, 204);
  // Checked after the delete: the history outlives the property, and the row that opened the
  // period is left open.
  EXPECT_EQ(
      f.count("SELECT count(*) FROM property_ownership_history WHERE property_id = $1::uuid AND owner_id = $2::uuid "
              "AND owner_email = 'a@example.com' AND reason = 'created' AND to_date IS NULL",
              {apiID, kA}),
      1);
  // The end of ownership is a second row that takes over from_date from the opening one, so the
  // closing row alone tells the whole period.
  EXPECT_EQ(f.count("SELECT count(*) FROM property_ownership_history WHERE property_id = $1::uuid AND "
                    "reason = 'deleted_by_owner' AND to_date IS NOT NULL AND from_date = (SELECT from_date FROM "
                    "property_ownership_history WHERE property_id = $1::uuid AND reason = 'created')",
                    {apiID}),
            1);
}

// Hangs rows on a property at several depths and removes it through the handler, then moves a
// second property to owner B through the same handler.
TEST(PropertiesOnPostgres, RemovalInForeignKeyOrderAndTransfer) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  PG f;
  std::string id = f.create(kA, "1 Main St");
  std::string tenant = runtime::New(), tenancy = runtime::New(), insp = runtime::New(), doc = runtime::New();
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'T')", {tenant, kA});
    // The tenancy ended on 2026-02-01, before the clock's date. A current tenancy would make the
    // handler refuse the removal.
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-01-01', '2026-02-01', now())",
        {tenancy, kA, id, tenant});
    q.Exec(
        "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-06-01', 'routine')",
        {insp, kA, id, tenancy});
    q.Exec("INSERT INTO inspection_items (owner_id, inspection_id, room) VALUES ($1::uuid, $2::uuid, 'Lounge')",
           {kA, insp});
    q.Exec(
        "INSERT INTO documents (id, owner_id, tenancy_id, s3_key, filename) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "'k2', 'lease.pdf')",
        {doc, kA, tenancy});
    // The expense points both at the property and, through receipt_doc_id, at the tenancy's
    // document. A removal that took the document first would break that reference.
    q.Exec(
        "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date, "
        "receipt_doc_id) VALUES ($1::uuid, $2::uuid, 'repairs', 'Tap', 5000, '2025-05-01', $3::uuid)",
        {kA, id, doc});
    moneyseed::rent(q, kA, id, "2025-01-01", 50000);
    q.Exec("INSERT INTO property_records (owner_id, property_id, record_type) VALUES ($1::uuid, $2::uuid, 'other')",
           {kA, id});
  });
  f.docs.objects["k2"] = "%PDF";
  auto res = f.call(UIPropertyDeletePost, f.request(kA, "POST", {}, {{"id", id}}));
  ASSERT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_deleted") << res.body;
  // Counted over both owners as superuser, so a row left behind is found whoever it belongs to.
  // tenancy_tenants is checked as well, though nothing above inserts into it directly.
  for (const char* table : {"properties", "tenancies", "tenancy_tenants", "inspections", "inspection_items",
                            "documents", "expenses", "rent_schedule", "property_records"})
    EXPECT_EQ(f.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_TRUE(f.docs.objects.empty());

  std::string moving = f.create(kA, "9 Moving St", {{"bedrooms", "2"}});
  res = f.call(UIPropertyDeletePost, f.request(kA, "POST", {{"transfer_email", "B@example.com"}}, {{"id", moving}}));
  // Without a mail server the move goes through, and the flash says that the new owner was not
  // mailed. The notification counted below is written all the same.
  ASSERT_EQ(res.headers.Get("Location"), "/app/properties?flash=ERR:flash.property_transferred_not_mailed") << res.body;
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid AND bedrooms = 2", {kB}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {kA}), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1::uuid", {kB}), 1);
}

}  // namespace
}  // namespace handler
