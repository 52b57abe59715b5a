// The registry of kept figures: the summary tables kept up to date on each write so that pages need
// not work them out on each read. For each, its definition (the full work-out, for one owner),
// what feeds it, how it is kept and who reads it; and the check and rebuild that compare a table
// with its definition and repair it.
#pragma once
#include <string>
#include <vector>

namespace store {
class Store;
}

namespace kept {

struct Figure {
  // The kept table. One with a definition has an owner_id column: its rows for one owner are the
  // ones compared and rebuilt.
  std::string table;
  // The full work-out in the PostgreSQL dialect (rewritten for SQLite): the rows the table should
  // hold for the owner $1, its key columns then its figure columns, in the order below. Empty when
  // the definition is not registered yet (the figure is listed but neither checked nor rebuilt).
  std::string definition;
  std::vector<std::string> keys;
  std::vector<std::string> figures;
  // The tables and columns that feed it ("transactions(owner_id, amount_cents, ...)").
  std::vector<std::string> feeds;
  // How it is brought up to date, and who reads it.
  std::string keptBy;
  std::string readBy;
};

// Every kept figure, in an order where a figure comes after the kept figures it is fed by (a
// rebuild in this order leaves each later figure worked from repaired ones).
const std::vector<Figure>& Registry();

// The figure of a table, or null.
const Figure* Find(const std::string& table);

// One row where a table and its definition differ: the row's key, and its figures as kept and as
// worked out ("" when that side has no row).
struct Difference {
  std::string table;
  std::string ownerID;
  std::string key;
  std::string kept;
  std::string worked;
};

// The rows of the owner where the table differs from its definition. A row whose figures are all
// zero or empty counts as no row. The figure must have a definition.
std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID);

// Replaces the owner's rows of the table with its definition's, in one transaction.
void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID);

// The ids of every owner, in order.
std::vector<std::string> Owners(store::Store& db);

}  // namespace kept
