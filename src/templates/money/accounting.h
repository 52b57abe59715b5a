// The accounting area's heading and tab bar, drawn first on every page under /app/accounting.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// One tab: a link with its tooltip in the title attribute (left out when the tip is empty).
void reportTabTip(Html& h, std::string_view href, std::string_view label, std::string_view tip, bool isActive);
// The "Accounting" heading and its tabs; `active` is one of "tax", "pnl", "reconcile", "rateshock",
// "team", "xero" (matched exactly). A tab is drawn once its page is served; Team Access and Xero
// Sync never in the self-hosted edition.
void accountingNav(Html& h, const http::RequestContext& ctx, std::string_view active);

// A tax year as the owner's country names it: the year it ends in, New Zealand's (1 April to
// 31 March) or Australia's (1 July to 30 June).
struct TaxYearLabel {
  int Year = 0;
  bool AU = false;
};
// "NZ Tax Year 2026 (1 Apr 2025 - 31 Mar 2026)" or "ATO Tax Year 2026 (1 Jul 2025 - 30 Jun 2026)".
std::string taxYearRange(const http::RequestContext& ctx, const TaxYearLabel& y);

}  // namespace html
