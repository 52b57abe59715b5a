// Two-factor recovery by questions about the account's own data: the link token and its stored
// hash, the stored question list, the answer comparison and the pass mark.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auth {

inline constexpr int kRecoveryLinkMinutes = 30;
// Judged answer sets a link accepts; the last failed one spends the link.
inline constexpr int kRecoverySubmissionsPerLink = 3;
// Judged answer sets in 24 hours after which no new link is issued.
inline constexpr int kRecoveryAttemptsPerDay = 3;
// An address answer needs at least this many letters and digits and two words.
inline constexpr size_t kMinAddressAnswerChars = 6;

struct RecoveryQuestion {
  std::string Label;   // the question text as shown
  std::string Type;    // "name", "cents" or "address"
  std::string Answer;  // the expected answer (amounts as whole cents)
};

// A new link token: 32 random bytes as 64 lower-case hex characters.
std::string NewRecoveryToken();
// What is stored for a token: the SHA-256 of its text, as 64 lower-case hex characters.
std::string HashRecoveryToken(std::string_view token);

// The stored list: a JSON array of {"label","type","answer"} objects, in question order.
std::string EncodeQuestions(const std::vector<RecoveryQuestion>& qs);
// Nothing when the text is not such a list.
std::optional<std::vector<RecoveryQuestion>> DecodeQuestions(std::string_view text);

// Whether an answer matches the expected answer under the question's type:
//  cents   - "$" and "," dropped, the leading decimal number read as dollars (cents truncated);
//            within 500 cents of the expected amount either way;
//  address - case-insensitive, whole words: the answer's words appear as a run of whole words in
//            the expected text or the other way round, and the answer has at least two words and
//            six letters or digits (so "12" or "street" alone never match);
//  name    - equal under Unicode simple case folding.
// Both sides are trimmed first; an empty answer never matches.
bool matchesAnswer(std::string_view answer, std::string_view expected, std::string_view type);

// Correct answers needed out of n questions: half of n rounded down, at least 2.
int RequiredCorrect(int n);

// "q" followed by the question's index from 0.
std::string qFieldName(int i);

}  // namespace auth
