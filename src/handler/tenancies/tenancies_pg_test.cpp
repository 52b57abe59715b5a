// The tenancy record's statements on PostgreSQL with row-level security, as the application role:
// create and update posts with reminders and rent rows, the list with arrears, the JSON API, the
// inbox, the timeline, the bond top-up and the agreement draft.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include <chrono>
#include <map>

#include "handler/tenancies/arrears_totals_cases.h"
#include "handler/tenancies/first_reminders_cases.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "handler/tenancies/tenancy_inbox.h"
#include "handler/tenancies/tenancy_tx.h"
#include "handler/tenancies/timeline.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 2026-03-01 10:00 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
// Owner A holds the rows the tests work on. Owner B stands for a stranger, whose requests for them
// must end in a 404, an empty list or a redirect.
const std::string kTenanciesPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kTenanciesPgB = "bbbbbbbb-0000-4000-8000-000000000002";

// Kept in memory; two requests may store at once.
struct MemoryDocs : store::DocumentStore {
  // Guards objects inside the methods below. The tests also read objects directly, without the
  // lock, which works because they do so after the storing threads are joined.
  std::mutex mu;
  std::map<std::string, std::string> objects;
  // Deleting a key that is not held does nothing, since map::erase accepts an absent key.
  void Delete(std::string_view key) override {
    std::lock_guard l(mu);
    objects.erase(std::string(key));
  }
  // Returns a copy made under the lock. An unknown key throws std::out_of_range from at(), so a
  // lookup under a wrong key fails at once instead of passing as an empty file.
  std::string GetObject(std::string_view key) override {
    std::lock_guard l(mu);
    return objects.at(std::string(key));
  }
  std::string PresignGet(std::string_view, std::string_view) override { return {}; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  // A second write under the same key replaces the first, so the size of objects is the number of
  // distinct keys still stored.
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    std::lock_guard l(mu);
    objects[std::string(key)] = std::string(data);
  }
  // Retention dates are ignored, so Delete removes an object whatever date was set on it.
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// A database with two owners and a Handler wired to it. The Handler keeps raw pointers to members
// of this object, so the object must stay where it was built. Members are destroyed in reverse
// order: h goes before docs, cfg and db, and the clock, whose address the store was given,
// outlives them.
struct TenanciesPgPG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  MemoryDocs docs;
  Handler h;
  // Both ids exist before the constructor body runs, which inserts the rows under them.
  std::string prop = runtime::New(), ann = runtime::New();

  TenanciesPgPG() {
    db = pgtest::OpenWithTwoOwners("tenancies", kTenanciesPgA, kTenanciesPgB, &clock);
    // The create posts name this property and tenant by id, so both rows are in place before a
    // handler is called.
    db->WithOwner(kTenanciesPgA, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
          {prop, kTenanciesPgA});
      q.Exec(
          "INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, 'Ann', 'ann@example.com')",
          {ann, kTenanciesPgA});
    });
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }
  // Runs one handler directly, without routing or sign-in: the owner is put straight into the
  // request context and the id into the path parameters, so the target can stay "/x". Each call
  // builds its own request and response, which lets two threads use it on the same fixture.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                      const std::string& method, const Fields& fields = {}, const std::string& id = "",
                      const std::string& json = "") {
    http::Request r;
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    // A GET carries its fields in the query.
    http::SetTarget(r, method == "GET" && !fields.empty() ? "/x?" + v.Encode() : "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // A non-empty json argument replaces the form as the body and also switches the content type;
    // the two are chosen by the same test and must stay in step.
    r.body = json.empty() ? v.Encode() : json;
    r.headers.Set("Content-Type", json.empty() ? "application/x-www-form-urlencoded" : "application/json");
    if (!id.empty()) r.params.emplace_back("id", id);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Counts through WithAdmin, so no owner has to be named and a row written for the wrong owner
  // would not be hidden. The start value of -1 keeps a count that was not read from passing as
  // zero.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

// The tests assert on this before they build the fixture, so a run without a cluster fails with a
// hint rather than passing with nothing checked.
bool haveCluster() { return !pgtest::AdminURL().empty(); }

}  // namespace

TEST(TenanciesOnPostgres, FormListAndAPI) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  TenanciesPgPG f;
  auto made = f.call(UITenancyCreate, kTenanciesPgA, "POST",
                     {{"property_id", f.prop},
                      {"tenant_id", f.ann},
                      {"start_date", "2026-02-15"},
                      {"end_date", "2027-02-15"},
                      {"tenancy_type", "fixed"},
                      {"weekly_rent", "500"},
                      {"bond_amount", "2000"},
                      {"tenant_insurance_required", "true"}});
  ASSERT_EQ(made.status, 303) << made.body;
  std::string id;
  f.db->WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT id::text FROM tenancies").Scan(id); });
  // Five reminders for a fixed term with a bond not yet lodged and insurance required. The update
  // further down brings the number to three.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {id}), 5);
  // The main tenant has a row in tenancy_tenants too, so one row is expected even without
  // co-tenants.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1::uuid", {id}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE weekly_rent_cents = 50000"), 1);

  std::string list = f.call(UITenanciesList, kTenanciesPgA, "GET").body;
  // From 15 February to 1 March 2026 is 14 days (13 left in February, plus one), and no rent has
  // been paid.
  EXPECT_NE(list.find("14 days arrears"), std::string::npos) << list;
  EXPECT_EQ(f.call(UITenanciesList, kTenanciesPgB, "GET").body.find("1 Main St"), std::string::npos);

  auto saved = f.call(UITenancyUpdate, kTenanciesPgA, "POST",
                      {{"weekly_rent", "500.00"}, {"tenancy_type", "periodic"}, {"bond_lodged", "true"}}, id);
  EXPECT_EQ(saved.status, 303) << saved.body;
  // Two fewer than after the create: the post turned the fixed term into a periodic tenancy and
  // marked the bond as lodged, so the reminders for those two matters go.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM reminders WHERE tenancy_id = $1::uuid", {id}), 3);
  EXPECT_EQ(f.call(UITenancyUpdate, kTenanciesPgB, "POST", {{"notes", "x"}}, id).status, 404);
  EXPECT_EQ(f.call(UITenancyEdit, kTenanciesPgA, "GET", {}, id).status, 200);

  // The new tenancy would start on 1 June 2026, inside the days of the stored one on the same
  // property. The JSON API answers such an overlap with 409, while the form answers 200 and shows
  // a message.
  auto conflict =
      f.call(CreateTenancy, kTenanciesPgA, "POST", {}, "",
             R"({"property_id":")" + f.prop + R"(","tenant_id":")" + f.ann + R"(","start_date":"2026-06-01"})");
  EXPECT_EQ(conflict.status, 409);
  auto put = f.call(UpdateTenancy, kTenanciesPgA, "PUT", {}, id, R"({"notes":"n","end_date":"2027-01-01"})");
  EXPECT_EQ(put.status, 200) << put.body;
  EXPECT_NE(put.body.find("\"end_date\":\"2027-01-01\""), std::string::npos);
  EXPECT_EQ(f.call(GetTenancy, kTenanciesPgB, "GET", {}, id).status, 404);
  // An owner without tenancies gets an empty JSON array and a newline, not null.
  EXPECT_EQ(f.call(ListTenancies, kTenanciesPgB, "GET").body, "[]\n");
  EXPECT_EQ(loadActiveTenancyRows(f.h, kTenanciesPgA).size(), 1u);

  // The JSON list pages by (start date, id) on PostgreSQL too.
  auto first = f.call(ListTenancies, kTenanciesPgA, "GET", {{"limit", "1"}});
  ASSERT_EQ(first.status, 200) << first.body;
  // The page is full at one row, yet no row follows it, so the cursor header must be empty. A full
  // page alone is not a sign of more.
  EXPECT_EQ(first.headers.Get("X-Next-Cursor"), "");
  // The cursor is "start date,id" and names the tenancy itself. The list continues strictly after
  // that position, so nothing is left.
  auto after = f.call(ListTenancies, kTenanciesPgA, "GET", {{"limit", "1"}, {"cursor", "2026-02-15," + id}});
  EXPECT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(after.body, "[]\n");
  // This cursor's date is later than the tenancy's start of 2026-02-15. Later starts come first,
  // so the tenancy still lies ahead of the cursor and is listed.
  auto before = f.call(ListTenancies, kTenanciesPgA, "GET", {{"cursor", "2026-12-31," + id}});
  EXPECT_NE(before.body.find(id), std::string::npos) << before.body;
}

TEST(TenanciesOnPostgres, EditStatusMakesTheOwnersDraftLive) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  TenanciesPgPG f;
  std::string id;
  TenancyParams p;
  p.PropertyID = f.prop;
  p.TenantID = f.ann;
  p.StartDate = "2026-01-05";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 50000;
  // The draft is made by the transaction function itself, as the create form is not what is tested
  // here.
  f.db->WithOwner(kTenanciesPgA, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Draft, f.clock); });
  // A tenancy counts as live once activated_at is set; there is no other status checked.
  const std::string live = "SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND activated_at IS NOT NULL";
  EXPECT_NE(f.call(UITenancyEdit, kTenanciesPgA, "GET", {}, id).body.find("<option value=\"draft\" selected>"),
            std::string::npos);
  EXPECT_EQ(f.call(UITenancyUpdate, kTenanciesPgB, "POST", {{"status", "active"}, {"weekly_rent", "500"}}, id).status,
            404);
  // An unknown status brings the form back with 200. A saved post answers 303, so the status code
  // tells the two apart.
  EXPECT_EQ(f.call(UITenancyUpdate, kTenanciesPgA, "POST", {{"status", "paused"}, {"weekly_rent", "500"}}, id).status,
            200);
  EXPECT_EQ(f.count(live, {id}), 0);
  EXPECT_EQ(f.call(UITenancyUpdate, kTenanciesPgA, "POST", {{"status", "active"}, {"weekly_rent", "500"}}, id).status,
            303);
  EXPECT_EQ(f.count(live, {id}), 1);
  // Going live is one-way: the post is refused with a message and activated_at stays set.
  auto back = f.call(UITenancyUpdate, kTenanciesPgA, "POST", {{"status", "draft"}, {"weekly_rent", "500"}}, id);
  EXPECT_NE(back.body.find("A live tenancy cannot go back to draft."), std::string::npos);
  EXPECT_EQ(f.count(live, {id}), 1);
}

TEST(TenanciesOnPostgres, InboxTimelineBondAndAgreement) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  TenanciesPgPG f;
  ASSERT_EQ(f.call(UITenancyCreate, kTenanciesPgA, "POST",
                   {{"property_id", f.prop},
                    {"tenant_id", f.ann},
                    {"start_date", "2026-01-01"},
                    {"weekly_rent", "200"},
                    {"bond_amount", "500"}})
                .status,
            303);
  std::string id;
  f.db->WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT id::text FROM tenancies").Scan(id); });

  // One character over the limit of 5000. The refusal is a redirect whose flash holds the message
  // text itself, URL-encoded, where a sent message carries a flash key instead.
  EXPECT_EQ(f.call(UITenancyInboxReply, kTenanciesPgA, "POST", {{"body", std::string(5001, 'x')}}, id)
                .headers.Get("Location"),
            "/app/tenancies/" + id + "/inbox?flash=ERR%3AMessage%3A+at+most+5000+characters%2C+please.");
  auto reply = f.call(UITenancyInboxReply, kTenanciesPgA, "POST", {{"body", "Hello"}}, id);
  EXPECT_EQ(reply.headers.Get("Location"), "/app/tenancies/" + id + "/inbox?flash=flash.message_sent");
  // The note is written straight to crm_log, to show that the inbox page lists log entries next to
  // the messages.
  f.db->WithOwner(kTenanciesPgA, [&](store::Querier& q) {
    q.Exec("INSERT INTO crm_log (owner_id, tenancy_id, entry_type, body) VALUES ($1::uuid, $2::uuid, 'note', 'Called')",
           {kTenanciesPgA, id});
  });
  auto inbox = f.call(UITenancyInboxPage, kTenanciesPgA, "GET", {}, id);
  EXPECT_EQ(inbox.status, 200) << inbox.body;
  EXPECT_NE(inbox.body.find("Message to tenant"), std::string::npos);
  EXPECT_NE(inbox.body.find("Called"), std::string::npos);
  EXPECT_EQ(f.call(UITenancyInboxPage, kTenanciesPgB, "GET", {}, id).status, 404);

  auto timeline = f.call(UITenancyTimeline, kTenanciesPgA, "GET", {}, id);
  EXPECT_EQ(timeline.status, 200) << timeline.body;
  EXPECT_NE(timeline.body.find("Rent set to $200/wk"), std::string::npos);
  EXPECT_EQ(f.call(UITenancyTimeline, kTenanciesPgB, "GET", {}, id).status, 404);

  // No mail transport: the top-up is reported as not sent and not logged.
  auto topup = f.call(UIBondTopupNotify, kTenanciesPgA, "POST", {}, id);
  EXPECT_EQ(topup.headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_failed");

  // A draft's agreement: stored file, then its row.
  f.db->WithOwner(kTenanciesPgA, [&](store::Querier& q) {
    // Set by SQL because the update form refuses to turn a live tenancy back into a draft.
    q.Exec("UPDATE tenancies SET activated_at = NULL WHERE id = $1::uuid AND owner_id = $2::uuid", {id, kTenanciesPgA});
  });
  auto drafted = f.call(UITenancyAgreementCreate, kTenanciesPgA, "POST", {}, id);
  EXPECT_EQ(drafted.headers.Get("Location"), "/app/tenancies/" + id + "/agreement/esign");
  // The tenancy's own signing address redirects to the signing page of the current agreement
  // document, so the id in it must match the one the loader gives.
  const std::string esign = f.call(UITenancyAgreementESign, kTenanciesPgA, "GET", {}, id).headers.Get("Location");
  EXPECT_EQ(esign, "/app/documents/" + loadTenancyAgreement(f.h, kTenanciesPgA, id).DocumentID + "/esign");
  // For another owner this handler answers with a redirect to the tenancy's page, not with a 404
  // as the inbox and timeline do.
  EXPECT_EQ(f.call(UITenancyAgreementESign, kTenanciesPgB, "GET", {}, id).headers.Get("Location"),
            "/app/tenancies/" + id);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE doc_type = 'tenancy_agreement'"), 1);
  EXPECT_FALSE(loadTenancyAgreement(f.h, kTenanciesPgA, id).DocumentID.empty());

  // "Draft & send" pressed twice: the two posts meet at the draft's row and one agreement is left,
  // with its file; the superseded files are gone.
  std::vector<std::thread> clicks;
  // The lambdas use f and id by reference, which is valid because both threads are joined before
  // the test ends. Each call has its own request and response; the database and the document store
  // are shared.
  for (int i = 0; i < 2; ++i)
    clicks.emplace_back([&] { f.call(UITenancyAgreementCreate, kTenanciesPgA, "POST", {}, id); });
  for (auto& c : clicks) c.join();
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE doc_type = 'tenancy_agreement'"), 1);
  std::string key;
  f.db->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT s3_key FROM documents WHERE doc_type = 'tenancy_agreement'").Scan(key);
  });
  // Three posts have stored an agreement by now, one earlier and two here. One object may remain,
  // and it must be the one the remaining row points to.
  EXPECT_EQ(f.docs.objects.size(), 1u);
  EXPECT_TRUE(f.docs.objects.count(key));
}

TEST(TenanciesOnPostgres, ListPagesWithoutGapsOrRepeats) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  TenanciesPgPG f;
  std::set<std::string> made;
  f.db->WithOwner(kTenanciesPgA, [&](store::Querier& q) {
    // All 53 share one property and the same dates, which the create form would refuse, so they
    // are inserted by SQL. Newest first, the groups hold 18, 18 and 17 rows. The break after 50
    // falls inside the third, whose time has microseconds: a cursor that rounded them could skip
    // or repeat rows.
    for (int i = 0; i < 53; ++i) {
      std::string id = runtime::New();
      made.insert(id);
      // Ended tenancies; three created_at values, so ties cross the page boundary.
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2020-01-01', '2020-06-01', $5::timestamptz)",
          {id, kTenanciesPgA, f.prop, f.ann,
           std::string(i % 3 == 0   ? "2026-01-01 00:00:00.5+00"
                       : i % 3 == 1 ? "2026-01-02 00:00:00+00"
                                    : "2025-12-31 23:59:59.123456+00")});
    }
  });
  std::vector<std::string> seen;
  std::string after;
  // Two pages are enough for 53 rows. The limit of four ends the loop if the link to the next page
  // never stops coming.
  for (int page = 0; page < 4; ++page) {
    auto res = f.call(UITenanciesList, kTenanciesPgA, "GET", after.empty() ? Fields{} : Fields{{"after", after}});
    ASSERT_EQ(res.status, 200);
    // The marker is 12 characters long and the id after it is a 36-character UUID.
    for (size_t at = res.body.find("id=\"tenancy-"); at != std::string::npos;
         at = res.body.find("id=\"tenancy-", at + 1))
      seen.push_back(res.body.substr(at + 12, 36));
    size_t next = res.body.find("?after=");
    if (next == std::string::npos) break;
    ++next;
    // Parsing decodes the cursor, since call encodes it again for the next request.
    after = http::ParseQuery(res.body.substr(next, res.body.find('"', next) - next)).Get("after");
  }
  // The count catches a row shown twice, and the set comparison below catches one left out.
  EXPECT_EQ(seen.size(), made.size());
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
}

// The payment totals kept by PostgreSQL's triggers under row-level security, and the list figures.
TEST(TenanciesOnPostgres, KeptPaymentTotalsGiveTheArrearsCalcArrearsGives) {
  TenanciesPgPG f;
  // The check itself sits in a shared header and is also run with the other test fixture, so a
  // change to it affects both.
  arrearstest::CheckKeptTotalsAndListArrears(f.h, kTenanciesPgA);
}

TEST(TenanciesOnPostgres, LiveTenancyGetsTheRemindersOfAnActivatedDraft) {
  ASSERT_TRUE(haveCluster()) << "no PostgreSQL test cluster (run through ctest)";
  TenanciesPgPG f;
  // This shared case works on the store and the clock directly and does not use the Handler.
  firstreminderstest::RunLiveTenancyGetsTheRemindersOfAnActivatedDraft(*f.db, kTenanciesPgA, f.clock);
}

}  // namespace handler
