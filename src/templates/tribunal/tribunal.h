// The tribunal pages: the case register, the new-case form, the case page, the printable report
// and the evidence bundle page, with the display helpers they share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/tribunal.h"
#include "templates/html.h"

namespace html {

// The one money format with a "+" above 0: "-$0.75", "$0", "+$2.50", "+$1,250".
std::string fmtBalanceDollars(std::int64_t cents);
// "" when absent, else "%.2f" of the dollars (a dollar input's value).
std::string centsToStr(const std::optional<std::int64_t>& cents);
std::string_view arrearsRowClass(const model::RentArrearsRow& r);
std::string_view tribunalBalanceColor(std::int64_t cents);
std::string_view reportBalanceColor(std::int64_t cents);
std::string daysLateLabel(const http::RequestContext& ctx, long days);
std::string_view daysLateClass(long days);
std::string_view latenessColor(double avgDays);
std::string_view onTimeColor(double fraction);
std::string tribunalCaseTypeI18n(const http::RequestContext& ctx, std::string_view type);
std::string tribunalCaseStatusI18n(const http::RequestContext& ctx, std::string_view status);

struct TenancyOption {
  std::string ID;
  std::string Label;
  bool Checked = false;
};

void TribunalList(Html& h, const http::RequestContext& ctx, const std::vector<model::TribunalCase>& cases,
                  const std::string& flash);
// The new-case form. With search, the tenancy is a type-ahead over /app/tribunal/tenancy-search
// (too many to list: tenancies is empty) and chosen is the tenancy asked for, if any; otherwise a
// select of tenancies.
void TribunalNew(Html& h, const http::RequestContext& ctx, const std::vector<TenancyOption>& tenancies, bool search = false,
                 const std::optional<TenancyOption>& chosen = std::nullopt);
// today: the property's jurisdiction date, the damage form's default.
void TribunalView(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, const std::string& today,
                  const std::string& flash);
void TribunalReport(Html& h, const http::RequestContext& ctx, const model::TribunalCase& c, std::string_view domain,
                    int year);

}  // namespace html

namespace html {

struct EvidenceCheckItem {
  std::string Label;
  bool Found = false;
  long long Count = 0;
};

struct EvidenceSelectableDoc {
  std::string ID;
  std::string Filename;
  std::string DocType;
  std::string CreatedDate;  // "3 Feb 2025"
};

struct EvidencePackage {
  std::string ID;
  std::string Filename;
  long long SizeBytes = 0;
  long long IncludedDocs = 0;
  long long IncludedCRM = 0;
  std::string Created;  // "3 Feb 2025 14:05"
};

// A build of the bundle as the progress bar shows it.
struct EvidenceBuild {
  std::string ID;
  std::string CaseID;
  std::string Status;  // running, done, failed
  std::string Step;    // reading, merging, stamping, storing
  long long Done = 0;
  long long Total = 0;
  std::string ErrorKey;
  long long IncludedDocs = 0;
  std::optional<EvidencePackage> Package;  // done: the stored bundle
};

struct TribunalEvidenceData {
  std::string CaseID;
  std::string TenancyID;
  std::string CaseType;
  std::string TTNumber;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string Flash;
  std::vector<EvidenceCheckItem> Checklist;
  long long TotalDocs = 0;
  long long CRMCount = 0;
  long long SignatureCount = 0;
  std::vector<EvidencePackage> Packages;
  bool MissingTenancyAgreement = false;
  std::string BondWarning;
  std::vector<EvidenceSelectableDoc> SelectableDocs;
  std::optional<EvidenceBuild> Build;
};

std::string evidenceFileSize(long long bytes);
std::string evidenceDocTypeLabel(const http::RequestContext& ctx, std::string_view docType);
std::string tribunalCaseTypeLabel(const http::RequestContext& ctx, std::string_view caseType);

void TribunalEvidencePage(Html& h, const http::RequestContext& ctx, const TribunalEvidenceData& d);
// The progress bar of a build: polls itself every second while it runs.
void EvidenceBuildBar(Html& h, const http::RequestContext& ctx, const EvidenceBuild& b);

}  // namespace html
