// The arrears page: rent owed across the owner's current tenancies, with a reminder button on each
// tenancy in arrears and the enforcement guide of each jurisdiction the account holds.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace jurisdiction {
struct Config;
}

namespace html {

// One table row of the arrears page.
struct ArrearsItem {
  std::string TenancyID;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string TenantName;       // all tenants, the primary tenant first
  std::int32_t WeeklyRentCents = 0;
  std::string PayFreq;
  std::int64_t ArrearsCents = 0;
  std::int64_t DaysInArrears = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the rent as set, per period of PayFreq; 0: not recorded
};

int countInArrears(const std::vector<ArrearsItem>& items);
int countPaidUp(const std::vector<ArrearsItem>& items);
// The sum of the arrears of all items, as arrearsCentsToDollars writes it.
std::string arrearsTotal(const std::vector<ArrearsItem>& items);
// "$1234.56", "-$5.00": no thousands separators.
std::string arrearsCentsToDollars(std::int64_t cents);
// Red text for an item in arrears, else green.
std::string arrearsColor(const ArrearsItem& item);
// A light red background when the arrears exceed twice the weekly rent, else empty.
std::string arrearsDashRowClass(const ArrearsItem& item);

// The tiles' figures over all of the owner's current tenancies with rent.
struct ArrearsFigures {
  std::int64_t Active = 0, InArrears = 0, ArrearsCents = 0;
};
ArrearsFigures arrearsFigures(const std::vector<ArrearsItem>& items);

// The whole page; flash is a flash value ("ERR:" marks an error). The tiles count every item; the
// table shows one page of them (page from 1, cut to the last) with links to the others.
void ArrearsPage(Html& h, const http::RequestContext& ctx, const std::vector<ArrearsItem>& items,
                 std::string_view flash, int page = 1);
// The same from the tiles' figures and the rows of the page asked for (page from 1, cut to the last
// of figures.Active rows) alone. The enforcement guide states the law of each jurisdiction in
// `law` (those the account holds), or the context's alone when `law` is empty.
void ArrearsPage(Html& h, const http::RequestContext& ctx, const ArrearsFigures& figures,
                 const std::vector<ArrearsItem>& pageItems, std::string_view flash, int page,
                 std::span<const jurisdiction::Config* const> law = {});

}  // namespace html
