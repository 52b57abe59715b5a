// Import of a migration document into an account, the cases both databases run: rows arrive under
// the importing owner, a re-run changes nothing, rows and references of other accounts are refused,
// columns a row does not carry keep their values, a row meeting another on another unique key
// replaces nothing, timestamps in mixed forms are stored in one form.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "kept/kept.h"
#include "ledger/money_seed_testing.h"
#include "migration/importer.h"
#include "migration/rows.h"
#include "store/store.h"

namespace migration::cases {

const std::string kProp = "11111111-1111-4111-8111-111111111111";
const std::string kTenant = "22222222-2222-4222-8222-222222222222";
const std::string kTenancy = "33333333-3333-4333-8333-333333333333";

// One value, read in the admin scope (every account's rows), as text.
inline std::string one(store::Store& db, const std::string& sql) {
  std::string v;
  db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql).Scan(v); });
  return v;
}

inline std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const ImportError& e) {
    return e.what();
  }
  return "no failure";
}

// A document of the given lists (by document key), each row written as the canonical writer does.
inline ExportDocument document(const std::vector<std::pair<std::string, std::vector<std::string>>>& lists,
                               const std::string& owner = "") {
  std::string text = "{\"version\":1,\"source\":\"cloud\",\"owner\":" + (owner.empty() ? "null" : owner);
  for (const auto& [key, rows] : lists) {
    text += ",\"" + key + "\":[";
    for (size_t i = 0; i < rows.size(); ++i) text += (i ? "," : "") + rows[i];
    text += "]";
  }
  text += "}";
  return Parse(text);
}

inline void rowsArriveUnderTheOwnerOnceAndOnlyTheirs(store::Store& db, const std::string& owner,
                                                     const std::string& other,
                                                     const std::function<std::string(std::string)>& ts) {
  const std::string property =
      R"({"accessibility":null,"address_line1":"1 Rata St","city":"Napier","id":")" + kProp +
      R"(","owner_id":"cloud-owner","postcode":"4110","created_at":"2026-01-02T03:04:05Z","bedrooms":3.9})";
  const std::string tenant = R"({"email":"ann@example.nz","full_name":"Ann","id":")" + kTenant + R"("})";
  const std::string tenancy =
      R"({"id":")" + kTenancy + R"(","property_id":")" + kProp + R"(","tenant_id":")" + kTenant +
      R"(","start_date":"2026-01-05","bond_lodged":true,"bond_amount_cents":120000,"created_at":"2026-01-05 08:00:00+13"})";
  auto doc = document({{"properties", {property}}, {"tenants", {tenant}}, {"tenancies", {tenancy}}},
                      R"({"full_name":"Kiri Cloud","tax_rate_pct":17.5,"tax_type":"individual","phone":null})");
  ImportStats s = ImportDocument(db, owner, doc);
  EXPECT_EQ(s.Get("properties"), 1);
  EXPECT_EQ(s.Get("tenants"), 1);
  EXPECT_EQ(s.Get("tenancies"), 1);
  EXPECT_EQ(s.Get("transactions"), 0);
  EXPECT_EQ(one(db, "SELECT owner_id::text FROM properties WHERE id = '" + kProp + "'"), owner);
  EXPECT_EQ(one(db, "SELECT " + ts("created_at") + " FROM properties WHERE id = '" + kProp + "'"),
            "2026-01-02 03:04:05");
  EXPECT_EQ(one(db, "SELECT " + ts("created_at") + " FROM tenancies WHERE id = '" + kTenancy + "'"),
            "2026-01-04 19:00:00");
  EXPECT_EQ(one(db, "SELECT bedrooms::text FROM properties WHERE id = '" + kProp + "'"), "3");
  EXPECT_EQ(one(db, "SELECT accessibility FROM properties WHERE id = '" + kProp + "'"), "{}");
  EXPECT_EQ(one(db, "SELECT full_name || '|' || tax_rate_pct::text FROM owners WHERE id = '" + owner + "'"),
            "Kiri Cloud|17.5");

  // The same document again: nothing changes, nothing doubles.
  ImportStats again = ImportDocument(db, owner, doc);
  for (const auto& [name, n] : again.tables) EXPECT_EQ(n, 0) << name;
  EXPECT_EQ(one(db, "SELECT COUNT(*)::text FROM properties WHERE owner_id = '" + owner + "'"), "1");
  EXPECT_EQ(one(db, "SELECT COUNT(*)::text FROM tenancy_tenants"), "1");

  // A column the row does not carry keeps its value; a carried one changes.
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET title_number = 'HBP1/23' WHERE id = $1 AND owner_id = $2", {kProp, owner});
  });
  auto renamed =
      document({{"properties",
                 {R"({"address_line1":"1 Rata Street","city":"Napier","id":")" + kProp + R"(","postcode":"4110"})"}}});
  EXPECT_EQ(ImportDocument(db, owner, renamed).Get("properties"), 1);
  EXPECT_EQ(one(db, "SELECT address_line1 || '|' || title_number FROM properties WHERE id = '" + kProp + "'"),
            "1 Rata Street|HBP1/23");

  // Another account's row under the same id is refused and stays as it was (nothing of the
  // document is written).
  const std::string theirs = "44444444-4444-4444-8444-444444444444";
  db.WithOwner(other, [&](store::Querier& q) {
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'Theirs', 'Taupo')",
           {theirs, other});
  });
  auto steal = document({{"properties", {R"({"address_line1":"Mine now","city":"X","id":")" + theirs + R"("})"}}});
  EXPECT_EQ(failure([&] { ImportDocument(db, owner, steal); }),
            "properties: id " + theirs + " belongs to another account");
  EXPECT_EQ(one(db, "SELECT owner_id::text || '|' || address_line1 FROM properties WHERE id = '" + theirs + "'"),
            other + "|Theirs");
  // A reference to another account's row (or to none) is refused.
  auto pointing =
      document({{"rent_schedule",
                 {R"({"effective_date":"2026-01-01","id":"55555555-5555-4555-8555-555555555555","property_id":")" +
                  theirs + R"(","weekly_rent_cents":50000})"}}});
  EXPECT_EQ(failure([&] { ImportDocument(db, owner, pointing); }),
            "properties: reference " + theirs + " is not in this account");
  EXPECT_EQ(one(db, "SELECT COUNT(*)::text FROM rent_schedule"), "0");

  // A row that meets another of the account's rows on another unique key (a property's rent from
  // one date) is refused with its document, and the row it met stays as it was.
  std::string rent;
  db.WithOwner(owner, [&](store::Querier& q) { rent = moneyseed::rent(q, owner, kProp, "2026-02-01", 40000); });
  auto clash =
      document({{"rent_schedule",
                 {R"({"effective_date":"2026-02-01","id":"99999999-9999-4999-8999-999999999999","property_id":")" +
                  kProp + R"(","weekly_rent_cents":55000})"}}});
  EXPECT_ANY_THROW(ImportDocument(db, owner, clash));
  EXPECT_EQ(one(db, "SELECT string_agg(id::text || '|' || weekly_rent_cents::text, ',') FROM rent_schedule"),
            rent + "|40000");

  // Null elements, empty ids and bad timestamps are refused.
  EXPECT_EQ(failure([&] {
              ImportDocument(db, owner, document({{"tenants", {"null"}}}));
            }),
            "tenants: row 1 is not an object");
  EXPECT_EQ(failure([&] {
              ImportDocument(db, owner, document({{"tenants", {R"({"id":"","full_name":"X"})"}}}));
            }),
            "tenants: row 1 has no id");
  EXPECT_EQ(
      failure([&] {
        ImportDocument(
            db, owner,
            document(
                {{"tenants",
                  {R"({"id":"77777777-7777-4777-8777-777777777777","full_name":"X","created_at":"yesterday"})"}}}));
      }),
      "tenants \"X\" (77777777-7777-4777-8777-777777777777): column created_at: not a timestamp: yesterday");
  // A NUL in a text (an instance's database holds one whole; the cloud's cannot) refuses the
  // document, never stores a cut value.
  EXPECT_EQ(failure([&] {
              ImportDocument(
                  db, owner,
                  document({{"tenants",
                             {R"({"id":"77777777-7777-4777-8777-777777777777","full_name":"Ann\u0000Smith"})"}}}));
            }),
            "tenants \"AnnSmith\" (77777777-7777-4777-8777-777777777777): column full_name: holds a NUL character, "
            "which cannot be stored");
  EXPECT_EQ(one(db, "SELECT COUNT(*)::text FROM tenants WHERE id = '77777777-7777-4777-8777-777777777777'"), "0");
  // Keys outside the account's prefix, where the store is shared.
  auto doc2 = document({{"documents",
                         {R"({"id":"66666666-6666-4666-8666-666666666666","filename":"a.pdf","s3_key":")" + other +
                          R"(/docs/x/a.pdf"})"}}});
  EXPECT_EQ(failure([&] { ImportDocument(db, owner, doc2, {.requireOwnKeys = true}); }),
            "documents: row 1: s3_key lies outside this account");
}

}  // namespace migration::cases

namespace migration::cases {

// A property manager's office in a document: the landlord, the property's link to it, a statement
// and trust entries arrive and the database keeps the landlord's balance; the cloud's own export of
// the account carries them again, the link included; a link to another account's landlord is refused.
inline void officeArrivesLinkedAndExportsAgain(store::Store& db, const std::string& owner, const std::string& other) {
  const std::string lc = "c1111111-1111-4111-8111-111111111111", stmt = "c3333333-3333-4333-8333-333333333333";
  const std::string contact =
      R"({"id":")" + lc + R"(","name":"Hemi Walker","gst_registered":true,"created_at":"2026-01-02T03:04:05Z"})";
  const std::string property = R"({"address_line1":"1 Rata St","city":"Napier","id":")" + kProp +
                               R"(","postcode":"4110","landlord_contact_id":")" + lc + R"("})";
  const std::string statement =
      R"({"id":")" + stmt + R"(","landlord_contact_id":")" + lc +
      R"(","period_start":"2026-02-01T00:00:00Z","period_end":"2026-02-28","status":"sent","net_payout_cents":54900})";
  const std::string receipt =
      R"({"id":"c6666666-6666-4666-8666-666666666666","entry_type":"receipt","amount_cents":60000,"entry_date":"2026-02-03","landlord_contact_id":")" +
      lc + R"("})";
  const std::string fee =
      R"({"id":"c7777777-7777-4777-8777-777777777777","entry_type":"fee","amount_cents":5100,"entry_date":"2026-02-28","landlord_contact_id":")" +
      lc + R"(","statement_id":")" + stmt + R"("})";
  auto doc = document({{"properties", {property}},
                       {"landlord_contacts", {contact}},
                       {"owner_statements", {statement}},
                       {"trust_ledger_entries", {receipt, fee}}});
  ImportStats s = ImportDocument(db, owner, doc);
  EXPECT_EQ(s.Get("landlord_contacts"), 1);
  EXPECT_EQ(s.Get("owner_statements"), 1);
  EXPECT_EQ(s.Get("trust_ledger_entries"), 2);
  EXPECT_EQ(one(db, "SELECT landlord_contact_id::text FROM properties WHERE id = '" + kProp + "'"), lc);
  // The account's properties by contact count the property that arrived linked.
  EXPECT_EQ(one(db, "SELECT COUNT(*)::text FROM properties WHERE owner_id = '" + owner +
                        "' AND landlord_contact_id = '" + lc + "'"),
            "1");
  EXPECT_EQ(one(db, "SELECT period_start::text FROM owner_statements WHERE id = '" + stmt + "'"), "2026-02-01");
  EXPECT_EQ(one(db, "SELECT balance_cents::text FROM trust_balances WHERE landlord_key = '" + lc + "'"), "54900");

  ExportDocument out = BuildCloudExport(db, owner, std::chrono::system_clock::now(), {});
  const std::string text = Serialize(out);
  EXPECT_NE(text.find(R"("landlord_contact_id":")" + lc), std::string::npos);
  EXPECT_NE(text.find(R"("name":"Hemi Walker")"), std::string::npos);
  EXPECT_NE(text.find(R"("net_payout_cents":54900)"), std::string::npos);
  EXPECT_NE(text.find(R"("amount_cents":5100)"), std::string::npos);
  ExportDocument back = Parse(text);
  EXPECT_EQ(migrationTables(back).size(), 21u);

  // Another account's landlord, named by a property of the document.
  const std::string theirs = "d1111111-1111-4111-8111-111111111111";
  db.WithOwner(other, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1, $2, 'Theirs')", {theirs, other});
  });
  auto forged = document({{"properties",
                           {R"({"address_line1":"1 Rata St","city":"Napier","id":")" + kProp +
                            R"(","landlord_contact_id":")" + theirs + R"("})"}}});
  EXPECT_EQ(failure([&] { ImportDocument(db, owner, forged); }),
            "landlord_contacts: reference " + theirs + " is not in this account");
  EXPECT_EQ(one(db, "SELECT landlord_contact_id::text FROM properties WHERE id = '" + kProp + "'"), lc);
}

}  // namespace migration::cases

namespace migration::cases {

// Rows by table, imported as an account archive's are (its matches too, which the document lacks).
using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;
inline ImportStats importLists(store::Store& db, const std::string& owner, const Lists& lists) {
  std::vector<TableRows> tables;
  for (const auto& [table, rows] : lists) tables.push_back({table, {rows.begin(), rows.end()}});
  return ImportRows(db, owner, tables);
}

// Every kept figure of the owner (and the platform's) equals its definition after an import: the
// money lines, matches, rent and expenses arrive in bulk, past the ledger and rent services; a
// second import that moves a payment to another tenancy, changes its amount and dates a rent change
// in the past leaves them equal too, and writes afresh a figure that had drifted before it.
inline void keptFiguresFollowTheImport(store::Store& db, const std::string& owner, const std::string& other) {
  const std::string p2 = "11111111-1111-4111-8111-111111111112", t2 = "22222222-2222-4222-8222-222222222223",
                    ty2 = "33333333-3333-4333-8333-333333333334";
  const std::string paid = "a1111111-1111-4111-8111-111111111111", paid2 = "a1111111-1111-4111-8111-111111111112",
                    bill = "a1111111-1111-4111-8111-111111111113", loose = "a1111111-1111-4111-8111-111111111114";
  auto property = [](const std::string& id, const std::string& line) {
    return R"({"id":")" + id + R"(","address_line1":")" + line +
           R"(","city":"Napier","postcode":"4110","property_type":"house","bedrooms":3,"capital_value_cents":65000000})";
  };
  auto tenant = [](const std::string& id, const std::string& name) {
    return R"({"id":")" + id + R"(","full_name":")" + name + R"("})";
  };
  auto tenancy = [](const std::string& id, const std::string& prop, const std::string& who, const std::string& start,
                    const std::string& more = "") {
    return R"({"id":")" + id + R"(","property_id":")" + prop + R"(","tenant_id":")" + who + R"(","start_date":")" +
           start + R"(","bond_amount_cents":240000)" + more + "}";
  };
  auto rent = [](const std::string& id, const std::string& prop, const std::string& from, int cents) {
    return R"({"id":")" + id + R"(","property_id":")" + prop + R"(","effective_date":")" + from +
           R"(","weekly_rent_cents":)" + std::to_string(cents) + "}";
  };
  auto line = [](const std::string& id, const std::string& date, long cents, const std::string& status,
                 const std::string& more = "") {
    return R"({"id":")" + id + R"(","txn_date":")" + date + R"(","amount_cents":)" + std::to_string(cents) +
           R"(,"description":"LINE","txn_type":"credit","match_status":")" + status + R"(","source":"csv")" + more +
           "}";
  };
  auto match = [](const std::string& id, const std::string& txn, const std::string& ten) {
    return R"({"id":")" + id + R"(","transaction_id":")" + txn + R"(","tenancy_id":")" + ten +
           R"(","match_type":"manual","confidence":100})";
  };
  const std::string m1 = "b1111111-1111-4111-8111-111111111111", m2 = "b1111111-1111-4111-8111-111111111112";
  const Lists first = {
      {"properties", {property(kProp, "1 Rata St"), property(p2, "2 Kowhai Rd")}},
      {"tenants", {tenant(kTenant, "Ann"), tenant(t2, "Ben")}},
      {"tenancies",
       {tenancy(kTenancy, kProp, kTenant, "2025-01-06", R"(,"arrears_from":"2025-02-01")"),
        tenancy(ty2, p2, t2, "2025-03-03", R"(,"end_date":"2025-12-31")")}},
      {"rent_schedule",
       {rent("c1111111-1111-4111-8111-111111111111", kProp, "2025-01-06", 60000),
        rent("c1111111-1111-4111-8111-111111111112", kProp, "2025-07-01", 62000),
        rent("c1111111-1111-4111-8111-111111111113", p2, "2025-03-03", 50000)}},
      {"transactions",
       {line(paid, "2025-01-13", 60000, "matched"), line(paid2, "2025-03-10", 50000, "matched"),
        line(bill, "2025-04-02", -18000, "expense",
             R"(,"expense_category":"repairs","expense_property_id":")" + p2 + R"(")"),
        line(loose, "2025-04-05", 7000, "unmatched")}},
      {"expenses",
       {R"({"id":"d1111111-1111-4111-8111-111111111111","property_id":")" + kProp +
        R"(","category":"insurance","description":"Cover","amount_cents":90000,"expense_date":"2025-02-14"})"}},
      {"transaction_matches", {match(m1, paid, kTenancy), match(m2, paid2, ty2)}},
      {"trust_ledger_entries",
       {R"({"id":"e1111111-1111-4111-8111-111111111111","entry_type":"receipt","amount_cents":60000,"entry_date":"2025-01-13"})"}},
  };
  // Another account's figures stay as they are.
  const std::string theirs = "f1111111-1111-4111-8111-111111111111";
  db.WithOwner(other, [&](store::Querier& q) {
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, 'Theirs', 'Taupo')",
           {theirs, other});
    moneyseed::rent(q, other, theirs, "2025-01-01", 45000);
  });
  auto equal = [&](const char* when) {
    for (const auto& f : kept::Registry()) {
      const bool platform = f.scope == kept::Scope::Platform;
      for (const std::string& o : platform ? std::vector<std::string>{""} : std::vector<std::string>{owner, other})
        for (const auto& d : kept::Check(db, f, o))
          ADD_FAILURE() << when << ": " << d.table << " " << (platform ? "platform" : d.ownerID) << " [" << d.key
                        << "] kept " << d.kept << ", worked out " << d.worked;
    }
  };
  ImportStats s = importLists(db, owner, first);
  EXPECT_EQ(s.Get("transactions"), 4);
  EXPECT_EQ(s.Get("transaction_matches"), 2);
  EXPECT_EQ(s.Get("rent_schedule"), 3);
  equal("after the import");
  // The figures hold what arrived (the checks above would pass on empty tables).
  for (const char* table :
       {"tenancy_payment_totals", "tenancy_day_income", "property_month_income", "owner_month_income_own",
        "property_year_income", "owner_year_income", "tenancy_income_since_start", "tenancy_payments", "trust_balances",
        "owner_transaction_counts", "owner_month_category_expenses", "property_month_expenses", "tenancy_arrears_watch",
        "property_current_tenancy_steps", "owner_current_tenancy_steps", "property_rent_in_force_changes",
        "owner_rent_in_force_changes", "rent_cohort_lets"})
    EXPECT_NE(one(db, std::string("SELECT COUNT(*)::text FROM ") + table + " WHERE owner_id = '" + owner + "'"), "0")
        << table;
  EXPECT_EQ(one(db, "SELECT paid_cents::text FROM tenancy_payment_totals WHERE tenancy_id = '" + kTenancy + "'"), "0");
  EXPECT_EQ(one(db, "SELECT received_cents::text FROM tenancy_payment_totals WHERE tenancy_id = '" + ty2 + "'"),
            "50000");

  // A figure that has drifted meanwhile (a total $660 high) is written afresh by the next import.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "UPDATE tenancy_payment_totals SET paid_cents = paid_cents + 66000, received_cents = received_cents + 66000 "
        "WHERE tenancy_id = $1",
        {ty2});
  });
  // Again, with the first payment moved to the other tenancy at another amount, the loose line
  // matched, and a rent change dated among the payments already counted.
  const Lists moved = {
      {"transactions", {line(paid, "2025-03-17", 61000, "matched"), line(loose, "2025-04-05", 7000, "matched")}},
      {"rent_schedule", {rent("c1111111-1111-4111-8111-111111111114", p2, "2025-03-10", 52000)}},
      {"transaction_matches", {match(m1, paid, ty2), match("b1111111-1111-4111-8111-111111111113", loose, kTenancy)}},
  };
  ImportStats again = importLists(db, owner, moved);
  EXPECT_EQ(again.Get("transactions"), 2);
  EXPECT_EQ(again.Get("transaction_matches"), 2);
  equal("after the second import");
  EXPECT_EQ(one(db, "SELECT received_cents::text FROM tenancy_payment_totals WHERE tenancy_id = '" + ty2 + "'"),
            "111000");
  EXPECT_EQ(one(db, "SELECT received_cents::text FROM tenancy_payment_totals WHERE tenancy_id = '" + kTenancy + "'"),
            "7000");
}

}  // namespace migration::cases
