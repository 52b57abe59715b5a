// Address-history gaps and the completeness rule of an applicant's profile.
#include "model/applicant_profile.h"
#include "runtime/month_names.h"

#include <chrono>
#include <optional>

#include "model/dates.h"

namespace model {
namespace {

using std::chrono::year_month_day;

// Judges an applicant's profile in two independent ways: the holes in its address history and the
// share of its items that are done. Gap detection turns the date texts into spans, sorts them by
// start and compares neighbours, clipping each hole to the last two years. Completeness matches a
// row of yes/no results with a list of item keys by position, and those same keys choose the page
// link for each missing item. Unreadable dates are treated as absent and raise no error.
std::optional<year_month_day> readDate(std::string_view s) {
  if (s.empty()) return std::nullopt;
  auto t = ParseDate(s);
  if (!t) return std::nullopt;
  return year_month_day(std::chrono::floor<std::chrono::days>(*t));
}

// Counts month boundaries and ignores days: 31 August to 1 November gives 3.
int monthsBetween(const year_month_day& from, const year_month_day& to) {
  return (int(to.year()) - int(from.year())) * 12 + (int(unsigned(to.month())) - int(unsigned(from.month())));
}

std::string monthYear(const year_month_day& d) {
  return std::string(runtime::monthShortName(unsigned(d.month()))) + " " + std::to_string(int(d.year()));
}

struct Span {
  year_month_day start, end;
};

}  // namespace

std::vector<AddressGap> detectAddressGaps(std::string_view currentSince, const std::vector<AddressPeriod>& history,
                                          std::string_view today) {
  std::vector<AddressGap> out;
  const auto now = readDate(today);
  // Without a readable today there is neither a cut-off nor an end for open periods, so no gap is
  // reported.
  if (!now) return out;
  // Two calendar years back, keeping month and day (29 February becomes 1 March).
  year_month_day cutoff{now->year() - std::chrono::years(2), now->month(), now->day()};
  // From 2024-02-29 the cut-off is first 2022-02-29, which does not exist; the last day of that
  // February plus one day gives 2022-03-01.
  if (!cutoff.ok())
    cutoff = year_month_day(std::chrono::sys_days(cutoff.year() / cutoff.month() / std::chrono::last) +
                            std::chrono::days(1));
  std::vector<Span> spans;
  if (auto since = readDate(currentSince)) spans.push_back({*since, *now});
  // A period without a readable start is dropped; one without a readable end runs until today.
  for (const auto& h : history)
    if (auto start = readDate(h.start)) spans.push_back({*start, readDate(h.end).value_or(*now)});
  // An exchange sort: equal starts are never swapped.
  for (size_t i = 0; i + 1 < spans.size(); ++i)
    for (size_t j = i + 1; j < spans.size(); ++j)
      if (spans[j].start < spans[i].start) std::swap(spans[i], spans[j]);
  for (size_t i = 0; i + 1 < spans.size(); ++i) {
    const year_month_day next = spans[i + 1].start, end = spans[i].end;
    // Touching or overlapping neighbours leave no hole, and a hole that closed before the cut-off
    // no longer counts.
    if (!(next > end) || next < cutoff) continue;
    // An end of 2022-12-31 with the cut-off at 2023-03-15 and the next start on 2023-06-01 counts
    // from March: 3 months, not 6.
    const year_month_day from = end < cutoff ? cutoff : end;
    const int months = monthsBetween(from, next);
    if (months >= 2) out.push_back({monthYear(from), monthYear(next), months});
  }
  return out;
}

const std::vector<std::string_view>& completenessItems() {
  static const std::vector<std::string_view> items = {"full_name",       "phone",           "date_of_birth",
                                                      "current_address", "about_me",        "employment_status",
                                                      "annual_income",   "address_history", "at_least_one_ref",
                                                      "verify_email",    "id_document",     "income_proof"};
  return items;
}

Completeness calcProfileCompletenessDetails(const CompletenessInput& p) {
  // Each entry belongs to the key at the same position in completenessItems(), so a new item must
  // go into both lists at the same place.
  const bool done[] = {!p.fullName.empty(),
                       !p.phone.empty(),
                       !p.dateOfBirth.empty(),
                       !p.currentAddress.empty(),
                       !p.bio.empty(),
                       !p.employmentStatus.empty(),
                       p.annualIncomeCents > 0,
                       p.addressHistoryMonths >= 24,
                       p.referenceCount > 0,
                       p.emailVerified,
                       p.hasIDDoc,
                       p.hasIncomeProof};
  Completeness c;
  int count = 0;
  for (size_t i = 0; i < completenessItems().size(); ++i) {
    if (done[i]) ++count;
    else c.missing.emplace_back(completenessItems()[i]);
  }
  // The 12 is the number of items and must change with the list. Integer division truncates: 1
  // item gives 8, 11 give 91, and only all 12 give 100.
  c.percent = count * 100 / 12;
  return c;
}

std::string_view missingItemLink(std::string_view item) {
  struct Link {
    std::string_view item, href;
  };
  // Static storage and string literals keep the returned view valid after the call.
  static constexpr Link kLinks[] = {
      {"full_name", "/apply/profile#full_name"},
      {"phone", "/apply/profile#phone"},
      {"date_of_birth", "/apply/profile#date_of_birth"},
      {"current_address", "/apply/profile#current_address"},
      {"about_me", "/apply/profile#bio"},
      {"employment_status", "/apply/profile#employment_status"},
      {"annual_income", "/apply/profile#annual_income"},
      {"address_history", "/apply/profile#history"},
      {"at_least_one_ref", "/apply/profile#references"},
      // The dashboard offers the verification mail again.
      {"verify_email", "/apply/dashboard"},
      {"id_document", "/apply/documents"},
      {"income_proof", "/apply/documents"},
  };
  for (const auto& l : kLinks)
    if (l.item == item) return l.href;
  return "/apply/profile";
}

}  // namespace model
