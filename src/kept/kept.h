// The registry of kept figures: the summary tables kept up to date on each write so that pages need
// not work them out on each read. For each, its definition (the full work-out, for one owner),
// what feeds it, how it is kept and who reads it; and the check and rebuild that compare a table
// with its definition and repair it.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kept/upkeep.h"

namespace store {
class Store;
class Querier;
}  // namespace store

// The matched-income rule, the one rendering of it: SQL true for a bank line (alias `line`) that is
// income matched to a tenancy (alias `tenancy`) through its match (alias `match`): a positive
// line, matched, whose match and tenancy name the line's owner. The registry's income definitions,
// the income batch and every reader of matched income list the three in FROM (by CROSS JOIN where
// SQLite must keep their order), take this as their join, and add their own owner and range
// conditions. The aliases are string literals: TB_KEPT_MATCHED_INCOME_RULE("tx", "tm", "t").
#define TB_KEPT_MATCHED_INCOME_RULE(line, match, tenancy)                                                 \
  " " line ".amount_cents > 0 AND " line ".match_status = 'matched' AND " match ".transaction_id = " line \
  ".id AND " match ".owner_id = " line ".owner_id AND " tenancy ".id = " match ".tenancy_id AND " tenancy \
  ".owner_id = " match ".owner_id "

namespace kept {

// Whose rows a figure holds: one owner's (the table has an owner_id column, and the definition works
// out the rows of the owner $1), or the platform's (rows of no account, such as the operator's
// totals: the definition takes no argument and works out the whole table).
enum class Scope { Owner, Platform };

struct Figure {
  // The kept table.
  std::string table;
  // The full work-out in the PostgreSQL dialect (rewritten for SQLite): the rows the table should
  // hold (for the owner $1, or the whole table), its key columns, then its figure columns, then the
  // carried columns, in the order below. Empty for a mark (see `mark`).
  //
  // It may carry marks for work taken a slice of the owner's ids at a time, each a comment after a
  // condition of a WHERE (a whole work-out reads them as comments): `/*slice COL*/` in a figure
  // whose first key is an id (Sliced), where COL equals that key in every row the condition
  // passes, so that a slice's bound reaches the statement that reads the rows; `/*part COL*/` in a
  // figure of sums and counts (Parted), where COL parts the rows summed so that each is summed in
  // one slice only. A slice makes each mark `AND COL >= $2 AND COL <= $3`.
  //
  // A figure of counts over the rows of one feeding table of the owner may mark, instead, where a
  // range of a date column of that table's owner index bounds the rows it counts: `/*range COL of
  // TABLE*/` after a condition of each WHERE that reads the table (Ranged). A range makes each mark
  // `AND COL >= $2 AND COL < $3` (dates).
  std::string definition;
  std::vector<std::string> keys;
  std::vector<std::string> figures;
  // The tables and columns that feed it ("transactions(owner_id, amount_cents, ...)"): an update of
  // any of these columns fires its upkeep on both databases (ids, which no statement changes, are
  // not listed); a table without columns feeds it by its rows' coming and going.
  std::vector<std::string> feeds;
  // How it is brought up to date, and who reads it.
  std::string keptBy;
  std::string readBy;
  Scope scope = Scope::Owner;
  // Columns the rebuild writes from the definition but the check does not compare: what a reader
  // needs with the figures whose kept form is another rendering of them (a packed list, a bound
  // that a later write may only loosen).
  std::vector<std::string> carried;
  // A mark rather than a figure: an owner's row says a figure worked elsewhere (in C++) must be
  // worked again before it is read. It has nothing to compare; its rebuild sets the mark, so the
  // next read works the figure afresh.
  bool mark = false;
  // Worked out in full on a schedule, and stale by design between runs (its definition takes the
  // day and the day 30 days before as $1 and $2): the check leaves it to its job, and its rebuild
  // takes its row away, so that it is read on demand until the next run.
  bool scheduled = false;
  // How its triggers are made (src/kept/upkeep.h). Hand: written in the migrations, as the
  // remaining older figures still are. Shares: generated from the definition, each written row
  // adding its share: on an insert the definition worked out over the new rows in place of their
  // table, taken away over the old rows on a delete, both on an update that changes a column its
  // feed lists. It suits an owner's figure whose every figure column is a SUM or COUNT over rows of
  // the feeding tables (each table's rows counted once, none in a MAX, EXISTS or outer join), whose
  // feeding rows name their owner in owner_id, and whose table's key is owner_id and its keys.
  // Again: generated, each write working the rows it touches out again from the definition: the
  // kept rows whose key `againBy` (one of keys, an id) a written row names are taken away and the
  // definition's rows with those keys put in; `touches` says, per feeding table, which of its
  // columns names that key ("transaction_matches(transaction_id)"). Every feeding table has one. A
  // table whose rows name another of the kept columns (an id among the keys, figures or carried
  // columns) says which after an equals sign: "rent_schedule(property_id) = property_id" takes away
  // and works again the kept rows whose property_id the rent row names. Its table has a primary key
  // (on PostgreSQL named <table>_pkey, as CREATE TABLE names it): a row another transaction puts in
  // while a write works the same key again is written over rather than failing the write.
  // Mark: generated for a mark, each insert, delete, or update of a fed column leaving the mark of
  // the row's owner (both owners, where an update moves the row).
  enum class Upkeep { Hand, Shares, Again, Mark };
  Upkeep upkeep = Upkeep::Hand;
  std::string againBy;
  std::vector<std::string> touches;
  // For an Again figure (of its own owner's rows) that feeds others: a kept row that the work-out
  // puts back the same, every kept column alike (NULLs alike), stays as it is, and only the rows
  // that differ are taken away and put in. The figures fed by the table then see only those: a
  // write that works a key again without changing its rows (a rent row of a property works every
  // tenancy of it again) moves none of their sums.
  bool againLeavesSame = false;
  // For an Again figure whose rows belong to an owner other than the rows that feed them (a
  // manager's list of the delegations to an agent of properties another owner holds): the
  // definition's column that names each row's owner, the one its owner $1 is compared with
  // ("d.owner_id"). Set, each write works its keys again for every owner whose rows they reach, by
  // the key alone, its statements reading and writing past the owner policies (the setting put
  // back); a written row's own owner plays no part. The statements are fixed text that take only
  // the keys of the rows written. The definition is one SELECT (no UNION).
  std::string ownerOf;
  // Feeding tables whose new row no row of the others names yet (a new bank line has no match),
  // each with the column that the others would name it by ("transactions(id)"): the generated
  // upkeep of a Shares or Again figure leaves their inserts alone, as the rows that name them
  // later fire their own (the parity test lists them in keptparity::KnownGaps).
  std::vector<std::string> parents;
  // For a Sliced figure whose rows a slice's bound on the definition would not reach through an
  // index (SQLite's sampled statistics can make the owner's index of the table read first look the
  // narrower, so that each slice reads every row of the owner): the same rows read from the
  // owner's rows that the slice bounds first, with the same marks. Taken for a slice only; empty,
  // the definition.
  std::string sliceDefinition;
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

// The rows of the owner (of the whole table for a platform figure; ownerID is then ignored) where
// the table differs from its definition. A row whose figures are all zero or empty counts as no
// row. A mark has no differences.
std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID);

// Replaces the owner's rows of the table (the whole table for a platform figure) with its
// definition's, in one transaction; for a mark, sets the owner's mark.
void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID);

// The figures fed directly by any of the tables (a feed "table(...)" names it), in the registry's
// order: what a bulk load of those tables with their triggers set aside rebuilds afterwards. The
// figures fed by these figures are kept by their own triggers as the rebuild rewrites them.
std::vector<const Figure*> FedBy(const std::vector<std::string>& tables);

// As Check, in the caller's transaction, whatever its scope: the figure as that transaction reads
// it (its own writes with it) against the definition worked out in it. Its statements read past the
// owner policies, and the scope's setting is put back.
std::vector<Difference> Check(store::Querier& q, const Figure& f, const std::string& ownerID);

// As Rebuild, in the caller's transaction, whatever its scope: its statements read and write past
// the owner policies (a definition may join rows of other accounts that the owner's rows name), and
// the scope's setting is put back.
void Rebuild(store::Querier& q, const Figure& f, const std::string& ownerID);

// Every figure of the owner (not the platform's, which its triggers keep from the owner's kept rows
// and which a rebuild would work out for every account), in registry order, in the caller's
// transaction: for the writers that write an owner's money rows in bulk past the ledger and rent
// services (the migration importer).
void RebuildOwner(store::Querier& q, const std::string& ownerID);

// A range of an owner's rows of a figure by its first key (an id), for work taken in steps: from
// `from` up to before `to`; an empty `from` starts at the first row, an empty `to` runs to the
// last. The whole range is the default. (A kept table's first key is never NULL: its rows are the
// definition's, keyed by it.)
struct Slice {
  std::string from;
  std::string to;
};

// The least and greatest ids, and the ids just before and after one in order (its hexadecimal
// digits as one number, less or plus one): the bounds of ranges of ids that are one statement's
// text for any range, each end included.
inline constexpr const char* kLeastID = "00000000-0000-0000-0000-000000000000";
inline constexpr const char* kGreatestID = "ffffffff-ffff-ffff-ffff-ffffffffffff";
std::string IDBefore(std::string id);
std::string IDAfter(std::string id);

// Whether the figure's rows can be taken in slices: an owner's figure whose first key is an id.
bool Sliced(const Figure& f);

// The slices that cover every id between them, in order, parted at the bounds (ids in order): each
// bound begins a slice and ends the one before; no bounds, one whole slice.
std::vector<Slice> Slices(const std::vector<std::string>& bounds);

// As Check and Rebuild of the owner, for the rows of one slice only (a figure that is not Sliced
// is taken whole): the check in its own read-only transaction, the rebuild in its own write.
std::vector<Difference> Check(store::Store& db, const Figure& f, const std::string& ownerID, const Slice& s);
void Rebuild(store::Store& db, const Figure& f, const std::string& ownerID, const Slice& s);

// Whether the figure is taken in parts: an owner's figure whose figures are sums and counts over
// rows its definition's part marks divide by the owner's ids.
bool Parted(const Figure& f);

// Whether the figure is taken in ranges: an owner's figure of counts whose range marks bound the
// rows of one feeding table by a date column of the owner's index of it.
bool Ranged(const Figure& f);

// The database time a range of a Ranged figure is sized to take.
inline constexpr std::chrono::microseconds kRangeStep{2000};

// As Check of the owner, for a Parted figure taken a part at a time: each slice's part of the
// definition worked out by its own statement and the parts summed by key, all in one read-only
// transaction that reads the kept rows too, so that a write between two parts is seen by none of
// them. `between`, asked before each part (it may wait there, between the statements), answers
// whether to stop: then none. A Ranged figure is taken so a range of its dates at a time (the
// slices are not used): from the owner's earliest date to its latest, each range as long as lets
// its statement take about kRangeStep, from a month at first. A figure that is neither is checked
// whole, after one `between`.
std::optional<std::vector<Difference>> CheckInParts(store::Store& db, const Figure& f, const std::string& ownerID,
                                                    const std::vector<Slice>& slices,
                                                    const std::function<bool()>& between);

// The ids of every owner, in order.
std::vector<std::string> Owners(store::Store& db);

// A full-text index kept for speed beside the figures, over the texts of a content table's rows.
// The index's table and its policies are schema, made in the migrations of the databases it exists
// in; its upkeep and its fill are generated from this entry (src/kept/upkeep.h): each insert,
// delete, and update of an indexed column of the content table takes the row's old text out of the
// index and puts its new text in. It is the whole table's, every account's rows in one index: its
// check and rebuild take it whole, never one owner's part.
// - SQLite: an FTS5 table of trigrams (external content: the index holds no text of its own, only
//   its trigrams by the content row's rowid), of the columns below by name.
// - PostgreSQL: a table of the content row's id and owner and its texts joined by line breaks
//   (`body`, TextBody), with a trigram index by owner and body. Row-level security keeps a test
//   that is not leakproof (ILIKE) out of any index of a table's rows, so the search's pattern is
//   one of the table's own policies: a restrictive policy lets a read see only the rows whose body
//   holds the pattern of the setting app.text_search (every row when it is not set), and the
//   planner takes a policy's test into the trigram index's scan. A search sets the pattern in its
//   own read transaction; the content table needs the columns id and owner_id.
struct TextIndex {
  // The index's table.
  std::string table;
  // The table its texts are read from: by rowid on SQLite, by id on PostgreSQL.
  std::string content;
  // The index's columns in its order, each a column of the content table of the same name (an
  // UNINDEXED one, carried for its readers, among them, on SQLite).
  std::vector<std::string> columns;
  // The databases it exists in; on the others its entry makes nothing and has nothing to check.
  std::vector<Dialect> dialects;
  // Who reads it.
  std::string readBy;
};

// Every text index.
const std::vector<TextIndex>& TextIndexes();

// Whether the index exists in the dialect's databases.
bool In(const TextIndex& t, Dialect d);

// What is wrong with the index against its content table, as the database says it (SQLite: FTS5's
// integrity check, which reads every row of both; PostgreSQL: the rows of each that the other
// lacks or holds otherwise, counted); "" when it holds what its content rows do, or when it does
// not exist in the dialect.
std::string Check(store::Store& db, const TextIndex& t, Dialect d);

// Makes the index again from its content table, in one transaction (on SQLite then merged into one
// segment: the writes after a rebuild would otherwise take up merging its many); nothing where it
// does not exist in the dialect.
void Rebuild(store::Store& db, const TextIndex& t, Dialect d);

}  // namespace kept
