// The mortgage rate-shock page: each mortgaged property's interest and net cash position at its
// rate and at 1, 2 and 3 points higher (and at a rate named in the address), against the last
// twelve months of matched rent, with the portfolio at +2 points and each property's mortgage form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct RateScenario {
  std::int64_t RateBps = 0, AnnualInterestCents = 0, AnnualNetCents = 0, MonthlyNetCents = 0;
};

struct RateShockProperty {
  std::string PropertyID, Address;
  bool HasMortgage = false;
  std::int64_t BalanceCents = 0, RateBps = 0;
  std::string FixedUntil;
  bool InterestOnly = false;
  std::int64_t AnnualIncomeCents = 0;
  std::vector<RateScenario> Scenarios;
  RateScenario CustomScenario;
  bool HasCustom = false;
};

struct RateShockData {
  std::vector<RateShockProperty> Properties;
  bool AnyMortgage = false;
  std::int64_t CustomRateBps = 0;
  // Over every mortgaged property of the owner, not only those of the page shown.
  std::int64_t PortfolioIncomeCents = 0, PortfolioBalanceCents = 0, PortfolioNetNowCents = 0,
               PortfolioNetShockCents = 0;
  ListPageView List;  // the page of properties shown (Properties), of all the owner's
};

// 679 -> "6.79%".
std::string rateBpsStr(std::int64_t bps);
std::string netClass(std::int64_t cents);
// Form values: "" for 0 or less, else two decimals without sign or separators.
std::string moneyInput(std::int64_t cents);
std::string rateInput(std::int64_t bps);

void RateShockPage(Html& h, const http::RequestContext& ctx, const RateShockData& d);

}  // namespace html
