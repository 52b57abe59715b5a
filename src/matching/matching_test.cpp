#include "matching/matching.h"

#include <gtest/gtest.h>

#include "store/testing/testdb.h"

using namespace matching;

TEST(Decide, Table) {
  std::vector<Candidate> cands = {{"t-amount", "", 40000}, {"t-ann", "Ann Lee", 50000}, {"t-bob", "Bob Smith", 50000}};
  std::vector<Candidate> sameRent = {{"t-first", "Zed", 30000}, {"t-second", "Yan", 30000}};
  struct Case {
    const char* name;
    std::int32_t amount;
    const char* text;
    const std::vector<Candidate>* cands;
    MatchResult want;
  } cases[] = {
      {"one week named", 50000, "RENT BOB SMITH", &cands, {"t-bob", "exact", 95, true}},
      {"two weeks named", 100000, "ann lee rent", &cands, {"t-ann", "exact", 95, true}},
      {"one week unnamed: first by amount", 50000, "rent", &cands, {"t-ann", "amount_only", 70, true}},
      {"a cent off is amount only even when named", 50001, "bob smith", &cands, {"t-ann", "amount_only", 70, true}},
      {"two cents off", 100002, "bob smith", &cands, {}},
      {"an empty name is in every text", 40000, "anything", &cands, {"t-amount", "exact", 95, true}},
      {"later exact beats earlier amount only", 60000, "Yan", &sameRent, {"t-second", "exact", 95, true}},
      {"first of equal rents without a name", 30000, "x", &sameRent, {"t-first", "amount_only", 70, true}},
      {"nothing for zero", 0, "bob smith", &cands, {}},
      {"nothing for a debit", -50000, "bob smith", &cands, {}},
      {"unicode lower case", 50000, "ÉMILE", nullptr, {}},
  };
  std::vector<Candidate> emile = {{"t-e", "émile", 50000}};
  for (const auto& c : cases) {
    const auto& list = c.cands ? *c.cands : emile;
    MatchResult got = Decide(c.amount, c.text, {}, list);
    MatchResult want = c.cands ? c.want : MatchResult{"t-e", "exact", 95, true};
    EXPECT_EQ(got.TenancyID, want.TenancyID) << c.name;
    EXPECT_EQ(got.MatchType, want.MatchType) << c.name;
    EXPECT_EQ(got.Confidence, want.Confidence) << c.name;
    EXPECT_EQ(got.Matched, want.Matched) << c.name;
  }
}

TEST(Decide, LearnedPatternsWinByHitCount) {
  std::vector<Candidate> cands = {{"t-exact", "bob", 50000}};
  std::vector<LearnedPattern> pats = {{"t-kw", "keyword", "FLAT 2", 3}, {"t-amt", "amount_keyword", "50000|bob", 2}};
  MatchResult m = Decide(50000, "bob flat 2", pats, cands);
  EXPECT_EQ(m.TenancyID, "t-kw");
  EXPECT_EQ(m.MatchType, "learned");
  EXPECT_EQ(m.Confidence, 95);
  m = Decide(49999, "bob", pats, cands);
  EXPECT_EQ(m.TenancyID, "t-amt");
  EXPECT_EQ(m.Confidence, 90);
  EXPECT_EQ(Decide(49998, "bob", pats, {}).Matched, false);
  EXPECT_EQ(Decide(50000, "bob", {{"t-bad", "amount_keyword", "no bar", 5}}, {}).Matched, false);
}

namespace {
struct Ledger {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  std::string other = t.AddOwner("b@example.com");

  std::string tenancy(const std::string& ownerID, const std::string& name, int weekly, const char* start,
                      const char* end = nullptr) {
    std::string prop = runtime_new(), tenant = runtime_new(), ten = runtime_new();
    t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'x', 'y')", {prop, ownerID});
    t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1, $2, $3)", {tenant, ownerID, name});
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1,$2,$3,$4,$5,$6)",
        {ten, ownerID, prop, tenant, start, end ? store::Arg(end) : store::Arg(nullptr)});
    t->ExecNoRLS(
        "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents) VALUES ($1,$2,$3,$4,$5)",
        {runtime_new(), ownerID, prop, start, weekly});
    return ten;
  }
  std::string credit(const std::string& ownerID, int cents, const char* desc) {
    std::string id = runtime_new();
    t->ExecNoRLS("INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents) VALUES ($1,$2,'2026-03-02',$3,$4)",
                 {id, ownerID, desc, cents});
    return id;
  }
  std::string matchOf(const std::string& txn) {
    std::string ten;
    t->QueryRowNoRLS("SELECT COALESCE(MAX(tenancy_id), '') FROM transaction_matches WHERE transaction_id = $1", {txn})
        .Scan(ten);
    return ten;
  }
  static std::string runtime_new();
};
std::string Ledger::runtime_new() {
  static int n = 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", ++n);
  return buf;
}
}  // namespace

TEST(RunMatchingTx, RecordsMatchesOfTheScopeOwnerOnly) {
  Ledger l;
  std::string ann = l.tenancy(l.owner, "Ann Lee", 50000, "2026-01-01");
  l.tenancy(l.owner, "Old Tenant", 70000, "2025-01-01", "2026-02-28");  // ended before today
  l.tenancy(l.owner, "Future", 90000, "2026-04-01");                   // rent not in force yet
  std::string foreign = l.tenancy(l.other, "Ann Lee", 50000, "2026-01-01");
  std::string paid = l.credit(l.owner, 50000, "ANN LEE RENT");
  std::string ended = l.credit(l.owner, 70000, "old tenant");
  std::string future = l.credit(l.owner, 90000, "future");
  std::string theirs = l.credit(l.other, 12345, "nothing");

  l.t->WithOwner(l.owner, [&](store::Querier& q) { runMatchingTx(q, "2026-03-01"); });
  EXPECT_EQ(l.matchOf(paid), ann);
  EXPECT_EQ(l.matchOf(ended), "");
  EXPECT_EQ(l.matchOf(future), "");
  EXPECT_EQ(l.matchOf(theirs), "");
  std::string status;
  l.t->QueryRowNoRLS("SELECT match_status FROM transactions WHERE id = $1", {paid}).Scan(status);
  EXPECT_EQ(status, "matched");

  // A second pass changes nothing; the other owner's ledger matches only its own tenancy.
  l.t->WithOwner(l.owner, [&](store::Querier& q) { runMatchingTx(q, "2026-03-01"); });
  long long n = 0;
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM transaction_matches").Scan(n);
  EXPECT_EQ(n, 1);
  std::string theirsPaid = l.credit(l.other, 50000, "ann lee");
  l.t->WithOwner(l.other, [&](store::Querier& q) { runMatchingTx(q, "2026-03-01"); });
  EXPECT_EQ(l.matchOf(theirsPaid), foreign);

  // A learned pattern that cannot be read stops the pass: no match is made on part of what is known.
  l.t->ExecNoRLS("INSERT INTO learned_match_patterns (id, owner_id, tenancy_id, pattern_type, pattern_value, hit_count) "
                 "VALUES ('p1', $1, $2, 'keyword', 'x', 'many')",
                 {l.owner, ann});
  std::string later = l.credit(l.owner, 50000, "ann lee again");
  EXPECT_THROW(l.t->WithOwner(l.owner, [&](store::Querier& q) { runMatchingTx(q, "2026-03-01"); }), store::Error);
  EXPECT_EQ(l.matchOf(later), "");
}
