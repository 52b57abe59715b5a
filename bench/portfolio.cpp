// The benchmark portfolio generator.
#include "portfolio.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/documents/comm_templates.h"

namespace benchdata {
namespace {

// SplitMix64: the same sequence everywhere.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

std::string uuidIn(std::uint16_t space, std::uint64_t kind, std::uint64_t n) {
  return fmt::format("{:08x}-{:04x}-4000-8000-{:012x}", kind, space, n);
}

}  // namespace

Portfolio GeneratePortfolio(store::Store& db, const std::string& ownerID, const PortfolioSize& size) {
  Portfolio out;
  const auto uuidOf = [space = size.idSpace](std::uint64_t kind, std::uint64_t n) { return uuidIn(space, kind, n); };
  Rng rng{20260302};
  const rent::Date today = size.ledgerEnd;
  static const char* kStreets[] = {"Harbour View Rd", "Main St", "Kauri Ave", "Rimu Cres", "Totara Pl", "Beach Rd"};
  static const char* kCities[] = {"Wellington", "Napier", "Auckland", "Nelson", "Dunedin"};
  static const char* kFirst[] = {"Ann", "Bob", "Carla", "Dev", "Erin", "Farid", "Grace", "Hemi", "Ines", "Jack"};
  static const char* kLast[] = {"Lee", "Smith", "Ngata", "Patel", "Brown", "Walker", "Chen", "Taylor"};
  std::vector<std::string> currentTenant;  // per property: its current tenancy's tenant name
  std::vector<int> currentWeekly;          // and the rent in force today
  // The latest rent change, 273 days before the ledger's end (2025-06-02 for the default end).
  const std::string latestChange = rent::FormatDate(today - std::chrono::days{273});
  const auto t0 = std::chrono::steady_clock::now();
  // Each property goes in with its rent, tenants and tenancies in a transaction of its own, the
  // ledger and the rest after them in one. Every tenancy's let counts in its rent cohort's day rows,
  // which all accounts share (the cohort is a city, type and size, the day a let's first rent or its
  // end): a transaction holding them to the end would have the other portfolio written beside this
  // one wait on them past its statement timeout on PostgreSQL, and a row updated for every let in
  // one transaction keeps a version per update, each walked by the next (minutes at 500 properties).
  int tenantN = 0;
  for (int p = 0; p < size.properties; ++p) {
    db.WithOwner(ownerID, [&](store::Querier& q) {
      const std::string prop = uuidOf(0xb0000001, p);
      out.properties.push_back(prop);
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, $4)",
             {prop, ownerID, fmt::format("{} {}", p + 1, kStreets[p % 6]), kCities[p % 5]});
      const int weekly = 40000 + 500 * rng.below(60);
      // Each row with its year of rent, as the rent service writes it.
      q.Exec(
          "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, "
          "annual_rent_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, '2015-01-05', $4, $5)",
          {uuidOf(0xb0000002, p), ownerID, prop, weekly - 5000, rent::AnnualRentCents(weekly - 5000, "weekly")});
      q.Exec(
          "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, "
          "annual_rent_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5, $6)",
          {uuidOf(0xb0000003, p), ownerID, prop, latestChange, weekly, rent::AnnualRentCents(weekly, "weekly")});
      for (int k = 0; k < size.tenanciesPerProperty; ++k) {
        const bool current = k == size.tenanciesPerProperty - 1;
        const std::string tenant = uuidOf(0xb0000004, tenantN), ten = uuidOf(0xb0000005, tenantN);
        ++tenantN;
        const std::string name = fmt::format("{} {} {}", kFirst[rng.below(10)], kLast[rng.below(8)], tenantN);
        q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)",
               {tenant, ownerID, name});
        if (current) {
          out.currentTenants.push_back(tenant);
          currentTenant.push_back(name);
          currentWeekly.push_back(weekly);
        }
        const rent::Date start = today - std::chrono::days{365 * (size.tenanciesPerProperty - k)};
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
            "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, NOW())",
            {ten, ownerID, prop, tenant, rent::FormatDate(start),
             current ? store::Arg(nullptr) : store::Arg(rent::FormatDate(start + std::chrono::days{364}))});
        out.tenancies.push_back(ten);
        if (current) out.currentTenancies.push_back(ten);
      }
    });
    if (size.committed && p % 100 == 99) size.committed();
    // Statistics of a few properties' rows: planned on empty tables, the triggers of each tenancy
    // and rent change scanned what the portfolio had written so far (the first portfolio's
    // properties took 20 times as long as the second's at 2,000 on SQLite).
    if (size.analyze && p == 20) db.WithOwner(ownerID, [&](store::Querier& q) { q.Exec("ANALYZE"); });
  }
  // The ledger's lines drawn first (the same draws in the same order as ever), then written in
  // date order, oldest first, as a bank feed and statement imports deliver them: a live ledger's
  // rows lie in the table in about the order of their dates, so a read of them in date order finds
  // each day's lines side by side, not one on each page.
  struct Line {
    int i, kind, prop, cents, ref;
    rent::Date day;
  };
  std::vector<Line> lines;
  lines.reserve(static_cast<size_t>(std::max(size.transactions, 0)));
  for (int i = 0; i < size.transactions; ++i) {
    Line l{};
    l.i = i;
    l.day = today - std::chrono::days{rng.below(size.historyDays)};
    l.kind = i < size.unmatchedCredits ? 0 : 1 + rng.below(10);
    l.prop = rng.below(size.properties);
    if (l.kind == 0 && i % 2 == 0) {
      // An unmatched credit the matcher can place: the tenant's name, one or two weeks' rent.
      ++out.unmatchedCredits;
      ++out.namedCredits;
      l.cents = currentWeekly[l.prop] * (i % 4 == 0 ? 2 : 1);
      l.ref = rng.below(900);
    } else if (l.kind == 0) {  // an unmatched credit with no name: left for a person (or matched by amount alone)
      ++out.unmatchedCredits;
      l.cents = 40000 + 500 * rng.below(60);
      l.ref = rng.below(900);
    } else if (l.kind <= 7) {  // a matched rent credit
      ++out.matchedCredits;
      if (out.matchedCredit.empty()) out.matchedCredit = uuidOf(0xb0000006, i);
      l.cents = 40000 + 500 * rng.below(60);
    } else {  // a debit: unmatched, ignored or booked as an expense
      ++out.debits;
      l.cents = -(1000 + rng.below(200000));
    }
    lines.push_back(l);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.day < b.day; });
  // Written in transactions of 10,000 lines: each line updates the owner's kept totals, and in one
  // transaction every update of a row keeps a version the next one walks past.
  constexpr int kLinesPerTransaction = 10000;
  for (int from = 0; from < size.transactions; from += kLinesPerTransaction) {
    db.WithOwner(ownerID, [&](store::Querier& q) {
      for (int n = from; n < std::min(size.transactions, from + kLinesPerTransaction); ++n) {
        // Statistics as a live database has them: without, a bulk load in one transaction is planned
        // as if the ledger were empty (on PostgreSQL the payment-total triggers then scan it).
        // Also after the first 1,000 lines: statistics of an empty ledger plan the triggers' reads of
        // it as scans for the next 10,000.
        if (n % 10000 == 0 || n == 1000) {
          if (std::getenv("PORTFOLIO_TRACE"))
            std::fprintf(stderr, "portfolio: %d lines at %.1f s\n", n,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
          if (size.analyze)
            for (const char* table : {"transactions", "transaction_matches", "tenancies", "tenancy_payment_totals"})
              q.Exec(std::string("ANALYZE ") + table);
        }
        const Line& l = lines[static_cast<size_t>(n)];
        const int i = l.i, prop = l.prop;
        const std::string id = uuidOf(0xb0000006, i), day = rent::FormatDate(l.day);
        const bool behind = size.behindEvery > 0 && size.tenanciesPerProperty > 1 &&
                            (size.properties - 1 - prop) % size.behindEvery == 0 && i % 4 != 0;
        const std::string& ten =
            behind
                ? out.tenancies[static_cast<size_t>(prop * size.tenanciesPerProperty + size.tenanciesPerProperty - 2)]
                : out.currentTenancies[prop];
        if (l.kind == 0 && i % 2 == 0) {
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, meta_reference) VALUES "
              "($1::uuid, $2::uuid, $3::date, $4, $5, $6)",
              {id, ownerID, day, fmt::format("RENT {}", currentTenant[prop]), l.cents, fmt::format("REF {}", l.ref)});
        } else if (l.kind == 0) {
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, meta_reference) VALUES "
              "($1::uuid, $2::uuid, $3::date, $4, $5, $6)",
              {id, ownerID, day, fmt::format("DEPOSIT {}", i), l.cents, fmt::format("REF {}", l.ref)});
        } else if (l.kind <= 7) {
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status, source) VALUES "
              "($1::uuid, $2::uuid, $3::date, 'RENT', $4, 'matched', 'cdr')",
              {id, ownerID, day, l.cents});
          q.Exec(
              "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type, confidence) "
              "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'exact', 95)",
              {uuidOf(0xb0000007, i), ownerID, id, ten});
        } else {
          static const char* kStatus[] = {"unmatched", "ignored", "expense"};
          const char* status = kStatus[l.kind - 8];
          q.Exec(
              "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, txn_type, match_status, "
              "expense_property_id, expense_category) VALUES ($1::uuid, $2::uuid, $3::date, $4, $5, 'DEBIT', $6, "
              "$7::uuid, $8)",
              {id, ownerID, day, fmt::format("PAYMENT {}", i), l.cents, status,
               l.kind == 10 ? store::Arg(out.properties[prop]) : store::Arg(nullptr),
               l.kind == 10 ? store::Arg("repairs") : store::Arg(nullptr)});
        }
      }
    });
    if (size.committed) size.committed();
  }
  db.WithOwner(ownerID, [&](store::Querier& q) {
    // The home page's other sources, around now (or the moment asked for).
    const auto now = std::chrono::floor<std::chrono::seconds>(
        size.around == std::chrono::system_clock::time_point{} ? std::chrono::system_clock::now() : size.around);
    const rent::Date realToday = std::chrono::floor<std::chrono::days>(now);
    static const char* kActions[] = {"tenancy.update", "property.update", "bond.lodge", "rent.change",
                                     "document.upload"};
    for (int i = 0; i < size.activityRows; ++i) {
      const int prop = rng.below(size.properties);
      q.Exec(
          "INSERT INTO activity_log (id, owner_id, actor_id, property_id, tenancy_id, action, summary, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4::uuid, $5::uuid, $6, $7, $8)",
          {uuidOf(0xb0000008, i), ownerID, ownerID, out.properties[prop], out.currentTenancies[prop], kActions[i % 5],
           fmt::format("Updated {} {}", kStreets[prop % 6], i), now - std::chrono::minutes{rng.below(30 * 24 * 60)}});
    }
    static const char* kEntries[] = {"note", "call", "email", "sms"};
    for (int i = 0; i < size.communications; ++i) {
      const int prop = rng.below(size.properties);
      q.Exec(
          "INSERT INTO crm_log (id, owner_id, property_id, tenancy_id, entry_type, body, logged_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, $7)",
          {uuidOf(0xb0000009, i), ownerID, out.properties[prop], out.currentTenancies[prop], kEntries[i % 4],
           fmt::format("Spoke with {} about the rent", currentTenant[prop]),
           now - std::chrono::minutes{rng.below(30 * 24 * 60)}});
    }
    for (int i = 0; i < size.reminders; ++i) {
      const int prop = rng.below(size.properties);
      const rent::Date due = realToday + std::chrono::days{rng.below(121) - 30};
      q.Exec(
          "INSERT INTO reminders (id, owner_id, property_id, tenancy_id, title, due_date, completed) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6::date, $7)",
          {uuidOf(0xb000000a, i), ownerID, out.properties[prop],
           i % 2 ? store::Arg(out.currentTenancies[prop]) : store::Arg(nullptr),
           i % 3 ? "Rent review eligibility" : "Smoke alarm check", rent::FormatDate(due), i % 5 == 0});
    }
    for (int i = 0; i < size.inspections; ++i) {
      const int prop = rng.below(size.properties);
      const rent::Date day = realToday + std::chrono::days{rng.below(121) - 60};
      q.Exec(
          "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, 'routine', $6)",
          {uuidOf(0xb000000b, i), ownerID, out.properties[prop], out.currentTenancies[prop], rent::FormatDate(day),
           day < realToday ? "completed" : "scheduled"});
    }
  });
  if (size.inspections > 0) out.inspection = uuidOf(0xb000000b, 0);
  if (size.reminders > 0) out.reminder = uuidOf(0xb000000a, 0);
  if (size.communications > 0) out.communication = uuidOf(0xb0000009, 0);
  return out;
}

std::string LandlordContactID(std::uint16_t idSpace, int n) { return uuidIn(idSpace, 0xb000000c, n); }

void LinkLandlordContacts(store::Store& db, const std::string& managerID, const Portfolio& p, std::uint16_t idSpace,
                          int contacts) {
  db.WithOwner(managerID, [&](store::Querier& q) {
    std::vector<std::string> ids;
    for (int i = 0; i < contacts; ++i) {
      ids.push_back(LandlordContactID(idSpace, i));
      q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, $3)",
             {ids.back(), managerID, fmt::format("Landlord {}", 100 + i)});
    }
    for (size_t i = 0; i < p.properties.size(); ++i)
      q.Exec("UPDATE properties SET landlord_contact_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
             {p.properties[i], managerID, ids[i % ids.size()]});
  });
}

std::vector<std::pair<std::string, std::string>> AddPageRows(store::Store& db, const PageRowsAt& at) {
  const auto id = [](std::uint64_t kind) { return uuidIn(0, kind, 1); };
  const std::string expense = id(0xb00000e1), job = id(0xb00000e2), doc = id(0xb00000e3), recharge = id(0xb00000e4),
                    tradie = id(0xb00000e5), custom = id(0xb00000e6), import = id(0xb00000e7),
                    statement = id(0xc00000e8), viewing = id(0xc00000e9), pmJob = id(0xc00000ea),
                    agentInspection = id(0xc00000eb), draftProperty = id(0xb00000ed), draftTenant = id(0xb00000ee),
                    draftTenancy = id(0xb00000ef);
  const std::string agent = "b0000000-0005-4000-8000-000000000001",
                    tradieProfile = "b0000000-0006-4000-8000-000000000001";
  const std::string agentEmail = "agent-" + at.email, tradieEmail = "tradie-" + at.email;
  const auto vacantProperty = [](int i) { return uuidIn(0, 0xb00000f4, static_cast<std::uint64_t>(i) + 1); };
  std::vector<std::string> rentChangeTenancies;
  const std::string day = rent::FormatDate(at.today - std::chrono::days{10});
  const std::string monthStart = rent::FormatDate(at.today - std::chrono::days{40}),
                    monthEnd = rent::FormatDate(at.today - std::chrono::days{10});
  db.WithOwner(at.owner, [&](store::Querier& q) {
    const std::string& o = at.owner;
    q.Exec("DELETE FROM expenses WHERE id = $1::uuid AND owner_id = $2::uuid", {expense, o});
    q.Exec(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, 'repairs', 'Gutter clean', 18500, $4::date)",
        {expense, o, at.property, day});
    q.Exec("DELETE FROM maintenance_requests WHERE id = $1::uuid AND owner_id = $2::uuid", {job, o});
    q.Exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, tenancy_id, title, description, status, "
        "assigned_tradie_id) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'Leaking tap', 'The kitchen tap drips', "
        "'assigned', $5::uuid)",
        {job, o, at.property, at.tenancy, tradie});
    q.Exec("DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid", {doc, o});
    q.Exec(
        "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, doc_type) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, 'tenancy-agreement.pdf', 'application/pdf', 1024, 'agreement')",
        {doc, o, at.property, at.tenancy, store::ObjectKey(o, doc, "tenancy-agreement.pdf")});
    q.Exec("DELETE FROM tenant_recharges WHERE id = $1::uuid AND owner_id = $2::uuid", {recharge, o});
    q.Exec(
        "INSERT INTO tenant_recharges (id, owner_id, tenancy_id, property_id, period_start, period_end) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date)",
        {recharge, o, at.tenancy, at.property, monthStart, monthEnd});
    q.Exec("DELETE FROM tradies WHERE id = $1::uuid AND owner_id = $2::uuid", {tradie, o});
    q.Exec(
        "INSERT INTO tradies (id, owner_id, contact_type, company_name, full_name, phone, email) "
        "VALUES ($1::uuid, $2::uuid, 'Plumber', 'Kauri Plumbing', 'Mere Tane', '021 555 0101', $3)",
        {tradie, o, tradieEmail});
    q.Exec("DELETE FROM custom_templates WHERE id = $1::uuid AND owner_id = $2::uuid", {custom, o});
    q.Exec(
        "INSERT INTO custom_templates (id, owner_id, title, subject, body) "
        "VALUES ($1::uuid, $2::uuid, 'Rent reminder', 'Your rent', 'Kia ora {{tenant_name}}, a reminder that rent is due.')",
        {custom, o});
    // A property between tenants with its next tenancy drafted (not yet live: its agreement is
    // drawn and signed before it starts), its opening rent set by the rent service.
    q.Exec("DELETE FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid", {draftProperty, o});
    q.Exec("DELETE FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid", {draftTenancy, o});
    q.Exec("DELETE FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {draftTenant, o});
    q.Exec("DELETE FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {draftProperty, o});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, suburb, city) "
        "VALUES ($1::uuid, $2::uuid, '12 Kowhai Street', 'Ngaio', 'Wellington')",
        {draftProperty, o});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, 'Tama Rewi', $3)",
           {draftTenant, o, "next-tenant-" + at.email});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, tenancy_type, bond_amount_cents) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, 'periodic', 220000)",
        {draftTenancy, o, draftProperty, draftTenant, rent::FormatDate(at.today + std::chrono::days{14})});
    rent::SetOpeningRent(q, o, draftTenancy, 55000, "weekly", rent::SameDate::Correct);
    // Properties with no tenancy at all, each let once by the load test's new-tenancy form (one a
    // post): the same few at every size, so the pages listing properties grow alike from one size to
    // the next. Kept when already there (a portfolio given its rows again).
    for (int i = 0; i < kVacantProperties; ++i)
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, suburb, city) "
          "VALUES ($1::uuid, $2::uuid, $3, 'Karori', 'Wellington') ON CONFLICT (id) DO NOTHING",
          {vacantProperty(i), o, fmt::format("{} Pohutukawa Drive", i + 1)});
    // Current tenancies whose rent changes the load test records, one a post: the pages' tenancy
    // first, then others live today, each its own property (enough for a day of use's rent
    // changes where the portfolio has them).
    auto current = q.Query(
        "SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND end_date IS NULL AND activated_at IS NOT NULL "
        "AND start_date <= $2::date ORDER BY CASE WHEN id = $3::uuid THEN 0 ELSE 1 END, id LIMIT $4",
        {o, rent::FormatDate(at.today), at.tenancy, kRentChangeTenancies});
    while (current.Next()) current.Scan(rentChangeTenancies.emplace_back());
    q.Exec("DELETE FROM statement_imports WHERE id = $1::uuid AND owner_id = $2::uuid", {import, o});
    q.Exec(
        "INSERT INTO statement_imports (id, owner_id, filename, bank, status) "
        "VALUES ($1::uuid, $2::uuid, 'statement.csv', 'ANZ', 'preview')",
        {import, o});
  });
  // The accounts, kept when already there (a portfolio given its rows again).
  db.ExecNoRLS(
      "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, email_verified_at, "
      "account_type) VALUES ($1::uuid, $2, 'Benchmark Agent', $3, 0, 'NZ', NOW(), 'agent') ON CONFLICT (id) DO NOTHING",
      {agent, agentEmail, at.passwordHash});
  db.ExecNoRLS(
      "INSERT INTO tenant_profiles (id, email, full_name, password_hash, email_verified_at, account_kind) "
      "VALUES ($1::uuid, $2, 'Mere Tane', $3, NOW(), 'tradie') ON CONFLICT (id) DO NOTHING",
      {tradieProfile, tradieEmail, at.passwordHash});
  db.WithOwner(at.manager, [&](store::Querier& q) {
    const std::string& o = at.manager;
    std::int64_t properties = 0;
    q.QueryRow("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {o}).Scan(properties);
    q.Exec("DELETE FROM pm_property_agents WHERE agent_owner_id = $1::uuid AND owner_id = $2::uuid", {agent, o});
    q.Exec(
        "INSERT INTO pm_property_agents (property_id, agent_owner_id, granted_by, owner_id) "
        "SELECT p.id, $1::uuid, $2::uuid, $2::uuid FROM properties p WHERE p.owner_id = $2::uuid "
        "ORDER BY CASE WHEN p.id = $3::uuid THEN 0 ELSE 1 END, p.id LIMIT $4",
        {agent, o, at.pmProperty, std::max<std::int64_t>(1, properties / 10)});
    q.Exec("DELETE FROM inspections WHERE id = $1::uuid AND owner_id = $2::uuid", {agentInspection, o});
    q.Exec(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, status) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, 'routine', 'scheduled')",
        {agentInspection, o, at.pmProperty, rent::FormatDate(at.today + std::chrono::days{5})});
    q.Exec("DELETE FROM owner_statements WHERE id = $1::uuid AND owner_id = $2::uuid", {statement, o});
    q.Exec(
        "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, gross_rent_cents, "
        "management_fee_cents, net_payout_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5::date, 240000, 19200, 220800)",
        {statement, o, at.landlordContact, monthStart, monthEnd});
    q.Exec("DELETE FROM viewings WHERE id = $1::uuid AND owner_id = $2::uuid", {viewing, o});
    q.Exec(
        "INSERT INTO viewings (id, owner_id, property_id, scheduled_at, contact_name, contact_email) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::timestamptz, 'Sam Rewi', 'sam@example.com')",
        {viewing, o, at.pmProperty, rent::FormatDate(at.today + std::chrono::days{3}) + "T10:00:00Z"});
    q.Exec("DELETE FROM maintenance_requests WHERE id = $1::uuid AND owner_id = $2::uuid", {pmJob, o});
    q.Exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, description, status, actual_cost_cents) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, 'Broken window latch', 'Bedroom window', 'completed', 14500)",
        {pmJob, o, at.pmProperty});
  });
  // The links: tokens made as the application makes them, rows written as it writes them.
  const std::string share = id(0xb00000f1), access = auth::sha256Hex("bench full access " + at.owner);
  const std::string shareToken = auth::ProfileShareToken(at.secretKey, share);
  const std::string invitee = "invitee-" + at.email;
  const std::string mac = auth::HmacSHA256(at.secretKey, "apply-invite:" + invitee + ":" + at.email);
  std::string invite;
  for (std::size_t i = 0; i < 16 && i < mac.size(); ++i)
    invite += fmt::format("{:02x}", static_cast<unsigned char>(mac[i]));
  const auto now = std::chrono::system_clock::now();
  if (!at.applicantProfile.empty()) {
    db.ExecNoRLS("DELETE FROM full_access_tokens WHERE profile_share_id = $1", {share});
    db.ExecNoRLS("DELETE FROM profile_share_views WHERE profile_share_id = $1", {share});
    db.ExecNoRLS("DELETE FROM profile_shares WHERE id = $1", {share});
    db.ExecNoRLS(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, share_type, "
        "owner_id, expires_at, initiated_by, created_at) VALUES ($1, $2::uuid, $3, 'Benchmark Owner', $4, 'internal', "
        "$5::uuid, $6, 'tenant', $7)",
        {share, at.applicantProfile, at.email, auth::ShareTokenHash(shareToken), at.owner, now + std::chrono::days{30},
         now});
    db.ExecNoRLS(
        "INSERT INTO full_access_tokens (id, profile_share_id, token_hash, expires_at, created_at) "
        "VALUES ($1::uuid, $2, $3, $4, $5)",
        {id(0xb00000f2), share, auth::sha256Hex(access), now + std::chrono::days{1}, now});
  }
  db.ExecNoRLS(
      "INSERT INTO invite_refs (token, tenant_email, tenant_name, landlord_email, landlord_name) "
      "VALUES ($1, $2, 'Invited Tenant', $3, 'Benchmark Owner') ON CONFLICT (token) DO NOTHING",
      {auth::ShareTokenHash(invite), invitee, at.email});
  std::string receipt;
  db.WithOwner(at.owner, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT tx.id FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = "
         "tm.owner_id WHERE tm.tenancy_id = $1::uuid AND tm.owner_id = $2::uuid AND tx.amount_cents > 0 "
         "ORDER BY tx.txn_date DESC, tx.id LIMIT 1",
         {at.tenancy, at.owner})
        .TryScan(receipt);
  });
  // The agent is the manager's (its team's pages name it), and a tribunal case of the owner's tenancy.
  db.ExecNoRLS("UPDATE owners SET agent_parent_pm_id = $1 WHERE id = $2::uuid AND account_type = 'agent'",
               {at.manager, agent});
  const std::string tribunal = id(0xb00000f3);
  db.WithOwner(at.owner, [&](store::Querier& q) {
    q.Exec("DELETE FROM tribunal_cases WHERE id = $1::uuid AND owner_id = $2::uuid", {tribunal, at.owner});
    q.Exec(
        "INSERT INTO tribunal_cases (id, owner_id, tenancy_id, case_type, notes, created_at, updated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, 'rent_arrears', 'Rent unpaid for three weeks', NOW(), NOW())",
        {tribunal, at.owner, at.tenancy});
  });
  std::vector<std::pair<std::string, std::string>> links = {{"invite", invite},
                                                            {"agent-id", agent},
                                                            {"tribunal", tribunal}};
  if (!at.applicantProfile.empty()) {
    links.emplace_back("applicant-share", share);
    links.emplace_back("share", shareToken);
    links.emplace_back("share-access", access);
  }
  if (!receipt.empty()) links.emplace_back("receipt", store::NormalizeID(receipt) + ".pdf");
  if (!html::commTemplates().empty()) links.emplace_back("template", html::commTemplates().front().Slug);
  std::vector<std::pair<std::string, std::string>> rows = {{"expense", expense},
                                                           {"maintenance", job},
                                                           {"document", doc},
                                                           {"recharge", recharge},
                                                           {"tradie", tradie},
                                                           {"custom-template", custom},
                                                           {"import", import},
                                                           {"pm-statement", statement},
                                                           {"pm-viewing", viewing},
                                                           {"pm-maintenance", pmJob},
                                                           {"agent", agentEmail},
                                                           {"agent-property", at.pmProperty},
                                                           {"agent-inspection", agentInspection},
                                                           {"tradie-account", tradieEmail},
                                                           {"draft-tenancy", draftTenancy}};
  rows.insert(rows.end(), links.begin(), links.end());
  for (int i = 0; i < kVacantProperties; ++i) rows.emplace_back("vacant-property", vacantProperty(i));
  for (auto& tenancy : rentChangeTenancies) rows.emplace_back("rent-change-tenancy", store::NormalizeID(tenancy));
  return rows;
}

}  // namespace benchdata
