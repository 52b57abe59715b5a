// Whether a statement line is already in the ledger: the rule that the import preview, the
// confirmed import and the proxied bank sync share. Pure: the caller loads the owner's rows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace csvimport {

// One stored transaction of the owner, any source.
struct StoredTxn {
  std::string ID;
  std::string ImportHash;  // empty when none
  std::string Date;        // "YYYY-MM-DD"
  std::int64_t AmountCents = 0;
  std::string Description;
  // A manual entry still "fresh" that no bank row is flagged against yet.
  bool OpenManual = false;
};

// What of the ledger the duplicate rule can reach from some statement lines: a stored row counts
// for a line only through its import hash or its absolute amount, so the rows of other hashes and
// amounts can be left out of the index that judges those lines. Compact (a 64-bit digest of each
// hash): a stored row it keeps in vain is only a row more in the index, never another answer.
// Kept as two sorted lists (a 100,000-line statement's keys took some 8 MB as hash sets, under
// 2 MB so), sorted at the first Reaches after an Add: not for two threads at once.
class DuplicateKeys {
 public:
  void Add(std::string_view importHash, std::int64_t amountCents);
  // Whether a stored row of this hash and amount may be needed to judge the lines added.
  bool Reaches(std::string_view importHash, std::int64_t amountCents) const;

 private:
  void sort() const;
  mutable std::vector<std::uint64_t> hashes_;
  mutable std::vector<std::int64_t> amounts_;  // absolute cents
  mutable bool sorted_ = true;
};

// The owner's stored rows as the duplicate rule sees them.
class DuplicateIndex {
 public:
  void Add(StoredTxn t);

  // A line is in the ledger when its import hash is stored, or when a stored row of the same
  // absolute amount dated within a day shares at least half the words of either description
  // (words: lower case, split at white space, outer punctuation dropped, 3 bytes or more).
  bool IsDuplicate(std::string_view importHash, std::string_view date, std::int64_t amountCents,
                   std::string_view description) const;

  // The id of an open manual entry of exactly this date and amount, which from now on counts as
  // paired (each manual entry is paired once); empty when there is none.
  std::string ClaimManual(std::string_view date, std::int64_t amountCents);

 private:
  std::unordered_set<std::string> hashes_;
  std::unordered_map<std::int64_t, std::vector<StoredTxn>> byAmount_;  // absolute cents
};

// The word set of a description.
std::unordered_set<std::string> DescriptionWords(std::string_view description);

}  // namespace csvimport
