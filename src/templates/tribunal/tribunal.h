// The tribunal pages: the case register, the new-case form, the case page, the printable report
// and the evidence bundle page, with the display helpers they share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/tribunal.h"
#include "templates/html.h"

namespace html {

// "-$0.75" below 0, exactly "$0.00" at 0, "+$2.50" above.
std::string fmtBalanceDollars(std::int64_t cents);
// "" when absent, else "%.2f" of the dollars (a dollar input's value).
std::string centsToStr(const std::optional<std::int64_t>& cents);
std::string_view arrearsRowClass(const model::RentArrearsRow& r);
std::string_view tribunalBalanceColor(std::int64_t cents);
std::string_view reportBalanceColor(std::int64_t cents);
std::string daysLateLabel(const http::RequestContext& ctx, long days);
std::string_view daysLateClass(long days);
std::string_view latenessColor(double avgDays);
std::string_view onTimeColor(double fraction);
std::string tribunalCaseTypeI18n(const http::RequestContext& ctx, std::string_view type);
std::string tribunalCaseStatusI18n(const http::RequestContext& ctx, std::string_view status);

struct TenancyOption {
  std::string ID;
  std::string Label;
  bool Checked = false;
};

void TribunalList(Html& h, const http::RequestContext& ctx, const std::vector<model::TribunalCase>& cases,
                  const std::string& flash);
void TribunalNew(Html& h, const http::RequestContext& ctx, const std::vector<TenancyOption>& tenancies);
// today: the property's jurisdiction date, the damage form's default.
void TribunalView(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, const std::string& today,
                  const std::string& flash);
void TribunalReport(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, std::string_view domain,
                    int year);

}  // namespace html
