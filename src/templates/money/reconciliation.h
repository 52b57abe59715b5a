// The rent reconciliation page: every active tenancy's rent due before today against the payments
// matched to it, classed reconciled, short or ahead, with the short periods newest first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct ReconciliationGapRow {
  std::string DueDate;  // "YYYY-MM-DD"
  std::int64_t DueAmountCents = 0, PaidAmountCents = 0, ShortfallCents = 0;
  long DaysLate = 0;
};

struct ReconciliationTenancyRow {
  std::string TenancyID, PropertyID, PropertyAddress, TenantNames;
  std::int64_t ExpectedCents = 0, PaidCents = 0, ShortfallCents = 0, OverpaidCents = 0;
  std::string Status;                      // "short", "ahead" or "reconciled"
  std::vector<ReconciliationGapRow> Gaps;  // due date descending
};

// Tenancy cards a page (a short tenancy's card lists its unpaid periods, so fewer than a list's
// rows), and the newest unpaid periods a card lists: the others are counted under them, and the
// tenancy's ledger and the CSV hold them all.
inline constexpr int kReconCardsPerPage = 25;
inline constexpr std::size_t kReconGapsShown = 3;

struct ReconciliationData {
  std::string Flash;
  std::vector<ReconciliationTenancyRow> Rows;  // one page of the tenancies
  ListPageView List;                           // where that page stands among all of them
  // The sums and counts are of every tenancy, not only of the page's.
  std::int64_t TotalExpectedCents = 0, TotalPaidCents = 0, TotalShortfallCents = 0, TotalOverpaidCents = 0;
  int ReconciledCount = 0, ShortCount = 0, AheadCount = 0;
};

void reconTenancyCard(Html& h, const http::RequestContext& ctx, const ReconciliationTenancyRow& row);
void ReconciliationPage(Html& h, const http::RequestContext& ctx, const ReconciliationData& d);

}  // namespace html
