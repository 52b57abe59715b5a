// The calendar.
#include "handler/dashboard/calendar.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "handler/helpers.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "templates/list_pages.h"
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

CalendarCursor calendarCursor(std::string_view text) {
  CalendarCursor c;
  std::array<std::string_view, 4> part;
  for (size_t i = 0, at = 0; i < 4; ++i) {
    const size_t bar = i < 3 ? text.find('|', at) : text.size();
    if (bar == std::string_view::npos) return c;
    part[i] = text.substr(at, bar - at);
    at = bar + 1;
  }
  if (!rent::ParseDate(part[0]) || part[1].size() != 1 || part[1][0] < '0' || part[1][0] > '2' || part[2].empty() ||
      part[2].size() > 40 || !runtime::Valid(part[3]))
    return c;
  c.day = std::string(part[0]);
  c.rank = part[1][0] - '0';
  c.at = std::string(part[2]);
  c.id = store::NormalizeID(part[3]);
  return c;
}

CalendarPageRead loadCalendarPage(Handler& h, const std::string& ownerID, const std::string& today,
                                  const CalendarCursor& after, int limit) {
  auto start = rent::ParseDate(today);
  if (!start) throw std::invalid_argument("calendar: bad today " + today);
  const std::string end = rent::FormatDate(*start + std::chrono::days{kWindowDays});
  // The three sources in one statement, each in the calendar's order (the day, the source, its own
  // time, the id) from the cursor on, each with the page's limit, merged in the same order: a page
  // reads its own rows, not the whole window's.
  const auto branch = [](int rank, const std::string& select, const std::string& day, const std::string& at,
                         const std::string& id, const std::string& where) {
    const std::string k = std::to_string(rank);
    return "SELECT * FROM (SELECT " + k + " AS rank, " + select + ", " + day + " AS day, " + at + " AS at FROM " + where +
           " AND " + day + " >= $2::date AND " + day + " <= $3::date AND (NOT $4 OR " + day + " > $5::date OR (" + day +
           " = $5::date AND (" + k + " > $6 OR (" + k + " = $6 AND (" + at + " > $7 OR (" + at + " = $7 AND " + id +
           " > $8::uuid)))))) ORDER BY " + day + ", " + at + ", " + id + " LIMIT $9) s" + k;
  };
  static const std::string sql =
      branch(0, "i.id::text AS id, p.address_line1 || ', ' || p.city AS label", "i.inspection_date::date",
             "i.inspection_date::text", "i.id",
             "inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.owner_id = "
             "$1::uuid AND i.status = 'scheduled'") +
      " UNION ALL " +
      branch(1,
             "t.id::text AS id, p.address_line1 || ', ' || p.city || COALESCE(' (' || NULLIF(tn.full_name, '') || ')', '') "
             "AS label",
             "t.end_date", "t.end_date::text", "t.id",
             "tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id LEFT JOIN tenants tn ON "
             "tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND t.end_date IS NOT NULL") +
      " UNION ALL " +
      branch(2, "r.id::text AS id, r.title AS label", "r.due_date", "r.due_date::text", "r.id",
             "reminders r WHERE r.owner_id = $1::uuid AND NOT r.completed") +
      " ORDER BY day, rank, at, id LIMIT $9";
  CalendarPageRead out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // One row past the page tells whether a later page follows.
    auto rows = q.Query(sql, {q.OwnerID(), today, end, static_cast<bool>(after), after ? after.day : today, after.rank,
                              after.at, after ? after.id : std::string("00000000-0000-0000-0000-000000000000"),
                              limit < 0 ? 1000000 : limit + 1});
    static constexpr const char* kKinds[] = {"inspection", "tenancy_end", "reminder"};
    std::string lastCursor;
    while (rows.Next()) {
      int rank = 0;
      html::CalendarEvent e;
      std::string at;
      rows.Scan(rank, e.ID, e.Label, e.DateStr, at);
      if (limit >= 0 && out.Events.size() == static_cast<size_t>(limit)) {
        out.LaterCursor = lastCursor;
        break;
      }
      e.DateStr = e.DateStr.substr(0, 10);
      e.ID = store::NormalizeID(e.ID);
      lastCursor = e.DateStr + "|" + std::to_string(rank) + "|" + at + "|" + e.ID;
      e.Kind = kKinds[std::clamp(rank, 0, 2)];
      e.LinkURL = rank == 0 ? "/app/inspections/" + e.ID : rank == 1 ? "/app/tenancies/" + e.ID : "/app/reminders";
      out.Events.push_back(std::move(e));
    }
  });
  for (auto& e : out.Events) {
    if (auto d = rent::ParseDate(e.DateStr)) {
      e.DaysUntil = static_cast<int>((*d - *start).count());
      e.DisplayDate = displayDate(*d);
    } else {
      e.DisplayDate = e.DateStr;
    }
  }
  return out;
}

std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today) {
  return loadCalendarPage(h, ownerID, today, {}, -1).Events;
}

void UICalendarPage(Handler& h, http::Request& req, http::Response& res) {
  // The calendar counts days in New Zealand for every owner.
  const std::string today = jurisdiction::GetByCode("NZ").Now(h.clock()).DateText();
  const CalendarCursor after = calendarCursor(req.Query("after"));
  CalendarPageRead page;
  try {
    page = loadCalendarPage(h, req.ctx.ownerID, today, after, html::kListPageSize);
  } catch (const std::exception& e) {
    logging::Error("UICalendarPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  html::CalendarPageData d;
  d.Events = std::move(page.Events);
  if (!page.LaterCursor.empty()) d.LaterURL = "/app/calendar?after=" + http::QueryEscape(page.LaterCursor);
  d.Continued = static_cast<bool>(after);
  render(res, req, [&](html::Html& b) { html::CalendarPage(b, req.ctx, d); });
}

}  // namespace handler
