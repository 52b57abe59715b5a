// The statutory notice pages of a tenancy: the termination notice (New Zealand) and the notice of
// entry, each a form with how the notice is served and, after a usable post, the printable letter.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// How a notice is served, as the form shows it and the letter states it.
struct NoticeService {
  std::string Today;   // the jurisdiction's date, "YYYY-MM-DD": the earliest service date
  std::string Date;    // the service date, "YYYY-MM-DD" (default Today)
  std::string Method;  // a value of Methods
  std::vector<std::string> Methods;  // "in_person", "letterbox", "post", "email", "email_late"
  bool PostNotOffered = false;       // an Australian property: say why post is missing
  std::string Received;              // the deemed receipt date, set with the letter
};

struct TerminationNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  bool IsNZ = true;
  std::string PrimaryAct;
  std::string Ground;
  std::string ExtraDetails;
  int NoticeDays = 0;
  NoticeService Service;
  std::string TerminationDate;  // the vacate date, "YYYY-MM-DD"
  bool RequiresTribunal = false;
  bool ShowLetter = false;
  std::string ErrMsg;  // a refused post, shown above the form
};

struct EntryNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string PrimaryAct;
  std::string NoticePeriod;  // "48 hours", "24 hours", "7 days"
  std::string EntryReason;
  std::string EntryDate;  // "YYYY-MM-DD" as posted
  std::string EntryWindow;
  std::string ExtraNotes;
  NoticeService Service;
  std::string EarliestEntry;  // "YYYY-MM-DD", set once the service is read
  bool ShowLetter = false;
  std::string ErrMsg;
};

// The reasons for entry in the form's order.
std::string entryReasonName(const http::RequestContext& ctx, std::string_view reason);
void EntryNoticePage(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d);

// The four grounds in the form's order with their notice days; 0 for any other text (exact match).
int terminationGroundDays(std::string_view ground);
std::string terminationGroundName(const http::RequestContext& ctx, std::string_view ground);

void TerminationNoticePage(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d);

}  // namespace html
