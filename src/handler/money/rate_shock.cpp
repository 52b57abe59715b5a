// The mortgage rate-shock page and its mortgage form: the portfolio's figures are summed in SQL over
// every mortgaged property, and a page of properties is read with each one's mortgage and last
// twelve months of matched rent; the scenarios are integer arithmetic.
#include <fmt/format.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/money/market_report.h"
#include "jurisdiction/todays.h"
#include "kept/kept.h"
#include "model/money.h"
#include "money/record_counts.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "templates/money/rate_shock.h"

namespace handler {
namespace {

constexpr std::int64_t kRateShockSteps[] = {0, 100, 200, 300};
constexpr std::int64_t kPortfolioShift = 200;
constexpr std::string_view kRateShockPage = "/app/accounting/rate-shock";
// Properties a page: each is a card with its scenarios and its mortgage form.
constexpr int kRateShockPageSize = 15;

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A rate in percent as basis points, "%" accepted before or after the number ("6.79", "%6.79",
// "6.79%"): read as a decimal (a third decimal rounds half away from zero), from 0 to below 30.
std::optional<std::int64_t> readRateBps(std::string text) {
  text = trim(std::move(text));
  if (!text.empty() && text.front() == '%') text.erase(0, 1);
  else if (!text.empty() && text.back() == '%') text.pop_back();
  text = trim(std::move(text));
  if (text.empty() || text.find_first_of("$,+-") != std::string::npos) return std::nullopt;
  auto bps = model::ParseTypedMoneyCents(text);  // percent with two decimals is basis points
  if (!bps || *bps < 0 || *bps >= 3000) return std::nullopt;
  return bps;
}

html::RateScenario scenario(std::int64_t balance, std::int64_t rate, std::int64_t income) {
  html::RateScenario s;
  s.RateBps = rate;
  s.AnnualInterestCents = balance > 0 && rate > 0 ? balance * rate / 10000 : 0;
  s.AnnualNetCents = income - s.AnnualInterestCents;
  s.MonthlyNetCents = s.AnnualNetCents / 12;
  return s;
}

}  // namespace

void UIRateShockPage(Handler& h, http::Request& req, http::Response& res) {
  html::RateShockData d;
  d.List.Path = std::string(kRateShockPage);
  d.List.PageSize = kRateShockPageSize;
  if (std::string s = req.Query("scenario"); !s.empty())
    if (auto bps = readRateBps(s); bps && *bps > 0) {
      d.CustomRateBps = *bps;
      d.List.Keep.emplace_back("scenario", s);
    }
  // Each property's twelve months run to its own today, in its jurisdiction: the first day of each
  // place's year, read per property row by jurisdiction::TodaySQL.
  const auto since = jurisdiction::TodayArgs(
      jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, req.ctx.ownerID)).DaysOn(-365));
  // A property's last twelve months of matched rent ($1 the owner, from $first each place's first
  // day). CROSS JOIN keeps SQLite to the property's tenancies, their matches, then each
  // transaction, rather than the owner's whole year of transactions for every property.
  const auto income = [](int first) {
    return "(SELECT COALESCE(SUM(t.amount_cents), 0) FROM tenancies tn CROSS JOIN transaction_matches m "
           "CROSS JOIN transactions t WHERE tn.property_id = p.id AND tn.owner_id = $1::uuid "
           "AND" TB_KEPT_MATCHED_INCOME_RULE("t", "m", "tn") "AND t.txn_date >= " +
           jurisdiction::TodaySQL("p", first) + ")";
  };
  const auto withSince = [&](std::vector<store::Arg> args) {
    args.insert(args.end(), since.begin(), since.end());
    return args;
  };
  // A property with a mortgage (the sums read the index of those properties, idx_properties_owner_mortgaged).
  constexpr std::string_view kMortgaged = "p.mortgage_balance_cents > 0 AND p.mortgage_rate_bps > 0";
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The portfolio's figures over every mortgaged property, whichever page is shown: the
      // interest of each at its rate and at the rate shifted, in whole cents as each card shows.
      std::int64_t all = 0, mortgaged = 0, interestNow = 0, interestShock = 0;
      q.QueryRow(fmt::format("SELECT {}, COUNT(*), COALESCE(SUM(p.mortgage_balance_cents), 0), "
                             "COALESCE(SUM(p.mortgage_balance_cents * p.mortgage_rate_bps / 10000), 0), "
                             "COALESCE(SUM(p.mortgage_balance_cents * (p.mortgage_rate_bps + $2) / 10000), 0), "
                             "COALESCE(SUM({}), 0) FROM properties p WHERE p.owner_id = $1::uuid AND "
                             "p.archived_at IS NULL AND {}",
                             money::livePropertyCountSQL(), income(3), kMortgaged),
                 withSince({q.OwnerID(), kPortfolioShift}))
          .Scan(all, mortgaged, d.PortfolioBalanceCents, interestNow, interestShock, d.PortfolioIncomeCents);
      d.AnyMortgage = mortgaged > 0;
      d.PortfolioNetNowCents = d.PortfolioIncomeCents - interestNow;
      d.PortfolioNetShockCents = d.PortfolioIncomeCents - interestShock;
      d.List.All = d.List.Matched = all;
      html::listPagesFor(d.List, html::listPageNumber(req.Query("page")));
      // A card shows its twelve months of rent with its mortgage's scenarios alone: the rent is read
      // for the mortgaged properties of the page only.
      auto rows =
          q.Query(fmt::format("SELECT p.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), "
                              "COALESCE(p.mortgage_balance_cents, 0), COALESCE(p.mortgage_rate_bps, 0), "
                              "COALESCE(p.mortgage_fixed_until::text, ''), COALESCE(p.mortgage_interest_only, 0) <> 0, "
                              "CASE WHEN {} THEN {} ELSE 0 END "
                              "FROM properties p WHERE p.owner_id = $1::uuid AND p.archived_at IS NULL "
                              "ORDER BY p.address_line1, p.id LIMIT $2 OFFSET $3",
                              kMortgaged, income(4)),
                  withSince({q.OwnerID(), static_cast<std::int64_t>(d.List.PageSize), html::listPageOffset(d.List)}));
      while (rows.Next()) {
        html::RateShockProperty p;
        rows.Scan(p.PropertyID, p.Address, p.BalanceCents, p.RateBps, p.FixedUntil, p.InterestOnly,
                  p.AnnualIncomeCents);
        d.Properties.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIRateShockPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  for (auto& p : d.Properties) {
    p.HasMortgage = p.BalanceCents > 0 && p.RateBps > 0;
    if (!p.HasMortgage) continue;
    for (std::int64_t step : kRateShockSteps)
      p.Scenarios.push_back(scenario(p.BalanceCents, p.RateBps + step, p.AnnualIncomeCents));
    if (d.CustomRateBps > 0) {
      p.CustomScenario = scenario(p.BalanceCents, d.CustomRateBps, p.AnnualIncomeCents);
      p.HasCustom = true;
    }
  }
  render(res, req, [&](html::Html& b) { html::RateShockPage(b, req.ctx, d); });
}

void UIRateShockSaveMortgage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("propertyID");
  if (!runtime::Valid(id)) return res.Error("404 page not found", 404);
  const std::string owner = req.ctx.ownerID;
  const std::string balanceText = trim(req.FormValue("balance")), rateText = trim(req.FormValue("rate")),
                    fixedText = trim(req.FormValue("fixed_until"));
  // An empty field clears its value; one that does not read keeps every stored value.
  std::optional<std::int64_t> balance, rate;
  std::optional<std::string> fixed;
  bool invalid = false;
  if (!balanceText.empty()) {
    balance = model::parseDollarsToCents(balanceText);
    invalid |= !balance || *balance < 0;
  }
  if (!rateText.empty()) {
    rate = readRateBps(rateText);
    invalid |= !rate;
  }
  if (!fixedText.empty()) {
    if (rent::ParseDate(fixedText) && fixedText.size() == 10) fixed = fixedText;
    else invalid = true;
  }
  const bool interestOnly = !req.FormValue("interest_only").empty();
  // Back to the page of properties the form was on.
  const int page = html::listPageNumber(req.FormValue("page"));
  const std::string back = std::string(kRateShockPage) + (page > 1 ? "?page=" + std::to_string(page) + "&" : "?");
  bool found = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::int64_t n = 0;
      q.QueryRow("SELECT COUNT(*) FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(id), q.OwnerID()})
          .Scan(n);
      found = n > 0;
      if (!found || invalid) return;
      q.Exec(
          "UPDATE properties SET mortgage_balance_cents = $3, mortgage_rate_bps = $4, mortgage_fixed_until = $5::date, "
          "mortgage_interest_only = $6 WHERE id = $1::uuid AND owner_id = $2::uuid",
          {store::NormalizeID(id), q.OwnerID(), balance && *balance > 0 ? store::Arg(*balance) : store::Arg(nullptr),
           rate && *rate > 0 ? store::Arg(*rate) : store::Arg(nullptr),
           fixed ? store::Arg(*fixed) : store::Arg(nullptr), interestOnly ? 1 : 0});
    });
  } catch (const std::exception& e) {
    logging::Error("UIRateShockSaveMortgage", {{"err", e.what()}});
    return uiRedirect(res, req, back + "flash=ERR:flash.rateshock_save_failed");
  }
  if (!found) return res.Error("404 page not found", 404);
  if (invalid) return uiRedirect(res, req, back + "flash=ERR:flash.rateshock_invalid");
  uiRedirect(res, req, back + "flash=flash.rateshock_saved");
}

}  // namespace handler
