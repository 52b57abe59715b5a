// The calendar.
#include "handler/dashboard/calendar.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "handler/helpers.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {
namespace {

// "Wed 5 Mar 2025".
std::string displayDate(rent::Date d) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::chrono::year_month_day ymd{d};
  std::chrono::weekday wd{d};
  return fmt::format("{} {} {} {}", kDays[wd.c_encoding()], static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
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

namespace {

// The days after a day.
std::string plusDays(const std::string& day, int n) {
  return rent::FormatDate(*rent::ParseDate(day) + std::chrono::days{n});
}

// The three sources of the calendar over the days $2 to $3 (both included), each as
// "FROM ... WHERE ..." naming the owner ($1), with the place of the today the event is read against
// (its property's jurisdiction, or the account's). Inspections are compared on their stored text (a
// date, or a date and time on SQLite) against the days' bounds, so the owner's date index reads
// the period's rows alone.
struct CalendarSource {
  int rank;
  const char* select;  // the id and the label
  const char* day;     // the event's day
  const char* at;      // its own time, as text
  const char* id;
  const char* order;  // the index's order of the same rows
  const char* from;   // with $D for the day after the period
};
constexpr CalendarSource kSources[] = {
    {0, "i.id::text AS id, p.address_line1 || ', ' || p.city AS label", "i.inspection_date::date",
     "i.inspection_date::text", "i.id", "i.inspection_date, i.id",
     "inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.owner_id = $1::uuid "
     "AND i.status = 'scheduled' AND i.inspection_date >= $2::date AND i.inspection_date < $D::date"},
    {1,
     "t.id::text AS id, p.address_line1 || ', ' || p.city || COALESCE(' (' || NULLIF(tn.full_name, '') || ')', '') AS "
     "label",
     "t.end_date", "t.end_date::text", "t.id", "t.end_date, t.id",
     "tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id LEFT JOIN tenants tn ON tn.id = "
     "t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND t.end_date >= $2::date AND t.end_date <= "
     "$3::date"},
    // A reminder is about the property it names, else its tenancy's property.
    {2, "r.id::text AS id, r.title AS label", "r.due_date", "r.due_date::text", "r.id", "r.due_date, r.id",
     "reminders r$P WHERE r.owner_id = $1::uuid AND NOT r.completed AND r.due_date >= $2::date AND r.due_date <= "
     "$3::date"},
};
constexpr char kReminderProperty[] =
    " LEFT JOIN tenancies rt ON rt.id = r.tenancy_id AND rt.owner_id = r.owner_id LEFT JOIN properties p ON p.id = "
    "COALESCE(r.property_id, rt.property_id) AND p.owner_id = r.owner_id";

// The source's rows; with `zoned` (the todays in use differ), those within the window of their own
// today, over the parameters from `todays` on. Without, the period's bounds are the window's.
std::string fromOf(const CalendarSource& c, int dayAfter, int todays, bool zoned) {
  std::string from = c.from;
  if (const size_t d = from.find("$D"); d != std::string::npos) from.replace(d, 2, "$" + std::to_string(dayAfter));
  if (const size_t p = from.find("$P"); p != std::string::npos) from.replace(p, 2, zoned ? kReminderProperty : "");
  return zoned ? from + " AND " + jurisdiction::WithinDaysSQL(c.day, "p", todays) : from;
}

// The parameters of the todays, where the statement reads them.
void addTodays(std::vector<store::Arg>& args, const CalendarDays& days) {
  if (days.Uniform()) return;
  for (auto& a : jurisdiction::WithinDaysArgs(days, kCalendarWindowDays)) args.push_back(std::move(a));
}

// The period's events, counted in SQL in the caller's transaction.
std::int64_t countIn(store::Querier& q, const CalendarDays& days, const CalendarPeriod& period,
                     const std::string& dayAfter) {
  static const auto sql = [](bool zoned) {
    std::string s = "SELECT ";
    for (const auto& c : kSources) {
      if (c.rank) s += " + ";
      s += "(SELECT COUNT(*) FROM " + fromOf(c, 4, 5, zoned) + ")";
    }
    return s;
  };
  static const std::string plain = sql(false), zoned = sql(true);
  std::vector<store::Arg> args{q.OwnerID(), period.From, period.To, dayAfter};
  addTodays(args, days);
  std::int64_t n = 0;
  q.QueryRow(days.Uniform() ? plain : zoned, args).Scan(n);
  return n;
}

}  // namespace

CalendarWindow calendarWindow(const std::string& today) {
  if (!rent::ParseDate(today)) throw std::invalid_argument("calendar: bad today " + today);
  return {today, plusDays(today, kCalendarWindowDays)};
}

CalendarWindow calendarWindow(Handler& h, const std::string& ownerID, CalendarDays& days) {
  CalendarWindow w = calendarWindow(days.Account());
  if (days.Uniform()) return w;
  // While some zone is on another day: the places of the owner's properties, a probe of the
  // owner's place index each (not a read of every property). A place none of them is in holds no
  // event: on the account's day.
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { days = days.OwnPlaces(q); });
  return {days.Earliest(), plusDays(days.Latest(), kCalendarWindowDays)};
}

CalendarPageRead loadCalendarPage(Handler& h, const std::string& ownerID, const std::string& today,
                                  const CalendarCursor& after, int limit) {
  const CalendarWindow w = calendarWindow(today);
  return loadCalendarPeriod(h, ownerID, jurisdiction::Todays::On(today), {w.First, w.Last}, after, limit);
}

CalendarPageRead loadCalendarPeriod(Handler& h, const std::string& ownerID, const CalendarDays& days,
                                    const CalendarPeriod& period, const CalendarCursor& after, int limit,
                                    std::int64_t* count) {
  auto first = rent::ParseDate(period.From), last = rent::ParseDate(period.To);
  if (!first || !last) throw std::invalid_argument("calendar: bad days " + period.From + " " + period.To);
  // The three sources in one statement, each in the calendar's order (the day, the source, its own
  // time, the id) from the cursor on, each with the page's limit, merged in the same order: a page
  // reads its own rows, not the whole period's.
  static const auto sql = [](bool zoned) {
    std::string s;
    const std::string place = zoned ? jurisdiction::PropertyPlaceSQL("p") : std::to_string(jurisdiction::kAccountPlace);
    for (const auto& c : kSources) {
      const std::string k = std::to_string(c.rank), day = c.day, at = c.at, id = c.id;
      if (!s.empty()) s += " UNION ALL ";
      s += "SELECT * FROM (SELECT " + k + " AS rank, " + c.select + ", " + day + " AS day, " + at + " AS at, " + place +
           " AS place FROM " + fromOf(c, 10, 11, zoned) + " AND (NOT $4 OR " + day + " > $5::date OR (" + day +
           " = $5::date AND (" + k + " > $6 OR (" + k + " = $6 AND (" + at + " > $7 OR (" + at + " = $7 AND " + id +
           " > $8::uuid)))))) ORDER BY " + c.order + " LIMIT $9) s" + k;
    }
    return s + " ORDER BY day, rank, at, id LIMIT $9";
  };
  static const std::string plain = sql(false), zoned = sql(true);
  // A cursor before the period reads the period from its start.
  const bool cursor = after && after.day >= period.From;
  // The day after the period, for the inspections' bound.
  const std::string dayAfter = rent::FormatDate(*last + std::chrono::days{1});
  std::vector<store::Arg> args{std::string(),
                               period.From,
                               period.To,
                               cursor,
                               cursor ? after.day : period.From,
                               after.rank,
                               after.at,
                               cursor ? after.id : std::string("00000000-0000-0000-0000-000000000000"),
                               limit < 0 ? 1000000 : limit + 1,
                               dayAfter};
  addTodays(args, days);
  CalendarPageRead out;
  std::vector<std::int64_t> places;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    args[0] = q.OwnerID();
    // One row past the page tells whether a later page follows.
    auto rows = q.Query(days.Uniform() ? plain : zoned, args);
    if (count) *count = countIn(q, days, period, dayAfter);
    static constexpr const char* kKinds[] = {"inspection", "tenancy_end", "reminder"};
    std::string lastCursor;
    while (rows.Next()) {
      int rank = 0;
      std::int64_t place = 0;
      html::CalendarEvent e;
      std::string at;
      rows.Scan(rank, e.ID, e.Label, e.DateStr, at, place);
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
      places.push_back(place);
    }
  });
  for (std::size_t i = 0; i < out.Events.size(); ++i) {
    auto& e = out.Events[i];
    auto d = rent::ParseDate(e.DateStr);
    auto today = rent::ParseDate(days.Of(places[i]));
    if (d && today) {
      e.DaysUntil = static_cast<int>((*d - *today).count());
      e.DisplayDate = displayDate(*d);
    } else {
      e.DisplayDate = e.DateStr;
    }
  }
  return out;
}

CalendarPeriod calendarPeriod(const CalendarWindow& window, std::string_view from) {
  const auto start = rent::ParseDate(window.First), end = rent::ParseDate(window.Last);
  if (!start || !end) throw std::invalid_argument("calendar: bad window " + window.First + " " + window.Last);
  rent::Date first = *start;
  if (auto asked = rent::ParseDate(from); asked && *asked > *start && *asked <= *end) first = *asked;
  const rent::Date last = std::min(*end, first + std::chrono::days{kCalendarPeriodDays - 1});
  CalendarPeriod p{rent::FormatDate(first), rent::FormatDate(last), {}, {}};
  if (first > *start) p.Earlier = rent::FormatDate(std::max(*start, first - std::chrono::days{kCalendarPeriodDays}));
  if (last < *end) p.Later = rent::FormatDate(last + std::chrono::days{1});
  return p;
}

std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today) {
  return loadCalendarPage(h, ownerID, today, {}, -1).Events;
}

void UICalendarPage(Handler& h, http::Request& req, http::Response& res) {
  // Each event on the days of its property's zone, the others on the account's: every zone's today
  // read once for the page, and the window from the earliest of them in use to the latest's end.
  CalendarDays days;
  CalendarWindow window;
  try {
    days = jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    window = calendarWindow(h, req.ctx.ownerID, days);
  } catch (const std::exception& e) {
    logging::Error("UICalendarPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const std::string& today = window.First;
  const CalendarPeriod period = calendarPeriod(window, req.Query("from"));
  const CalendarCursor after = calendarCursor(req.Query("after"));
  html::CalendarPageData d;
  CalendarPageRead page;
  try {
    page = loadCalendarPeriod(h, req.ctx.ownerID, days, period, after, html::kListPageSize, &d.Count);
  } catch (const std::exception& e) {
    logging::Error("UICalendarPage: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Events = std::move(page.Events);
  if (d.Events.empty() && d.Count == 0) {
    // An empty period: whether anything at all is scheduled from it to the window's end (one row read).
    try {
      d.NothingLater = loadCalendarPeriod(h, req.ctx.ownerID, days, {period.From, window.Last}, {}, 1).Events.empty();
    } catch (const std::exception& e) {
      logging::Error("UICalendarPage: db error", {{"err", e.what()}});
      return res.Error("database error", 500);
    }
  }
  const std::string fromPart = period.From == today ? "" : "&from=" + period.From;
  if (!page.LaterCursor.empty()) d.LaterURL = "/app/calendar?after=" + http::QueryEscape(page.LaterCursor) + fromPart;
  d.Continued = static_cast<bool>(after) && after.day >= period.From;
  d.From = period.From;
  d.To = period.To;
  d.FirstPeriod = period.From == today;
  if (!d.FirstPeriod) d.PeriodURL = "/app/calendar?from=" + period.From;
  if (!period.Earlier.empty())
    d.EarlierPeriodURL = period.Earlier == today ? "/app/calendar" : "/app/calendar?from=" + period.Earlier;
  if (!period.Later.empty()) d.LaterPeriodURL = "/app/calendar?from=" + period.Later;
  d.FromDisplay = displayDate(*rent::ParseDate(period.From));
  d.ToDisplay = displayDate(*rent::ParseDate(period.To));
  render(res, req, [&](html::Html& b) { html::CalendarPage(b, req.ctx, d); });
}

}  // namespace handler
