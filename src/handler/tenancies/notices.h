// The statutory notice pages of a tenancy (termination, entry): one read of the tenancy's facts,
// the service of a notice (date, method, deemed receipt) and the dates the notice leads to.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/service.h"
#include "templates/tenancies/notices.h"

namespace handler {

// What every notice page reads of one tenancy in the owner's scope. Throws store::NotFound when
// the tenancy is not the owner's.
struct NoticeFacts {
  std::string TenancyID;
  std::string PropertyAddress;  // the whole address the notice is addressed to (model::PostalAddressSQL)
  std::string TenantNames;      // the primary tenant first, then the others by name; ", " between
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string Country, State;
  const jurisdiction::Config* Rules = nullptr;  // ForProperty(Country, State)
  std::string Today;                            // the jurisdiction's date, "YYYY-MM-DD"
  std::string NowTime;                          // its time of day, "HH:MM"
  // With the term and rent (the fixed-term notice): the tenancy's dates, the rent row in force on
  // Today, and the latest change of the property's rent schedule, future rows included.
  std::string StartDate, EndDate;
  std::int64_t CurrentRentCents = 0;    // per week
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::string LastRentChangeDate;
};
enum class WithRent { No, Yes };
NoticeFacts loadNoticeFacts(Handler& h, std::string_view ownerID, std::string_view tenancyID,
                            WithRent rent = WithRent::No);

// How a notice of the tenancy is served, as every notice form asks it: served today by the first
// method the jurisdiction offers (the time of day now, where the form asks it).
html::NoticeService noticeServiceDefaults(const NoticeFacts& f);
// Reads service_date, service_method and, where the form asks it, service_time into s and sets
// s.Received (and s.Served with its time); "" when usable, else the refusal to show. The time of an
// e-mail decides its receipt: a method that says before 5 pm with a time from 17:00 (or the other
// way round) is refused.
std::string readNoticeService(const http::Request& req, const NoticeFacts& f, html::NoticeService& s);
// A ground only the Tribunal ends a tenancy on (New Zealand's three notices within 90 days): the
// section it stands on, and its window. tribunalWindow sets applyBy to the last day to apply
// (jurisdiction::tribunalApplicationBy) and returns "" while a notice served on `served` is within
// it, else the refusal: the third notice's date is no date, is after the service, or the window
// has closed.
std::string tribunalGroundLegRef(const jurisdiction::Config& rules, std::string_view ground);
std::string tribunalWindow(const http::RequestContext& ctx, const jurisdiction::Config& rules,
                           std::string_view thirdNotice, jurisdiction::Date served, std::string& applyBy);

// A notice of entry's window as its letter states it ("10:00 to 12:00"), and why a window posted as
// "HH:MM" from and to is refused ("" when lawful: jurisdiction::checkEntryWindow).
std::string entryWindowText(std::string_view from, std::string_view to);
std::string entryWindowRefusal(const http::RequestContext& ctx, const jurisdiction::Config& rules,
                               const jurisdiction::LocalMoment& earliest, jurisdiction::Date day, std::string_view from,
                               std::string_view to);

// Why the law bars entry on `day` without the tenant's agreement ("" when the day is open, or the
// tenant's agreement is recorded: jurisdiction::entryDayBar).
std::string entryDayRefusal(const http::RequestContext& ctx, const jurisdiction::Config& rules, jurisdiction::Date day,
                            bool tenantAgreed);

// The termination notice page's record for a request (GET: the form; POST: the letter when the
// form holds a known ground and a usable service).
html::TerminationNoticeData loadTerminationNotice(Handler& h, const http::Request& req, std::string_view tenancyID);

// The notice of entry's record: the letter when reason, date and window are given, the service is
// usable and the date of entry is no earlier than the notice allows.
html::EntryNoticeData loadEntryNotice(Handler& h, const http::Request& req, std::string_view tenancyID);

// The end-of-fixed-term letter's record; nothing when the tenancy has no end date (periodic).
std::optional<html::FixedTermNoticeData> loadFixedTermNotice(Handler& h, const http::Request& req,
                                                             std::string_view tenancyID);
// GET and POST /app/tenancies/{id}/fixed-term-notice.
void UIFixedTermNotice(Handler& h, http::Request& req, http::Response& res);

// The notice to remedy's record: the letter when details and remedy are both given.
html::BreachNoticeData loadBreachNotice(Handler& h, const http::Request& req, std::string_view tenancyID);
// GET and POST /app/tenancies/{id}/breach-notice.
void UIBreachNotice(Handler& h, http::Request& req, http::Response& res);

// The welcome letter's record: the sections when posted.
html::WelcomeLetterData loadWelcomeLetter(Handler& h, const http::Request& req, std::string_view tenancyID);
// GET and POST /app/tenancies/{id}/welcome-letter.
void UIWelcomeLetter(Handler& h, http::Request& req, http::Response& res);

// GET and POST /app/tenancies/{id}/entry-notice.
void UIEntryNotice(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/tenancies/{id}/termination-notice.
void UITerminationNotice(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
