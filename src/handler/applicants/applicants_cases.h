// The landlord's applicant list and its badge, told once and run on SQLite and PostgreSQL. A test
// file defines its Env (db(), clock, ownerA, ownerB) before including this.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "auth/stored_secrets.h"
#include "handler/applicants/accept.h"
#include "handler/applicants/decisions.h"
#include "handler/applicants/detail.h"
#include "handler/applicants/invite.h"
#include "handler/applicants/list.h"
#include "handler/applicants/pipeline.h"
#include "handler/badges.h"
#include "handler/portals/applicant_profile.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/acl.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"
#include "templates/applicants/accept.h"
#include "templates/html.h"

namespace handler {
namespace applicantcases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using TimePoint = std::chrono::system_clock::time_point;

inline TimePoint at(const std::string& text) { return *store::ParseTime(text); }

// Documents kept in memory; links name the key.
struct MemoryDocs : store::DocumentStore {
  std::map<std::string, std::pair<std::string, std::string>> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)).second; }
  std::string PresignGet(std::string_view key, std::string_view name) override {
    return "https://docs.test/" + std::string(key) + "?dl=" + std::string(name);
  }
  std::string PresignGetInline(std::string_view key, std::string_view) override {
    return "https://docs.test/" + std::string(key);
  }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

template <class Env>
struct Landlord {
  Env env;
  runtime::Config cfg;
  Handler h;

  Landlord() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
  }
  store::Store& db() { return *env.db(); }
  TimePoint now() { return env.clock.Now(); }

  std::string profile(const std::string& name, const std::string& email, const char* since = nullptr) {
    const std::string id = runtime::New();
    db().ExecNoRLS(
        "INSERT INTO tenant_profiles (id, email, full_name, current_address_since) VALUES ($1::uuid, $2, $3, $4)",
        {id, email, name, since ? store::Arg(since) : store::Arg(nullptr)});
    return id;
  }
  // A share of profile with owner made daysAgo days before now (fractions order shares of one day).
  std::string share(const std::string& prof, const std::string& owner, double hoursAgo,
                    const char* initiatedBy = "tenant", bool revoked = false, bool expired = false) {
    const std::string id = runtime::New();
    const auto created = now() - std::chrono::seconds(static_cast<long long>(hoursAgo * 3600));
    db().ExecNoRLS(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, share_token, share_type, owner_id, "
        "expires_at, revoked_at, initiated_by, created_at) VALUES ($1, $2::uuid, 'll@example.com', $3, 'internal', "
        "$4::uuid, $5, $6, $7, $8)",
        {id, prof, runtime::New(), owner,
         store::FormatTime(now() + (expired ? -std::chrono::hours(1) : std::chrono::hours(24 * 30))),
         revoked ? store::Arg(store::FormatTime(now() - std::chrono::hours(1))) : store::Arg(nullptr), initiatedBy,
         store::FormatTime(created)});
    return id;
  }
  void doc(const std::string& prof, const char* type) {
    db().ExecNoRLS(
        "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, "
        "content_type, size_bytes, description) VALUES ($1::uuid, $2::uuid, $3, 'k', 'f.pdf', 'application/pdf', 2048, 'd')",
        {runtime::New(), prof, type});
  }
  void reference(const std::string& prof, const char* type) {
    db().ExecNoRLS(
        "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name) VALUES ($1::uuid, $2::uuid, $3, 'Ref')",
        {runtime::New(), prof, type});
  }
  void history(const std::string& prof, const char* start, const char* end) {
    db().ExecNoRLS(
        "INSERT INTO tenant_rental_history (id, tenant_profile_id, address, start_date, end_date) VALUES ($1::uuid, "
        "$2::uuid, '1 Old Rd', $3, $4)",
        {runtime::New(), prof, start, end ? store::Arg(end) : store::Arg(nullptr)});
  }
  void income(const std::string& prof, const std::string& date, long long cents, bool hidden = false) {
    db().ExecNoRLS(
        "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, amount_cents, provider_txn_id, hidden) "
        "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6)",
        {runtime::New(), prof, date, cents, runtime::New(), hidden});
  }

  http::Response call(Fn f, const std::string& owner, const std::string& target, const std::string& actingAs = "",
                      std::vector<std::pair<std::string, std::string>> params = {},
                      std::vector<std::pair<std::string, std::string>> form = {}) {
    http::Request req;
    req.method = form.empty() ? "GET" : "POST";
    http::SetTarget(req, target);
    req.params = params;
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    req.host = "tallowbrook.test";
    req.ctx.ownerID = owner;
    req.ctx.actingAsUser = actingAs;
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    http::Response res;
    f(h, req, res);
    return res;
  }
  std::string list(const std::string& owner, const std::string& query = "") {
    auto res = call(UIApplicantViewList, owner, "/app/applicants" + query);
    EXPECT_EQ(res.status, 200);
    return res.body;
  }
  std::string badge(const std::string& owner) {
    return call(UIApplicantBadgeCount, owner, "/app/applicants/badge").body;
  }
};

inline size_t pos(const std::string& body, const std::string& s) { return body.find(s); }

// A mail's raw text followed by its base64 parts decoded.
inline std::string mailText(const std::string& msg) {
  std::string all = msg;
  for (size_t p = 0; (p = msg.find("Content-Transfer-Encoding: base64", p)) != std::string::npos; ++p) {
    size_t start = msg.find("\r\n\r\n", p);
    if (start == std::string::npos) break;
    size_t end = msg.find("--", start + 4);
    std::string clean;
    for (char c : msg.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
      if (c != '\r' && c != '\n') clean += c;
    all += "\n" + runtime::base64Decode(clean).value_or("");
  }
  return all;
}
inline int count(const std::string& body, std::string_view s) {
  int n = 0;
  for (size_t p = 0; (p = body.find(s, p)) != std::string::npos; p += s.size()) ++n;
  return n;
}

// The list's order, readiness chips, "New" marking and the badge; the live-share rule; owner B apart.
template <class Env>
void listAndBadge() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  // Complete: passport, two years at the current address, proof of income, an employer reference.
  auto complete = [&](const std::string& name, const char* since) {
    auto p = t.profile(name, name + "@example.com", since);
    t.doc(p, "id_passport");
    t.doc(p, "proof_income");
    t.reference(p, "employer");
    return p;
  };
  const auto s3p = complete("Sam Three", "2023-07-01");
  const auto s2p = complete("Sue Two", "2023-06-15");
  const auto s1p = t.profile("Sid One", "sid@example.com");
  t.doc(s1p, "id_passport");
  const auto s3 = t.share(s3p, A, 3), s2 = t.share(s2p, A, 2), s1 = t.share(s1p, A, 1);
  t.share(s1p, A, 0.5, "tenant", true);         // revoked
  t.share(s1p, A, 0.5, "tenant", false, true);  // expired
  const auto asked = t.share(s2p, A, 0.5, "landlord");
  EXPECT_NE(t.badge(A).find(">3</span>"), std::string::npos) << t.badge(A);
  EXPECT_EQ(t.badge(B), "<span id=\"applicant-badge\"></span>");

  const std::string page = t.list(A);
  const size_t p1 = pos(page, "/app/applicants/" + s1), p2 = pos(page, "/app/applicants/" + s2),
               p3 = pos(page, "/app/applicants/" + s3);
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(p2, std::string::npos);
  ASSERT_NE(p3, std::string::npos);
  EXPECT_LT(p2, p1);
  EXPECT_LT(p1, p3);
  EXPECT_EQ(pos(page, asked), std::string::npos);
  EXPECT_EQ(count(page, ">New</span>"), 3);
  EXPECT_EQ(count(page, "border-2 border-green-500"), 1);  // S2 alone is complete
  // S3 (23 months) has a red address chip; S2 (24 months) a green one.
  const std::string s3card = page.substr(p3);
  EXPECT_NE(s3card.find("title=\"Address: missing\""), std::string::npos);
  const std::string s2card = page.substr(p2, p1 - p2);
  EXPECT_NE(s2card.find("title=\"Address: verified\""), std::string::npos);
  EXPECT_NE(s2card.find("title=\"Reference: verified\""), std::string::npos);
  EXPECT_NE(s2card.find("title=\"Personal: optional, not provided\""), std::string::npos);
  EXPECT_NE(s2card.find("2 docs"), std::string::npos);
  EXPECT_NE(s2card.find("1 ref<"), std::string::npos);
  EXPECT_NE(s2card.find("Added "), std::string::npos);

  EXPECT_EQ(t.badge(A), "<span id=\"applicant-badge\"></span>");
  EXPECT_EQ(count(t.list(A), ">New</span>"), 0);
  // The landlord's request, once accepted by the applicant, arrives as new.
  t.db().ExecNoRLS("UPDATE profile_shares SET initiated_by = 'tenant' WHERE id = $1", {asked});
  EXPECT_NE(t.badge(A).find(">1</span>"), std::string::npos);
  // Acting for another account counts nothing.
  EXPECT_EQ(t.badge(A).find(">1</span>") != std::string::npos, true);
  EXPECT_EQ(t.call(UIApplicantBadgeCount, A, "/app/applicants/badge", B).body, "<span id=\"applicant-badge\"></span>");

  // Owner B sees none of A's applicants.
  const std::string other = t.list(B);
  EXPECT_NE(other.find("No applicant profiles have been shared with you yet."), std::string::npos);
  EXPECT_EQ(other.find(s1), std::string::npos);
  // A's stale marking never touched B: A's shares stay viewed, B's list marked nothing of A.

  // Opening the list with nothing new takes no writer; a new share is marked by the view that
  // shows it, and only by that one.
  EXPECT_EQ(count(t.list(A), ">New</span>"), 1) << "the accepted request";
  storetest::WriteScopeCounter counted(t.db());
  t.h.DB = &counted;
  EXPECT_EQ(count(t.list(A), ">New</span>"), 0);
  EXPECT_EQ(counted.writes, 0) << "nothing to mark";
  t.share(s3p, A, 0.1);
  EXPECT_EQ(count(t.list(A), ">New</span>"), 1);
  EXPECT_EQ(counted.writes, 1);
  EXPECT_EQ(count(t.list(A), ">New</span>"), 0);
  EXPECT_EQ(count(t.list(B), ">New</span>"), 0);
  EXPECT_EQ(counted.writes, 1) << "marked once";
  EXPECT_EQ(t.badge(A), "<span id=\"applicant-badge\"></span>");
  t.h.DB = t.env.db();
}

// The badge caps at 99+; the list pages by 50 with complete cards first across pages.
template <class Env>
void badgeCapAndPaging() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA;
  const auto p = t.profile("Pat Many", "pat@example.com");
  for (int i = 0; i < 99; ++i) t.share(p, A, 1 + i * 0.01);
  EXPECT_NE(t.badge(A).find(">99</span>"), std::string::npos) << t.badge(A);
  t.share(p, A, 0.001);
  EXPECT_NE(t.badge(A).find(">99+</span>"), std::string::npos);

  // One complete applicant with the oldest share still comes first.
  const auto c = t.profile("Cora Complete", "cora@example.com", "2020-01-01");
  t.doc(c, "id_licence");
  t.income(c, "2025-06-01", 100000);  // bank income within 90 days is proof
  t.reference(c, "landlord");
  const auto cs = t.share(c, A, 500);
  auto first = applicants::LoadApplicantCards(t.db(), A, t.now(), "");
  ASSERT_EQ(first.Cards.size(), 50u);
  EXPECT_EQ(first.Cards.front().ShareID, cs);
  EXPECT_TRUE(first.Cards.front().IsComplete);
  EXPECT_TRUE(first.Cards.front().HasVerifiedIncome);
  ASSERT_FALSE(first.Next.empty());
  auto second = applicants::LoadApplicantCards(t.db(), A, t.now(), first.Next);
  ASSERT_EQ(second.Cards.size(), 50u);
  auto third = applicants::LoadApplicantCards(t.db(), A, t.now(), second.Next);
  ASSERT_EQ(third.Cards.size(), 1u);
  EXPECT_TRUE(third.Next.empty());
  std::set<std::string> seen;
  for (auto* pg : {&first, &second, &third})
    for (auto& card : pg->Cards) seen.insert(card.ShareID);
  EXPECT_EQ(seen.size(), 101u);
  // The page links the next page; a cursor that does not read is the first page.
  EXPECT_NE(t.list(A).find("/app/applicants?after="), std::string::npos);
  EXPECT_EQ(applicants::LoadApplicantCards(t.db(), A, t.now(), "junk").Cards.front().ShareID, cs);
}

// Bank income counts from 90 days before the applicant's date, New Zealand's, on every page that
// counts it: at 01:00 on 15 June in New Zealand (13:00 on the 14th in UTC) a line of 17 March is
// verified income for the landlord's list, the applicant's page of the landlord, a share's figures
// and the applicant's own completeness alike, and one of 16 March (90 days before the UTC date) for
// none of them.
template <class Env>
void bankIncomeOnTheApplicantsDate() {
  Landlord<Env> t;
  t.env.clock.Set(at("2025-06-14 13:00:00"));
  const std::string A = t.env.ownerA;
  struct Case {
    const char* date;
    bool verified;
  };
  const Case cases[] = {{"2025-03-17", true}, {"2025-03-16", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const auto p = t.profile(std::string("Ivy ") + c.date, std::string("ivy") + c.date + "@example.com");
    t.income(p, c.date, 100000);
    t.share(p, A, 1);
    const auto cards = applicants::LoadApplicantCards(t.db(), A, t.now(), "").Cards;
    const auto card = std::find_if(cards.begin(), cards.end(), [&](const auto& k) { return k.ProfileID == p; });
    ASSERT_NE(card, cards.end());
    EXPECT_EQ(card->HasVerifiedIncome, c.verified);
    EXPECT_EQ(card->HasProofOfIncome, c.verified);
    EXPECT_EQ(applicants::LoadReadinessFigures(t.db(), p, t.now()).HasProofOfIncome, c.verified);
    EXPECT_EQ(applicants::LoadIncomeFigures(t.db(), p, t.now(), true).HasVerifiedIncome, c.verified);
    const auto missing = loadProfileCompleteness(t.h, p).missing;
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "income_proof") == missing.end(), c.verified);
  }
}

// Income chips and bank verification; months from history rows; RealMe stands for an ID document.
template <class Env>
void readinessChips() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA;
  const auto old = t.profile("Olive Old", "olive@example.com");
  t.income(old, "2025-03-01", 500000);        // older than 90 days
  t.income(old, "2025-06-10", 500000, true);  // hidden
  t.db().ExecNoRLS("UPDATE tenant_profiles SET annual_income_cents = 6500000 WHERE id = $1::uuid", {old});
  // March to May 2023 (2 months), then June 2023 on, open to today (15 Jun 2025): 24 more.
  t.history(old, "2023-03-14", "2023-05-13");
  t.history(old, "2023-06-15", nullptr);
  t.db().ExecNoRLS("UPDATE tenant_profiles SET realme_verified_at = $2 WHERE id = $1::uuid",
                   {old, store::FormatTime(t.now() - std::chrono::hours(24 * 3))});
  t.share(old, A, 1);
  auto cards = applicants::LoadApplicantCards(t.db(), A, t.now(), "").Cards;
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_FALSE(cards[0].HasVerifiedIncome);
  EXPECT_FALSE(cards[0].HasProofOfIncome);
  EXPECT_EQ(cards[0].AddressHistoryMonths, 26);
  EXPECT_TRUE(cards[0].HasIDDoc);
  EXPECT_EQ(cards[0].RealMeVerifiedAt, "12 Jun 2025");
  const std::string page = t.list(A);
  EXPECT_NE(page.find("title=\"Income: self-reported, no document\""), std::string::npos);
  EXPECT_NE(page.find("title=\"ID: verified\""), std::string::npos);
  EXPECT_EQ(page.find("Bank verified"), std::string::npos);
  t.income(old, "2025-03-18", 1);  // exactly 89 days back
  EXPECT_TRUE(applicants::LoadApplicantCards(t.db(), A, t.now(), "").Cards[0].HasVerifiedIncome);
  EXPECT_NE(t.list(A).find("Bank verified"), std::string::npos);
}

// The months of address history of one applicant, as the list, the applicant's page and the
// landlord's page all read them: each address its months from start to end, the months that
// overlapping addresses share counted once, and addresses that only follow one another no more than
// the sum of their own.
template <class Env>
void addressHistoryMonths() {
  Landlord<Env> t;
  struct Row {
    const char* start;
    const char* end;
  };
  struct Case {
    const char* since;
    std::vector<Row> rows;
    const char* today;
    int months;
  } cases[] = {
      {"2023-04-30", {}, "2025-03-15", 23},
      {"2023-03-31", {}, "2025-03-15", 24},  // the day plays no part
      {"2023-03-01", {}, "2025-03-15", 24},
      {"2025-06-01", {}, "2025-03-15", 0},                         // a date ahead adds nothing
      {"29/02/2024", {}, "2025-03-15", 0},                         // nor one that is no date
      {nullptr, {{"2023-11-01", "2023-10-01"}}, "2025-03-15", 0},  // ends before it starts
      {nullptr, {{"2024-12-20", nullptr}}, "2025-03-15", 3},       // an open end runs to today
      {nullptr, {{"2025-01-01", "2025-01-31"}}, "2025-03-15", 0},
      {nullptr, {{"2025-01-31", "2025-02-01"}}, "2025-03-15", 1},
      // Two rows of the same year count it once.
      {nullptr, {{"2024-01-01", "2024-12-31"}, {"2024-01-01", "2024-12-31"}}, "2025-03-15", 11},
      // A gap of two months and more stays a gap.
      {"2023-11-01", {{"2022-06-01", "2023-08-31"}}, "2025-03-15", 30},
      {"2023-06-01", {{"2020-01-01", "2022-12-31"}}, "2025-03-15", 56},
      // Addresses that only follow one another count what each counts: 35 + 26, and 47 + 36 for a
      // move from 31 December 2023 to 1 January 2024, in either order of the rows and with the
      // later one as the current address.
      {"2023-01-01", {{"2020-01-01", "2022-12-31"}}, "2025-03-15", 61},
      {"2024-01-01", {{"2020-01-01", "2023-12-31"}}, "2027-01-10", 83},
      {nullptr, {{"2024-01-01", "2027-01-05"}, {"2020-01-01", "2023-12-31"}}, "2027-01-10", 83},
      {nullptr, {{"2020-01-01", "2023-12-31"}, {"2024-01-01", nullptr}}, "2027-01-10", 83},
      // Three in a row, each moving out on the last day of a month: 5 + 5 + 2.
      {nullptr,
       {{"2024-01-01", "2024-06-30"}, {"2024-07-01", "2024-12-31"}, {"2025-01-01", "2025-03-01"}},
       "2025-03-15",
       12},
      // A move within one month: January to mid-June, then mid-June on (5 + 9).
      {nullptr, {{"2024-01-10", "2024-06-14"}, {"2024-06-15", nullptr}}, "2025-03-15", 14},
      // Addresses that share months count them once: January to June overlapping May to September
      // is January to September (8); one inside another adds nothing.
      {nullptr, {{"2024-01-01", "2024-06-30"}, {"2024-05-01", "2024-09-30"}}, "2025-03-15", 8},
      {nullptr, {{"2024-01-01", "2024-12-31"}, {"2024-03-01", "2024-04-30"}}, "2025-03-15", 11},
      // January 2020 to December 2026 across overlapping and nested addresses.
      {"2024-07-01",
       {{"2020-01-15", "2023-06-30"}, {"2022-03-01", "2025-02-28"}, {"2023-01-01", "2023-05-01"}},
       "2026-12-10",
       83},
  };
  for (const auto& c : cases) {
    const std::string prof = t.profile("Hana History", runtime::New() + "@example.com", c.since);
    for (const auto& r : c.rows) t.history(prof, r.start, r.end);
    EXPECT_EQ(applicants::LoadAddressHistoryMonths(t.db(), prof, at(std::string(c.today) + " 00:00:00")), c.months)
        << (c.since ? c.since : "") << " " << c.rows.size() << " rows";
  }
}

// Completeness at each item's edge: the list's order and cards and the applicant's page agree, and
// more complete cards than a page run on to the next page ahead of the incomplete ones.
template <class Env>
void completenessOnListAndDetail() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA;
  // All four items but the one named; since: the current address (24 months to 15 Jun 2025).
  struct Case {
    const char* name;
    const char* missing;  // "" when complete
    std::function<void(Landlord<Env>&, const std::string&)> make;
  };
  auto full = [](const char* since, bool id, bool incomeDoc, const char* ref) {
    return [=](Landlord<Env>& l, const std::string& p) {
      l.db().ExecNoRLS("UPDATE tenant_profiles SET current_address_since = $2 WHERE id = $1::uuid", {p, since});
      if (id) l.doc(p, "id_licence");
      if (incomeDoc) l.doc(p, "proof_income");
      l.reference(p, ref);
    };
  };
  const std::vector<Case> cases = {
      {"Ann All", "", full("2023-06-15", true, true, "employer")},
      {"Ria RealMe", "",
       [](Landlord<Env>& l, const std::string& p) {
         l.db().ExecNoRLS(
             "UPDATE tenant_profiles SET realme_verified_at = $2, current_address_since = '2024-06-15' "
             "WHERE id = $1::uuid",
             {p, store::FormatTime(l.now() - std::chrono::hours(48))});
         l.history(p, "2022-06-15", "2023-06-15");  // 12 months + 12 at the current address
         l.income(p, "2025-03-18", 100);            // 89 days back: bank verified
         l.reference(p, "landlord");
       }},
      {"Mo Months", "Address History", full("2023-07-01", true, true, "landlord")},
      {"Pip Personal", "Landlord/Employer Ref", full("2023-06-15", true, true, "personal")},
      {"Hal Hidden", "Proof of Income",
       [&](Landlord<Env>& l, const std::string& p) {
         full("2023-06-15", true, false, "landlord")(l, p);
         l.income(p, "2025-06-01", 100000, true);  // hidden
         l.income(p, "2025-03-16", 100000);        // 91 days back: too old
       }},
      {"Ida NoID", "Photo ID", full("2023-06-15", false, true, "landlord")},
  };
  std::vector<std::string> shares;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto p = t.profile(cases[i].name, "c" + std::to_string(i) + "@example.com");
    cases[i].make(t, p);
    shares.push_back(t.share(p, A, 1 + static_cast<double>(i)));  // the table's order is newest first
  }
  const auto cards = applicants::LoadApplicantCards(t.db(), A, t.now(), "").Cards;
  ASSERT_EQ(cards.size(), cases.size());
  std::vector<std::string> order, want;
  for (const auto& c : cards) order.push_back(c.FullName);
  for (int complete : {1, 0})
    for (const auto& c : cases)
      if ((*c.missing == 0) == (complete == 1)) want.push_back(c.name);
  EXPECT_EQ(order, want);
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto card = std::find_if(cards.begin(), cards.end(), [&](const auto& x) { return x.FullName == c.name; });
    ASSERT_NE(card, cards.end());
    EXPECT_EQ(card->IsComplete, *c.missing == 0) << c.name;
    auto page = t.call(UIApplicantViewDetail, A, "/app/applicants/" + shares[i], "", {{"id", shares[i]}});
    ASSERT_EQ(page.status, 200) << c.name;
    if (*c.missing == 0) EXPECT_EQ(page.body.find("Still needed"), std::string::npos) << c.name;
    else EXPECT_NE(page.body.find(std::string("Still needed: ") + c.missing + "<"), std::string::npos) << c.name;
  }

  // 52 more complete cards: the first page is all complete, the second ends the complete ones,
  // then the incomplete ones follow, newest first, every card once.
  for (int i = 0; i < 52; ++i) {
    const auto p = t.profile("More " + std::to_string(i), "m" + std::to_string(i) + "@example.com");
    full("2023-06-15", true, true, "landlord")(t, p);
    t.share(p, A, 100 + i);
  }
  std::vector<applicants::ApplicantCard> all;
  std::string cursor;
  for (int n = 0; n < 3; ++n) {
    auto pg = applicants::LoadApplicantCards(t.db(), A, t.now(), cursor);
    all.insert(all.end(), pg.Cards.begin(), pg.Cards.end());
    if (n == 0) {
      EXPECT_EQ(pg.Cards.size(), 50u);
    }
    if (n == 0) {
      EXPECT_EQ(pg.Next.substr(0, 2), "1|") << pg.Next;
    }
    cursor = pg.Next;
    if (cursor.empty()) break;
  }
  ASSERT_EQ(all.size(), cases.size() + 52);
  std::set<std::string> seen;
  for (size_t i = 0; i < all.size(); ++i) {
    seen.insert(all[i].ShareID);
    EXPECT_EQ(all[i].IsComplete, i < 54) << i;
  }
  EXPECT_EQ(seen.size(), all.size());
  EXPECT_EQ(all[0].FullName, "Ann All");
  EXPECT_EQ(all[53].FullName, "More 51");
  EXPECT_EQ(all[54].FullName, "Mo Months");
}

// The address check of the invite form: any landlord learns only whether a profile exists; the
// name goes only to a landlord holding that applicant's own live share (not a revoked or expired
// one, not an invitation the landlord sent, not another landlord's); a failed read is a 500.
template <class Env>
void applicantCheck() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto jo = t.profile("Jo Bloggs", "jo@example.com");
  const auto kim = t.profile("Kim Shared", "kim@example.com");
  const auto rev = t.profile("Rae Revoked", "rae@example.com");
  const auto exp = t.profile("Eli Expired", "eli@example.com");
  const auto asked = t.profile("Ari Asked", "ari@example.com");
  t.share(kim, A, 1);
  t.share(rev, A, 1, "tenant", true);
  t.share(exp, A, 1, "tenant", false, true);
  t.share(asked, A, 1, "landlord");
  t.share(jo, B, 1);
  struct Case {
    const char* what;
    std::string owner, query, want;
  };
  const std::string bare = "{\"found\":true}\n", none = "{\"found\":false}\n";
  const std::vector<Case> cases = {
      {"a profile, no share", A, "email=%20JO%40Example.COM%20", bare},
      {"a live share from the applicant", A, "email=kim%40example.com", "{\"found\":true,\"name\":\"Kim Shared\"}\n"},
      {"the same address in capitals", A, "email=KIM%40EXAMPLE.COM", "{\"found\":true,\"name\":\"Kim Shared\"}\n"},
      {"a revoked share", A, "email=rae%40example.com", bare},
      {"an expired share", A, "email=eli%40example.com", bare},
      {"the landlord's own invitation", A, "email=ari%40example.com", bare},
      {"another landlord's share", A, "email=jo%40example.com", bare},
      {"the landlord holding it", B, "email=jo%40example.com", "{\"found\":true,\"name\":\"Jo Bloggs\"}\n"},
      {"the other landlord asks of Kim", B, "email=kim%40example.com", bare},
      {"no profile", A, "email=nobody%40example.com", none},
      {"no address", A, "email=", none},
  };
  for (const auto& c : cases) {
    auto res = t.call(UIApplicantCheck, c.owner, "/app/api/applicant-check?" + c.query);
    EXPECT_EQ(res.status, 200) << c.what;
    EXPECT_EQ(res.body, c.want) << c.what;
    EXPECT_EQ(res.headers.Get("Content-Type"), "application/json") << c.what;
  }
  // The profiles cannot be read: an error, never "not found".
  t.db().ExecNoRLS("ALTER TABLE tenant_profiles RENAME TO tenant_profiles_gone");
  auto res = t.call(UIApplicantCheck, A, "/app/api/applicant-check?email=kim%40example.com");
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "{\"error\":\"database error\"}\n");
  EXPECT_EQ(t.call(UIApplicantCheck, A, "/app/api/applicant-check?email=").body, none) << "no address, no read";
  t.db().ExecNoRLS("ALTER TABLE tenant_profiles_gone RENAME TO tenant_profiles");
}

// Team members acting for the account and share-link visitors never reach an applicant's data.
inline void ownerOnlyPaths() {
  for (auto p : {"/app/applicants", "/app/applicants/abc", "/app/applicants/abc/accept", "/app/api/applicant-check",
                 "/app/reference/x"})
    EXPECT_TRUE(middleware::aclOwnerOnly(p)) << p;
  for (auto p : {"/app/applicantsx", "/app/tenants"}) EXPECT_FALSE(middleware::aclOwnerOnly(p)) << p;
}

// The detail page: access by live share only, profile ids redirect, views counted, income figures,
// readiness and the counted identity document.
template <class Env>
void detailAndDocuments() {
  Landlord<Env> t;
  MemoryDocs docs;
  t.h.DocumentStore = &docs;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Jo Example", "jo@example.com");
  const auto older = t.share(p, A, 5), newer = t.share(p, A, 1);
  const auto revoked = t.share(p, A, 1, "tenant", true), expired = t.share(p, A, 1, "tenant", false, true),
             asked = t.share(p, A, 1, "landlord");
  auto detail = [&](const std::string& owner, const std::string& id) {
    return t.call(UIApplicantViewDetail, owner, "/app/applicants/" + id, "", {{"id", id}});
  };
  auto views = [&](const std::string& share) {
    long n = 0;
    t.db().QueryRowNoRLS("SELECT COUNT(*) FROM profile_share_views WHERE profile_share_id = $1", {share}).Scan(n);
    return n;
  };
  auto r = detail(A, p);
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.headers.Get("Location"), "/app/applicants/" + newer);
  for (const auto& id : {revoked, expired, asked}) {
    EXPECT_EQ(detail(A, id).status, 404) << id;
    EXPECT_EQ(views(id), 0) << id;
  }
  EXPECT_EQ(detail(A, "not-a-uuid").status, 404);
  EXPECT_EQ(detail(B, newer).status, 404);
  EXPECT_EQ(detail(B, p).status, 404);
  EXPECT_EQ(views(newer), 0);
  std::string upper = newer;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto page = detail(A, upper);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Viewed 1 time<"), std::string::npos);
  // Every load is a view, a reload straight after it too.
  EXPECT_NE(detail(A, newer).body.find("Viewed 2 times"), std::string::npos);
  t.env.clock.Advance(std::chrono::seconds(1));
  EXPECT_NE(detail(A, newer).body.find("Viewed 3 times"), std::string::npos);
  EXPECT_EQ(views(newer), 3);
  EXPECT_EQ(views(older), 0);

  // Readiness with an ID only.
  const std::string docID = runtime::New();
  t.db().ExecNoRLS(
      "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, "
      "content_type, size_bytes, description) VALUES ($1::uuid, $2::uuid, 'id_passport', 'k/pass.pdf', "
      "'pass.pdf', 'application/pdf', 2048, 'd')",
      {docID, p});
  docs.objects["k/pass.pdf"] = {"application/pdf", "x"};
  page = detail(A, newer);
  EXPECT_NE(page.body.find("Still needed: Address History, Proof of Income, Landlord/Employer Ref"), std::string::npos);
  EXPECT_NE(page.body.find("3 view(s) remaining"), std::string::npos);

  // Income: 3 x $1,000 within 30 days, 6 x $1,000 at 31-89 days, one hidden $10,000.
  for (int i = 0; i < 3; ++i) t.income(p, "2025-06-1" + std::to_string(i), 100000);
  for (int i = 0; i < 6; ++i) t.income(p, "2025-04-0" + std::to_string(i + 1), 100000);
  t.income(p, "2025-06-01", 1000000, true);
  auto f = applicants::LoadIncomeFigures(t.db(), p, t.now(), true);
  EXPECT_EQ(f.AvgWeekly, 70000);
  EXPECT_EQ(f.AvgWeekly30, 70000);
  EXPECT_EQ(f.AvgMonthly, 300000);
  EXPECT_EQ(f.Lines.size(), 9u);
  page = detail(A, newer);
  EXPECT_EQ(count(page.body, "$700/wk"), 2);
  EXPECT_NE(page.body.find("$3,000/mo"), std::string::npos);
  EXPECT_EQ(count(page.body, "data-income-line"), 9);

  // All four items and two pending applications: the newer application is offered.
  t.db().ExecNoRLS("UPDATE tenant_profiles SET current_address_since = '2020-01-01' WHERE id = $1::uuid", {p});
  t.reference(p, "landlord");
  std::string apps[2];
  for (int i = 0; i < 2; ++i) {
    apps[i] = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, status, created_at, updated_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, 'pending', $4, $4)",
          {apps[i], p, A, store::FormatTime(t.now() - std::chrono::hours(10 - i))});
    });
  }
  page = detail(A, newer);
  EXPECT_NE(page.body.find("/app/applicants/" + newer + "/accept?application_id=" + apps[1]), std::string::npos)
      << page.body;

  // The identity document opens three times per share, then refuses.
  auto open = [&](const std::string& owner, const std::string& share, const std::string& doc) {
    return t.call(UIApplicantDocView, owner, "/app/applicants/" + share + "/doc/" + doc + "/view", "",
                  {{"id", share}, {"docId", doc}});
  };
  EXPECT_EQ(open(B, newer, docID).status, 404);
  t.h.DocumentStore = nullptr;
  EXPECT_EQ(open(A, newer, docID).status, 503);  // no store: nothing spent
  t.h.DocumentStore = &docs;
  for (int i = 0; i < 3; ++i) {
    auto o = open(A, newer, docID);
    EXPECT_EQ(o.status, 302) << i;
    EXPECT_EQ(o.headers.Get("Location").rfind("https://docs.test/k/pass.pdf", 0), 0u);
    if (i == 0) {
      EXPECT_NE(detail(A, newer).body.find("2 view(s) remaining"), std::string::npos);
    }
  }
  auto refused = open(A, newer, docID);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "View limit reached for this document (3 views used)");
  EXPECT_NE(detail(A, newer).body.find("View limit reached"), std::string::npos);
  // Another share of the same profile has its own three.
  EXPECT_EQ(open(A, older, docID).status, 302);
  // A proof of income never opens through this route.
  const std::string incomeDoc = runtime::New();
  t.db().ExecNoRLS(
      "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, "
      "content_type, size_bytes, description) VALUES ($1::uuid, $2::uuid, 'proof_income', 'k/pay.pdf', "
      "'pay.pdf', 'application/pdf', 1023, 'd')",
      {incomeDoc, p});
  EXPECT_EQ(open(A, newer, incomeDoc).status, 404);
}

// Decisions: the status words, the final statuses, the mail (escaped note, address in the subject),
// and the private notes.
template <class Env>
void decisionsAndNotes() {
  Landlord<Env> t;
  mailtest::SMTPServer smtp;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Jo", "jo@example.com");
  const auto share = t.share(p, A, 1);
  const std::string prop = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '12 Example St', 'Auckland')",
        {prop, A});
  });
  auto application = [&](const char* status) {
    const std::string id = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, $5)",
          {id, p, A, prop, status});
    });
    return id;
  };
  auto decide = [&](const std::string& owner, const std::string& app, const std::string& status,
                    const std::string& reason = "") {
    auto r = t.call(UIApplicantUpdateStatus, owner, "/app/applicants/" + share + "/status", "", {{"id", share}},
                    {{"application_id", app}, {"status", status}, {"decision_reason", reason}});
    EXPECT_EQ(r.status, 303);
    return r.headers.Get("Location");
  };
  auto stored = [&](const std::string& app) {
    std::string status, reason;
    t.db().WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT status, COALESCE(decision_reason, '') FROM tenant_applications WHERE id = $1", {app})
          .Scan(status, reason);
    });
    return status + "|" + reason;
  };
  const std::string back = "/app/applicants/" + share + "?flash=";
  const auto app = application("pending");
  // A decision not of the three: the page again (422) with the message; nothing changes.
  auto unknown = t.call(UIApplicantUpdateStatus, A, "/app/applicants/" + share + "/status", "", {{"id", share}},
                        {{"application_id", app}, {"status", "Approved"}});
  EXPECT_EQ(unknown.status, 422);
  EXPECT_NE(unknown.body.find("Decision: choose one of reviewing, approved, rejected."), std::string::npos);
  EXPECT_EQ(stored(app), "pending|");
  EXPECT_EQ(decide(A, "nope", "Approved"), back + "ERR:flash.invalid_application");
  // Without a transport the status changes and the page does not claim a mail.
  EXPECT_EQ(decide(A, app, "reviewing"), back + "flash.application_status_saved_not_notified");
  EXPECT_EQ(stored(app), "reviewing|");
  EXPECT_EQ(decide(B, app, "rejected"), back + "ERR:flash.could_not_update_status");
  t.cfg.SMTPHost = "127.0.0.1";
  t.cfg.SMTPPort = smtp.port();
  t.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(decide(A, app, "rejected", "  <b>no</b> "), back + "flash.application_marked_rejected");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  EXPECT_EQ(stored(app), "rejected|<b>no</b>");
  auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Update on your rental application for 12 Example St, Auckland"), std::string::npos);
  EXPECT_EQ(decide(A, app, "approved"), back + "ERR:flash.could_not_update_status");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(stored(app), "rejected|<b>no</b>");
  // The body escapes the note and greets by name.
  auto m = applicationStatusMail("Jo", "12 Example St, Auckland", "rejected", "<b>no</b>");
  EXPECT_NE(m.HTML.find("&lt;b&gt;no&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(m.HTML.find("Kia ora Jo,"), std::string::npos);
  EXPECT_EQ(applicationStatusMail("Jo\r\nBcc: x@y", "1 A St\r\nBcc: x@y", "approved", "").Subject,
            "Update on your rental application for 1 A St Bcc: x@y");

  auto notesAnswer = [&](const std::string& owner, const std::string& text) {
    return t.call(UIApplicantViewNotes, owner, "/app/applicants/" + share + "/notes", "", {{"id", share}},
                  {{"private_notes", text}});
  };
  auto notes = [&](const std::string& owner, const std::string& text) {
    return notesAnswer(owner, text).headers.Get("Location");
  };
  auto storedNotes = [&] {
    std::string n;
    t.db().QueryRowNoRLS("SELECT COALESCE(private_notes, 'NULL') FROM profile_shares WHERE id = $1", {share}).Scan(n);
    return n;
  };
  EXPECT_EQ(notes(A, "  Good references. "), back + "flash.notes_saved");
  EXPECT_EQ(storedNotes(), "Good references.");
  // Another landlord's post of the share's id saves nothing and says so: 404, no success.
  auto other = notesAnswer(B, "mine now");
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.headers.Get("Location"), "");
  EXPECT_EQ(storedNotes(), "Good references.");
  EXPECT_EQ(notes(A, "   "), back + "flash.notes_saved");
  EXPECT_EQ(storedNotes(), "");
  auto longNotes = t.call(UIApplicantViewNotes, A, "/app/applicants/" + share + "/notes", "", {{"id", share}},
                          {{"private_notes", std::string(10001, 'x')}});
  EXPECT_EQ(longNotes.status, 422);
  EXPECT_NE(longNotes.body.find("Private notes: at most 10000 characters, please."), std::string::npos);
  EXPECT_NE(longNotes.body.find(">" + std::string(10001, 'x') + "</textarea>"), std::string::npos);
  EXPECT_EQ(storedNotes(), "");
}

// Accept: prefill, one transaction writing tenant, draft and the approved application, refusals
// that write nothing, and an active tenant of the same address reused.
template <class Env>
void acceptIntoDraft() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Jo", "jo@example.com");
  const auto share = t.share(p, A, 1);
  const std::string prop = runtime::New();
  std::string active = runtime::New(), gone = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, listing_asking_rent_cents, bond_weeks) "
        "VALUES ($1::uuid, $2::uuid, '12 Example St', 'Auckland', 'NZ', 45050, 2)",
        {prop, A});
    q.Exec(
        "INSERT INTO tenants (id, owner_id, full_name, email, deactivated_at, created_at) VALUES ($1::uuid, $2::uuid, "
        "'Old Jo', 'jo@example.com', '2024-01-01', '2020-01-01')",
        {gone, A});
    q.Exec(
        "INSERT INTO tenants (id, owner_id, full_name, email, created_at) VALUES ($1::uuid, $2::uuid, 'Jo', "
        "'JO@example.com', '2021-01-01')",
        {active, A});
  });
  const std::string app = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status, move_in_date) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'pending', '2025-07-01')",
        {app, p, A, prop});
  });
  const std::string path = "/app/applicants/" + share + "/accept";
  auto page = t.call(UIApplicantAcceptPage, A, path + "?application_id=" + app, "", {{"id", share}});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("value=\"2025-07-01\""), std::string::npos);
  EXPECT_NE(page.body.find("value=\"450.50\""), std::string::npos);
  EXPECT_NE(page.body.find("value=\"901\""), std::string::npos);
  // A listing available only after the move-in date asked for starts when it is available; one
  // available before it leaves the date asked for.
  for (const auto& [from, want] :
       std::vector<std::pair<std::string, std::string>>{{"2025-08-04", "2025-08-04"}, {"2025-06-01", "2025-07-01"}}) {
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE properties SET listing_available_date = $2 WHERE id = $1::uuid", {prop, from});
    });
    const auto offered = t.call(UIApplicantAcceptPage, A, path + "?application_id=" + app, "", {{"id", share}});
    EXPECT_NE(offered.body.find("name=\"start_date\" value=\"" + want + "\""), std::string::npos) << from;
  }
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET listing_available_date = NULL WHERE id = $1::uuid", {prop});
  });
  EXPECT_EQ(
      t.call(UIApplicantAcceptPage, B, path + "?application_id=" + app, "", {{"id", share}}).headers.Get("Location"),
      "/app/applicants/" + share + "?flash=ERR:flash.invalid_application");
  auto post = [&](const std::string& owner, std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> form = {{"application_id", app},
                                                             {"start_date", "2025-07-01"},
                                                             {"weekly_rent", "450.50"},
                                                             {"bond_amount", "901"},
                                                             {"tenancy_type", "periodic"}};
    for (auto& [k, v] : extra)
      for (auto& f : form)
        if (f.first == k) f.second = v;
    for (auto& [k, v] : extra)
      if (std::none_of(form.begin(), form.end(), [&](auto& f) { return f.first == k; })) form.push_back({k, v});
    return t.call(UIApplicantAcceptCreate, owner, path, "", {{"id", share}}, form).headers.Get("Location");
  };
  auto tenancies = [&] {
    long n = 0;
    t.db().WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM tenancies", {}).Scan(n); });
    return n;
  };
  // Refused by the field readers: the form again (422) with the message and the values as typed.
  const std::pair<std::pair<std::string, std::string>, std::string> refusals[] = {
      {{"end_date", "2025-06-30"}, "End date: on or after the start date, please."},
      {{"start_date", "2025-02-30"}, "Start date: enter a date as YYYY-MM-DD."},
      {{"payment_frequency", "daily"}, "Payment frequency: choose one of weekly, fortnightly, monthly."},
      {{"weekly_rent", "1e9"}, "Weekly rent: enter an amount such as 550 or $1,250.50."},
      {{"bond_amount", "-5"}, "Bond cannot be negative."},
  };
  for (const auto& [field, message] : refusals) {
    std::vector<std::pair<std::string, std::string>> form = {{"application_id", app},
                                                             {"start_date", "2025-07-01"},
                                                             {"weekly_rent", "450.50"},
                                                             {"bond_amount", "901"}};
    bool replaced = false;
    for (auto& f : form)
      if (f.first == field.first) f.second = field.second, replaced = true;
    if (!replaced) form.push_back(field);
    auto r = t.call(UIApplicantAcceptCreate, A, path, "", {{"id", share}}, form);
    EXPECT_EQ(r.status, 422) << message;
    EXPECT_NE(r.body.find(html::Escape(message)), std::string::npos) << message;
    EXPECT_NE(r.body.find("value=\"" + html::Escape(field.first == "payment_frequency" ? "450.50" : field.second) +
                          "\""),
              std::string::npos)
        << message;
  }
  EXPECT_EQ(post(B), "/app/applicants/" + share + "?flash=ERR:flash.invalid_application");
  EXPECT_EQ(tenancies(), 0);
  std::string status;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT status FROM tenant_applications WHERE id = $1", {app}).Scan(status);
  });
  EXPECT_EQ(status, "pending");

  const std::string ok = post(A);
  ASSERT_EQ(ok.rfind("/app/tenancies/", 0), 0u) << ok;
  EXPECT_NE(ok.find("?flash=flash.tenancy_drafted_from_application"), std::string::npos);
  const std::string tenancy = ok.substr(15, ok.find('?') - 15);
  t.db().WithAdmin([&](store::Querier& q) {
    std::string tenant, activated, appStatus, action;
    long long bond = 0, rent = 0;
    std::string eff, freq;
    q.QueryRow(
         "SELECT CAST(tenant_id AS TEXT), COALESCE(CAST(activated_at AS TEXT), 'NULL'), bond_amount_cents FROM tenancies WHERE id = $1",
         {tenancy})
        .Scan(tenant, activated, bond);
    EXPECT_EQ(tenant, active);
    EXPECT_EQ(activated, "NULL");
    EXPECT_EQ(bond, 90100);
    q.QueryRow(
         "SELECT CAST(effective_date AS TEXT), weekly_rent_cents, payment_frequency FROM rent_schedule WHERE property_id = $1",
         {prop})
        .Scan(eff, rent, freq);
    EXPECT_EQ(eff.substr(0, 10), "2025-07-01");
    EXPECT_EQ(rent, 45050);
    EXPECT_EQ(freq, "weekly");
    q.QueryRow("SELECT status FROM tenant_applications WHERE id = $1", {app}).Scan(appStatus);
    EXPECT_EQ(appStatus, "approved");
    q.QueryRow("SELECT action FROM activity_log WHERE tenancy_id = $1", {tenancy}).Scan(action);
    EXPECT_EQ(action, "tenancy.draft_from_application");
    std::string linked;
    q.QueryRow("SELECT COALESCE(CAST(tenant_profile_id AS TEXT), '') FROM tenants WHERE id = $1", {active})
        .Scan(linked);
    EXPECT_EQ(linked, p);
  });
  EXPECT_EQ(post(A), "/app/applicants/" + share + "?flash=ERR:flash.invalid_status");
  EXPECT_EQ(tenancies(), 1);
  EXPECT_EQ(centsToDollars(5), "0.05");
  EXPECT_EQ(centsToDollars(150), "1.50");
  EXPECT_EQ(centsToDollars(100), "1");
  EXPECT_EQ(centsToDollars(0), "");
}

// The readiness panel's agreement dates: the owner's agreement drawn for the applicant's tenancy
// (its tenant found by the profile's address in any case) shows as sent; another owner's agreement
// for the same applicant does not.
template <class Env>
void agreementSentOnDetail() {
  Landlord<Env> t;
  MemoryDocs docs;
  t.h.DocumentStore = &docs;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Ari", "Ari@Example.com");
  const auto shareA = t.share(p, A, 2), shareB = t.share(p, B, 1);
  // The owner's property and the applicant's application to it, accepted into a draft tenancy
  // whose agreement is then drawn, as the landlord does from the accept page and the tenancy.
  auto draftAgreement = [&](const std::string& owner, const std::string& share) {
    const std::string prop = runtime::New(), app = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country) VALUES ($1::uuid, $2::uuid, '3 Kauri Rd', "
          "'Nelson', 'NZ')",
          {prop, owner});
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status, move_in_date) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'pending', '2025-07-01')",
          {app, p, owner, prop});
    });
    const std::string accepted =
        t.call(UIApplicantAcceptCreate, owner, "/app/applicants/" + share + "/accept", "", {{"id", share}},
               {{"application_id", app},
                {"start_date", "2025-07-01"},
                {"weekly_rent", "480"},
                {"bond_amount", "960"},
                {"tenancy_type", "periodic"}})
            .headers.Get("Location");
    ASSERT_EQ(accepted.rfind("/app/tenancies/", 0), 0u) << accepted;
    const std::string tenancy = accepted.substr(15, accepted.find('?') - 15);
    const std::string drawn = t.call(UITenancyAgreementCreate, owner, "/app/tenancies/" + tenancy + "/agreement", "",
                                     {{"id", tenancy}}, {{"_csrf", std::string(64, 'c')}})
                                  .headers.Get("Location");
    EXPECT_EQ(drawn.find("ERR:"), std::string::npos) << drawn;
  };
  auto detail = [&](const std::string& owner, const std::string& share) {
    auto page = t.call(UIApplicantViewDetail, owner, "/app/applicants/" + share, "", {{"id", share}});
    EXPECT_EQ(page.status, 200);
    return page.body;
  };
  const std::string sent = "Tenancy agreement sent 15 Jun 2025";
  draftAgreement(B, shareB);
  EXPECT_NE(detail(B, shareB).find(sent), std::string::npos) << "owner B's own agreement";
  std::string page = detail(A, shareA);
  EXPECT_EQ(page.find("Tenancy agreement sent"), std::string::npos) << "owner B's agreement on owner A's page";
  EXPECT_EQ(page.find(">Agreement sent<"), std::string::npos);
  draftAgreement(A, shareA);
  page = detail(A, shareA);
  EXPECT_NE(page.find(sent), std::string::npos);
  EXPECT_NE(page.find(">Agreement sent<"), std::string::npos);
}

// A general application (no property) and a share with no application at all: the accept page
// offers the owner's properties, vacant first, and the chosen one becomes the draft tenancy's.
template <class Env>
void acceptWithoutAPropertyOfItsOwn() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Kim", "kim@example.com");
  const auto share = t.share(p, A, 1);
  const std::string let = runtime::New(), vacant = runtime::New(), ended = runtime::New(), theirs = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    for (auto [id, owner, street] : {std::tuple{let, A, "1 Alpha St"},
                                     {vacant, A, "9 Zeta St"},
                                     {ended, A, "5 Mid St"},
                                     {theirs, B, "2 Other St"}})
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country) VALUES ($1::uuid, $2::uuid, $3, "
          "'Napier', 'NZ')",
          {id, owner, street});
    const std::string tenant = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Sitting')", {tenant, A});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid, '2024-01-01')",
        {runtime::New(), A, let, tenant});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1::uuid, "
        "$2::uuid, $3::uuid, $4::uuid, '2023-01-01', '2024-12-31')",
        {runtime::New(), A, ended, tenant});
  });
  const std::string general = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, status) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, 'pending')",
        {general, p, A});
  });
  const std::string path = "/app/applicants/" + share + "/accept";
  const std::string invalid = "/app/applicants/" + share + "?flash=ERR:flash.invalid_application";
  auto post = [&](const std::string& owner, const std::string& app, const std::string& property) {
    std::vector<std::pair<std::string, std::string>> form = {{"start_date", "2025-08-01"}, {"weekly_rent", "500"}};
    if (!app.empty()) form.push_back({"application_id", app});
    if (!property.empty()) form.push_back({"property_id", property});
    return t.call(UIApplicantAcceptCreate, owner, path, "", {{"id", share}}, form).headers.Get("Location");
  };
  auto propertyOf = [&](const std::string& location) {
    std::string prop;
    t.db().WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT CAST(property_id AS TEXT) FROM tenancies WHERE id = $1::uuid",
                 {location.substr(15, location.find('?') - 15)})
          .TryScan(prop);
    });
    return prop;
  };

  // The page of either: the owner's properties, vacant ones first, and none of another owner's.
  for (const std::string& query : {"?application_id=" + general, std::string()}) {
    auto page = t.call(UIApplicantAcceptPage, A, path + query, "", {{"id", share}});
    ASSERT_EQ(page.status, 200) << query;
    const size_t v = page.body.find("9 Zeta St, Napier (vacant)"), m = page.body.find("5 Mid St, Napier (vacant)"),
                 l = page.body.find("1 Alpha St, Napier (has a tenancy)");
    ASSERT_NE(v, std::string::npos) << page.body;
    ASSERT_NE(m, std::string::npos);
    ASSERT_NE(l, std::string::npos);
    EXPECT_LT(m, v);  // vacant ones by address
    EXPECT_LT(v, l);
    EXPECT_EQ(page.body.find("2 Other St"), std::string::npos);
    EXPECT_NE(page.body.find("name=\"property_id\" required"), std::string::npos);
  }
  EXPECT_EQ(t.call(UIApplicantAcceptPage, A, path + "?application_id=nope", "", {{"id", share}}).status, 404);
  // Another owner sees neither the application nor the share.
  EXPECT_EQ(t.call(UIApplicantAcceptPage, B, path, "", {{"id", share}}).headers.Get("Location"), invalid);

  // No property, or one the owner does not have: nothing is written.
  EXPECT_EQ(post(A, general, ""), invalid);
  EXPECT_EQ(post(A, general, theirs), invalid);
  EXPECT_EQ(post(B, "", vacant), invalid);
  const std::string fromGeneral = post(A, general, vacant);
  ASSERT_EQ(fromGeneral.rfind("/app/tenancies/", 0), 0u) << fromGeneral;
  EXPECT_EQ(propertyOf(fromGeneral), vacant);
  std::string status, recorded;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT status, CAST(property_id AS TEXT) FROM tenant_applications WHERE id = $1::uuid", {general})
        .Scan(status, recorded);
  });
  EXPECT_EQ(status, "approved");
  EXPECT_EQ(recorded, vacant);

  // The share itself, for the property whose tenancy ended: an approved application records it.
  const std::string fromShare = post(A, "", ended);
  ASSERT_EQ(fromShare.rfind("/app/tenancies/", 0), 0u) << fromShare;
  EXPECT_EQ(propertyOf(fromShare), ended);
  long long approved = 0;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow(
         "SELECT COUNT(*) FROM tenant_applications WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid AND "
         "property_id = $3::uuid AND status = 'approved' AND decided_at IS NOT NULL",
         {p, A, ended})
        .Scan(approved);
  });
  EXPECT_EQ(approved, 1);
}

// An owner with more properties than the page lists: the vacant ones first, as many as it lists;
// the search finds any other of the owner's (and none of another owner's), and the post takes a
// property found by it as well as a listed one.
template <class Env>
void acceptAmongManyProperties() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto p = t.profile("Ari", "ari@example.com");
  const auto share = t.share(p, A, 1);
  const std::string let = runtime::New(), far = runtime::New(), theirs = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    auto add = [&](const std::string& id, const std::string& owner, const std::string& street) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country) VALUES ($1::uuid, $2::uuid, $3, "
          "'Napier', 'NZ')",
          {id, owner, street});
    };
    for (int n = 10; n < 10 + html::kAcceptListedProperties + 5; ++n)
      add(runtime::New(), A, std::to_string(n) + " Bulk Rd");
    add(let, A, "1 Alpha St");
    add(far, A, "99 Zulu St");
    add(theirs, B, "2 Zulu Other St");
    const std::string tenant = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Sitting')", {tenant, A});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid, '2024-01-01')",
        {runtime::New(), A, let, tenant});
    // First by address: one whose tenancy has ended (vacant) and one let for a fixed term that has
    // not (neither runs without an end, so both are read as maybe vacant, and only the first is).
    for (const auto& [street, end] :
         std::vector<std::pair<std::string, std::string>>{{"0 Ended St", "2024-12-31"}, {"0 Fixed St", "2099-01-31"}}) {
      const std::string property = runtime::New();
      add(property, A, street);
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, '2024-01-01', $5::date)",
          {runtime::New(), A, property, tenant, end});
    }
  });
  const std::string path = "/app/applicants/" + share + "/accept";
  auto page = [&](const std::string& query) {
    return t.call(UIApplicantAcceptPage, A, path + query, "", {{"id", share}});
  };
  // The options of the property's select.
  auto options = [](const std::string& body) {
    const size_t from = body.find("<select id=\"property_id\""), to = body.find("</select>", from);
    size_t n = 0;
    for (size_t at = body.find("<option", from); at < to; at = body.find("<option", at + 1)) ++n;
    return n;
  };

  // Without a search: the first vacant ones by address, no more than the page lists.
  const auto listed = page("");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(options(listed.body), static_cast<size_t>(html::kAcceptListedProperties) + 1) << "with the empty choice";
  EXPECT_NE(listed.body.find("10 Bulk Rd, Napier (vacant)"), std::string::npos) << listed.body;
  EXPECT_LT(listed.body.find("0 Ended St, Napier (vacant)"), listed.body.find("10 Bulk Rd")) << listed.body;
  EXPECT_EQ(listed.body.find("0 Fixed St"), std::string::npos) << listed.body;
  EXPECT_EQ(listed.body.find("99 Zulu St"), std::string::npos);
  EXPECT_EQ(listed.body.find("1 Alpha St"), std::string::npos);
  EXPECT_NE(listed.body.find("name=\"q\""), std::string::npos);

  // The search, as typed: what it finds, let or vacant, and never another owner's.
  struct Search {
    std::string q, found, absent;
    bool none;
  };
  for (const Search& c :
       std::vector<Search>{{"zulu", "99 Zulu St, Napier (vacant)", "2 Zulu Other St", false},
                           {"%20ALPHA%20", "1 Alpha St, Napier (has a tenancy)", "Bulk Rd, Napier", false},
                           {"Other", "No property of yours matches", "2 Zulu Other St", true}}) {
    const auto r = page("?q=" + c.q);
    ASSERT_EQ(r.status, 200) << c.q;
    EXPECT_NE(r.body.find(c.found), std::string::npos) << c.q << r.body;
    EXPECT_EQ(r.body.find(c.absent + ", Napier ("), std::string::npos) << c.q;
    EXPECT_EQ(options(r.body), c.none ? 1u : 2u) << c.q;
  }

  auto post = [&](const std::string& owner, const std::string& property, const std::string& end) {
    std::vector<std::pair<std::string, std::string>> form = {{"start_date", "2025-08-01"}, {"property_id", property}};
    if (!end.empty()) form.push_back({"end_date", end});
    return t.call(UIApplicantAcceptCreate, owner, path, "", {{"id", share}}, form);
  };
  // Refused terms keep the property found by the search chosen; another owner's is refused.
  const auto refused = post(A, far, "2025-07-01");
  EXPECT_EQ(refused.status, 422);
  EXPECT_NE(refused.body.find("\"" + far + "\" selected>99 Zulu St, Napier (vacant)"), std::string::npos)
      << refused.body;
  EXPECT_EQ(post(A, theirs, "").headers.Get("Location"),
            "/app/applicants/" + share + "?flash=ERR:flash.invalid_application");
  const std::string location = post(A, far, "").headers.Get("Location");
  ASSERT_EQ(location.rfind("/app/tenancies/", 0), 0u) << location;
  std::string prop;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT CAST(property_id AS TEXT) FROM tenancies WHERE id = $1::uuid",
               {location.substr(15, location.find('?') - 15)})
        .TryScan(prop);
  });
  EXPECT_EQ(store::NormalizeID(prop), far);
}

// Applications from applicants who share no profile: listed for their landlord only (not once a
// live share makes them the share's), each opening a page of its own under the application's id
// with its decisions and accept link; another owner's id, a share's applicant and an unknown id
// each answer as a share would (404, the share's page).
template <class Env>
void applicationsWithoutAShare() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const auto mere = t.profile("Mere", "mere@example.com"), kim = t.profile("Kim", "kim@example.com");
  const std::string general = runtime::New(), decided = runtime::New(), shared = runtime::New(),
                    theirs = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    for (auto [id, prof, owner, status, notes] : {std::tuple{general, mere, A, "pending", "Two of us"},
                                                  {decided, mere, A, "rejected", ""},
                                                  {shared, kim, A, "pending", ""},
                                                  {theirs, mere, B, "pending", ""}})
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, status, notes, created_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4, NULLIF($5, ''), $6)",
          {id, prof, owner, status, notes, t.now() - std::chrono::hours(status[0] == 'r' ? 2 : 1)});
  });
  const std::string kimShare = t.share(kim, A, 1);

  const std::string list = t.list(A);
  EXPECT_EQ(count(list, "data-unshared-application"), 2) << list;
  EXPECT_NE(pos(list, "href=\"/app/applicants/" + general + "\""), std::string::npos);
  EXPECT_LT(pos(list, general), pos(list, decided));                                   // the one to decide first
  EXPECT_EQ(pos(list, "href=\"/app/applicants/" + shared + "\""), std::string::npos);  // Kim's share has its card
  EXPECT_NE(pos(list, kimShare), std::string::npos);
  EXPECT_EQ(count(t.list(B), "data-unshared-application"), 1);

  auto page = t.call(UIApplicantViewDetail, A, "/app/applicants/" + general, "", {{"id", general}});
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(pos(page.body, "Mere applied to you without sharing"), std::string::npos);
  EXPECT_NE(pos(page.body, "Two of us"), std::string::npos);
  EXPECT_NE(pos(page.body, "action=\"/app/applicants/" + general + "/status\""), std::string::npos);
  EXPECT_NE(pos(page.body, "/app/applicants/" + general + "/accept?application_id=" + general), std::string::npos);
  EXPECT_EQ(pos(page.body, "/accept?application_id=" + decided), std::string::npos);          // decided: no accept
  EXPECT_NE(pos(page.body, "name=\"email\" value=\"mere@example.com\""), std::string::npos);  // ask to share
  // Another owner's application, an unknown id: 404; the application of an applicant who shares: the share.
  EXPECT_EQ(t.call(UIApplicantViewDetail, B, "/app/applicants/" + general, "", {{"id", general}}).status, 404);
  const std::string unknown = runtime::New();
  EXPECT_EQ(t.call(UIApplicantViewDetail, A, "/app/applicants/" + unknown, "", {{"id", unknown}}).status, 404);
  auto toShare = t.call(UIApplicantViewDetail, A, "/app/applicants/" + shared, "", {{"id", shared}});
  EXPECT_EQ(toShare.status, 303);
  EXPECT_EQ(toShare.headers.Get("Location"), "/app/applicants/" + kimShare);

  // A decision from the page comes back to it; a refused one shows its message there.
  auto marked = t.call(UIApplicantUpdateStatus, A, "/app/applicants/" + general + "/status", "", {{"id", general}},
                       {{"application_id", general}, {"status", "reviewing"}});
  EXPECT_EQ(marked.headers.Get("Location").rfind("/app/applicants/" + general + "?flash=flash.application_", 0), 0u)
      << marked.headers.Get("Location");
  auto refused =
      t.call(UIApplicantUpdateStatus, A, "/app/applicants/" + general + "/status", "", {{"id", general}},
             {{"application_id", general}, {"status", "rejected"}, {"decision_reason", std::string(501, 'x')}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_NE(pos(refused.body, "Mere applied to you without sharing"), std::string::npos);
}

// The accept page in the property's own zone: at 01:00 on 16 June in New Zealand it is 21:00 on
// the 15th in Perth, so a Perth tenancy ending on the 15th is still running there, and a Perth
// property's terms start on the 15th; a New Zealand property's on the 16th.
template <class Env>
void acceptOnThePropertysToday() {
  Landlord<Env> t;
  const std::string A = t.env.ownerA;
  t.env.clock.Set(at("2025-06-15 13:00:00"));
  const auto p = t.profile("Kim", "kim@example.com");
  const auto share = t.share(p, A, 1);
  const std::string perthLet = runtime::New(), napierLet = runtime::New(), perthVacant = runtime::New();
  t.db().WithAdmin([&](store::Querier& q) {
    for (auto [id, street, country, state] : {std::tuple{perthLet, "1 Hay St", "AU", "WA"},
                                              {napierLet, "2 Rata St", "NZ", ""},
                                              {perthVacant, "3 Murray St", "AU", "WA"}})
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, $3, "
          "'Town', $4, NULLIF($5, ''))",
          {id, A, street, country, state});
    const std::string tenant = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Sitting')", {tenant, A});
    for (const std::string& let : {perthLet, napierLet})
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, '2024-06-16', '2025-06-15')",
          {runtime::New(), A, let, tenant});
  });
  const std::string path = "/app/applicants/" + share + "/accept";

  // The properties offered: each vacant or let on its own today.
  auto page = t.call(UIApplicantAcceptPage, A, path, "", {{"id", share}});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("1 Hay St, Town (has a tenancy)"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("2 Rata St, Town (vacant)"), std::string::npos);
  EXPECT_NE(page.body.find("3 Murray St, Town (vacant)"), std::string::npos);

  // An application for a property, with no move-in date: its terms start on the property's today.
  struct Case {
    std::string property, start;
  };
  for (const Case& c : {Case{perthVacant, "2025-06-15"}, Case{napierLet, "2025-06-16"}}) {
    const std::string app = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, 'pending')",
          {app, p, A, c.property});
    });
    auto terms = t.call(UIApplicantAcceptPage, A, path + "?application_id=" + app, "", {{"id", share}});
    ASSERT_EQ(terms.status, 200) << c.start;
    EXPECT_NE(terms.body.find("value=\"" + c.start + "\""), std::string::npos) << c.start;
  }

  // The share accepted for the Perth property with no start typed: the draft starts on Perth's today.
  auto res = t.call(UIApplicantAcceptCreate, A, path, "", {{"id", share}},
                    {{"weekly_rent", "500"}, {"property_id", perthVacant}});
  const std::string location = res.headers.Get("Location");
  ASSERT_EQ(location.rfind("/app/tenancies/", 0), 0u) << location;
  std::string start;
  t.db().WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT CAST(start_date AS TEXT) FROM tenancies WHERE id = $1::uuid",
               {location.substr(15, location.find('?') - 15)})
        .Scan(start);
  });
  EXPECT_EQ(start.substr(0, 10), "2025-06-15");
}

// Invitations: consent, an unknown address (two mails, one invitation row), a profile (one request
// reused, one mail), no transport, and the daily cap.
template <class Env>
void invitations() {
  Landlord<Env> t;
  mailtest::SMTPServer smtp;
  const std::string A = t.env.ownerA;
  auto invite = [&](const std::string& email, const std::string& consent = "on") {
    return t
        .call(UIApplicantInvite, A, "/app/applicants/invite", "", {},
              {{"email", email}, {"full_name", "Pat Person"}, {"consent", consent}})
        .headers.Get("Location");
  };
  EXPECT_EQ(invite("pat@example.com", ""), "/app/applicants?flash=ERR:flash.must_confirm_contact");
  EXPECT_EQ(invite("pat@example.com"), "/app/applicants?flash=ERR:flash.could_not_send_invitation");  // no transport
  t.cfg.SMTPHost = "127.0.0.1";
  t.cfg.SMTPPort = smtp.port();
  t.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(invite(" Pat@Example.com "), "/app/applicants?flash=flash.applicant_invitation_sent");
  EXPECT_EQ(invite("pat@example.com"), "/app/applicants?flash=flash.applicant_invitation_sent");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 2u);
  long refs = 0;
  t.db().QueryRowNoRLS("SELECT COUNT(*) FROM invite_refs WHERE tenant_email = 'pat@example.com'", {}).Scan(refs);
  EXPECT_EQ(refs, 1);
  // The mailed link's token; the table keeps only its hash.
  std::string stored;
  t.db().QueryRowNoRLS("SELECT token FROM invite_refs WHERE tenant_email = 'pat@example.com'", {}).Scan(stored);
  std::smatch link;
  const std::string text = mailText(mails[0]);
  ASSERT_TRUE(std::regex_search(text, link, std::regex("https://apply\\.tallowbrook\\.test/apply/i/([0-9a-f]{32})")))
      << mails[0];
  EXPECT_EQ(stored, auth::ShareTokenHash(link[1].str()));
  EXPECT_EQ(text.find(stored), std::string::npos);

  const auto p = t.profile("Jo Applicant", "jo@example.com");
  EXPECT_EQ(invite("jo@example.com"), "/app/applicants?flash=flash.applicant_request_sent");
  EXPECT_EQ(invite("JO@example.com"), "/app/applicants?flash=flash.applicant_request_sent");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  long requests = 0;
  t.db()
      .QueryRowNoRLS(
          "SELECT COUNT(*) FROM profile_shares WHERE tenant_profile_id = $1::uuid AND initiated_by = 'landlord'", {p})
      .Scan(requests);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(smtp.messages().size(), 3u);
  // The request gives the landlord nothing until the applicant accepts it.
  EXPECT_EQ(t.badge(A), "<span id=\"applicant-badge\"></span>");
  // 50 invitations a day.
  for (int i = 0; i < 60; ++i)
    if (invite("x" + std::to_string(i) + "@example.com") != "/app/applicants?flash=flash.applicant_invitation_sent") {
      EXPECT_EQ(i, 48);  // pat's row and jo's request count too
      EXPECT_EQ(invite("y@example.com"), "/app/applicants?flash=ERR:flash.too_many_requests");
      break;
    }
  runtime::WaitForBackgroundTasks(std::chrono::seconds(30));
}

}  // namespace applicantcases
}  // namespace handler
