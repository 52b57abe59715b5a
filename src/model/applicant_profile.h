// The applicant's rental profile as judged everywhere it is shown: the gaps in the last two years
// of its address history, and the one completeness rule (twelve items of equal weight)
// that the panel of every applicant page and the shares page both read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace model {

// The employment statuses a profile may hold, and the kinds of referee.
inline constexpr std::string_view kEmploymentStatuses[] = {"employed",    "self_employed", "student",
                                                           "beneficiary", "retired",       "other"};
inline constexpr std::string_view kReferenceTypes[] = {"landlord", "employer", "personal", "other"};
// The kinds of document an applicant uploads (the documents page offers them in this order).
inline constexpr std::string_view kApplicantDocTypes[] = {
    "id_passport",     "id_licence", "proof_income",  "employment_letter",
    "criminal_record", "drug_test",  "credit_report", "reference_letter",
    "rental_history",  "cv",         "other"};

// The dates of one earlier address: "YYYY-MM-DD" or empty.
struct AddressPeriod {
  std::string start, end;
};

// A hole of two or more calendar months in the last two years of the history. From and To read
// "Mar 2021" in every language.
struct AddressGap {
  std::string from, to;
  int months = 0;
};

// Gaps between neighbouring periods (sorted by start, equal starts kept in their order) that close
// within the last two years, measured from the later of the earlier period's end and the cut-off
// two years before today; only gaps of two months or more.
std::vector<AddressGap> detectAddressGaps(std::string_view currentSince, const std::vector<AddressPeriod>& history,
                                          std::string_view today);

// What the completeness rule reads of a profile.
struct CompletenessInput {
  std::string fullName, phone, dateOfBirth, currentAddress, bio, employmentStatus;
  long long annualIncomeCents = 0;  // counts when above zero
  int addressHistoryMonths = 0;
  long long referenceCount = 0;
  bool emailVerified = false, hasIDDoc = false, hasIncomeProof = false;
};

struct Completeness {
  std::vector<std::string> missing;  // item keys in their fixed order
  int percent = 0;                   // done * 100 / 12, truncated
};

// The twelve item keys in their fixed order.
const std::vector<std::string_view>& completenessItems();

Completeness calcProfileCompletenessDetails(const CompletenessInput& p);

// Where the chip of a missing item leads ("/apply/profile" for an unknown key).
std::string_view missingItemLink(std::string_view item);

}  // namespace model
