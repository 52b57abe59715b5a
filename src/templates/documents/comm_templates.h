// Letters from templates: the built-in catalogue, the record a letter is filled from, and the
// placeholder substitution. Everything here is pure: no database, no request.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jurisdiction/config.h"

namespace html {

// One letter: built in, or a custom letter in the same shape (slug "custom-" + id).
struct CommTemplate {
  std::string Slug, Title, When, Body, Category, Subject;
  bool NZOnly = false;
  // Title and When are worded for one Australian jurisdiction's law: the catalogue's texts (New
  // Zealand's) do not replace them.
  bool OwnTexts = false;
};

// The twelve built-in letters, in library order, as New Zealand law words them.
const std::vector<CommTemplate>& commTemplates();
// The built-in letter whose slug equals the text byte for byte.
std::optional<CommTemplate> CommTemplateBySlug(std::string_view slug);

// The built-in letters whose law applies in a jurisdiction, in library order, each stating that
// jurisdiction's own periods and statute: New Zealand's are commTemplates() less none; elsewhere
// the New Zealand notices (and the viewing requests, which state its rule of consent) are left
// out, and the entry, repair and rent letters state the state's notice.
std::vector<CommTemplate> commTemplatesFor(const jurisdiction::Config& rules);
// The letter of that slug as the jurisdiction words it, or nothing where its law does not apply.
std::optional<CommTemplate> CommTemplateFor(std::string_view slug, const jurisdiction::Config& rules);

// One tenancy of the fill page's chooser.
struct TenancyOption {
  std::string ID, PropertyAddress, TenantName;
  std::int32_t WeeklyRentCents = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period as set; 0 when not recorded
};

// A tradesperson as the letters use one.
struct LetterTradie {
  std::string ID, FullName;
  std::optional<std::string> CompanyName;
};

// A letter with everything known for filling it.
struct CommTemplateFillData {
  CommTemplate Template;
  std::vector<TenancyOption> Tenancies;  // the chooser's list (empty when TenancySearch)
  // More live tenancies than a select lists (html::kPickerListMax): the chooser is a type-ahead.
  bool TenancySearch = false;
  std::vector<LetterTradie> Tradies;
  std::string Flash;
  std::string TenancyID, TenantName, TenantEmail, PropertyAddress;
  std::int32_t WeeklyRentCents = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency as set; 0: unknown
  std::string LandlordName, LandlordPhone, LandlordCompany;
  std::string FilledBody, FilledSubject;
  std::string TradieID;
  std::string ExtraDate, ExtraDate2, ExtraDate3, ExtraDate4, ExtraDate5, ExtraTime, ExtraDetail;
  // The writer's own paragraph ("[Your message here]") and the notice's number 1, 2 or 3 ("[1/2/3]").
  std::string ExtraMessage, ExtraNoticeNo;
  // The tenancy's arrears today, for the overdue-rent notice: "18/02/2025 to 03/03/2025" and the
  // amount in cents; empty dates: no arrears (the placeholders stay and the notice cannot go out).
  std::string OverdueDates;
  std::int64_t OverdueCents = 0;
  std::string BaseURL;
  // The letter's law does not apply to the chosen tenancy's property (a New Zealand notice for a
  // property in Australia): it cannot be filled, printed or sent for it.
  bool LetterRefused = false;
};

// The tradesperson's full name, then " (company)" when a company is set.
std::string tradieDisplayName(const LetterTradie& t);

std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view value);
int indexOf(std::string_view text, std::string_view part);
// "09:05" -> "9:05 a.m.", "00:30" -> "12:30 a.m.", "14:30:00" -> "2:30 p.m."; shorter texts or no
// ":" third are kept ("9:30").
std::string fmtTime12h(std::string_view t);

// The body with every known value filled in; unknown values leave their placeholders.
std::string FillTemplateBody(const CommTemplateFillData& d);
// The subject with the address and tenant name filled in (an empty subject is the title, " - " and
// the address); CR and LF become spaces.
std::string FillSubject(const CommTemplateFillData& d);
// The body with the tenancy's values filled and the page's inputs (dates, time, detail, message,
// notice number) left in brackets for the browser's live preview.
std::string templateBodyWithStaticFills(const CommTemplateFillData& d);
// The bracketed texts still in a filled body, in order, repeats kept; a bracket never spans lines.
std::vector<std::string> UnfilledFields(std::string_view body);

bool bodyHasDate(std::string_view body);
int bodyDateCount(std::string_view body);
bool bodyHasDetail(std::string_view body);
bool bodyHasMessage(std::string_view body);
bool bodyHasNoticeNo(std::string_view body);
// The key of the n-th date input's label: "ll.templates.date_due" ... or "ll.templates.date_n".
std::string_view datePlaceholderKey(std::string_view body, int n);
// today (year-month-day) plus two days; today itself when it is no date.
std::string minInspectionDate(std::string_view today);

}  // namespace html
