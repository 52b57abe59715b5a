// The tribunal evidence bundle's own pages, each a finished PDF: the cover, the statement of claim
// (its particulars and orders by case type), the table of contents, the rent payment ledger and
// the communications log, with the bundle's money format. They take their data as arguments and
// read nothing; dates come already written in the property's zone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/tribunal.h"
#include "rent/ledger.h"

namespace pdf {

// The one money format (model::FormatMoneyCents): "$1,234.56", "$500", "-$4".
std::string claimCentsStr(std::int64_t cents);

// "A".."Z", then "AA".."ZZ", then "AAA": exhibit number i from 0.
std::string exhibitLetter(int i);

struct NoticeRecord {
  std::string Date;                 // long date
  std::string Type;                 // "s55(1)(aa) Overdue Notice", "s56 Arrears Notice" or "Notice"
  std::string ExhibitRef;           // "Exhibit C" or empty
  bool WorkingDaysElapsed = false;  // ten NZ working days have passed since it was served
};

struct ExhibitRef {
  std::string Letter;
  std::string Description;
  bool PhotoOrInspection = false;  // made from a photo or an inspection report
};

// When the documents are made: the bundle's today and now in the property's zone.
struct Stamp {
  std::string Domain;     // the service's public domain name
  std::string LongDate;   // "3 March 2025"
  std::string ShortTime;  // "3 Mar 2025 14:05 NZDT"
};

struct TribunalClaimData {
  std::string CaseType;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string LandlordName;
  std::string LandlordCompany;
  std::string TenancyStartDate;  // long date
  std::string TenancyType;       // "fixed" is a fixed term
  std::int64_t BondAmountCents = 0;
  bool BondLodged = false;
  std::int64_t RentCentsPerPeriod = 0;  // the agreed rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  model::TribunalStats Stats;  // arrears cases; zero otherwise
  bool ArrearsCase = false;
  std::string LastPaymentDate;  // long date or empty
  std::vector<NoticeRecord> Notices;
  std::vector<ExhibitRef> Exhibits;
};

std::string buildStatementOfClaim(const TribunalClaimData& d, const Stamp& s);

struct CoverData {
  std::string CaseType;
  std::string TTNumber;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string OwnerName;
  int Documents = 0;
};
std::string buildEvidenceCoverPage(const CoverData& d, const Stamp& s);

std::string buildTableOfContents(const std::vector<ExhibitRef>& exhibits, const Stamp& s);

// The ledger's rows: the tracked periods; the one due today reads "Due today" and stays out of the
// totals, which are those of the statistics (today is "YYYY-MM-DD").
std::string buildRentLedgerPDF(const std::vector<rent::RentPeriodRow>& periods, const std::string& address,
                               const std::string& tenants, const model::TribunalStats& stats, const std::string& today,
                               const Stamp& s);

struct CRMEntry {
  std::string Date;  // "03/03/2025"
  std::string Type;
  std::string Body;
};
std::string buildCRMLogPage(const std::vector<CRMEntry>& entries, const Stamp& s);

// A caption page for a picture exhibit: A4 with the file name centred at captionY mm.
std::string buildPictureCaptionPage(const std::string& fileName, double captionY);

}  // namespace pdf
