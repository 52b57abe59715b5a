// Rent matching: which current tenancy an incoming payment belongs to, by learned patterns, the
// primary tenant's name and one or two weeks' rent, and the ledger-wide pass that records matches.
// Everything runs inside the caller's owner scope and transaction.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jurisdiction {
struct Todays;
}
namespace store {
class Querier;
}

namespace matching {

struct MatchResult {
  std::string TenancyID;
  std::string MatchType;  // "learned", "exact" or "amount_only"
  int Confidence = 0;     // percent
  bool Matched = false;
};

// A tenancy that could be paid: current on the day of the match and with rent in force.
struct Candidate {
  std::string tenancyID;
  std::string tenantName;  // the primary tenant's full name
  std::int32_t weeklyRentCents = 0;
  std::int32_t rentCentsPerPeriod = 0;  // the rent as set per its own period; 0: one or two weeks only
};

// A learned pattern used once it was seen twice or more (hit_count).
struct LearnedPattern {
  std::string tenancyID;
  std::string type;  // "account", "keyword" or "amount_keyword"
  std::string value;
  long hitCount = 0;
};

// The decision on loaded patterns (in hit-count order) and candidates (in any fixed order): a
// learned hit first (90, or 95 from three hits); then an exact match (one or two weeks' rent, or the
// rent of one period as set, and the tenant's name in the text, 95); else the candidate within a
// cent of one of those amounts (70). The level that decides must have one candidate: two exact candidates, or no exact
// one and two by amount, give no match rather than a guess. A name counts only with three or more letters, as whole
// words of the text ("Ann" is not in "ANNUAL"). Amounts of 0 or less never match.
MatchResult Decide(std::int32_t amountCents, std::string_view text, const std::vector<LearnedPattern>& patterns,
                   const std::vector<Candidate>& candidates);

// The same decisions over patterns and candidates prepared once, for a pass over many payments:
// texts lower-cased once, and the candidates within a cent of an amount found by hash lookups, so
// a decision costs the candidates of its amount rather than all of them.
class Decider {
 public:
  Decider(std::vector<LearnedPattern> patterns, std::vector<Candidate> candidates);
  ~Decider();
  Decider(const Decider&) = delete;
  Decider& operator=(const Decider&) = delete;
  MatchResult Decide(std::int32_t amountCents, std::string_view text) const;

 private:
  struct Prepared;
  std::unique_ptr<const Prepared> p_;
};

// "Today" for a tenancy is its property's local date (todays, jurisdiction::Todays::At the instant
// of the match): a tenancy in Perth is current until its end date has passed in Perth, whatever the
// account's zone.

// The scope owner's patterns seen at least twice whose tenancy is current on its property's today,
// most hits first. Throws the store's errors ("matching: learned patterns: ..."): a pattern that
// cannot be read is never silently left out.
std::vector<LearnedPattern> LoadPatterns(store::Querier& q, const jurisdiction::Todays& todays);
// The scope owner's tenancies current on their property's today with the rent in force that day.
// Throws the store's errors ("matching: ..." on the way).
std::vector<Candidate> LoadCandidates(store::Querier& q, const jurisdiction::Todays& todays);
// The same, of one property's tenancies (empty: every property's).
std::vector<Candidate> LoadCandidates(store::Querier& q, const jurisdiction::Todays& todays,
                                      std::string_view propertyID);

// One payment: Decide over the patterns and candidates read now.
MatchResult Match(store::Querier& q, std::int32_t amountCents, std::string_view text,
                  const jurisdiction::Todays& todays);

// One match made by a pass: the row was unmatched and had no match row before.
struct NewMatch {
  std::string txnID;
  std::string tenancyID;
  std::int64_t cents = 0;
  std::string date;  // the row's txn_date, "YYYY-MM-DD"
};

// Every unmatched credit of the scope's owner: matched ones get a transaction_matches row (none
// when the transaction already has one) and the status "matched". The work list is read first,
// patterns and candidates once for the pass (nothing the pass writes changes them). Returns the
// matches it made, in work-list order (a row another writer matched meanwhile is not among
// them). Throws when the work list, the patterns or the candidates cannot be read; a match that
// cannot be recorded is logged and the pass goes on.
std::vector<NewMatch> runMatchingTx(store::Querier& q, const jurisdiction::Todays& todays);

// The pass over the credits a write can have changed the decision of, and no others: a credit is
// decided on its own amount and text against the owner's patterns and candidates, so after a write
// that only adds lines, or only changes the rent one property's tenancies are paid by, every other
// unmatched credit is decided as before. On a ledger the whole pass has run over since its
// patterns and candidates last changed, each makes the matches runMatchingTx would make, at the
// cost of the lines and amounts it is given rather than of the owner's ledger. Patterns and
// candidates are read only when there is a credit to decide.

// The lines a write stored (their ids; those that are not unmatched credits are passed over).
std::vector<NewMatch> runMatchingOnLinesTx(store::Querier& q, const jurisdiction::Todays& todays,
                                           const std::vector<std::string>& lineIDs);
// After a write that changed the rent in force of the property's tenancies (a rent change, a
// tenancy let on a property paid otherwise from today), given the property's candidates read
// before it (LoadCandidates of the property): the unmatched credits within a cent of an amount they
// were paid by before it or are paid by now whose decision the change can alter. Where two
// candidates or more are paid within a cent of a credit now, it can be matched only as the one
// exact candidate, which it was not before unless this property's tenancies are paid exactly its
// amount, now or before, and its text names one of them; so of those amounts only such credits are
// read (the texts tested by the database), and the others' credits only when a probe that stops at
// the second candidate finds fewer. None when the tenancies are paid as before (a change from a
// later date).
std::vector<NewMatch> runMatchingForPropertyTx(store::Querier& q, const jurisdiction::Todays& todays,
                                               std::string_view propertyID, std::vector<Candidate> before);

// After a write that let the property (a new tenancy with its opening rent), given the property's
// candidates read before it (LoadCandidates of the property). When the write only added candidates
// (every one it had is there, paid as before), a credit the others left undecided can now be
// decided only for one of the added ones: by its name in the text at an amount it is paid by, or as
// the one candidate within a cent. So of the unmatched credits near the added candidates' amounts,
// those that name none of them are tried only when no other property's current tenancy is paid a
// week's or two weeks' rent within a cent of theirs: the pass costs the credits of the new rent and
// not the candidates every other property paid the same rent holds. When a candidate went or is
// paid otherwise, runMatchingForPropertyTx over the candidates before.
std::vector<NewMatch> runMatchingForLetTx(store::Querier& q, const jurisdiction::Todays& todays,
                                          std::string_view propertyID, std::vector<Candidate> before);

// The statement a pass reads the scope owner's unmatched credits of one amount by ($1 the owner, $2
// the amount), by id: a search of the unmatched-credit index at the amount.
const std::string& unmatchedCreditsOfAmountSQL();
// The statement a pass counts other properties paid near an amount by: $1 the owner, then the
// today arguments (jurisdiction::TodayArgs), the property left out, five weekly amounts and the
// limit; the property ids of those with a current tenancy paid one of the amounts today, found by
// the owner's weekly-rent index and no more than the limit read.
const std::string& otherPropertiesPaidNearSQL();

// Teaches the matcher from a manual match of the transaction to the tenancy: the payer's account,
// the particulars and the reference (each longer than two bytes, lower-cased) as "account" and
// "keyword" patterns, and the amount with the particulars or reference as "amount_keyword"
// patterns; a pattern seen before counts one more hit. Runs in the caller's scope; a failing
// pattern write is passed over. Throws store::NotFound when the transaction is not the owner's.
void LearnFromManualMatch(store::Querier& q, std::string_view tenancyID, std::string_view txnID);

// Unicode lower case of UTF-8 text (invalid bytes kept as they are).
std::string LowerText(std::string_view s);

}  // namespace matching
