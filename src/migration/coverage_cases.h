// What moves with an account, held against the database's own catalogue (both databases run these):
// every table with an account-marking column either moves (ImportOrder()) or is named in
// TablesLeftBehind() with its reason; no table is on both lists or on a list without existing; every
// column of a moving table is imported or named in ColumnsLeftBehind(), and every column the
// importer writes exists; every id-holding column it writes is a checked reference or named as
// another kind of id.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "migration/document.h"
#include "migration/importer.h"

namespace migration::cases {

// table -> its columns, as the database's catalogue lists them.
using Catalogue = std::map<std::string, std::set<std::string>>;

inline bool marksAccount(const std::string& column) {
  return column == "owner_id" || (column.size() > 9 && column.ends_with("_owner_id"));
}

// Id-holding columns of moving tables that are not references to another moving row of the
// account, and what they hold instead.
inline const std::map<std::pair<std::string, std::string>, std::string>& otherIDs() {
  static const std::map<std::pair<std::string, std::string>, std::string> kOther = {
      {{"transactions", "provider_id"}, "the bank's own id of the line"},
      {{"transactions", "account_id"}, "the bank account's number or the feed's id of it"},
      {{"transactions", "reconciled_by"}, "who reconciled the line, as text"},
      {{"tenants", "xero_contact_id"}, "the accounting service's id of the contact"},
      {{"tenancies", "bond_submission_id"}, "the bond service's id of a lodgement"},
      {{"tenancies", "tenant_receipt_pref_set_by"}, "who chose the receipt preference, as text"},
      {{"inspections", "esign_ceremony_id"}, "the signing service's id of a ceremony"},
      {{"inspections", "tenant_acknowledged_by"}, "who acknowledged, as text"},
      {{"landlord_contacts", "tax_id"}, "the landlord's tax number"},
      {{"properties", "linz_address_id"}, "the land register's id of the address"},
      {{"bond_refund_claims", "mbie_submission_id"}, "the bond service's id of a refund"},
      {{"properties", "title_owner_id"}, "an account: the importing one where it names the exporting one"},
      {{"inspections", "performed_by_owner_id"}, "an account: the importing one where it names the exporting one"},
      {{"maintenance_requests", "requested_by_owner_id"},
       "an account: the importing one where it names the exporting one"},
  };
  return kOther;
}

inline void everyOwnerTableMovesOrHasAReason(const Catalogue& catalogue) {
  std::set<std::string> moving(ImportOrder().begin(), ImportOrder().end());
  std::set<std::string> behind;
  for (const auto& t : TablesLeftBehind()) {
    EXPECT_TRUE(behind.insert(std::string(t.table)).second) << t.table << " is left behind twice";
    EXPECT_FALSE(t.reason.empty()) << t.table;
    EXPECT_FALSE(moving.count(std::string(t.table))) << t.table << " both moves and stays behind";
    EXPECT_TRUE(catalogue.count(std::string(t.table)))
        << t.table << " is left behind but the database has no such table";
  }
  for (const auto& [table, columns] : catalogue) {
    if (!std::any_of(columns.begin(), columns.end(), marksAccount)) continue;
    EXPECT_TRUE(moving.count(table) || behind.count(table))
        << table << " holds an account's rows but neither moves nor says why it stays behind";
  }
  for (const auto& table : moving) {
    auto it = catalogue.find(table);
    ASSERT_NE(it, catalogue.end()) << table << " moves but the database has no such table";
    const auto imported = ImportedColumns(table);
    for (auto column : imported)
      EXPECT_TRUE(it->second.count(std::string(column))) << table << "." << column << " is imported but does not exist";
    for (const auto& column : it->second) {
      if (std::find(imported.begin(), imported.end(), column) == imported.end()) {
        EXPECT_TRUE(IsColumnLeftBehind(table, column))
            << table << "." << column << " is dropped by the move without a reason";
        continue;
      }
      if (column == "id" || column == "owner_id" || !column.ends_with("_id")) continue;
      const bool checked = std::any_of(References().begin(), References().end(),
                                       [&](const Reference& r) { return r.table == table && r.column == column; });
      EXPECT_TRUE(checked || otherIDs().count({table, column}))
          << table << "." << column << " is carried without checking that it names a row of the account";
    }
  }
  for (const auto& r : References()) {
    EXPECT_TRUE(moving.count(std::string(r.table)) && moving.count(std::string(r.target)))
        << r.table << "." << r.column << " -> " << r.target;
  }
  // The signed document carries of each of its tables what the importer writes, and nothing it
  // would drop.
  const auto& doc = DocumentTables();
  for (size_t i = 1; i < doc.size(); ++i) {
    const auto imported = ImportedColumns(doc[i].table);
    std::set<std::string_view> sent(doc[i].columns.begin(), doc[i].columns.end());
    sent.insert(doc[i].cloudOnly.begin(), doc[i].cloudOnly.end());
    for (auto column : sent)
      EXPECT_TRUE(std::find(imported.begin(), imported.end(), column) != imported.end())
          << doc[i].key << "." << column << " is sent but not imported";
    for (auto column : imported)
      EXPECT_TRUE(sent.count(column) || column == "owner_id" || IsWorkedOutOnImport(doc[i].table, column))
          << doc[i].key << "." << column << " is imported but the document does not carry it";
  }
  for (const auto& c : ColumnsLeftBehind()) {
    auto it = catalogue.find(std::string(c.table));
    EXPECT_TRUE(it != catalogue.end() && it->second.count(std::string(c.column))) << c.table << "." << c.column;
  }
}

}  // namespace migration::cases
