// The duplicate rule of statement lines against the stored ledger.
#include "csvimport/duplicates.h"

#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "csvimport/csvimport.h"

namespace csvimport {
namespace {

// Money in and money out of the same size share one key, so whoever needs the direction must
// compare the signed amount as well.
std::int64_t absCents(std::int64_t c) { return c < 0 ? -c : c; }

// Days since the epoch of a "YYYY-MM-DD" date; false when it is none.
bool dayNumber(std::string_view date, std::int64_t& out) {
  // Has to come first: the digits below are read at fixed positions without checks of their own.
  if (parseISODate(date).empty()) return false;
  auto n = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  std::chrono::year_month_day ymd{std::chrono::year{n(0, 4)}, std::chrono::month{static_cast<unsigned>(n(5, 2))},
                                  std::chrono::day{static_cast<unsigned>(n(8, 2))}};
  // A plain day count lets the one-day window cross month ends: 2024-02-29 and 2024-03-01 differ
  // by 1.
  out = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return true;
}

std::string lowerText(std::string_view s) {
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()),
                        &out, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD));
  // Text that utf8proc refuses, such as invalid UTF-8, still gets its ASCII letters lowered; other
  // bytes stay as they are.
  if (n < 0) {
    std::string ascii(s);
    for (char& c : ascii)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ascii;
  }
  std::string r(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  // utf8proc_map allocates the buffer with malloc and leaves it to the caller, hence the copy and
  // free.
  std::free(out);
  return r;
}

double shared(const std::unordered_set<std::string>& a, const std::unordered_set<std::string>& b) {
  int n = 0;
  for (const auto& w : a) n += b.count(w) > 0;
  return n;
}

}  // namespace

std::unordered_set<std::string> DescriptionWords(std::string_view description) {
  static constexpr std::string_view kPunct = ".,;:!?()\"'";
  std::unordered_set<std::string> words;
  std::string text = lowerText(description);
  auto flush = [&](std::string_view piece) {
    while (!piece.empty() && kPunct.find(piece.front()) != std::string_view::npos) piece.remove_prefix(1);
    while (!piece.empty() && kPunct.find(piece.back()) != std::string_view::npos) piece.remove_suffix(1);
    // Measured in bytes after the outer punctuation is gone, so "to," is dropped. Empty pieces
    // between two spaces fall out here too.
    if (piece.size() >= 3) words.emplace(piece);
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    // SpaceAt gives the byte length of the white space at i, or 0, so a space of several bytes is
    // stepped over whole.
    if (size_t n = SpaceAt(text, i)) {
      flush(std::string_view(text).substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  // The last word has no space after it to trigger the flush.
  flush(std::string_view(text).substr(start));
  return words;
}

void DuplicateKeys::Add(std::string_view importHash, std::int64_t amountCents) {
  if (!importHash.empty()) hashes_.push_back(std::hash<std::string_view>{}(importHash));
  amounts_.push_back(absCents(amountCents));
  // New keys go at the end, so the lists are unordered again until the next Reaches.
  sorted_ = false;
}

void DuplicateKeys::sort() const {
  // std::unique removes only neighbours, so sorting must come before it.
  std::sort(hashes_.begin(), hashes_.end());
  hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
  hashes_.shrink_to_fit();
  std::sort(amounts_.begin(), amounts_.end());
  amounts_.erase(std::unique(amounts_.begin(), amounts_.end()), amounts_.end());
  amounts_.shrink_to_fit();
  sorted_ = true;
}

bool DuplicateKeys::Reaches(std::string_view importHash, std::int64_t amountCents) const {
  // Sorting is put off until a question is asked; mixing Add and Reaches would sort both lists
  // again each time.
  if (!sorted_) sort();
  if (std::binary_search(amounts_.begin(), amounts_.end(), absCents(amountCents))) return true;
  return !importHash.empty() &&
         std::binary_search(hashes_.begin(), hashes_.end(), std::uint64_t(std::hash<std::string_view>{}(importHash)));
}

void DuplicateIndex::Add(StoredTxn t) {
  // An entry keeps what the rule reads of it: its hash is in the set, and its id is asked for only
  // while it is an open manual entry (a statement's amounts can reach most of a large ledger).
  if (!t.ImportHash.empty()) hashes_.insert(std::move(t.ImportHash));
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(t.ImportHash);
  // ClaimManual returns ids of open manual entries only, so no other id is missed.
  if (!t.OpenManual) std::string().swap(t.ID);
  byAmount_[absCents(t.AmountCents)].push_back(std::move(t));
}

bool DuplicateIndex::IsDuplicate(std::string_view importHash, std::string_view date, std::int64_t amountCents,
                                 std::string_view description) const {
  // A stored hash settles it alone, whatever the date, amount or description.
  if (!importHash.empty() && hashes_.count(std::string(importHash))) return true;
  auto it = byAmount_.find(absCents(amountCents));
  if (it == byAmount_.end()) return false;
  std::int64_t day;
  if (!dayNumber(date, day)) return false;
  auto words = DescriptionWords(description);
  // Without words there is nothing to compare, and the division below would be by zero.
  if (words.empty()) return false;
  for (const auto& c : it->second) {
    std::int64_t other;
    if (!dayNumber(c.Date, other) || other < day - 1 || other > day + 1) continue;
    auto theirs = DescriptionWords(c.Description);
    if (theirs.empty()) continue;
    double n = shared(words, theirs);
    // Either share is enough: 2 common words out of 4 and 5 give 0.5 and 0.4, a duplicate.
    if (n / static_cast<double>(words.size()) >= 0.5 || n / static_cast<double>(theirs.size()) >= 0.5) return true;
  }
  return false;
}

std::string DuplicateIndex::ClaimManual(std::string_view date, std::int64_t amountCents) {
  auto it = byAmount_.find(absCents(amountCents));
  if (it == byAmount_.end()) return {};
  for (auto& c : it->second)
    if (c.OpenManual && c.AmountCents == amountCents && c.Date == date) {
      // Clearing the flag makes a second equal line take the next open entry, or none. The entry
      // itself stays visible to IsDuplicate.
      c.OpenManual = false;
      return c.ID;
    }
  return {};
}

}  // namespace csvimport
