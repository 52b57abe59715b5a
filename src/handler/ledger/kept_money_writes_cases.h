// For the random money-write test on both databases: seeded random sequences of every kind of
// money write, made through the pages and JSON API where the application has one (a payment or a
// line entered, a match and a match moved to another tenancy, ignoring and taking back, booking a
// debit as an expense, an expense entered, a rent change dated ahead or in the past, a tenancy
// ended or tracked from a later day, a property given to its landlord contact or taken back, a
// tenant added, a trust adjustment entered) and through the ledger and rent services where only
// they write (a bank import, an unmatch, lines matched at once, every unmatched debit ignored, an
// edit, a delete, a matched line moved to another owner, an opening rent set again). After every step
// every registered kept figure of both owners (and the platform's) equals its definition; a failure
// names the seed and the steps that led to it.
#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/transactions.h"
#include "handler/money/expenses.h"
#include "handler/pm/contacts.h"
#include "handler/pm/pm_properties.h"
#include "handler/pm/trust.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenants/tenants.h"
#include "kept/kept.h"
#include "ledger/ledger.h"
#include "rent/changes.h"
#include "store/store.h"

namespace keptwrites {

using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

inline http::Response call(handler::Handler& h, Fn fn, http::Request r) {
  http::Response res;
  fn(h, r, res);
  return res;
}

inline http::Response form(handler::Handler& h, Fn fn, const std::string& owner, const std::string& path,
                           tenancytest::Fields fields, const std::string& id = "") {
  http::Request r = tenancytest::request(owner, "POST", path, fields);
  if (!id.empty()) r.params.emplace_back("id", id);
  return call(h, fn, std::move(r));
}

inline http::Response api(handler::Handler& h, Fn fn, const std::string& owner, const std::string& method,
                          const std::string& path, const nlohmann::json& body,
                          std::vector<std::pair<const char*, std::string>> params = {}) {
  http::Request r = tenancytest::request(owner, method, path);
  r.headers.Set("Content-Type", "application/json");
  r.body = body.dump();
  for (const auto& [k, v] : params) r.params.emplace_back(k, v);
  return call(h, fn, std::move(r));
}

inline std::vector<std::string> column(store::Store& db, const std::string& sql, store::Args args) {
  std::vector<std::string> out;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(sql, args);
    while (rows.Next()) out.push_back(std::string(rows.Get(0).s));
  });
  return out;
}

// Every difference of every registered figure of the owners and of the platform, one per line.
inline std::string differences(store::Store& db, const std::vector<std::string>& owners) {
  std::string out;
  for (const auto& f : kept::Registry()) {
    const bool platform = f.scope == kept::Scope::Platform;
    for (const auto& o : platform ? std::vector<std::string>{""} : owners)
      for (const auto& d : kept::Check(db, f, o))
        out += d.table + " " + (platform ? "platform" : o) + " [" + d.key + "] kept " + d.kept + " worked " + d.worked +
               "\n";
  }
  return out;
}

// An owner's account as the owner makes it: two properties, each with a current tenancy at a
// weekly rent from 5 January 2026, the second tenancy tracked for arrears from 1 February, and a
// landlord contact whose property the second is (its rent awaits a statement).
inline void makeAccount(handler::Handler& h, const std::string& owner, int n) {
  const http::Response contact =
      form(h, handler::UIPMContactCreate, owner, "/app/pm/contacts/new",
           {{"name", fmt::format("Landlord {}", n)}, {"email", fmt::format("l{}@example.com", n)}});
  ASSERT_EQ(contact.status, 303) << contact.body.substr(0, 300);
  const auto contacts = column(*h.DB, "SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid", {owner});
  ASSERT_EQ(contacts.size(), 1u);
  for (int i = 0; i < 2; ++i) {
    const std::string address = fmt::format("{} Kowhai St", 10 * n + i);
    ASSERT_EQ(form(h, handler::UIPropertyCreate, owner, "/app/properties",
                   {{"address_line1", address}, {"city", "Napier"}, {"postcode", "4110"}, {"country", "NZ"}})
                  .status,
              303);
    const auto property =
        column(*h.DB, "SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2",
               {owner, address});
    ASSERT_EQ(property.size(), 1u);
    if (i == 1) {
      ASSERT_EQ(form(h, handler::UIPMAssignContact, owner, "/x", {{"contact_id", contacts[0]}}, property[0]).status,
                303);
    }
    http::Response tenant =
        api(h, handler::CreateTenant, owner, "POST", "/api/tenants",
            {{"full_name", fmt::format("Tenant {}", i)}, {"email", fmt::format("t{}{}@example.com", n, i)}});
    ASSERT_EQ(tenant.status, 201) << tenant.body;
    const std::string tenantID = nlohmann::json::parse(tenant.body).value("id", "");
    const http::Response made = form(h, handler::UITenancyCreate, owner, "/app/tenancies",
                                     {{"property_id", property[0]},
                                      {"tenant_id", tenantID},
                                      {"start_date", "2026-01-05"},
                                      {"payment_frequency", "weekly"},
                                      {"weekly_rent", i == 0 ? "520" : "610"}});
    ASSERT_EQ(made.status, 303) << made.body.substr(0, 300);
  }
}

// The kinds of write of RunRandomMoneyWrites, by number (its `switch`), each with the entry points
// of the ledger and rent services (src/ledger/ledger.h, src/rent/changes.h) it makes its write
// through, directly or by the page or API that calls them.
struct Write {
  const char* what;
  std::vector<std::string> entryPoints;
};

inline const std::vector<Write>& Writes() {
  static const std::vector<Write> kWrites = {
      {"a payment entered matched to a tenancy", {"RecordPayment"}},
      {"a payment entered matched to a tenancy", {"RecordPayment"}},
      {"a line entered with no tenancy", {"RecordLine"}},
      {"a bank import", {"RecordLines"}},
      {"a line matched", {"Match"}},
      {"a matched line moved to another tenancy", {"Match"}},
      {"a match taken away", {"Unmatch"}},
      {"a line ignored or taken back", {"Ignore", "Unignore"}},
      {"a debit booked as an expense", {"BookExpense"}},
      {"an expense entered", {}},
      {"a rent change dated ahead", {"RecordChange"}},
      {"a rent change in the past", {"RecordChange"}},
      {"a tenancy ended or tracked from a later day", {}},
      {"a line edited or deleted", {"EditLine", "DeleteLine"}},
      {"unmatched lines matched at once", {"MatchUnmatched"}},
      {"every unmatched debit ignored", {"IgnoreUnmatchedDebits"}},
      {"a tenancy's opening rent set again", {"SetOpeningRent"}},
      {"a line moved to the other owner", {"MoveToOwner"}},
      {"a line moved to the other owner", {"MoveToOwner"}},
      {"a property given to its landlord contact or taken back", {}},
      {"a tenant added", {}},
      {"a trust adjustment entered", {}},
  };
  return kWrites;
}

// The entry points no kind of write makes, each with why. A new entry point of either service must
// be given a kind of write (or be listed here with its reason), or ServiceEntryPointsEachHaveAWrite
// fails.
inline const std::map<std::string, std::string>& LeftOut() {
  static const std::map<std::string, std::string> kLeftOut = {
      // Read only: they write nothing.
      {"PaidStatementHolding", "read only"},
      {"PaidStatementHoldingExpense", "read only"},
      {"RequireExpenseNotPaidOut", "read only (refuses a write)"},
      {"WhatChangeReprices", "read only"},
      // Writers not yet driven by a kind of write: what they change is listed so the gap shows.
      {"ReleaseProperty", "not driven: a property's matches taken away as it leaves the account"},
      {"FlagLikelyDuplicate", "not driven: a bank line flagged as repeating a manual one"},
      {"ReplaceManualWithBank", "not driven: a manual line replaced by the bank's"},
      {"KeepBoth", "not driven: a flagged pair both kept"},
      {"PutOnStatement", "not driven: a line put on a landlord statement"},
      {"TakeOffStatement", "not driven: a line taken off a landlord statement"},
      {"MarkStatementDisbursed", "not driven: a statement marked paid out"},
      {"ClearStatement", "not driven: a statement's lines released"},
      {"DeletePropertySchedule", "not driven: a property's rent schedule taken away with it"},
      {"MoveScheduleToOwner", "not driven: a property's rent schedule moved to another owner"},
  };
  return kLeftOut;
}

// The functions a service header declares at namespace level: each line that opens at the margin
// with a declaration (not a type, alias or comment) names one before its first "(".
inline std::vector<std::string> declaredFunctions(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) || line[0] == '/' || line[0] == '#' ||
        line[0] == '}')
      continue;
    bool skip = false;
    for (const char* w :
         {"struct ", "enum ", "class ", "using ", "namespace ", "template", "inline constexpr", "constexpr "})
      skip = skip || line.rfind(w, 0) == 0;
    const size_t open = line.find('(');
    if (skip || open == std::string::npos) continue;
    size_t b = open;
    while (b > 0 && (std::isalnum(static_cast<unsigned char>(line[b - 1])) || line[b - 1] == '_')) --b;
    if (b < open) out.push_back(line.substr(b, open - b));
  }
  return out;
}

// Every entry point the headers declare has a kind of write or a reason it has none, and every name
// in the table is an entry point one of them declares. One line per fault.
inline std::string entryPointFaults(const std::string& sourceDir) {
  std::set<std::string> declared, listed;
  std::string out;
  for (const char* header : {"/src/ledger/ledger.h", "/src/rent/changes.h"}) {
    const auto fns = declaredFunctions(sourceDir + header);
    if (fns.empty()) out += std::string(header) + " declares no function (not read)\n";
    for (const auto& f : fns) declared.insert(f);
  }
  for (const auto& w : Writes()) listed.insert(w.entryPoints.begin(), w.entryPoints.end());
  for (const auto& [name, _] : LeftOut()) listed.insert(name);
  for (const auto& f : declared)
    if (!listed.count(f)) out += f + " is an entry point no kind of write makes and none is left out\n";
  for (const auto& f : listed)
    if (!declared.count(f)) out += f + " is in the table but no service header declares it\n";
  return out;
}

// Runs `steps` random writes from the seed; stops at the first step after which a figure differs.
inline void RunRandomMoneyWrites(handler::Handler& h, const std::vector<std::string>& owners, unsigned seed,
                                 int steps) {
  store::Store& db = *h.DB;
  std::mt19937 rng(seed);
  const auto pick = [&](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
  };
  const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto date = [&] { return fmt::format("2026-{:02}-{:02}", between(1, 3), between(1, 28)); };
  const auto dollars = [&] { return fmt::format("{}.{:02}", between(1, 900), between(0, 99)); };
  const auto ownerOf = [&] { return owners[static_cast<size_t>(between(0, static_cast<int>(owners.size()) - 1))]; };
  const auto lines = [&](const std::string& owner, const std::string& where) {
    return column(db, "SELECT id::text FROM transactions WHERE owner_id = $1::uuid" + where + " ORDER BY id", {owner});
  };
  const auto tenancies = [&](const std::string& owner) {
    return column(db, "SELECT id::text FROM tenancies WHERE owner_id = $1::uuid ORDER BY id", {owner});
  };
  const auto properties = [&](const std::string& owner) {
    return column(db, "SELECT id::text FROM properties WHERE owner_id = $1::uuid ORDER BY id", {owner});
  };
  std::string story;
  int imports = 0;
  for (int step = 0; step < steps; ++step) {
    const std::string owner = ownerOf();
    const int kind = between(0, static_cast<int>(Writes().size()) - 1);
    std::string did;
    long status = 0;
    switch (kind) {
      case 0:
      case 1: {  // a payment entered matched to a tenancy
        const std::string t = pick(tenancies(owner)), d = date(), amount = dollars();
        did = "payment " + amount + " on " + d + " to " + t;
        status = form(h, handler::UITransactionCreate, owner, "/app/transactions/new",
                      {{"txn_date", d},
                       {"description", "RENT"},
                       {"amount", amount},
                       {"tenancy_id", t},
                       {"confirm_duplicate", "1"}})
                     .status;
        break;
      }
      case 2: {  // a line entered with no tenancy, a credit or a debit
        const bool debit = between(0, 1) == 1;
        const std::string d = date(), amount = dollars();
        did = std::string(debit ? "debit " : "credit ") + amount + " on " + d;
        status = form(h, handler::UITransactionCreate, owner, "/app/transactions/new",
                      {{"txn_date", d},
                       {"description", debit ? "PLUMBER" : "DEPOSIT"},
                       {"amount", amount},
                       {"txn_type", debit ? "DEBIT" : "CREDIT"},
                       {"confirm_duplicate", "1"}})
                     .status;
        break;
      }
      case 3: {  // a bank import of a few lines
        std::vector<ledger::NewLine> batch;
        for (int i = between(1, 4); i > 0; --i) {
          ledger::NewLine l;
          l.TxnDate = date();
          l.Description = "BANK";
          l.AmountCents = between(-50000, 90000);
          l.Source = "csv";
          l.ImportHash = fmt::format("{}-{}", seed, ++imports);
          batch.push_back(std::move(l));
        }
        did = fmt::format("import of {} lines", batch.size());
        db.WithOwner(owner, [&](store::Querier& q) {
          ledger::RecordLines(q, owner, batch, ledger::Repeat::SkipSameImportHash);
        });
        break;
      }
      case 4:
      case 5: {  // a line matched, or a matched line moved to another tenancy
        const auto ls = lines(owner, " AND match_status IN ('unmatched', 'matched')");
        if (ls.empty()) continue;
        const std::string l = pick(ls), t = pick(tenancies(owner));
        did = "match " + l + " to " + t;
        status = form(h, handler::UITransactionMatchSave, owner, "/x", {{"tenancy_id", t}}, l).status;
        break;
      }
      case 6: {  // a match taken away
        const auto ls = lines(owner, " AND match_status = 'matched'");
        if (ls.empty()) continue;
        const std::string l = pick(ls);
        did = "unmatch " + l;
        ledger::Own(db, owner, ledger::Unmatch, l);
        break;
      }
      case 7: {  // ignored, or taken back
        const auto ls = lines(owner, " AND match_status IN ('unmatched', 'ignored', 'expense')");
        if (ls.empty()) continue;
        const std::string l = pick(ls);
        const bool back = between(0, 1) == 1;
        did = std::string(back ? "unignore " : "ignore ") + l;
        status =
            form(h, back ? handler::UITransactionUnignore : handler::UITransactionIgnore, owner, "/x", {}, l).status;
        break;
      }
      case 8: {  // a debit booked as an expense of a property
        const auto ls = lines(owner, " AND amount_cents < 0 AND match_status IN ('unmatched', 'ignored')");
        if (ls.empty()) continue;
        const std::string l = pick(ls), p = pick(properties(owner));
        did = "book " + l + " to " + p;
        status = form(h, handler::UITransactionCategoriseExpense, owner, "/x",
                      {{"property_id", p}, {"expense_category", "repairs"}}, l)
                     .status;
        break;
      }
      case 9: {  // an expense entered
        const std::string p = pick(properties(owner)), d = date(), amount = dollars();
        did = "expense " + amount + " on " + d + " of " + p;
        status = form(h, handler::UIExpenseCreate, owner, "/app/expenses",
                      {{"property_id", p},
                       {"category", between(0, 1) ? "insurance" : "repairs"},
                       {"description", "Cover"},
                       {"amount", amount},
                       {"expense_date", d}})
                     .status;
        break;
      }
      case 10:
      case 11: {  // a rent change dated ahead, or in the past (among payments counted, or before the start)
        const std::string p = pick(properties(owner));
        const int when = between(0, 2);
        const std::string d = when == 0   ? fmt::format("2026-04-{:02}", between(1, 28))
                              : when == 1 ? fmt::format("2026-{:02}-{:02}", between(1, 2), between(1, 28))
                                          : fmt::format("2025-12-{:02}", between(1, 28));
        const int weekly = between(0, 3) == 0 ? 0 : between(100, 900) * 100;
        // One that re-prices periods already due is written only when confirmed; mostly it is.
        const bool confirmed = between(0, 3) != 0;
        did = fmt::format("rent {} from {} at {}{}", weekly, d, p, confirmed ? ", confirmed" : "");
        status = api(h, handler::CreateRentScheduleEntry, owner, "POST", "/api/rent-schedule/" + p,
                     {{"effective_date", d}, {"weekly_rent_cents", weekly}, {"confirm_reprice", confirmed}},
                     {{"propertyID", p}})
                     .status;
        break;
      }
      case 12: {  // a tenancy ended, or tracked for arrears from a later day
        const std::string t = pick(tenancies(owner));
        nlohmann::json body = {{"start_date", "2026-01-05"}};
        if (between(0, 1)) body["end_date"] = date();
        else body["arrears_from"] = date();
        did = "tenancy " + t + " " + body.dump();
        status = api(h, handler::UpdateTenancy, owner, "PUT", "/api/tenancies/" + t, body, {{"id", t}}).status;
        break;
      }
      case 13: {  // a line's amount or date edited, or the line deleted
        const auto ls = lines(owner, "");
        if (ls.empty()) continue;
        const std::string l = pick(ls);
        if (between(0, 2) == 0) {
          did = "delete " + l;
          ledger::Own(db, owner, ledger::DeleteLine, l);
        } else {
          ledger::LineEdit e;
          if (between(0, 1)) e.AmountCents = between(-40000, 90000);
          else e.TxnDate = date();
          did = "edit " + l;
          ledger::Own(db, owner, ledger::EditLine, l, e);
        }
        break;
      }
      case 14: {  // unmatched income lines matched to one tenancy at once
        const auto ls = lines(owner, " AND match_status = 'unmatched' AND amount_cents > 0");
        if (ls.empty()) continue;
        const std::string t = pick(tenancies(owner));
        std::vector<std::pair<std::string, ledger::MatchTo>> batch;
        for (int i = between(1, 2); i > 0; --i) batch.emplace_back(pick(ls), ledger::MatchTo{t});
        did = "match " + std::to_string(batch.size()) + " unmatched to " + t;
        ledger::Own(db, owner, ledger::MatchUnmatched, batch);
        break;
      }
      case 15: {  // every unmatched debit ignored
        did = "ignore every unmatched debit";
        ledger::Own(db, owner, ledger::IgnoreUnmatchedDebits);
        break;
      }
      case 16: {  // a tenancy's opening rent set again
        const std::string t = pick(tenancies(owner));
        const std::int64_t cents = between(300, 900) * 100;
        did = "opening rent " + std::to_string(cents) + " of " + t;
        ledger::Own(db, owner, rent::SetOpeningRent, t, cents, std::string_view("weekly"), rent::SameDate::Correct);
        break;
      }
      case 19: {  // a property given to the owner's landlord contact, or no longer managed for one
        const std::string p = pick(properties(owner));
        const auto contacts =
            column(db, "SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY id", {owner});
        const std::string to = between(0, 1) && !contacts.empty() ? contacts[0] : "";
        did = "property " + p + (to.empty() ? " managed for no landlord" : " managed for " + to);
        status = form(h, handler::UIPMAssignContact, owner, "/x", {{"contact_id", to}}, p).status;
        break;
      }
      case 20: {  // a tenant added
        const std::string name = fmt::format("Tenant {}-{}", seed, step);
        did = "tenant " + name;
        status = api(h, handler::CreateTenant, owner, "POST", "/api/tenants", {{"full_name", name}}).status;
        break;
      }
      case 21: {  // a trust adjustment, credit or debit, for the landlord contact or for none
        const auto contacts =
            column(db, "SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY id", {owner});
        const std::string to = between(0, 1) && !contacts.empty() ? contacts[0] : "", amount = dollars(), d = date();
        const bool credit = between(0, 1) == 1;
        did = std::string(credit ? "trust credit " : "trust debit ") + amount + " on " + d +
              (to.empty() ? "" : " for " + to);
        status = form(h, handler::UIPMTrustAdjust, owner, "/app/pm/trust/ledger/adjust",
                      {{"direction", credit ? "credit" : "debit"},
                       {"landlord_contact_id", to},
                       {"amount", amount},
                       {"entry_date", d},
                       {"description", "Adjustment"},
                       {"notes", "Bank fee"}})
                     .status;
        break;
      }
      default: {  // a line moved to the other owner, matched there or not
        const auto ls = lines(owner, " AND match_status IN ('unmatched', 'matched')");
        if (ls.empty() || owners.size() < 2) continue;
        const std::string l = pick(ls), to = owner == owners[0] ? owners[1] : owners[0];
        const std::string t = between(0, 2) ? pick(tenancies(to)) : "";
        did = "move " + l + " to owner " + to + (t.empty() ? "" : " tenancy " + t);
        db.WithAdmin([&](store::Querier& q) { ledger::MoveToOwner(q, owner, l, to, t); });
      }
    }
    story += fmt::format("  {}: {} by {} -> {}\n", step, did, owner, status);
    ASSERT_LT(status, 500) << "seed " << seed << "\n" << story;
    const std::string diff = differences(db, owners);
    ASSERT_EQ(diff, "") << "seed " << seed << ", after step " << step << ":\n" << story;
  }
}

// Inside one transaction of the owner's scope, a payment recorded and matched and a debit booked as
// an expense of a property, through the ledger service: before the commit, each figure those writes
// move reads as they moved it (the table's rows below), and every figure of the owner, read in that
// transaction, equals its definition worked out in it.
inline void RunFiguresReadInTheWritingTransaction(handler::Handler& h, const std::string& owner) {
  store::Store& db = *h.DB;
  makeAccount(h, owner, 0);
  if (::testing::Test::HasFatalFailure()) return;
  const auto tenancies =
      column(db, "SELECT t.id::text FROM tenancies t WHERE t.owner_id = $1::uuid ORDER BY t.id", {owner});
  ASSERT_FALSE(tenancies.empty());
  const std::string tenancy = tenancies[0];
  const std::string property =
      column(db, "SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {tenancy}).at(0);
  ASSERT_EQ(differences(db, {owner}), "") << "before the writes";
  struct Moved {
    const char* figure;
    std::string sql;  // one number of the figure's rows, as the writes left them
    long long want;
  };
  const std::vector<Moved> moved = {
      {"owner_month_income_own",
       "SELECT COALESCE(SUM(income_cents), 0) FROM owner_month_income_own WHERE owner_id = $1::uuid "
       "AND income_month = '2026-02'",
       52000},
      {"property_year_income",
       "SELECT COALESCE(SUM(income_cents), 0) FROM property_year_income WHERE owner_id = $1::uuid "
       "AND end_month = '2026-12'",
       52000},
      {"owner_year_income",
       "SELECT COALESCE(SUM(income_cents), 0) FROM owner_year_income WHERE owner_id = $1::uuid "
       "AND end_month = '2026-12'",
       52000},
      {"owner_month_category_expenses (the month)",
       "SELECT COALESCE(SUM(expense_cents), 0) FROM owner_month_category_expenses WHERE owner_id = $1::uuid "
       "AND expense_month = '2026-02'",
       18000},
      {"property_month_expenses",
       "SELECT COALESCE(SUM(expense_cents), 0) FROM property_month_expenses WHERE owner_id = $1::uuid "
       "AND expense_month = '2026-02'",
       18000},
      {"owner_month_category_expenses",
       "SELECT COALESCE(SUM(expense_cents), 0) FROM owner_month_category_expenses WHERE owner_id = $1::uuid "
       "AND expense_month = '2026-02' AND category = 'repairs'",
       18000},
  };
  std::string inside, movedInside;
  db.WithOwner(owner, [&](store::Querier& q) {
    ledger::NewLine pay;
    pay.TxnDate = "2026-02-10";
    pay.Description = "RENT";
    pay.AmountCents = 52000;
    const auto paid = ledger::RecordLine(q, owner, pay, ledger::Repeat::Store);
    ASSERT_TRUE(paid.has_value());
    ASSERT_TRUE(ledger::Match(q, owner, *paid, ledger::MatchTo{tenancy}, ledger::Rematch::OnlyUnmatched));
    ledger::NewLine debit;
    debit.TxnDate = "2026-02-12";
    debit.Description = "PLUMBER";
    debit.AmountCents = -18000;
    debit.TxnType = "DEBIT";
    const auto spent = ledger::RecordLine(q, owner, debit, ledger::Repeat::Store);
    ASSERT_TRUE(spent.has_value());
    ASSERT_TRUE(ledger::BookExpense(q, owner, *spent, property, "repairs"));
    for (const auto& m : moved) {
      long long got = -1;
      q.QueryRow(m.sql, {owner}).Scan(got);
      if (got != m.want) movedInside += fmt::format("{}: {} where the writes make {}\n", m.figure, got, m.want);
    }
    for (const auto& f : kept::Registry()) {
      if (f.scope != kept::Scope::Owner) continue;
      for (const auto& d : kept::Check(q, f, owner))
        inside += d.table + " [" + d.key + "] kept " + d.kept + " worked " + d.worked + "\n";
    }
  });
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(movedInside, "") << "read before the commit";
  EXPECT_EQ(inside, "") << "read before the commit";
  EXPECT_EQ(differences(db, {owner}), "") << "after the commit";
}

// A few seeds over two accounts made through the pages.
inline void RunSeeds(handler::Handler& h, const std::vector<std::string>& owners, std::vector<unsigned> seeds,
                     int steps) {
  for (size_t i = 0; i < owners.size(); ++i) makeAccount(h, owners[i], static_cast<int>(i));
  ASSERT_EQ(differences(*h.DB, owners), "") << "after making the accounts";
  for (unsigned seed : seeds) {
    RunRandomMoneyWrites(h, owners, seed, steps);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace keptwrites
