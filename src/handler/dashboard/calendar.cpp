// The calendar.
#include "handler/dashboard/calendar.h"

#include <algorithm>
#include <fmt/format.h>

#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

constexpr int kWindowDays = 60;

// "Wed 5 Mar 2025".
std::string displayDate(rent::Date d) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::chrono::year_month_day ymd{d};
  std::chrono::weekday wd{d};
  return fmt::format("{} {} {} {}", kDays[wd.c_encoding()], static_cast<unsigned>(ymd.day()),
                     kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()));
}

}  // namespace

std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today) {
  auto start = rent::ParseDate(today);
  if (!start) throw std::invalid_argument("calendar: bad today " + today);
  const std::string end = rent::FormatDate(*start + std::chrono::days{kWindowDays});
  std::vector<html::CalendarEvent> events;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto collect = [&](const char* kind, const std::string& sql, auto link) {
      auto rows = q.Query(sql, {q.OwnerID(), today, end});
      while (rows.Next()) {
        html::CalendarEvent e;
        e.Kind = kind;
        rows.Scan(e.ID, e.Label, e.DateStr);
        e.DateStr = e.DateStr.substr(0, 10);
        e.LinkURL = link(e.ID);
        events.push_back(std::move(e));
      }
    };
    collect("inspection",
            "SELECT i.id::text, p.address_line1 || ', ' || p.city, i.inspection_date::date::text FROM inspections i "
            "JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.owner_id = $1::uuid AND "
            "i.status = 'scheduled' AND i.inspection_date::date >= $2::date AND i.inspection_date::date <= $3::date "
            "ORDER BY i.inspection_date",
            [](const std::string& id) { return "/app/inspections/" + id; });
    collect("tenancy_end",
            "SELECT t.id::text, p.address_line1 || ', ' || p.city || COALESCE(' (' || NULLIF(tn.full_name, '') || ')', ''), "
            "t.end_date::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
            "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND "
            "t.end_date IS NOT NULL AND t.end_date >= $2::date AND t.end_date <= $3::date ORDER BY t.end_date",
            [](const std::string& id) { return "/app/tenancies/" + id; });
    collect("reminder",
            "SELECT r.id::text, r.title, r.due_date::text FROM reminders r WHERE r.owner_id = $1::uuid AND NOT "
            "r.completed AND r.due_date >= $2::date AND r.due_date <= $3::date ORDER BY r.due_date",
            [](const std::string&) { return std::string("/app/reminders"); });
  });
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.DateStr < b.DateStr; });
  for (auto& e : events) {
    if (auto d = rent::ParseDate(e.DateStr)) {
      e.DaysUntil = static_cast<int>((*d - *start).count());
      e.DisplayDate = displayDate(*d);
    } else {
      e.DisplayDate = e.DateStr;
    }
  }
  return events;
}

void UICalendarPage(Handler& h, http::Request& req, http::Response& res) {
  // The calendar counts days in New Zealand for every owner.
  const std::string today = jurisdiction::GetByCode("NZ").Now(h.clock()).DateText();
  std::vector<html::CalendarEvent> events;
  try {
    events = loadCalendarEvents(h, req.ctx.ownerID, today);
  } catch (const std::exception& e) {
    logging::Error("UICalendarPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::CalendarPage(b, req.ctx, events); });
}

}  // namespace handler
