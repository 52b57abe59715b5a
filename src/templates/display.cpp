// Domain display helpers.
#include "templates/display.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "rent/periods.h"
#include "templates/html.h"

namespace html {

// Turns rent, ledger, market and date values into the strings, CSS classes and links that pages
// print. The templates in display.h pick the fields out of a feature's own record and pass them to
// the plain functions here, which keep no state between calls. Catalogue lookups with a fallback
// treat a text equal to its own key as missing. Frequencies are matched exactly, so "Monthly"
// counts as weekly.
std::string perFrequencyKey(std::string_view key, std::string_view frequency) {
  if (frequency == "monthly" || frequency == "fortnightly") return std::string(key) + "_" + std::string(frequency);
  return std::string(key);
}

std::string fmtRentDisplayI18n(const http::RequestContext& ctx, std::int64_t weeklyCents, std::int64_t centsPerPeriod,
                               std::string_view frequency) {
  // Both amounts must be missing to give "-": a weekly rent of 0 with 45000 cents recorded per
  // weekly period still prints $450.
  if (weeklyCents <= 0 && centsPerPeriod <= 0) return "-";
  const std::int64_t amount =
      centsPerPeriod > 0 ? centsPerPeriod : rent::ConvertRentCents(weeklyCents, "weekly", frequency);
  if (frequency == "monthly") return centsToNZD(amount) + T(ctx, "ll.tenancies.per_month");
  if (frequency == "fortnightly") return centsToNZD(amount) + T(ctx, "ll.tenancies.per_fortnight");
  return centsToNZD(amount) + T(ctx, "ll.tenancies.per_week");
}

std::string tenancyOptionLabel(const http::RequestContext& ctx, std::string_view address, std::string_view tenant,
                               std::int64_t weeklyCents, std::int64_t centsPerPeriod, std::string_view frequency) {
  return std::string(address) + " - " + std::string(tenant) + " (" +
         fmtRentDisplayI18n(ctx, weeklyCents, centsPerPeriod, frequency) + ")";
}

// The order of the tests matters: a period before tracking is faded even if unpaid, and daysLate
// counts only for a paid one.
std::string periodRowClassOf(bool preTracking, bool paid, long daysLate) {
  if (preTracking) return "opacity-50";
  if (!paid) return "bg-red-50";
  if (daysLate < 2) return "";
  return "bg-amber-50";
}

std::string daysLateStrOf(const http::RequestContext& ctx, bool paid, long daysLate) {
  if (!paid) return "";
  if (daysLate < 0) return std::to_string(-daysLate) + " " + T(ctx, "ll.tenancy.days_early");
  if (daysLate == 0) return "0";
  return "+" + std::to_string(daysLate);
}

std::string pctOnTimeOf(long paid, long unpaid, long onTime) {
  long n = paid + unpaid;
  if (n == 0) return "-";
  // Multiplying before the integer division keeps the percentage: 7 of 9 gives 700 / 9 = 77, where
  // 7 / 9 would already be 0.
  return std::to_string(onTime * 100 / n) + "%";
}

std::string avgDaysLateOf(long paid, long unpaid, long sumDaysLate) {
  long n = paid + unpaid;
  if (n == 0) return "-";
  return fmt::format("{:.1f}", static_cast<double>(sumDaysLate) / static_cast<double>(n));
}

long checklistPct(long done, long total) {
  if (total <= 0) return 0;
  return std::min(done * 100 / total, 100L);
}

std::string monthlyBarHeightOf(int64_t received, int64_t expected) {
  if (expected <= 0) return "height: 2px";
  int64_t p = std::clamp<int64_t>(received * 100 / expected, 0, 100);
  // The division truncates, so 1 of 200 received gives 0 and lands here; a negative receipt is
  // clamped to 0 and does too.
  if (p == 0) return "height: 4px";
  return fmt::format("height: {}%", p);
}

std::string marketDiffLabelI18n(const http::RequestContext& ctx, double d) {
  // The sign is tested before rounding, so 0.4 reads as 0% above market and not as at market.
  if (d > 0) return Tf(ctx, "market.above", fmt::format("{:.0f}", d));
  if (d < 0) return Tf(ctx, "market.below", fmt::format("{:.0f}", -d));
  return T(ctx, "market.at_market");  // also NaN
}

std::string marketDiffClass(double d) {
  // NaN fails each comparison and ends as amber. The limits -5 and -15 belong to the milder
  // colour: -5 is green, -15 amber, -15.1 red.
  if (d > 5 || (d >= -5 && d <= 5)) return "bg-green-100 text-green-700";
  if (d < -15) return "bg-red-100 text-red-700";
  return "bg-amber-100 text-amber-700";
}

std::string commTemplateTextOf(const http::RequestContext& ctx, std::string_view slug, std::string_view field,
                               std::string_view fallback) {
  std::string key = "ll.tmpl." + std::string(slug) + "." + std::string(field);
  std::string t = T(ctx, key);
  return t == key ? std::string(fallback) : t;
}

std::string tradieTypeLabel(const http::RequestContext& ctx, std::string_view type) {
  std::string key = "ll.tradies.type_" + std::string(type);
  std::string t = T(ctx, key);
  return t == key ? std::string(type) : t;
}

std::optional<runtime::TimePoint> parseDateUTC(std::string_view s) {
  // The length check comes first because the indexes here and in num are fixed.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Reads n digits, or gives -1 at the first other character, so signs and spaces are refused. At
  // most four digits are read, which cannot overflow an int.
  auto num = [&](size_t at, size_t n) -> int {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // Rejects days the calendar lacks, such as 2023-02-30, and month or day 00.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

std::string friendlyLinkLabel(const http::RequestContext& ctx, std::string_view path) {
  // The first match wins, so "/tenancies/" has to stay last: "/app/tenancies/42/overdue-notice"
  // contains it as well as the more specific "/overdue-notice".
  static constexpr std::pair<std::string_view, std::string_view> kRules[] = {
      {"/fixed-term-notice", "ll.link.fixed_term_notice"},
      {"/rent-increase", "ll.link.rent_adjust"},
      {"/inspections", "ll.link.inspection"},
      {"/overdue-notice", "ll.link.overdue_notice"},
      {"/breach-notice", "ll.link.breach_notice"},
      {"/tenancies/", "ll.link.view_tenancy"},
  };
  for (auto [needle, key] : kRules)
    if (path.find(needle) != std::string_view::npos) return T(ctx, key);
  return T(ctx, "ll.link.open");
}

SafeHtml linkifyText(const http::RequestContext& ctx, std::string_view text) {
  // Escaping the whole text before searching means a quote inside a path is already an entity and
  // cannot end the href attribute. The searched "/app/" has no character that escaping changes.
  const std::string esc = Escape(text);
  auto isWS = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t at = esc.find("/app/", pos);
    if (at == std::string::npos) break;
    // A path runs up to the next whitespace, so punctuation directly after it becomes part of the
    // link.
    size_t end = at + 5;
    while (end < esc.size() && !isWS(esc[end])) ++end;
    if (end == at + 5) {  // "/app/" with nothing after it is no link
      out.append(esc, pos, end - pos);
      pos = end;
      continue;
    }
    out.append(esc, pos, at - pos);
    std::string_view match(esc.data() + at, end - at);
    // The match is already escaped text; the label is catalogue text of our own.
    out += "<a href=\"";
    out += match;
    out += "\" class=\"text-indigo-600 hover:underline\">";
    out += friendlyLinkLabel(ctx, match);
    out += "</a>";
    pos = end;
  }
  out.append(esc, pos, std::string::npos);
  return SafeHtml::Trusted(std::move(out));
}

}  // namespace html
