// For the tenancy tests on both databases: a mixed ledger (payments matched, unmatched, re-matched,
// ignored, deleted, reduced to unmatched by a property removal, rent changes, a moved tracking
// start) after which the kept payment totals (the sum since tracking starts, and the latest date,
// sum and number of all matched credits), the kept matched income per tenancy and month, per
// tenancy and day and per property and month, the kept payments of each tenancy as its ledger reads
// them, and the list figures must equal CalcArrears over a
// fresh scan of the payments; then the property months again through a second tenancy on a
// property, its move to another and its removal; then, after a rebuild, every kept figure (the
// months' payment counts too) against a fresh scan after each edit in place of a matched credit
// (its date, amount, status, match and removal); at each step the kept sums of the property months
// (per owner and month, per property and twelve months) against the month rows. Run with the
// owner's Handler on a migrated database at 2026-03-01 in New Zealand.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "arrears/arrears.h"
#include "arrears/kept_rows.h"
#include "handler/handler.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "kept/kept.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "money/payments.h"
#include "money/payments_testing.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace arrearstest {

inline void CheckKeptTotalsAndListArrears(handler::Handler& h, const std::string& owner) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  // A write of the owner's money through the ledger or rent service, or one the fixture writes.
  auto money = [&](const std::function<void(store::Querier&)>& write) { h.DB->WithOwner(owner, write); };
  const std::string ann = runtime::New();
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {ann, owner});
  auto property = [&](const std::string& address, const std::string& from, int weekly, const std::string& frequency) {
    std::string id = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, owner, address});
    money([&](store::Querier& q) { moneyseed::rent(q, owner, id, from, weekly, frequency); });
    return id;
  };
  auto tenancy = [&](const std::string& prop, const std::string& start, const std::string& end,
                     const std::string& arrearsFrom) {
    std::string id = runtime::New();
    // Live tenancies (a draft owes nothing).
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, arrears_from, "
        "activated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date, "
        "NULLIF($7, '')::date, NOW())",
        {id, owner, prop, ann, start, end, arrearsFrom});
    return id;
  };
  auto txn = [&](const std::string& date, int cents) {
    std::string id;
    money([&](store::Querier& q) { id = moneyseed::line(q, owner, date, cents, "payment"); });
    return id;
  };
  // What each tenancy's arrears are worked out from, as its kept arrears row holds it (with the
  // schedule of the property it names) and as its tenancy, payment total and property's schedule have it: dates, live
  // or not, the sum paid, and the schedule's rows.
  auto scheduleText = [](const std::vector<rent::RentChange>& schedule) {
    std::string out;
    for (const auto& c : schedule)
      out += rent::FormatDate(c.date) + " " + std::to_string(c.weeklyCents) + " " + std::to_string(c.periodCents) +
             " " + c.frequency + ";";
    return out;
  };
  auto keptBasis = [&] {
    std::map<std::string, std::string> out;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT w.tenancy_id::text, COALESCE(w.start_date::text, ''), w.end_date::text, "
          "COALESCE(w.arrears_from::text, ''), w.activated_at IS NOT NULL, w.paid_cents::bigint, "
          "COALESCE(w.property_id::text, '') FROM " +
              arrears::keptRowsSQL() + " WHERE w.owner_id = $1::uuid",
          {owner});
      std::vector<std::pair<std::string, std::string>> read;  // tenancy, then the property its row names
      while (rows.Next()) {
        std::string id, start, from, property;
        std::optional<std::string> end;
        bool live = false;
        long long paid = 0;
        rows.Scan(id, start, end, from, live, paid, property);
        id = store::NormalizeID(id);
        out[id] = start + " " + end.value_or("open") + " " + from + (live ? " live " : " draft ") +
                  std::to_string(paid) + " ";
        read.emplace_back(id, property);
      }
      // The pages read the schedule by the property the row names.
      for (const auto& [id, property] : read)
        if (!property.empty()) out[id] += scheduleText(rent::LoadSchedule(q, property));
    });
    return out;
  };
  auto scannedBasis = [&] {
    std::map<std::string, std::string> out;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::vector<std::pair<std::string, std::string>> read;  // tenancy, then property
      {
        auto rows = q.Query(
            "SELECT t.id::text, t.property_id::text, COALESCE(t.start_date::text, ''), t.end_date::text, "
            "COALESCE(t.arrears_from::text, ''), t.activated_at IS NOT NULL, "
            "COALESCE(pt.paid_cents, 0)::bigint FROM tenancies t" +
                money::paymentTotalsJoinSQL("t", "t.owner_id") + " WHERE t.owner_id = $1::uuid",
            {owner});
        while (rows.Next()) {
          std::string id, property, start, from;
          std::optional<std::string> end;
          bool live = false;
          long long paid = 0;
          rows.Scan(id, property, start, end, from, live, paid);
          id = store::NormalizeID(id);
          out[id] = start + " " + end.value_or("open") + " " + from + (live ? " live " : " draft ") +
                    std::to_string(paid) + " ";
          read.emplace_back(id, property);
        }
      }
      for (const auto& [id, property] : read) out[id] += scheduleText(rent::LoadSchedule(q, property));
    });
    return out;
  };

  // As the match page saves a match: a new link or a re-pointed one, and the status.
  auto match = [&](const std::string& t, const std::string& tenancyID) {
    money([&](store::Querier& q) {
      EXPECT_TRUE(ledger::Match(q, owner, t, ledger::MatchTo{tenancyID}, ledger::Rematch::Replace));
    });
  };

  // The kept latest date, sum and number of each tenancy's matched credits (whatever their date)
  // against a fresh scan; tenancies with none are left out of both.
  using Received = paymentstest::Received;
  auto keptReceived = [&] {
    std::map<std::string, Received> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { out = paymentstest::received(q, owner); });
    return out;
  };
  auto scannedReceived = [&] {
    std::map<std::string, Received> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      out = paymentstest::receivedRows(
          q,
          "SELECT tm.tenancy_id::text, MAX(tx.txn_date)::text, SUM(tx.amount_cents)::bigint, COUNT(*) "
          "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
          "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' GROUP BY tm.tenancy_id",
          owner);
    });
    return out;
  };

  // The kept payments of each tenancy (date, transaction, description and amount of each line of
  // its matched income) against a fresh scan.
  auto payments = [&](const std::string& sql) {
    std::map<std::string, long long> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { out = paymentstest::paymentRows(q, sql, owner); });
    return out;
  };
  auto keptPayments = [&] {
    std::map<std::string, long long> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { out = paymentstest::payments(q, owner); });
    return out;
  };
  auto scannedPayments = [&] {
    return payments(
        "SELECT tm.tenancy_id::text, tx.txn_date::text, tx.id::text, tx.description, tx.amount_cents::bigint "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched'");
  };

  // The kept matched income per tenancy and month against a fresh scan.
  auto monthIncome = [&](const std::string& sql) {
    std::map<std::string, long long> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(sql, {owner});
      while (rows.Next()) {
        std::string id, month;
        long long cents = 0;
        rows.Scan(id, month, cents);
        out[store::NormalizeID(id) + " " + month] = cents;
      }
    });
    return out;
  };
  // A tenancy's months are its kept day rows summed by month.
  auto keptMonths = [&] {
    return monthIncome(
        "SELECT tenancy_id::text, SUBSTRING(income_date::text FROM 1 FOR 7), SUM(income_cents)::bigint "
        "FROM tenancy_day_income WHERE owner_id = $1::uuid GROUP BY tenancy_id, SUBSTRING(income_date::text FROM 1 FOR 7)");
  };
  auto scannedMonths = [&] {
    return monthIncome(
        "SELECT tm.tenancy_id::text, SUBSTRING(tx.txn_date::text FROM 1 FOR 7), SUM(tx.amount_cents)::bigint "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "GROUP BY tm.tenancy_id, SUBSTRING(tx.txn_date::text FROM 1 FOR 7)");
  };

  // The kept matched income and number of credits per tenancy and day against a fresh scan.
  auto keptDays = [&] {
    return monthIncome(
        "SELECT tenancy_id::text, income_date::text || ' ' || income_count, income_cents::bigint "
        "FROM tenancy_day_income WHERE owner_id = $1::uuid");
  };
  auto scannedDays = [&] {
    return monthIncome(
        "SELECT tm.tenancy_id::text, tx.txn_date::text || ' ' || COUNT(*), SUM(tx.amount_cents)::bigint "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "GROUP BY tm.tenancy_id, tx.txn_date");
  };

  // The kept matched income of each tenancy since its start (those not zero) against a fresh scan.
  auto sinceStartOf = [&](const std::string& sql) {  // keyed by the tenancy id alone, zeros left out
    std::map<std::string, long long> out;
    for (const auto& [key, cents] : monthIncome(sql))
      if (cents != 0) out[key.substr(0, key.size() - 1)] = cents;
    return out;
  };
  auto keptSinceStart = [&] {
    return sinceStartOf(
        "SELECT tenancy_id::text, '', income_cents::bigint FROM tenancy_income_since_start "
        "WHERE owner_id = $1::uuid");
  };
  auto scannedSinceStart = [&] {
    return sinceStartOf(
        "SELECT tm.tenancy_id::text, '', SUM(tx.amount_cents)::bigint "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "AND tx.txn_date >= t.start_date GROUP BY tm.tenancy_id");
  };

  // The kept matched income per property and month against a fresh scan (by the property each
  // tenancy is on now).
  auto keptPropertyMonths = [&] {
    return monthIncome(
        "SELECT property_id::text, income_month, income_cents::bigint FROM property_month_income "
        "WHERE owner_id = $1::uuid");
  };
  auto scannedPropertyMonths = [&] {
    return monthIncome(
        "SELECT t.property_id::text, SUBSTRING(tx.txn_date::text FROM 1 FOR 7), SUM(tx.amount_cents)::bigint "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "GROUP BY t.property_id, SUBSTRING(tx.txn_date::text FROM 1 FOR 7)");
  };

  // The kept number of payments per tenancy and month, and per property and month, against a
  // fresh scan.
  auto keptMonthCounts = [&] {
    return monthIncome(
        "SELECT tenancy_id::text, SUBSTRING(income_date::text FROM 1 FOR 7), SUM(income_count)::bigint "
        "FROM tenancy_day_income WHERE owner_id = $1::uuid GROUP BY tenancy_id, SUBSTRING(income_date::text FROM 1 FOR 7)");
  };
  auto scannedMonthCounts = [&] {
    return monthIncome(
        "SELECT tm.tenancy_id::text, SUBSTRING(tx.txn_date::text FROM 1 FOR 7), COUNT(*) "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "GROUP BY tm.tenancy_id, SUBSTRING(tx.txn_date::text FROM 1 FOR 7)");
  };
  auto keptPropertyMonthCounts = [&] {
    return monthIncome(
        "SELECT property_id::text, income_month, income_count::bigint FROM property_month_income "
        "WHERE owner_id = $1::uuid");
  };
  auto scannedPropertyMonthCounts = [&] {
    return monthIncome(
        "SELECT t.property_id::text, SUBSTRING(tx.txn_date::text FROM 1 FOR 7), COUNT(*) "
        "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "GROUP BY t.property_id, SUBSTRING(tx.txn_date::text FROM 1 FOR 7)");
  };

  // The kept sums of the property month rows (the owner's months of its own properties, and each
  // property's twelve months to each month) against the same sums of the month rows themselves.
  auto checkMonthSums = [&](const char* when) {
    using Sums = std::map<std::string, std::pair<long long, long long>>;
    auto read = [&](const std::string& sql) {
      Sums out;
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        auto rows = q.Query(sql, {owner});
        while (rows.Next()) {
          std::string key;
          long long cents = 0, count = 0;
          rows.Scan(key, cents, count);
          out[key] = {cents, count};
        }
      });
      return out;
    };
    Sums years;
    for (const auto& [key, cents] : read("SELECT property_id::text || ' ' || income_month, income_cents::bigint, "
                                         "income_count::bigint FROM property_month_income WHERE owner_id = $1::uuid")) {
      const std::string property = key.substr(0, key.size() - 8), month = key.substr(key.size() - 7);
      const auto first = *rent::ParseDate(month + "-01");
      for (int k = 0; k < 12; ++k) {
        auto& y = years[property + " " + rent::FormatDate(rent::AddMonths(first, k)).substr(0, 7)];
        y.first += cents.first;
        y.second += cents.second;
      }
    }
    std::erase_if(years, [](const auto& y) { return y.second == std::pair{0LL, 0LL}; });
    Sums months = read(
        "SELECT pm.income_month, SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint FROM "
        "property_month_income pm JOIN properties p ON p.id = pm.property_id AND p.owner_id = pm.owner_id "
        "WHERE pm.owner_id = $1::uuid GROUP BY pm.income_month");
    std::erase_if(months, [](const auto& m) { return m.second == std::pair{0LL, 0LL}; });
    EXPECT_EQ(read("SELECT income_month, income_cents::bigint, income_count::bigint FROM owner_month_income_own "
                   "WHERE owner_id = $1::uuid AND (income_cents <> 0 OR income_count <> 0)"),
              months)
        << when;
    EXPECT_EQ(read("SELECT property_id::text || ' ' || end_month, income_cents::bigint, income_count::bigint FROM "
                   "property_year_income WHERE owner_id = $1::uuid AND (income_cents <> 0 OR income_count <> 0)"),
              years)
        << when;
  };

  const std::string p1 = property("1 Main St", "2025-06-01", 50000, "weekly");
  const std::string p2 = property("2 Main St", "2025-01-01", 40000, "monthly");
  const std::string p3 = property("3 Main St", "2025-01-01", 30000, "weekly");
  const std::string p4 = property("4 Main St", "2025-01-01", 35000, "fortnightly");
  money([&](store::Querier& q) { moneyseed::rent(q, owner, p1, "2026-02-02", 55000); });
  const std::string t1 = tenancy(p1, "2026-01-05", "", "");
  const std::string t2 = tenancy(p2, "2025-12-01", "", "2026-01-01");
  const std::string t3 = tenancy(p3, "2025-01-06", "2025-12-31", "");
  const std::string t4 = tenancy(p4, "2026-02-02", "", "");

  match(txn("2026-01-05", 200000), t1);
  const std::string rematched = txn("2026-01-20", 100000);
  match(rematched, t1);
  EXPECT_EQ(keptReceived(), scannedReceived()) << "first matches";
  EXPECT_EQ(keptMonths(), scannedMonths()) << "first matches";
  EXPECT_EQ(keptDays(), scannedDays()) << "first matches";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "first matches";
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "first matches";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "first matches";
  checkMonthSums("first matches");
  EXPECT_EQ(std::get<0>(keptReceived()[store::NormalizeID(t1)]), "2026-01-20");
  match(rematched, t2);
  EXPECT_EQ(keptReceived(), scannedReceived()) << "re-matched";
  EXPECT_EQ(keptMonths(), scannedMonths()) << "re-matched";
  EXPECT_EQ(keptDays(), scannedDays()) << "re-matched";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "re-matched";
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "re-matched";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "re-matched";
  checkMonthSums("re-matched");
  EXPECT_EQ(std::get<0>(keptReceived()[store::NormalizeID(t1)]), "2026-01-05");
  txn("2026-01-21", 60000);  // never matched
  const std::string ignored = txn("2026-01-22", 40000);
  match(ignored, t1);
  money([&](store::Querier& q) { moneyfixture::lineStatusAlone(q, owner, ignored, "ignored"); });
  const std::string deleted = txn("2026-01-23", 30000);
  match(deleted, t1);
  money([&](store::Querier& q) { moneyfixture::lineRemovedBeforeItsMatch(q, owner, deleted); });
  match(txn("2026-01-24", -20000), t1);  // a refund is no payment
  match(txn("2025-06-02", 70000), t3);
  const std::string amended = txn("2026-01-15", 45000);
  match(amended, t2);
  money([&](store::Querier& q) { EXPECT_TRUE(ledger::EditLine(q, owner, amended, {.AmountCents = 46000})); });
  const std::string early = txn("2025-12-15", 50000);  // before t2's tracking start, until it moves
  match(early, t2);
  const std::string unlinked = txn("2026-02-10", 80000);
  match(unlinked, t1);
  money([&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, unlinked)); });
  EXPECT_EQ(keptReceived(), scannedReceived()) << "unmatched";
  EXPECT_EQ(keptMonths(), scannedMonths()) << "unmatched";
  EXPECT_EQ(keptDays(), scannedDays()) << "unmatched";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "unmatched";
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "unmatched";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "unmatched";
  checkMonthSums("unmatched");
  EXPECT_EQ(keptReceived()[store::NormalizeID(t1)], Received("2026-01-05", 200000, 1));
  match(txn("2026-02-11", 90000), t1);
  match(txn("2026-02-11", 5000), t1);  // a second credit on the same day
  // A start that moves past a credit leaves it out of the sum since the start, and back again.
  exec("UPDATE tenancies SET start_date = '2026-01-10' WHERE id = $1::uuid", {t1});
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "start moved";
  EXPECT_EQ(keptSinceStart()[store::NormalizeID(t1)], 95000);
  exec("UPDATE tenancies SET start_date = '2026-01-05' WHERE id = $1::uuid", {t1});
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "start moved back";
  exec("UPDATE tenancies SET arrears_from = '2025-12-10' WHERE id = $1::uuid", {t2});
  money([&](store::Querier& q) {
    EXPECT_TRUE(ledger::EditLine(q, owner, amended, {.TxnDate = "2025-12-05"}));  // now before it
  });
  // The ended tenancy's property goes, and its payment back to unmatched.
  h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, p3, "2026-03-01"); });
  EXPECT_EQ(keptBasis(), scannedBasis()) << "tracking start moved, property removed";

  // The kept sums since tracking starts, by tenancy (those not zero), against a fresh scan and
  // against the figures worked by hand.
  auto paidCents = [&] {
    std::map<std::string, long long> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      for (const auto& [id, cents] : paymentstest::paidCents(q, owner))
        if (cents != 0) out[id] = cents;
    });
    return out;
  };
  const std::map<std::string, long long> kept = paidCents();
  std::map<std::string, long long> scanned;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto scan = q.Query(
        "SELECT tm.tenancy_id::text, SUM(tx.amount_cents)::bigint FROM transaction_matches tm "
        "JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
        "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
        "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
        "AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from) GROUP BY tm.tenancy_id",
        {owner});
    while (scan.Next()) {
      std::string id;
      long long cents = 0;
      scan.Scan(id, cents);
      scanned[store::NormalizeID(id)] = cents;
    }
  });
  EXPECT_EQ(kept, scanned);
  EXPECT_EQ(kept,
            (std::map<std::string, long long>{{store::NormalizeID(t1), 295000}, {store::NormalizeID(t2), 150000}}));
  // Every credit counts here, t2's from before its tracking start too.
  EXPECT_EQ(keptReceived(), scannedReceived()) << "at the end";
  EXPECT_EQ(keptMonths(), scannedMonths()) << "at the end";
  EXPECT_EQ(keptDays(), scannedDays()) << "at the end";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "at the end";
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "at the end";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "at the end";
  checkMonthSums("at the end");
  EXPECT_EQ(keptMonthCounts(), scannedMonthCounts()) << "at the end";
  EXPECT_EQ(keptPropertyMonthCounts(), scannedPropertyMonthCounts()) << "at the end";
  EXPECT_EQ(keptMonths(), (std::map<std::string, long long>{{store::NormalizeID(t1) + " 2026-01", 200000},
                                                            {store::NormalizeID(t1) + " 2026-02", 95000},
                                                            {store::NormalizeID(t2) + " 2025-12", 96000},
                                                            {store::NormalizeID(t2) + " 2026-01", 100000}}));
  EXPECT_EQ(keptDays(), (std::map<std::string, long long>{{store::NormalizeID(t1) + " 2026-01-05 1", 200000},
                                                          {store::NormalizeID(t1) + " 2026-02-11 2", 95000},
                                                          {store::NormalizeID(t2) + " 2025-12-05 1", 46000},
                                                          {store::NormalizeID(t2) + " 2025-12-15 1", 50000},
                                                          {store::NormalizeID(t2) + " 2026-01-20 1", 100000}}));
  EXPECT_EQ(keptReceived(), (std::map<std::string, Received>{{store::NormalizeID(t1), {"2026-02-11", 295000, 3}},
                                                             {store::NormalizeID(t2), {"2026-01-20", 196000, 3}}}));
  long long unmatchedByRemoval = -1;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND amount_cents = 70000 "
         "AND match_status = 'unmatched'",
         {owner})
        .Scan(unmatchedByRemoval);
  });
  EXPECT_EQ(unmatchedByRemoval, 1);

  // Each listed tenancy's figures are CalcArrears over the scanned payments and its rent schedule.
  auto expected = [&](const html::TenancyRow& r) {
    arrears::ArrearsInput in;
    in.WeeklyRentCents = r.WeeklyRentCents;
    in.PaymentFrequency = r.PaymentFrequency;
    in.StartDate = rent::ParseDate(r.Tenancy.StartDate);
    if (r.Tenancy.ArrearsFrom) in.ArrearsFrom = rent::ParseDate(*r.Tenancy.ArrearsFrom);
    in.TotalPaidCents = scanned[store::NormalizeID(r.Tenancy.ID)];
    in.Today = rent::ParseDate("2026-03-01");
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT effective_date::text, weekly_rent_cents::bigint FROM rent_schedule "
          "WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY effective_date",
          {r.Tenancy.PropertyID, owner});
      while (rows.Next()) {
        std::string date;
        long long cents = 0;
        rows.Scan(date, cents);
        in.Schedule.push_back({*rent::ParseDate(date), cents});
      }
    });
    return arrears::CalcArrears(in);
  };
  auto rows = handler::loadActiveTenancyRows(h, owner);
  ASSERT_EQ(rows.size(), 3u);
  const auto byTenancy = handler::loadOwnerArrears(h, owner);
  EXPECT_EQ(byTenancy.size(), 3u);
  std::map<std::string, long long> owed;
  for (const auto& r : rows) {
    const std::string id = store::NormalizeID(r.Tenancy.ID);
    const auto want = expected(r);
    EXPECT_EQ(r.ArrearsCents, want.ArrearsCents) << r.PropertyAddress;
    EXPECT_EQ(r.DaysInArrears, want.DaysInArrears) << r.PropertyAddress;
    auto it = byTenancy.find(id);
    ASSERT_NE(it, byTenancy.end()) << r.PropertyAddress;
    EXPECT_EQ(it->second, want) << r.PropertyAddress;
    owed[r.PropertyAddress] = r.ArrearsCents;
  }
  // Four weeks at 500.00 and four at 550.00 less 2,950.00; two months of 40000 × 52 / 12 less
  // 1,500.00; two fortnights at 350.00 a week, nothing paid.
  EXPECT_EQ(owed, (std::map<std::string, long long>{{"1 Main St, Napier", 125000},
                                                    {"2 Main St, Napier", 196666},
                                                    {"4 Main St, Napier", 140000}}));

  // Two tenancies of one property add up in its months; a tenancy moved to another property takes
  // its months along; a removed one takes them away.
  const std::string t5 = tenancy(p1, "2025-01-06", "2025-12-31", "");
  match(txn("2026-01-07", 7000), t5);
  match(txn("2025-11-07", 3000), t5);
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "two tenancies";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "two tenancies";
  checkMonthSums("two tenancies");
  EXPECT_EQ(keptPropertyMonths()[store::NormalizeID(p1) + " 2026-01"], 207000);
  exec("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {p4, t5});
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "moved";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "moved";
  checkMonthSums("moved");
  EXPECT_EQ(keptPropertyMonthCounts(), scannedPropertyMonthCounts()) << "moved";
  EXPECT_EQ(keptPropertyMonths()[store::NormalizeID(p4) + " 2025-11"], 3000);
  money([&](store::Querier& q) { moneyfixture::matchesOfTenancyRemoved(q, owner, t5); });
  match(txn("2026-01-08", 1000), t5);
  exec("DELETE FROM tenancies WHERE id = $1::uuid", {t5});
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "removed";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "removed";
  checkMonthSums("removed");
  EXPECT_EQ(keptPropertyMonths(), (std::map<std::string, long long>{{store::NormalizeID(p1) + " 2026-01", 200000},
                                                                    {store::NormalizeID(p1) + " 2026-02", 95000},
                                                                    {store::NormalizeID(p2) + " 2025-12", 96000},
                                                                    {store::NormalizeID(p2) + " 2026-01", 100000}}));
  // Kept figures that went wrong (a fault, a hand edit) are written afresh from the ledger. (The
  // removed tenancy's match goes first: SQLite keeps no foreign keys, and the scans read matches
  // without their tenancy.)
  money([&](store::Querier& q) { moneyfixture::matchesOfTenancyRemoved(q, owner, t5); });
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    paymentstest::totalsEditedByHand(q, t1);
    paymentstest::totalsRemoved(q, t2);
  });
  exec("DELETE FROM tenancy_day_income WHERE tenancy_id = $1::uuid", {t2});
  exec("UPDATE tenancy_day_income SET income_cents = 7 WHERE tenancy_id = $1::uuid", {t1});
  exec("UPDATE property_month_income SET income_cents = 9 WHERE owner_id = $1::uuid", {owner});
  exec("UPDATE tenancy_income_since_start SET income_cents = 3 WHERE tenancy_id = $1::uuid", {t1});
  ASSERT_NE(keptDays(), scannedDays());
  h.DB->WithOwner(owner, [&](store::Querier& q) { kept::RebuildOwner(q, owner); });
  EXPECT_EQ(paidCents(),
            (std::map<std::string, long long>{{store::NormalizeID(t1), 295000}, {store::NormalizeID(t2), 150000}}));
  EXPECT_EQ(keptReceived(), scannedReceived()) << "rebuilt";
  EXPECT_EQ(keptMonths(), scannedMonths()) << "rebuilt";
  EXPECT_EQ(keptDays(), scannedDays()) << "rebuilt";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "rebuilt";
  EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << "rebuilt";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "rebuilt";
  checkMonthSums("rebuilt");
  EXPECT_EQ(keptMonthCounts(), scannedMonthCounts()) << "rebuilt";
  EXPECT_EQ(keptPropertyMonthCounts(), scannedPropertyMonthCounts()) << "rebuilt";
  // The triggers carry on from the rebuilt rows.
  match(txn("2026-02-12", 1000), t1);
  EXPECT_EQ(keptMonths(), scannedMonths()) << "after the rebuild";
  EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << "after the rebuild";
  EXPECT_EQ(keptPayments(), scannedPayments()) << "after the rebuild";
  checkMonthSums("after the rebuild");
  EXPECT_EQ(keptReceived(), scannedReceived()) << "after the rebuild";

  // The triggers move one payment by its amount: every kept figure against a fresh scan after
  // each edit in place.
  auto scannedPaid = [&] {
    std::map<std::string, long long> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT tm.tenancy_id::text, SUM(tx.amount_cents)::bigint FROM transaction_matches tm "
          "JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
          "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id "
          "WHERE tm.owner_id = $1::uuid AND tx.amount_cents > 0 AND tx.match_status = 'matched' "
          "AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from) GROUP BY tm.tenancy_id",
          {owner});
      while (rows.Next()) {
        std::string id;
        long long cents = 0;
        rows.Scan(id, cents);
        if (cents != 0) out[store::NormalizeID(id)] = cents;
      }
    });
    return out;
  };
  auto allAgree = [&](const std::string& step) {
    EXPECT_EQ(keptReceived(), scannedReceived()) << step;
    EXPECT_EQ(keptMonths(), scannedMonths()) << step;
    EXPECT_EQ(keptDays(), scannedDays()) << step;
    EXPECT_EQ(keptPayments(), scannedPayments()) << step;
    EXPECT_EQ(keptSinceStart(), scannedSinceStart()) << step;
    EXPECT_EQ(keptPropertyMonths(), scannedPropertyMonths()) << step;
    EXPECT_EQ(keptMonthCounts(), scannedMonthCounts()) << step;
    EXPECT_EQ(keptPropertyMonthCounts(), scannedPropertyMonthCounts()) << step;
    EXPECT_EQ(paidCents(), scannedPaid()) << step;
    EXPECT_EQ(keptBasis(), scannedBasis()) << step;
    checkMonthSums(step.c_str());
  };
  auto edit = [&](const ledger::LineEdit& e, const std::string& id) {
    money([&](store::Querier& q) { EXPECT_TRUE(ledger::EditLine(q, owner, id, e)); });
  };
  auto status = [&](const std::string& to, const std::string& id) {
    money([&](store::Querier& q) { moneyfixture::lineStatusAlone(q, owner, id, to); });
  };
  const std::string moving = txn("2026-02-13", 12000), sameDay = txn("2026-02-13", 3000);
  match(moving, t1);
  match(sameDay, t1);
  allAgree("two on a day");
  EXPECT_EQ(keptDays()[store::NormalizeID(t1) + " 2026-02-13 2"], 15000);
  // The status alone changed (its match row kept) is written by the fixture.
  const struct {
    std::string step;
    std::function<void()> write;
  } edits[] = {
      {"dated a month back", [&] { edit({.TxnDate = "2025-11-30"}, moving); }},
      {"described anew", [&] { edit({.Description = "rent, February"}, moving); }},
      {"made a refund", [&] { edit({.AmountCents = -12000}, moving); }},
      {"a payment again on its old day", [&] { edit({.TxnDate = "2026-02-13", .AmountCents = 13000}, moving); }},
      {"the same figures written again", [&] { edit({.AmountCents = 13000}, moving); }},
      {"one of two on a day unmatched", [&] { status("unmatched", sameDay); }},
      {"matched again", [&] { status("matched", sameDay); }},
      {"dated before the tracking start of t2's", [&] { edit({.TxnDate = "2025-12-09"}, sameDay); }},
  };
  for (const auto& e : edits) {
    e.write();
    allAgree(e.step);
  }
  EXPECT_EQ(std::get<0>(keptReceived()[store::NormalizeID(t1)]), "2026-02-13");
  match(sameDay, t2);  // re-pointed to a tenancy on another property, before its tracking start
  allAgree("re-pointed");
  edit({.TxnDate = "2025-12-10"}, sameDay);  // on the tracking start: counts as paid
  allAgree("on the tracking start");
  // The match removed before its transaction, and a transaction before its match (PostgreSQL
  // removes the match with it).
  money([&](store::Querier& q) { moneyfixture::matchRemovedAlone(q, owner, moving); });
  allAgree("match removed");
  money([&](store::Querier& q) {
    EXPECT_EQ(ledger::DeleteLine(q, owner, moving), ledger::Deleted::Done);
    moneyfixture::lineRemovedBeforeItsMatch(q, owner, sameDay);
  });
  allAgree("transactions removed");
  EXPECT_EQ(keptDays().count(store::NormalizeID(t1) + " 2026-02-13 1"), 0u);
  EXPECT_EQ(std::get<0>(keptReceived()[store::NormalizeID(t1)]), "2026-02-12");
  // A rent change that comes, is amended and goes, and a tenancy that ends and is drafted again:
  // the kept rows follow each.
  money([&](store::Querier& q) { moneyseed::rent(q, owner, p1, "2026-02-20", 61000, "fortnightly", 122000); });
  EXPECT_EQ(keptBasis(), scannedBasis()) << "rent change";
  EXPECT_NE(keptBasis()[store::NormalizeID(t1)].find("2026-02-20 61000 122000 fortnightly;"), std::string::npos);
  money([&](store::Querier& q) { moneyseed::rentCorrected(q, owner, p1, "2026-02-20", 62000, "weekly"); });
  EXPECT_EQ(keptBasis(), scannedBasis()) << "rent change amended";
  money([&](store::Querier& q) {
    moneyfixture::rentRowRemoved(q, owner, moneyfixture::rentRowAt(q, owner, p1, "2026-02-20"));
  });
  EXPECT_EQ(keptBasis(), scannedBasis()) << "rent change removed";
  exec("UPDATE tenancies SET end_date = '2026-02-27', activated_at = NULL WHERE id = $1::uuid", {t1});
  EXPECT_EQ(keptBasis(), scannedBasis()) << "ended and drafted";
  EXPECT_NE(keptBasis()[store::NormalizeID(t1)].find("2026-02-27"), std::string::npos);
}

}  // namespace arrearstest
