// The landlord's applicant pipeline: which profile shares give a landlord an applicant (one
// predicate for every page and count that reads them), the applicant cards of the list with their
// readiness, and the dates shown on them.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class Store;
}

namespace applicants {

using TimePoint = std::chrono::system_clock::time_point;

// SQL condition: the profile_shares row under alias is live for the owner in parameter ownerParam
// at the instant in parameter nowParam: addressed to that owner, made or accepted by the applicant
// ('tenant'), not revoked and expiring after now. Every reader of a landlord's shares uses it.
std::string LiveShareCondition(std::string_view alias, int ownerParam, int nowParam);

// The instant as the parameter text the predicate compares with.
std::string NowArg(TimePoint now);

// "05 Mar 2024" of an instant's New Zealand date (empty for the zero instant).
std::string DayMonthYear(TimePoint t);

// One card of the applicant list.
struct ApplicantCard {
  std::string ShareID, ProfileID, ShareType, SharedDate;
  bool Viewed = false;
  std::string FullName, Email, Phone, EmploymentStatus, EmployerName, JobTitle;
  long long AnnualIncomeCents = 0;
  int DocCount = 0, RefCount = 0, HistoryCount = 0;
  bool HasIDDoc = false;
  int AddressHistoryMonths = 0;
  bool HasProofOfIncome = false, HasVerifiedIncome = false, HasLandlordRef = false, HasPersonalRef = false;
  std::string PropertyAddress;
  bool IsComplete = false;
  std::string RealMeVerifiedAt;
};

// A page of cards: complete cards first, then each group newest share first.
struct CardPage {
  std::vector<ApplicantCard> Cards;
  std::string Next;  // cursor of the following page; empty on the last page
};
inline constexpr int kCardsPerPage = 50;

// The readiness figures of an applicant as SQL over the tenant_profiles alias profile, one
// definition for the list's chips and order and the applicant's page. today and bank are the
// parameter numbers of the New Zealand date ("YYYY-MM-DD") and of BankVerifiedSince.
// The months of address history: the months of the earlier addresses with a start (to their end,
// or to today when open) and of the current address since its date, an address counting the months
// from its start's month to its end's (January to December of one year is 11 months; the day plays
// no part). Overlapping addresses count the months they share once; addresses that only follow one
// another (31 December, then 1 January) count what each counts, no more. The one count the
// applicant and the landlord see.
std::string AddressHistoryMonthsSQL(std::string_view profile, int todayParam);
// That count of one profile on the New Zealand date of now (0 when the profile cannot be read).
int LoadAddressHistoryMonths(store::Store& db, std::string_view profileID, TimePoint now);
// An identity document (passport or driver licence) on the profile.
std::string HasIdentityDocumentSQL(std::string_view profile);
// An identity: an identity document or a verified identity (RealMe).
std::string HasIdentitySQL(std::string_view profile);
// "Bank verified": a visible income line within the last 90 days.
std::string HasBankIncomeSQL(std::string_view profile, int bankParam);
// Proof of income: a proof-of-income document or bank verified income.
std::string HasProofOfIncomeSQL(std::string_view profile, int bankParam);
// A referee of one of the kinds (SQL list of quoted kinds).
std::string HasRefereeSQL(std::string_view profile, std::string_view kinds);
inline constexpr std::string_view kLandlordRefereeKinds = "'landlord', 'employer'";
// A complete card: a landlord or employer referee, an identity (document or verification), proof
// of income and at least 24 months of address history.
std::string CompleteCardSQL(std::string_view profile, int todayParam, int bankParam);

// The readiness figures of one profile, read with the definitions above.
struct ReadinessFigures {
  bool HasIdentityDocument = false, HasIdentity = false, HasProofOfIncome = false, HasLandlordRef = false,
       HasPersonalRef = false;
  int AddressHistoryMonths = 0;
};
ReadinessFigures LoadReadinessFigures(store::Store& db, std::string_view profileID, TimePoint now);

// The owner's live shares as cards, one query; cursor is the Next of the page before (empty:
// the first page). A cursor that does not read is the first page. Throws on a database failure.
CardPage LoadApplicantCards(store::Store& db, std::string_view ownerID, TimePoint now, std::string_view cursor);

// An application to the owner from an applicant who shares no live profile with it (a general
// application or one for a listing, sent from the applicant's portal): a card that leads to the
// application's own page (/app/applicants/{ApplicationID}).
struct ApplicationCard {
  std::string ApplicationID, FullName, Email, PropertyAddress, Status, Notes, CreatedAt;
};
// The owner's applications whose applicant has no live share with it, those still to decide
// (pending, reviewing) first, each group newest first; at most kApplicationCardsShown. Throws on a
// database failure.
inline constexpr int kApplicationCardsShown = 100;
std::vector<ApplicationCard> LoadUnsharedApplications(store::Store& db, std::string_view ownerID, TimePoint now);

// Marks every live share of the owner not yet viewed as viewed now.
void MarkSharesViewed(store::Store& db, std::string_view ownerID, TimePoint now);

// The number of the owner's live shares never viewed.
long CountNewShares(store::Store& db, std::string_view ownerID, TimePoint now);

// "Bank verified": a visible income line dated within the last 90 days of now (SQL over the
// applicant_income_transactions alias i, date bound in parameter dateParam).
std::string BankVerifiedCondition(std::string_view alias, int dateParam);
// The date bound of BankVerifiedCondition, "YYYY-MM-DD": 90 calendar days before the applicant's
// date at now (New Zealand's, the date of the address-history months too), so that the applicant's
// own pages and every landlord who sees the applicant count the same lines.
std::string BankVerifiedSince(TimePoint now);
// The calendar date the given number of days before the applicant's date at now, "YYYY-MM-DD".
std::string ApplicantDaysBefore(TimePoint now, int days);

}  // namespace applicants

namespace store {
class DocumentStore;
}

namespace applicants {

// The id as a share or document id: a canonical UUID (either case) lower-cased; empty otherwise.
std::string CanonicalID(std::string_view id);

// Whether the share is live for the owner.
bool ShareExistsForOwner(store::Store& db, std::string_view shareID, std::string_view ownerID, TimePoint now);
// The owner's newest live share of the profile; empty when there is none.
std::string NewestLiveShareOfProfile(store::Store& db, std::string_view profileID, std::string_view ownerID,
                                     TimePoint now);

// Who sees a shared profile, as its log of views names them: the name and e-mail the view is
// logged under (the landlord's account; for the share's link, its recipient), the client address
// and the browser.
struct ShareViewer {
  std::string Name, Email, IP, UserAgent;
};
// Logs one view of the share by the viewer at now: every load is a view, whoever opens it.
void RecordShareView(store::Store& db, std::string_view shareID, const ShareViewer& viewer, TimePoint now);

// Bank income of a profile as landlords see it: visible lines only.
struct IncomeLine {
  std::string Date, Description;
  long long AmountCents = 0;
};
struct IncomeFigures {
  bool HasVerifiedIncome = false;           // a visible line of any amount within 90 days
  long long AvgWeekly = 0, AvgMonthly = 0;  // over the 90-day total of income (positive lines)
  long long AvgWeekly30 = 0;                // over the 30-day total
  std::vector<IncomeLine> Lines;            // income lines, latest first, at most 90 (only when verified)
};
IncomeFigures LoadIncomeFigures(store::Store& db, std::string_view profileID, TimePoint now, bool withLines);

// Identity documents open at most this many times per share and document.
inline constexpr int kIdentityDocumentViews = 3;
// The views left of each identity document of a share, by document id.
int IdentityViewsRemaining(store::Store& db, std::string_view shareID, std::string_view documentID);

enum class IdentityOpen { Opened, LimitReached, NoStore, LinkFailed };
// Opens an identity document under a share: the store's link is made first, then one statement
// spends a view (refusing once kIdentityDocumentViews are used); url is set when Opened.
IdentityOpen OpenIdentityDocument(store::Store& db, store::DocumentStore* docs, std::string_view shareID,
                                  std::string_view documentID, std::string_view key, std::string_view name,
                                  bool inlineLink, TimePoint now, std::string& url);

}  // namespace applicants
