/*
 * Checks the payment matcher at two levels. The first tests call Decide and Decider on candidates
 * and patterns built in memory, so amounts, names and hit counts can be varied freely. The later
 * ones build a Ledger, which holds a test database with two owners, write tenancies and credits
 * through it, and then run runMatchingTx, Match or LearnFromManualMatch inside an owner's scope.
 * Those passes take 2026-03-01 as today, and the tenancies' start and end dates are chosen around
 * that day.
 */
#include "matching/matching.h"
#include "jurisdiction/todays.h"

#include <gtest/gtest.h>

#include "ledger/money_seed_testing.h"
#include "store/testing/testdb.h"

using namespace matching;

TEST(Decide, Table) {
  // The fourth field is left at 0, so Jane can be paid only as 45000 or 90000, or a cent either
  // side of those.
  std::vector<Candidate> jane = {{"t1", "Jane Smith", 45000}};
  std::vector<Candidate> twoAt450 = {{"t1", "Jane Smith", 45000}, {"t2", "Bob Brown", 45000}};
  std::vector<Candidate> ann = {{"t-ann", "Ann", 50000}};
  // A payment of 60000 is two weeks for both Zed and Yan, so only a name in the text can decide
  // it. The empty name at 40000 must never count as found in a text.
  std::vector<Candidate> mixed = {{"t-amount", "", 40000}, {"t-zed", "Zed", 30000}, {"t-yan", "Yan", 30000}};
  std::vector<Candidate> emile = {{"t-e", "émile", 50000}};
  std::vector<Candidate> twins = {{"t-a", "Jane Smith", 45000}, {"t-b", "Jane Smith", 45000}};
  // Kim can be paid 40000, 80000 or 173334. Sam's two weeks come to 172000, too far from 173334 to
  // compete for it.
  std::vector<Candidate> monthly = {{"t-m", "Kim Park", 40000, 173334}, {"t-w", "Sam Roe", 86000}};
  // Here Sam's two weeks, 2 x 86667 = 173334, equal Kim's rent for one period, so an unnamed
  // payment of that amount has two candidates.
  std::vector<Candidate> periodAndWeeks = {{"t-m", "Kim Park", 40000, 173334}, {"t-w", "Sam Roe", 86667}};
  // A payment of 45000 is within a cent of both amounts of this one tenancy. Counting it twice
  // would turn a single candidate into a false tie.
  std::vector<Candidate> centApart = {{"t-c", "Lee", 45000, 45001}};
  struct Case {
    const char* name;
    std::int32_t amount;
    const char* text;
    const std::vector<Candidate>* cands;
    // An empty want stands for no match: no tenancy, no type, confidence 0 and Matched false, all
    // four of which are compared.
    MatchResult want;
  } cases[] = {
      {"one week named", 45000, "JANE SMITH RENT", &jane, {"t1", "exact", 95, true}},
      {"two weeks named", 90000, "rent jane smith", &jane, {"t1", "exact", 95, true}},
      {"a cent over two weeks is amount only", 90001, "JANE SMITH", &jane, {"t1", "amount_only", 70, true}},
      {"two cents over", 90002, "JANE SMITH", &jane, {}},
      {"unnamed single candidate", 45000, "rent", &jane, {"t1", "amount_only", 70, true}},
      {"a short name inside a word is no name", 50000, "ANNUAL FEE", &ann, {"t-ann", "amount_only", 70, true}},
      {"a short name as a word counts", 50000, "rent from ann.", &ann, {"t-ann", "exact", 95, true}},
      {"two candidates by amount: no guess", 45000, "rent", &twoAt450, {}},
      {"the named one of two wins", 45000, "JANE SMITH RENT", &twoAt450, {"t1", "exact", 95, true}},
      {"two exact candidates: no guess", 45000, "JANE SMITH", &twins, {}},
      {"an empty name is no name", 40000, "anything", &mixed, {"t-amount", "amount_only", 70, true}},
      {"a named candidate among equal rents", 60000, "from yan", &mixed, {"t-yan", "exact", 95, true}},
      {"unicode lower case", 50000, "ÉMILE", &emile, {"t-e", "exact", 95, true}},
      {"one period's rent as set, named", 173334, "KIM PARK RENT", &monthly, {"t-m", "exact", 95, true}},
      {"a cent under one period's rent", 173333, "rent", &monthly, {"t-m", "amount_only", 70, true}},
      {"two weeks of a tenancy paid by the period, named", 80000, "kim park", &monthly, {"t-m", "exact", 95, true}},
      {"within a cent of two rents of one tenancy is one candidate",
       45000,
       "rent",
       &centApart,
       {"t-c", "amount_only", 70, true}},
      {"one tenancy's period and another's two weeks: no guess", 173334, "rent", &periodAndWeeks, {}},
      {"nothing for zero", 0, "jane smith", &jane, {}},
      {"nothing for a debit", -45000, "jane smith", &jane, {}},
  };
  for (const auto& c : cases) {
    // No patterns are passed, so each row tests the name and amount rules alone.
    MatchResult got = Decide(c.amount, c.text, {}, *c.cands);
    EXPECT_EQ(got.TenancyID, c.want.TenancyID) << c.name;
    EXPECT_EQ(got.MatchType, c.want.MatchType) << c.name;
    EXPECT_EQ(got.Confidence, c.want.Confidence) << c.name;
    EXPECT_EQ(got.Matched, c.want.Matched) << c.name;
  }
}

TEST(Decide, ManyCandidatesOfOneAmount) {
  // More tenancies paid the same rent than the decision holds in place: each is counted once.
  std::vector<Candidate> cands;
  // The names run from "Tenant axx" (t0) to "Tenant lxx" (t11). The week's rent and the period's
  // rent are equal, so each tenancy is reachable by the same amount twice and must still count
  // once.
  for (int i = 0; i < 12; ++i)
    cands.push_back({"t" + std::to_string(i), "Tenant " + std::string(1, char('a' + i)) + "xx", 45000, 45000});
  const Decider d({}, cands);
  EXPECT_EQ(d.Decide(45000, "TENANT KXX").TenancyID, "t10");
  EXPECT_EQ(d.Decide(90000, "tenant cxx rent").TenancyID, "t2");
  // One cent over rules out an exact match, and all twelve are within a cent, so there is no
  // guess.
  EXPECT_FALSE(d.Decide(45001, "rent").Matched);
  // "tenant" is only the first word of each name, so nobody is named and the tie of twelve stands.
  EXPECT_FALSE(d.Decide(45000, "tenant").Matched);
  // Keeps t11 alone: with one candidate left, a payment a cent short is enough for an amount
  // match.
  std::vector<Candidate> one(cands.begin() + 11, cands.end());
  EXPECT_EQ(Decider({}, one).Decide(44999, "x").MatchType, "amount_only");
}

TEST(Decide, LearnedPatternsWinByHitCount) {
  std::vector<Candidate> cands = {{"t-exact", "bob", 50000}};
  // Decide relies on the caller's order, most hits first. The text "bob flat 2" at 50000 fits both
  // patterns and the exact candidate; the keyword comes first, and its three hits give 95. Its
  // capitals also show that case is ignored.
  std::vector<LearnedPattern> pats = {{"t-kw", "keyword", "FLAT 2", 3}, {"t-amt", "amount_keyword", "50000|bob", 2}};
  MatchResult m = Decide(50000, "bob flat 2", pats, cands);
  EXPECT_EQ(m.TenancyID, "t-kw");
  EXPECT_EQ(m.MatchType, "learned");
  EXPECT_EQ(m.Confidence, 95);
  // The amount in "50000|bob" allows a cent of difference, so 49999 still hits, with 90 for two
  // hits. At 49998 it no longer does.
  m = Decide(49999, "bob", pats, cands);
  EXPECT_EQ(m.TenancyID, "t-amt");
  EXPECT_EQ(m.Confidence, 90);
  EXPECT_EQ(Decide(49998, "bob", pats, {}).Matched, false);
  // Without a bar the value cannot be split into amount and keyword, so it matches nothing,
  // however many hits it has.
  EXPECT_EQ(Decide(50000, "bob", {{"t-bad", "amount_keyword", "no bar", 5}}, {}).Matched, false);
}

namespace {
// The database must stay declared before the owners, because their initialisers call AddOwner on
// it and members are initialised in declaration order.
struct Ledger {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  std::string other = t.AddOwner("b@example.com");

  // Creates a property, a tenant and the tenancy joining them, then sets the weekly rent from the
  // same start date. Returns the tenancy id, which is what matches refer to. Leaving out end makes
  // the tenancy open-ended.
  std::string tenancy(const std::string& ownerID, const std::string& name, int weekly, const char* start,
                      const char* end = nullptr) {
    std::string prop = runtime_new(), tenant = runtime_new(), ten = runtime_new();
    t->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'x', 'y')",
                 {prop, ownerID});
    t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1, $2, $3)", {tenant, ownerID, name});
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1,$2,$3,$4,$5,$6)",
        {ten, ownerID, prop, tenant, start, end ? store::Arg(end) : store::Arg(nullptr)});
    t->WithOwner(ownerID, [&](store::Querier& q) { moneyseed::rent(q, ownerID, prop, start, weekly); });
    return ten;
  }
  std::string credit(const std::string& ownerID, int cents, const char* desc) {
    std::string id;
    t->WithOwner(ownerID, [&](store::Querier& q) { id = moneyseed::line(q, ownerID, "2026-03-02", cents, desc); });
    return id;
  }
  std::string matchOf(const std::string& txn) {
    std::string ten;
    // MAX over no rows still yields one row holding NULL, which COALESCE turns into "". An
    // unmatched credit therefore reads as an empty id instead of a missing row.
    t->QueryRowNoRLS("SELECT COALESCE(MAX(tenancy_id), '') FROM transaction_matches WHERE transaction_id = $1", {txn})
        .Scan(ten);
    return ten;
  }
  static std::string runtime_new();
};
std::string Ledger::runtime_new() {
  // The counter is shared by all Ledgers in the process, so ids never repeat between tests. The
  // text is 36 characters, which fits the buffer with its terminator.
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
  l.tenancy(l.owner, "Future", 90000, "2026-04-01");                    // rent not in force yet
  // Same name and rent as the first owner's Ann, so a pass that looked beyond its scope would find
  // two exact candidates.
  std::string foreign = l.tenancy(l.other, "Ann Lee", 50000, "2026-01-01");
  std::string paid = l.credit(l.owner, 50000, "ANN LEE RENT");
  std::string ended = l.credit(l.owner, 70000, "old tenant");
  std::string future = l.credit(l.owner, 90000, "future");
  std::string theirs = l.credit(l.other, 12345, "nothing");

  l.t->WithOwner(l.owner, [&](store::Querier& q) { runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); });
  EXPECT_EQ(l.matchOf(paid), ann);
  EXPECT_EQ(l.matchOf(ended), "");
  EXPECT_EQ(l.matchOf(future), "");
  EXPECT_EQ(l.matchOf(theirs), "");
  std::string status;
  l.t->QueryRowNoRLS("SELECT match_status FROM transactions WHERE id = $1", {paid}).Scan(status);
  EXPECT_EQ(status, "matched");

  // A second pass changes nothing; the other owner's ledger matches only its own tenancy.
  l.t->WithOwner(l.owner, [&](store::Querier& q) { runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); });
  long long n = 0;
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM transaction_matches").Scan(n);
  // The count spans both owners: only the credit naming Ann was matched, and the second pass added
  // no row for it.
  EXPECT_EQ(n, 1);
  std::string theirsPaid = l.credit(l.other, 50000, "ann lee");
  l.t->WithOwner(l.other, [&](store::Querier& q) { runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); });
  EXPECT_EQ(l.matchOf(theirsPaid), foreign);

  // A learned pattern that cannot be read stops the pass: no match is made on part of what is known.
  l.t->ExecNoRLS(
      "INSERT INTO learned_match_patterns (id, owner_id, tenancy_id, pattern_type, pattern_value, hit_count) "
      "VALUES ('p1', $1, $2, 'keyword', 'x', 'many')",
      {l.owner, ann});
  // This credit names Ann at her exact rent, so only the unreadable pattern can keep it unmatched.
  std::string later = l.credit(l.owner, 50000, "ann lee again");
  EXPECT_THROW(l.t->WithOwner(l.owner,
                              [&](store::Querier& q) { runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); }),
               store::Error);
  EXPECT_EQ(l.matchOf(later), "");
}

TEST(LearnFromManualMatch, PatternsGrowAndServeOnlyCurrentTenancies) {
  Ledger l;
  std::string t1 = l.tenancy(l.owner, "Jane Smith", 45000, "2026-01-01");
  // Every lesson below but the last teaches this tenancy, whose rent is not 45000, while the texts
  // name Jane at hers. A result of t2 can therefore come only from a learned pattern.
  std::string t2 = l.tenancy(l.owner, "Someone Else", 60000, "2026-01-01");
  auto entry = [&](const char* date, const char* desc, const char* ref) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = desc;
    line.AmountCents = 45000;
    line.Reference = ref;
    std::string id;
    l.t->WithOwner(l.owner, [&](store::Querier& q) {
      id = ledger::RecordLine(q, l.owner, line, ledger::Repeat::Store).value();
    });
    return id;
  };
  auto learn = [&](const std::string& txn) {
    l.t->WithOwner(l.owner, [&](store::Querier& q) { LearnFromManualMatch(q, t2, txn); });
  };
  auto match = [&](const char* text) {
    MatchResult m;
    l.t->WithOwner(l.owner,
                   [&](store::Querier& q) { m = Match(q, 45000, text, jurisdiction::Todays::On("2026-03-01")); });
    return m;
  };
  learn(entry("2026-02-01", "rent", "FLAT 3"));
  EXPECT_EQ(match("JANE SMITH RENT FLAT 3").MatchType, "exact");  // seen once: not used yet
  learn(entry("2026-02-08", "rent", "FLAT 3"));
  std::vector<std::string> got;
  {
    auto rows = l.t->QueryNoRLS(
        "SELECT pattern_type, pattern_value, hit_count FROM learned_match_patterns WHERE tenancy_id = $1 "
        "ORDER BY pattern_type",
        {t2});
    while (rows.Next()) {
      std::string type, value;
      long hits = 0;
      rows.Scan(type, value, hits);
      got.push_back(type + " " + value + " " + std::to_string(hits));
    }
  }
  // The reference is stored in lower case, alone and joined to the amount. The description "rent"
  // teaches nothing.
  EXPECT_EQ(got, (std::vector<std::string>{"amount_keyword 45000|flat 3 2", "keyword flat 3 2"}));

  MatchResult m = match("JANE SMITH RENT FLAT 3");
  EXPECT_EQ(m.TenancyID, t2);
  EXPECT_EQ(m.MatchType, "learned");
  EXPECT_EQ(m.Confidence, 90);
  learn(entry("2026-02-15", "rent", "FLAT 3"));
  EXPECT_EQ(match("JANE SMITH RENT FLAT 3").Confidence, 95);

  // The tenancy now ends the day before today. Its patterns stay stored but are no longer used, so
  // the decision falls back to Jane's exact match.
  l.t->ExecNoRLS("UPDATE tenancies SET end_date = '2026-02-28' WHERE id = $1", {t2});
  m = match("JANE SMITH RENT FLAT 3");
  EXPECT_EQ(m.TenancyID, t1);
  EXPECT_EQ(m.MatchType, "exact");

  // Particulars equal to the reference give one pattern of each kind; a two-byte one no keyword.
  ledger::NewLine ab;
  ab.TxnDate = "2026-02-20";
  ab.AmountCents = 100;
  ab.Particulars = ab.Reference = "AB";
  ab.OtherAccount = "12-3456";
  std::string same;
  l.t->WithOwner(l.owner, [&](store::Querier& q) {
    same = ledger::RecordLine(q, l.owner, ab, ledger::Repeat::Store).value();
    LearnFromManualMatch(q, t1, same);
  });
  long long n = 0;
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM learned_match_patterns WHERE tenancy_id = $1", {t1}).Scan(n);
  EXPECT_EQ(n, 2);  // account 12-3456 and amount_keyword 100|ab
  // In the other owner's scope the transaction does not exist, so nothing can be learned from it.
  EXPECT_THROW(l.t->WithOwner(l.other, [&](store::Querier& q) { LearnFromManualMatch(q, t1, same); }), store::NotFound);
}

TEST(RunMatchingTx, ManyUnmatchedCreditsAreEachMatchedOnce) {
  // More credits than the pass reads at once, all of one amount (the batches' edges fall among equal
  // amounts), between credits of another amount that match nobody.
  Ledger l;
  const std::string ann = l.tenancy(l.owner, "Ann Lee", 50000, "2026-01-01");
  // Multiples of five up to 15001 make 3000 credits of 1234, leaving 12001 of 50000.
  constexpr int kCredits = 15001;  // one in five of another amount
  std::vector<ledger::NewLine> credits(kCredits);
  for (int i = 1; i <= kCredits; ++i) {
    auto& c = credits[static_cast<size_t>(i - 1)];
    c.TxnDate = "2026-03-02";
    c.Description = i % 5 == 0 ? "unknown payer" : "ANN LEE RENT";
    c.AmountCents = i % 5 == 0 ? 1234 : 50000;
  }
  l.t->WithOwner(l.owner, [&](store::Querier& q) { ledger::RecordLines(q, l.owner, credits, ledger::Repeat::Store); });
  long long rent = 0, other = 0;
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM transactions WHERE amount_cents = 50000").Scan(rent);
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM transactions WHERE amount_cents = 1234").Scan(other);
  // Guards the comparisons below, which would also hold if no credits had been stored.
  ASSERT_GT(rent, 10000);
  std::vector<NewMatch> made;
  l.t->WithOwner(l.owner, [&](store::Querier& q) { made = runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); });
  EXPECT_EQ(static_cast<long long>(made.size()), rent);
  long long matches = 0, distinct = 0, left = 0;
  // A credit matched twice would push the row count above the distinct count.
  l.t->QueryRowNoRLS("SELECT COUNT(*), COUNT(DISTINCT transaction_id) FROM transaction_matches WHERE tenancy_id = $1",
                     {ann})
      .Scan(matches, distinct);
  l.t->QueryRowNoRLS("SELECT COUNT(*) FROM transactions WHERE match_status = 'unmatched'").Scan(left);
  EXPECT_EQ(matches, rent);
  EXPECT_EQ(distinct, rent);
  EXPECT_EQ(left, other);
  // Only the unknown payers' credits are still unmatched, and deciding them again must bring
  // nothing.
  l.t->WithOwner(l.owner, [&](store::Querier& q) { made = runMatchingTx(q, jurisdiction::Todays::On("2026-03-01")); });
  EXPECT_TRUE(made.empty());
}
