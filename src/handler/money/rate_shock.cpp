// The mortgage rate-shock page and its mortgage form: one statement reads every property's
// mortgage and its last twelve months of matched rent; the scenarios are integer arithmetic.
#include <optional>
#include <stdexcept>
#include <string>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/money/market_report.h"
#include "model/money.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/money/rate_shock.h"

namespace handler {
namespace {

constexpr std::int64_t kRateShockSteps[] = {0, 100, 200, 300};
constexpr std::int64_t kPortfolioShift = 200;
constexpr std::string_view kRateShockPage = "/app/accounting/rate-shock";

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
  auto bps = model::ParseMoneyCents(text);  // percent with two decimals is basis points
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
  if (std::string s = req.Query("scenario"); !s.empty())
    if (auto bps = readRateBps(s); bps && *bps > 0) d.CustomRateBps = *bps;
  const std::string today = ownerToday(h, req.ctx.ownerID);
  const auto t = rent::ParseDate(today);
  const std::string since = t ? rent::FormatDate(*t - std::chrono::days{365}) : today;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT p.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), "
          "COALESCE(p.mortgage_balance_cents, 0), COALESCE(p.mortgage_rate_bps, 0), "
          "COALESCE(p.mortgage_fixed_until::text, ''), COALESCE(p.mortgage_interest_only, 0) <> 0, COALESCE(i.cents, 0) "
          "FROM properties p LEFT JOIN (SELECT tn.property_id AS pid, SUM(t.amount_cents) AS cents "
          "FROM transaction_matches m JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id "
          "JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = m.owner_id "
          "WHERE m.owner_id = $1::uuid AND t.amount_cents > 0 AND t.txn_date >= $2::date GROUP BY tn.property_id) i "
          "ON i.pid = p.id WHERE p.owner_id = $1::uuid AND p.archived_at IS NULL ORDER BY p.address_line1, p.id",
          {q.OwnerID(), since});
      while (rows.Next()) {
        html::RateShockProperty p;
        rows.Scan(p.PropertyID, p.Address, p.BalanceCents, p.RateBps, p.FixedUntil, p.InterestOnly, p.AnnualIncomeCents);
        d.Properties.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIRateShockPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::int64_t interestNow = 0, interestShock = 0;
  for (auto& p : d.Properties) {
    p.HasMortgage = p.BalanceCents > 0 && p.RateBps > 0;
    if (!p.HasMortgage) continue;
    for (std::int64_t step : kRateShockSteps) p.Scenarios.push_back(scenario(p.BalanceCents, p.RateBps + step, p.AnnualIncomeCents));
    if (d.CustomRateBps > 0) {
      p.CustomScenario = scenario(p.BalanceCents, d.CustomRateBps, p.AnnualIncomeCents);
      p.HasCustom = true;
    }
    d.AnyMortgage = true;
    d.PortfolioIncomeCents += p.AnnualIncomeCents;
    d.PortfolioBalanceCents += p.BalanceCents;
    interestNow += p.BalanceCents * p.RateBps / 10000;
    interestShock += p.BalanceCents * (p.RateBps + kPortfolioShift) / 10000;
  }
  d.PortfolioNetNowCents = d.PortfolioIncomeCents - interestNow;
  d.PortfolioNetShockCents = d.PortfolioIncomeCents - interestShock;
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
  bool found = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::int64_t n = 0;
      q.QueryRow("SELECT COUNT(*) FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(id), q.OwnerID()})
          .Scan(n);
      found = n > 0;
      if (!found || invalid) return;
      q.Exec("UPDATE properties SET mortgage_balance_cents = $3, mortgage_rate_bps = $4, mortgage_fixed_until = $5::date, "
             "mortgage_interest_only = $6 WHERE id = $1::uuid AND owner_id = $2::uuid",
             {store::NormalizeID(id), q.OwnerID(),
              balance && *balance > 0 ? store::Arg(*balance) : store::Arg(nullptr),
              rate && *rate > 0 ? store::Arg(*rate) : store::Arg(nullptr), fixed ? store::Arg(*fixed) : store::Arg(nullptr),
              interestOnly ? 1 : 0});
    });
  } catch (const std::exception& e) {
    logging::Error("UIRateShockSaveMortgage", {{"err", e.what()}});
    return uiRedirect(res, req, std::string(kRateShockPage) + "?flash=ERR:flash.rateshock_save_failed");
  }
  if (!found) return res.Error("404 page not found", 404);
  if (invalid) return uiRedirect(res, req, std::string(kRateShockPage) + "?flash=ERR:flash.rateshock_invalid");
  uiRedirect(res, req, std::string(kRateShockPage) + "?flash=flash.rateshock_saved");
}

}  // namespace handler
