// Two-factor recovery helpers.
#include "auth/recovery.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "runtime/ids.h"
#include "runtime/sha256.h"

namespace auth {
namespace {

// The result is a view into the caller's buffer, so it lives only as long as that buffer. Only
// these six ASCII characters are stripped; a no-break space stays and counts as part of the text.
std::string_view recoveryTrim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

// Code points with each one mapped through its simple case fold (upper, then lower), so that
// letters of one fold orbit compare equal. Invalid UTF-8 bytes are kept as they are.
std::vector<utf8proc_int32_t> folded(std::string_view s) {
  std::vector<utf8proc_int32_t> out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(0x110000 + *p);  // outside Unicode: equal only to the same byte
      // utf8proc_iterate returns a negative code for a bad byte, so the step is set to one;
      // otherwise p would move backwards and left would grow.
      n = 1;
    } else {
      // Going through upper case joins letters that lower-casing alone keeps apart: final sigma
      // and ordinary sigma share one capital, so both end as ordinary sigma.
      cp = utf8proc_tolower(utf8proc_toupper(cp));
      out.push_back(cp);
    }
    p += n;
    left -= n;
  }
  return out;
}

// Lower-cased words: runs of letters and digits (any script); everything else separates.
std::vector<std::vector<utf8proc_int32_t>> words(std::string_view s, size_t* alnum) {
  std::vector<std::vector<utf8proc_int32_t>> out;
  std::vector<utf8proc_int32_t> cur;
  *alnum = 0;
  for (utf8proc_int32_t cp : folded(s)) {
    bool isWordChar = false;
    if (cp < 0x110000) {
      auto cat = utf8proc_category(cp);
      // The range tests lean on the order of utf8proc's category constants. Marks count as word
      // characters, so a letter followed by a combining accent does not split its word.
      isWordChar = (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
                   (cat >= UTF8PROC_CATEGORY_ND && cat <= UTF8PROC_CATEGORY_NO) ||
                   (cat >= UTF8PROC_CATEGORY_MN && cat <= UTF8PROC_CATEGORY_ME);
    }
    if (isWordChar) {
      cur.push_back(cp);
      ++*alnum;
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      // A moved-from vector has an unspecified content, so it is emptied before the next word is
      // collected.
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

template <class T>
bool containsRun(const std::vector<T>& hay, const std::vector<T>& needle) {
  // std::search finds an empty needle at the start of anything, so without this check an expected
  // address holding no words would match every long enough answer.
  if (needle.empty() || needle.size() > hay.size()) return false;
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Whole cents of the leading decimal number of s (sign, digits, optional fraction), truncated
// toward zero; 0 when s starts with no number.
long long leadingCents(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long dollars = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // The test runs before the multiplication, so dollars can reach at most 10,000,000,000,009 and
    // the later multiplication by 100 still fits in a long long.
    if (dollars > 1'000'000'000'000LL) return 0;  // far beyond any rent or transaction
    dollars = dollars * 10 + (s[i++] - '0');
    any = true;
  }
  long long frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits after the second are consumed but not added, so "5.999" gives 599 cents.
      if (digits < 2) frac = frac * 10 + (s[i] - '0');
      ++digits;
      ++i;
      any = true;
    }
    // A single fraction digit means tenths: "5.5" has frac 5, which becomes 50, giving 550 cents.
    if (digits == 1) frac *= 10;
  }
  if (!any) return 0;
  long long c = dollars * 100 + frac;
  return neg ? -c : c;
}

}  // namespace

std::string NewRecoveryToken() {
  std::string raw(32, '\0');
  runtime::RandomBytes(raw.data(), raw.size());
  return runtime::Hex(raw);
}

std::string HashRecoveryToken(std::string_view token) { return runtime::Sha256Hex(token); }

std::string EncodeQuestions(const std::vector<RecoveryQuestion>& qs) {
  // The ordered variant keeps the keys as inserted; plain nlohmann::json would sort them and put
  // "answer" first.
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& q : qs) arr.push_back({{"label", q.Label}, {"type", q.Type}, {"answer", q.Answer}});
  return arr.dump();
}

std::optional<std::vector<RecoveryQuestion>> DecodeQuestions(std::string_view text) {
  // With exceptions turned off, unparsable text gives a discarded value, which is not an array and
  // so fails the next check.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return std::nullopt;
  std::vector<RecoveryQuestion> out;
  for (const auto& e : j) {
    if (!e.is_object()) return std::nullopt;
    RecoveryQuestion q;
    // A missing key leaves its field empty and an unknown key is ignored, but a known key holding
    // anything except a string rejects the whole list.
    for (auto [key, dest] : {std::pair{"label", &q.Label}, {"type", &q.Type}, {"answer", &q.Answer}}) {
      auto it = e.find(key);
      if (it != e.end()) {
        if (!it->is_string()) return std::nullopt;
        *dest = it->get<std::string>();
      }
    }
    out.push_back(std::move(q));
  }
  return out;
}

bool matchesAnswer(std::string_view answer, std::string_view expected, std::string_view type) {
  answer = recoveryTrim(answer);
  expected = recoveryTrim(expected);
  // This comes after the trimming so that blanks alone count as empty; otherwise an empty answer
  // would equal an empty expected name.
  if (answer.empty()) return false;
  if (type == "cents") {
    char* end = nullptr;
    std::string exp(expected);
    long long want = std::strtoll(exp.c_str(), &end, 10);
    // The whole text must be a number. strtoll gives 0 for "not cents", and only the end pointer
    // shows that nothing was read.
    if (exp.empty() || *end != '\0') return false;
    std::string cleaned;
    for (char c : answer)
      if (c != '$' && c != ',') cleaned += c;
    // Dropping "$" can bring a space to the front, as in "$ 550", and leadingCents does not skip
    // spaces, hence the second trim.
    long long got = leadingCents(recoveryTrim(cleaned));
    return std::llabs(got - want) <= 500;
  }
  if (type == "address") {
    size_t answerChars = 0, expectedChars = 0;
    auto a = words(answer, &answerChars);
    auto e = words(expected, &expectedChars);
    if (a.size() < 2 || answerChars < kMinAddressAnswerChars) return false;
    // Both directions are tried because either side may be the fuller one, such as an answer that
    // adds the town.
    return containsRun(e, a) || containsRun(a, e);
  }
  // Any type other than "cents" and "address" ends here, unknown ones included. Inner spacing
  // counts, since only the ends were trimmed.
  return folded(answer) == folded(expected);
}

// For n of 0 or 1 the mark is still 2, which so few questions cannot reach.
int RequiredCorrect(int n) { return std::max(2, n / 2); }

std::string qFieldName(int i) { return "q" + std::to_string(i); }

}  // namespace auth
