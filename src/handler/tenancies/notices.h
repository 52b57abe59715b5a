// The statutory notice pages of a tenancy (termination, entry): one read of the tenancy's facts,
// the service of a notice (date, method, deemed receipt) and the dates the notice leads to.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenancies/notices.h"

namespace jurisdiction {
struct Config;
}

namespace handler {

// What every notice page reads of one tenancy in the owner's scope. Throws store::NotFound when
// the tenancy is not the owner's.
struct NoticeFacts {
  std::string TenancyID;
  std::string PropertyAddress;  // address_line1, ", ", city
  std::string TenantNames;      // the primary tenant first, then the others by name; ", " between
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string Country, State;
  const jurisdiction::Config* Rules = nullptr;  // ForProperty(Country, State)
  std::string Today;                            // the jurisdiction's date, "YYYY-MM-DD"
};
NoticeFacts loadNoticeFacts(Handler& h, std::string_view ownerID, std::string_view tenancyID);

// The termination notice page's record for a request (GET: the form; POST: the letter when the
// form holds a known ground and a usable service).
html::TerminationNoticeData loadTerminationNotice(Handler& h, const http::Request& req, std::string_view tenancyID);

// The notice of entry's record: the letter when reason, date and window are given, the service is
// usable and the date of entry is no earlier than the notice allows.
html::EntryNoticeData loadEntryNotice(Handler& h, const http::Request& req, std::string_view tenancyID);

// GET and POST /app/tenancies/{id}/entry-notice.
void UIEntryNotice(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/tenancies/{id}/termination-notice.
void UITerminationNotice(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
