// A batch of money writes whose matched-income figures are brought up to date once, grouped by
// the keys the batch touched, instead of line by line.
//
// Line by line, each match or status change of a matched credit fires the income triggers, and
// each works the tenancy's payment total, day and property-month rows over again (and through
// them the arrears row, the reconciliation mark, the year figures): a pass of the matcher over
// 10,000 lines took most of a bank import's time at 2,000 properties. In a batch the owner is
// marked in kept_batch inside the caller's transaction (no other transaction sees the mark), the
// income triggers pass over the owner's lines and day rows, and End() works the touched rows of
// tenancy_payment_totals, tenancy_day_income and property_month_income out from their definitions
// (the registry's, restricted to the touched keys) in a few grouped statements, the same SQL on
// both databases. What is kept from those rows (the arrears row, the
// reconciliation mark, the income since the start) follows by their own triggers, once per row
// that changed, as do the owner's months and the year figures (property_year_income,
// owner_year_income) by their generated upkeep.
// A batch that touches no line only sets the owner's income triggers aside until End(): for a
// writer that works every figure out afresh afterwards (the migration importer, kept::RebuildOwner).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace store {
class Querier;
}

namespace kept {

class IncomeBatch {
 public:
  // Marks the owner's batch in q's transaction (the owner scope's, or the admin's).
  IncomeBatch(store::Querier& q, std::string ownerID);
  // Ends the batch when it was not ended and no exception is on its way (one on its way rolls the
  // transaction back, mark and all).
  ~IncomeBatch();
  IncomeBatch(const IncomeBatch&) = delete;
  IncomeBatch& operator=(const IncomeBatch&) = delete;

  // A line of the owner the batch wrote: the tenancy it was matched to (before or after the write)
  // and its date (YYYY-MM-DD, before or after). Note both sides of a change.
  void Touch(const std::string& tenancyID, const std::string& date);
  // A line that only gained a match (a matching pass's): its tenancy and date. A batch of such
  // lines alone takes no rows away, so End() looks for none to remove.
  void Added(const std::string& tenancyID, const std::string& date);
  // The same, with the line and its amount (above 0): while the batch holds only such lines, End()
  // adds their sums to the tenancies' payment totals and day rows and works the property months
  // they fall in out from their tenancies' day rows, one statement per figure for the whole batch,
  // the lines read by key, instead of working those rows out again over the tenancies' whole
  // history.
  void Added(const std::string& lineID, const std::string& tenancyID, const std::string& date, std::int64_t cents);

  // Works the touched keys' figures out and takes the mark away: the owner's income triggers work
  // line by line again.
  void End();

 private:
  void addGains();
  store::Querier& q_;
  std::string owner_;
  std::set<std::pair<std::string, std::string>> touched_;  // (tenancy, date)
  int exceptions_;
  bool ended_ = false;
  bool removes_ = false;  // a Touch: a row may have lost all it counted
  // The lines gained; valid while every write was an Added with its line and amount.
  std::set<std::string> gained_;
  bool gainsOnly_ = true;
};

}  // namespace kept
