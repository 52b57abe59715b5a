// The applicant's income page and its hide/restore posts. Every statement names the applicant.
#include "handler/applicant_income/applicant_income.h"

#include <set>

#include "handler/applicant_income/applicant_income_connect.h"
#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicant_income/applicant_income.h"
#include "templates/html.h"

namespace handler {
namespace {

// Serves a malformed id and an update that matched nothing alike, so the answer does not reveal
// whether a row belongs to someone else.
void applicantIncomeNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Errors do not leave this function: a failed query is logged and the rows read up to then are
// returned, so the page can still be drawn.
std::vector<html::ApplicantIncomeTxn> readTxns(store::Querier& q, const std::string& sql, store::Args args) {
  std::vector<html::ApplicantIncomeTxn> out;
  try {
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      html::ApplicantIncomeTxn t;
      try {
        // The order of the targets must match the six columns of kCols; a row that does not fit
        // them is skipped and the rest are still read.
        rows.Scan(t.ID, t.Date, t.Description, t.Category, t.Counterparty, t.AmountCents);
      } catch (const store::ScanError&) {
        continue;
      }
      out.push_back(std::move(t));
    }
  } catch (const std::exception& e) {
    logging::Warn("applicant income: list failed", {{"err", e.what()}});
  }
  return out;
}

// One row of the applicant's own set hidden or shown; another applicant's row, or none, is 404.
void setHidden(Handler& h, http::Request& req, http::Response& res, bool hidden) {
  const std::string id = req.Param("id");
  // Checked before the query, because a malformed id would fail the uuid cast and be reported as a
  // failed update instead of a 404.
  if (!runtime::Valid(id)) return applicantIncomeNotFound(res);
  std::int64_t changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The old value of hidden is not tested, so hiding a row that is already hidden still
      // matches it and gives the normal message, not a 404.
      changed = q.Exec(
          "UPDATE applicant_income_transactions SET hidden = $3 WHERE id = $1::uuid AND tenant_profile_id = "
          "$2::uuid",
          {store::NormalizeID(id), req.ctx.profileID, hidden});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant income: update failed", {{"err", e.what()}});
    return toIncome(res, req, "ERR:flash.could_not_update_transaction");
  }
  if (changed == 0) return applicantIncomeNotFound(res);
  toIncome(res, req, hidden ? "flash.txn_hidden" : "flash.txn_restored");
}

}  // namespace

// The key is escaped because it can hold characters such as the colon in "ERR:" or the bar before
// a count.
void toIncome(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, "/apply/income?flash=" + http::QueryEscape(flash));
}

void UIApplicantIncomePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& profile = req.ctx.profileID;
  html::ApplicantIncomeData d;
  // The first day that counts, taken from the handler's clock: at noon on 2024-05-06 in New
  // Zealand it is 2024-02-06.
  const std::string cutoff = applicants::BankVerifiedSince(h.clock().Now());
  constexpr std::string_view kCols =
      "SELECT id::text, to_char(txn_date, 'DD Mon YYYY'), COALESCE(description, ''), COALESCE(category, 'other'), "
      "COALESCE(counterparty, ''), amount_cents FROM applicant_income_transactions ";
  const std::string bankSQL = "SELECT bank_account_id FROM tenant_profiles WHERE id = $1::uuid";
  std::string shownSQL(kCols), hiddenSQL(kCols);
  // The cutoff limits the shown list alone. Hidden rows are listed whatever their age, so an old
  // one can be restored and then appear in neither list. The id breaks ties between rows of the
  // same day and keeps their order stable.
  shownSQL += "WHERE tenant_profile_id = $1::uuid AND hidden = false AND txn_date >= $2 ORDER BY txn_date DESC, id";
  hiddenSQL += "WHERE tenant_profile_id = $1::uuid AND hidden = true ORDER BY txn_date DESC, id";
  // The bank state and both lists in one read-only transaction (on PostgreSQL sent together); a
  // read that fails leaves its part empty.
  try {
    h.DB->WithProfileRead(profile, [&](store::Querier& q) {
      // The prefetch and the reads below use the same SQL strings and argument lists; change them
      // together.
      const std::vector<store::Arg> one{profile}, two{profile, cutoff};
      q.Prefetch({{bankSQL, one}, {shownSQL, two}, {hiddenSQL, one}});
      try {
        std::optional<std::string> account;
        // A NULL and an empty account id both count as not connected.
        if (q.QueryRow(bankSQL, one).TryScan(account)) d.BankConnected = account && !account->empty();
      } catch (const std::exception& e) {
        logging::Warn("applicant income: bank state not read", {{"err", e.what()}});
      }
      d.Transactions = readTxns(q, shownSQL, two);
      d.HiddenTransactions = readTxns(q, hiddenSQL, one);
    });
  } catch (const std::exception& e) {
    logging::Warn("applicant income: not read", {{"err", e.what()}});
  }
  std::set<std::string> sources;
  // Totals and sources come from the shown rows, so hiding a transaction lowers them. Sources are
  // distinct by exact text: two spellings of one payer count as two, and an empty counterparty as
  // none.
  for (const auto& t : d.Transactions) {
    d.TotalIncomeCents += t.AmountCents;
    if (!t.Counterparty.empty()) sources.insert(t.Counterparty);
  }
  // The 90-day window is taken as three months, also when the history is shorter. Integer division
  // drops the remainder: 301025 cents gives 100341.
  d.AvgMonthlyCents = d.TotalIncomeCents > 0 ? d.TotalIncomeCents / 3 : 0;
  d.SourceCount = static_cast<std::int64_t>(sources.size());
  d.BankAvailable = applicantBankAvailable();
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& out) { html::ApplicantIncomePage(out, req.ctx, d); });
}

void UIApplicantIncomeHide(Handler& h, http::Request& req, http::Response& res) { setHidden(h, req, res, true); }
void UIApplicantIncomeRestore(Handler& h, http::Request& req, http::Response& res) { setHidden(h, req, res, false); }

void UIApplicantIncomeRestoreAll(Handler& h, http::Request& req, http::Response& res) {
  std::int64_t changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The filter on hidden makes the count mean rows really restored, so zero can get its own
      // message instead of a false success.
      changed = q.Exec(
          "UPDATE applicant_income_transactions SET hidden = false WHERE tenant_profile_id = $1::uuid AND hidden = true",
          {req.ctx.profileID});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant income: restore all failed", {{"err", e.what()}});
    return toIncome(res, req, "ERR:flash.could_not_update_transaction");
  }
  if (changed == 0) return toIncome(res, req, "flash.txn_none_hidden");
  toIncome(res, req, "flash.txn_all_restored");
}

}  // namespace handler
