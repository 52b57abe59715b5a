// The activity log pages.
#include "handler/dashboard/activity.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "templates/dashboard/activity.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {
namespace {

// Serves two histories: the owner's activity log, filtered and paged, and one tenancy's, which
// merges the activity log with the communications log. For the first, the request's filters, day
// and cursor become SQL fragments whose placeholders are numbered by their position in one shared
// argument list, so text and arguments must grow together. Rows are read within an owner-scoped
// read and turned into display entries with times in the owner's zone. Rendering starts only after
// the reads are done, so a database error can still be answered with a plain status.
constexpr int kTenancyLimit = 100;

// Without a first line the result is empty even when the city is known, as for an entry with no
// property.
std::string addressOf(const std::optional<std::string>& line1, const std::optional<std::string>& city) {
  if (!line1) return "";
  return *line1 + ", " + city.value_or("");
}

// The signed-in owner first, then the owner's agents by name: the people whose actions the log
// can name. Read across owners (agents are accounts of their own); a failure keeps what was read.
std::vector<html::ActorFilterOption> actorOptions(Handler& h, const std::string& owner) {
  std::vector<html::ActorFilterOption> out;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, COALESCE(NULLIF(full_name, ''), email, '') FROM owners WHERE id = $1::uuid OR "
          "(account_type = 'agent' AND agent_parent_pm_id = $1::uuid) "
          "ORDER BY CASE WHEN id = $1::uuid THEN 0 ELSE 1 END, full_name, id",
          {owner});
      while (rows.Next()) {
        html::ActorFilterOption o;
        rows.Scan(o.ID, o.Name);
        out.push_back(std::move(o));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("UIActivityList: person list", {{"err", e.what()}});
  }
  return out;
}

}  // namespace

// Converts to local time before splitting off the day, so the date is the zone's own: 12:30 UTC on
// 30 June, in a zone twelve hours ahead, shows as 1 July 00:30. The day is not padded; hours and
// minutes take two digits.
std::string activityMoment(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  auto local = zone.ToLocal(t);
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  return fmt::format("{} {} {} {:02d}:{:02d}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()),
                     hms.hours().count(), hms.minutes().count());
}

// Starts the argument list of the page's queries. An empty or malformed id adds neither condition
// nor argument, so the numbers stay dense: with only a property and an actor given they are $1 and
// $2. Callers append their own arguments afterwards and number them from the list's size. The
// column names are literals from the calls below; request text travels only as an argument.
ActivityFilters activityFilters(std::string_view tenancyID, std::string_view propertyID, std::string_view actorID) {
  ActivityFilters f;
  auto add = [&](std::string_view column, std::string_view value) {
    if (!runtime::Valid(value)) return;
    f.args.emplace_back(store::NormalizeID(value));
    f.sql += fmt::format(" AND a.{} = ${}::uuid", column, f.args.size());
  };
  add("tenancy_id", tenancyID);
  add("property_id", propertyID);
  add("actor_owner_id", actorID);
  return f;
}

// Reads the "time|id" text that the list page makes for its older link. Both halves must be valid,
// otherwise the untouched cursor is returned. The time stays as text instead of being reformatted,
// so the query's equality test compares the very digits the database printed.
ActivityCursor activityCursor(std::string_view text) {
  ActivityCursor c;
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) return c;
  const std::string_view at = text.substr(0, bar), id = text.substr(bar + 1);
  if (!store::ParseTime(at) || !runtime::Valid(id)) return c;
  c.createdAt = std::string(at);
  c.id = store::NormalizeID(id);
  return c;
}

void UIActivityList(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string tenancyID = req.Query("tenancy_id"), propertyID = req.Query("property_id"),
                    actorID = req.Query("actor_id");
  const ActivityCursor before = activityCursor(req.Query("before"));
  const jurisdiction::Zone zone = ownerJurisdiction(h, owner).Location();
  html::ActivityPageData d;
  // A day of the owner's zone: ?day= lists that day's entries alone; the day bar shows it, else today.
  const std::string today = zone.DateText(h.clock().Now());
  const auto askedDay = rent::ParseDate(req.Query("day"));
  // Compares as text, which orders like dates because the year comes first and the digits are
  // padded. A malformed or future day counts as not asked: the list is then not limited to a day
  // and the day bar shows today.
  const bool dayAsked = askedDay && rent::FormatDate(*askedDay) <= today;
  const rent::Date shownDay = dayAsked ? *askedDay : *rent::ParseDate(today);
  // Each bound is the start of its own calendar day, not 24 hours after the other, since a day
  // with a clock change lasts 23 or 25 hours. The end is exclusive in the queries, so a midnight
  // entry belongs to one day only.
  const runtime::TimePoint dayStart = zone.StartOf(std::chrono::year_month_day{shownDay}),
                           dayEnd = zone.StartOf(std::chrono::year_month_day{shownDay + std::chrono::days{1}});
  d.Day = dayAsked ? rent::FormatDate(shownDay) : "";
  d.DayShown = rent::FormatDate(shownDay);
  d.PreviousDay = rent::FormatDate(shownDay - std::chrono::days{1});
  // Stays empty when today is shown, as there is no later day to go to.
  if (d.DayShown < today) d.NextDay = rent::FormatDate(shownDay + std::chrono::days{1});
  std::string lastCursor;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      ActivityFilters f = activityFilters(tenancyID, propertyID, actorID);
      // The owner's number is kept because the list grows further. With a tenancy filter alone,
      // the tenancy is $1 and the owner $2; an asked day then takes $3 and $4 and a cursor $5 and
      // $6, or $3 and $4 when no day is asked.
      f.args.emplace_back(q.OwnerID());
      const size_t ownerParam = f.args.size();
      // The shown day's entries under the same filters, counted by the owner's time index.
      {
        // Works on a copy, because the count always needs the day's bounds while the page query
        // takes them only for an asked day. The cursor is not part of it, so the count covers the
        // whole day on every page.
        std::vector<store::Arg> args = f.args;
        args.emplace_back(dayStart);
        args.emplace_back(dayEnd);
        q.QueryRow(periodCountSQL(fmt::format("SELECT 1 FROM activity_log a WHERE a.owner_id = ${}::uuid{} AND "
                                              "a.created_at >= ${}::timestamptz AND a.created_at < ${}::timestamptz",
                                              ownerParam, f.sql, args.size() - 1, args.size())),
                   args)
            .Scan(d.DayCount);
      }
      std::string older;
      if (dayAsked) {
        f.args.emplace_back(dayStart);
        f.args.emplace_back(dayEnd);
        older = fmt::format(" AND a.created_at >= ${}::timestamptz AND a.created_at < ${}::timestamptz",
                            f.args.size() - 1, f.args.size());
      }
      // The id breaks ties between entries of the same instant, in step with the ORDER BY. With
      // the time alone, entries sharing the last row's time would be skipped at a page's edge.
      if (before) {
        f.args.emplace_back(before.createdAt);
        f.args.emplace_back(before.id);
        older += fmt::format(
            " AND (a.created_at < ${0}::timestamptz OR (a.created_at = ${0}::timestamptz AND a.id < ${1}::uuid))",
            f.args.size() - 1, f.args.size());
      }
      // One row past the page tells whether an older page follows.
      auto rows = q.Query(fmt::format("SELECT a.id::text, a.action, a.summary, a.created_at, a.tenancy_id::text, "
                                      "a.property_id::text, p.address_line1, p.city, "
                                      "COALESCE(NULLIF(o.full_name, ''), o.email, ''), a.actor_owner_id::text, "
                                      "a.actor_admin_id IS NOT NULL, a.created_at::text "
                                      "FROM activity_log a "
                                      "LEFT JOIN properties p ON p.id = a.property_id AND p.owner_id = a.owner_id "
                                      "LEFT JOIN owners o ON o.id = a.actor_owner_id "
                                      "WHERE a.owner_id = ${}::uuid{}{} ORDER BY a.created_at DESC, a.id DESC LIMIT {}",
                                      ownerParam, f.sql, older, kActivityPageSize + 1),
                          f.args);
      while (rows.Next()) {
        html::ActivityEntry e;
        std::optional<std::string> summary, tenancy, property, line1, city, actorName, actor;
        runtime::TimePoint at;
        std::string cursor;
        rows.Scan(e.ID, e.Action, summary, at, tenancy, property, line1, city, actorName, actor, e.ByOperator, cursor);
        // Reached only by the extra row, which is not shown. The cursor names the last entry kept,
        // since the next page takes strictly older ones and so begins with this row. A log that
        // exactly fills the page never gets here and offers no older link.
        if (d.Entries.size() == static_cast<size_t>(kActivityPageSize)) {
          d.OlderCursor = lastCursor + "|" + d.Entries.back().ID;
          break;
        }
        // Must follow the check above, or the cursor would pair the extra row's time with the kept
        // entry's id.
        lastCursor = cursor;
        e.Summary = summary.value_or("");
        e.CreatedAt = activityMoment(at, zone);
        e.TenancyID = tenancy.value_or("");
        e.PropertyID = property.value_or("");
        e.PropertyAddress = addressOf(line1, city);
        e.ActorName = actorName.value_or("");
        e.ActorID = actor.value_or("");
        d.Entries.push_back(std::move(e));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIActivityList: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Paged = static_cast<bool>(before) || dayAsked;
  d.TenancyID = tenancyID;
  d.PropertyID = propertyID;
  d.ActorID = actorID;
  auto& entries = d.Entries;
  // Read apart from the log, with its own error handling: if it fails, the page still appears with
  // fewer names and choices.
  auto options = actorOptions(h, owner);
  // Under row-level security the join cannot read an agent's own account row: name the actor
  // from the person list, which is read across owners.
  for (auto& e : entries)
    if (e.ActorName.empty() && !e.ActorID.empty())
      for (const auto& o : options)
        if (store::NormalizeID(o.ID) == store::NormalizeID(e.ActorID)) e.ActorName = o.Name;
  // Moved only now, because the loop above still looks names up in it.
  d.ActorOptions = std::move(options);
  render(res, req, [&](html::Html& b) { html::ActivityPage(b, req.ctx, d); });
}

void UITenancyActivity(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // A malformed id gets the same answer as an unknown tenancy, before any query runs.
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(raw);
  const std::string owner = req.ctx.ownerID;
  const jurisdiction::Zone zone = ownerJurisdiction(h, owner).Location();
  std::vector<html::ActivityEntry> entries;
  std::string address, names;
  bool isFixed = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::optional<std::string> type, line1, city, tenants;
      // A tenancy that is not the owner's is answered as missing (NotFound: 404).
      q.QueryRow(
           "SELECT t.tenancy_type, p.address_line1, p.city, "
           "(SELECT string_agg(n.full_name, ', ') FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id "
           "AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id) "
           "FROM tenancies t LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID()})
          .Scan(type, line1, city, tenants);
      isFixed = type.value_or("") == "fixed";
      address = addressOf(line1, city);
      names = tenants.value_or("");
      // Communications entries take the same columns: the type stands as the action, "note" when
      // null, and the body as the summary. Sorting and limit apply to the union, so 80 activities
      // and 60 communications give the newest 100 of the 140, whatever the mix. The property is
      // joined outside the union, which gives both kinds an address.
      auto rows = q.Query(
          "SELECT x.id, x.action, x.summary, x.at, p.address_line1, p.city, x.property_id FROM ("
          "SELECT a.id::text AS id, a.action AS action, a.summary AS summary, a.created_at AS at, "
          "a.property_id AS property_id FROM activity_log a WHERE a.tenancy_id = $1::uuid AND a.owner_id = $2::uuid "
          "UNION ALL SELECT c.id::text, COALESCE(c.entry_type, 'note'), c.body, c.logged_at, c.property_id "
          "FROM crm_log c WHERE c.tenancy_id = $1::uuid AND c.owner_id = $2::uuid) x "
          "LEFT JOIN properties p ON p.id = x.property_id AND p.owner_id = $2::uuid "
          "ORDER BY x.at DESC LIMIT " +
              std::to_string(kTenancyLimit),
          {id, q.OwnerID()});
      while (rows.Next()) {
        html::ActivityEntry e;
        std::optional<std::string> summary, pl1, pcity, property;
        runtime::TimePoint at;
        rows.Scan(e.ID, e.Action, summary, at, pl1, pcity, property);
        e.Summary = summary.value_or("");
        e.CreatedAt = activityMoment(at, zone);
        e.TenancyID = id;
        e.PropertyID = property.value_or("");
        e.PropertyAddress = addressOf(pl1, pcity);
        entries.push_back(std::move(e));
      }
    });
  } catch (const store::NotFound&) {
    // Handled ahead of the general case so that a missing tenancy does not end as a logged 500.
    return res.Error("404 page not found", 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyActivity: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenancyActivityPage(b, req.ctx, entries, id, address, names, isFixed); });
}

}  // namespace handler
