// The communications log's pages and their writes.
#include "handler/comms/ui_crm.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/comms/crm.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/search.h"
#include "jurisdiction/todays.h"
#include "money/record_counts.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"
#include "templates/comms/crm.h"
#include "templates/list_pages.h"
#include "templates/search_picker.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// The owner's properties by address: all of them, the first `limit`, or the one `id` names.
std::vector<html::CRMProperty> ownerProperties(store::Querier& q, long limit = -1, const std::string& id = {}) {
  std::vector<html::CRMProperty> out;
  std::string sql = "SELECT id::text, address_line1, COALESCE(city, '') FROM properties WHERE owner_id = $1::uuid";
  std::vector<store::Arg> args{q.OwnerID()};
  if (!id.empty()) {
    sql += " AND id = $2::uuid";
    args.emplace_back(id);
  }
  sql += " ORDER BY address_line1, id";
  if (limit >= 0) sql += " LIMIT " + std::to_string(limit);
  auto rows = q.Query(sql, args);
  while (rows.Next()) {
    html::CRMProperty p;
    rows.Scan(p.ID, p.AddressLine1, p.City);
    p.ID = store::NormalizeID(p.ID);
    out.push_back(std::move(p));
  }
  return out;
}

// The start of a local day of the zone; nothing for a text that is no date.
std::optional<jurisdiction::TimePoint> dayStart(std::string_view day, const jurisdiction::Zone& zone, int plusDays) {
  auto d = rent::ParseDate(day);
  if (!d) return std::nullopt;
  return zone.StartOf(std::chrono::year_month_day{*d + std::chrono::days{plusDays}});
}

// "DD/MM/YYYY HH:MM" of an instant read in the zone.
std::string localMinute(const jurisdiction::Zone& zone, jurisdiction::TimePoint t) {
  using namespace std::chrono;
  const auto local = floor<minutes>(zone.ToLocal(t));
  const auto day = floor<days>(local);
  const year_month_day ymd{sys_days{day.time_since_epoch()}};
  const hh_mm_ss hms{local - day};
  return fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()),
                     hms.hours().count(), hms.minutes().count());
}

// The ids of the entries the log's search reads when they are few: those whose body holds the phrase
// (the trigram index of the bodies), and those of the tenants and the properties of two id arrays.
std::string crmSearchFound(const std::string& phrase, const std::string& tenants, const std::string& properties,
                           const char* join) {
  return "SELECT id FROM crm_log_text(" + phrase + ") " + join +
         " SELECT x.id FROM crm_log x WHERE x.owner_id = $1::uuid AND x.tenant_id = ANY(" + tenants + "::uuid[]) " +
         join + " SELECT x.id FROM crm_log x WHERE x.owner_id = $1::uuid AND x.property_id = ANY(" + properties +
         "::uuid[])";
}

}  // namespace

bool crmIndexedSearch(std::string_view text) {
  size_t chars = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars >= 3;
}

std::string crmSearchPhrase(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::optional<jurisdiction::TimePoint> crmFormTime(std::string_view v, const jurisdiction::Zone& zone) {
  if (v.size() != 16 || v[10] != 'T' || v[13] != ':') return std::nullopt;
  auto d = rent::ParseDate(v.substr(0, 10));
  auto two = [&](size_t at) {
    return (v[at] >= '0' && v[at] <= '9' && v[at + 1] >= '0' && v[at + 1] <= '9')
               ? (v[at] - '0') * 10 + (v[at + 1] - '0')
               : -1;
  };
  const int hh = two(11), mm = two(14);
  if (!d || hh < 0 || hh > 23 || mm < 0 || mm > 59) return std::nullopt;
  return zone.FromLocal(jurisdiction::LocalTime{d->time_since_epoch()} + std::chrono::hours{hh} +
                        std::chrono::minutes{mm});
}

void UICRMList(Handler& h, http::Request& req, http::Response& res) {
  html::CRMPageData d;
  d.Flash = req.Query("flash");
  d.Property = req.Query("property");
  d.Query = req.Query("q");
  d.From = req.Query("from");
  d.To = req.Query("to");
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Zone zone = ownerJurisdiction(h, owner).Location();
  // FROM is filled in below: the log, or the search's matches joined to it.
  std::string sql =
      "SELECT " + std::string(kCRMColumns) +
      ", COALESCE(tn.full_name, ''), COALESCE(p.address_line1 || ', ' || COALESCE(p.city, ''), ''), "
      "c.logged_at::text FROM {} "
      "LEFT JOIN tenants tn ON tn.id = c.tenant_id AND tn.owner_id = c.owner_id "
      "LEFT JOIN properties p ON p.id = c.property_id AND p.owner_id = c.owner_id WHERE c.owner_id = $1::uuid";
  std::string from = "crm_log c";
  std::vector<store::Arg> args;
  auto add = [&](store::Arg a) {
    args.push_back(std::move(a));
    return "$" + std::to_string(args.size() + 1);
  };
  if (d.Property == "general") sql += " AND c.property_id IS NULL";
  else if (runtime::Valid(d.Property)) sql += " AND c.property_id = " + add(store::NormalizeID(d.Property)) + "::uuid";
  // The search: the tenant's name, the property's first line or the body holds the text as typed
  // (LIKE's wildcards taken literally, as in every search box). The tenants and properties that hold
  // it are read through the search index when few hold its rarest piece (listSearchMatches), their
  // entries by the log's own indexes; a text most of them hold (or of no piece of the index) has
  // each entry's name or address matched as the log is walked, which such a text soon stops. The
  // same test runs on every entry shown, whichever road found it.
  const bool sqlite = dynamic_cast<store::SQLiteStore*>(h.DB) != nullptr;
  std::optional<std::vector<std::string>> tenants, properties;
  // Few matches: read just those and order them. Many: walk the log newest first, testing each
  // entry, which soon fills a page (no index tells which is cheaper, so they are counted first).
  // PostgreSQL keeps no text index of the bodies it can use under row-level security, so it walks
  // the log: a text many entries hold stops at the page, one few hold reads the owner's log once.
  bool byIndex = false;
  if (!d.Query.empty()) {
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        tenants = listSearchMatches(q, kTenantGrams, "tenants", "tn", "full_name ILIKE $2 ESCAPE '!'", d.Query,
                                    money::tenantCount(q));
        properties = listSearchMatches(q, kPropertyGrams, "properties", "p", "address_line1 ILIKE $2 ESCAPE '!'",
                                       d.Query, money::propertyCount(q));
        if (!sqlite || !tenants || !properties || !crmIndexedSearch(d.Query)) return;
        long long n = 0;
        q.QueryRow("SELECT COUNT(*) FROM (" + crmSearchFound("$2", "$3", "$4", "UNION ALL") + " LIMIT " +
                       std::to_string(kCRMIndexedSearchMax) + ") m",
                   {q.OwnerID(), crmSearchPhrase(d.Query), *tenants, *properties})
            .Scan(n);
        byIndex = n < kCRMIndexedSearchMax;
      });
    } catch (const std::exception& e) {
      logging::Error("UICRMList: search", {{"err", e.what()}});
    }
  }
  if (!d.Query.empty()) {
    const std::string like = add(likeContains(d.Query));
    const std::string tenantIDs = tenants ? add(*tenants) : "", propertyIDs = properties ? add(*properties) : "";
    // Each entry's name and address matched in a subquery of its own row: joined, PostgreSQL's plan
    // reads every tenant and property beside the log and sorts, where the walk stops at a page.
    const std::string byTenant =
        tenants ? "c.tenant_id = ANY(" + tenantIDs + "::uuid[])"
                : "COALESCE((SELECT x.full_name ILIKE " + like +
                      " ESCAPE '!' FROM tenants x WHERE x.id = c.tenant_id AND x.owner_id = c.owner_id), FALSE)";
    const std::string byProperty =
        properties
            ? "c.property_id = ANY(" + propertyIDs + "::uuid[])"
            : "COALESCE((SELECT x.address_line1 ILIKE " + like +
                  " ESCAPE '!' FROM properties x WHERE x.id = c.property_id AND x.owner_id = c.owner_id), FALSE)";
    if (byIndex) {
      // The candidates first (CROSS JOIN keeps SQLite from walking the whole log instead).
      from = "(" + crmSearchFound(add(crmSearchPhrase(d.Query)), tenantIDs, propertyIDs, "UNION") +
             ") m CROSS JOIN crm_log c";
      sql += " AND c.id = m.id";
    }
    // The test a subquery of its own: PostgreSQL's one plan for any text (the reads' generic plans)
    // guesses that half the entries pass one, and so walks the log in its order to the page, where
    // for the test itself it guesses a few and reads all of the owner's entries to sort them.
    sql += " AND (SELECT " + byTenant + " OR " + byProperty + " OR c.body ILIKE " + like + " ESCAPE '!')";
  }
  // The month bar's count: the entries of the shown month (that of the "from" day, else today's,
  // in the owner's zone) under the property and search filters.
  const auto fromDay = rent::ParseDate(d.From);
  const std::chrono::year_month_day shown{fromDay ? *fromDay : *rent::ParseDate(zone.DateText(h.clock().Now()))};
  const std::chrono::year_month month{shown.year() / shown.month()};
  const std::chrono::year_month_day monthFirst{month / 1}, monthAfter{(month + std::chrono::months{1}) / 1};
  // Without a search the names and addresses are not read, and the owner's time index answers alone.
  std::string countRows =
      "SELECT 1" + (d.Query.empty() ? " FROM {}" + sql.substr(sql.find(" WHERE c.owner_id = $1::uuid"))
                                    : sql.substr(sql.find(" FROM {}")));
  std::vector<store::Arg> countArgs = args;
  countArgs.emplace_back(zone.StartOf(monthFirst));
  countArgs.emplace_back(zone.StartOf(monthAfter));
  // $1 is the owner, before the arguments.
  countRows += " AND c.logged_at >= $" + std::to_string(countArgs.size()) + " AND c.logged_at < $" +
               std::to_string(countArgs.size() + 1);
  countRows.replace(countRows.find("{}"), 2, from);
  const std::string countSQL = periodCountSQL(countRows);
  d.Month = rent::FormatDate(std::chrono::sys_days{monthFirst}).substr(0, 7);
  d.MonthLast = rent::FormatDate(std::chrono::sys_days{monthAfter} - std::chrono::days{1});
  d.PreviousMonth = rent::FormatDate(std::chrono::sys_days{(month - std::chrono::months{1}) / 1}).substr(0, 7);
  d.NextMonth = rent::FormatDate(std::chrono::sys_days{monthAfter}).substr(0, 7);
  // The dates are the owner's local days; a text that is no date filters nothing.
  if (auto from = dayStart(d.From, zone, 0)) sql += " AND c.logged_at >= " + add(*from);
  if (auto to = dayStart(d.To, zone, 1)) sql += " AND c.logged_at < " + add(*to);
  // A page at a time, newest first: the entries older than the cursor (the last one shown, as its
  // stored time and id), and one row past the page to tell whether an older page follows.
  const std::string cursor = req.Query("before");
  if (const size_t bar = cursor.find('|');
      bar != std::string::npos && store::ParseTime(cursor.substr(0, bar)) && runtime::Valid(cursor.substr(bar + 1))) {
    const std::string at = add(cursor.substr(0, bar)), id = add(store::NormalizeID(cursor.substr(bar + 1)));
    sql += " AND (c.logged_at < " + at + "::timestamptz OR (c.logged_at = " + at + "::timestamptz AND c.id < " + id +
           "::uuid))";
    d.Paged = true;
  }
  sql += " ORDER BY c.logged_at DESC, c.id DESC LIMIT " + std::to_string(kCRMPageSize + 1);
  sql.replace(sql.find("{}"), 2, from);
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::vector<store::Arg> all{store::Arg(q.OwnerID())};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<store::Arg> counted{store::Arg(q.OwnerID())};
      counted.insert(counted.end(), countArgs.begin(), countArgs.end());
      q.QueryRow(countSQL, counted).Scan(d.MonthCount);
      auto rows = q.Query(sql, all);
      std::string lastAt;
      while (rows.Next()) {
        model::CRMEntry e;
        std::optional<std::string> property, tenant, tenancy;
        std::string at;
        rows.Scan(e.ID, e.OwnerID, property, tenant, tenancy, e.EntryType, e.Body, e.LoggedAt, e.CreatedAt,
                  e.TenantName, e.PropertyAddress, at);
        if (d.Entries.size() == static_cast<size_t>(kCRMPageSize)) {
          d.OlderCursor = lastAt + "|" + d.Entries.back().ID;
          break;
        }
        lastAt = at;
        e.ID = store::NormalizeID(e.ID);
        d.LoggedAt.push_back(localMinute(zone, e.LoggedAt));
        d.Entries.push_back(std::move(e));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UICRMList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  try {
    // The filter's properties: one more than a line of pills holds makes the filter a search,
    // with the chosen property alone.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      d.Properties = ownerProperties(q, html::kPickerListMax + 1);
      if (d.Properties.size() <= static_cast<size_t>(html::kPickerListMax)) return;
      d.ManyProperties = true;
      d.Properties.clear();
      if (runtime::Valid(d.Property)) d.Properties = ownerProperties(q, 1, store::NormalizeID(d.Property));
    });
  } catch (const std::exception& e) {
    logging::Error("UICRMList: properties", {{"err", e.what()}});
  }
  render(res, req, [&](html::Html& out) { html::CRMPage(out, req.ctx, d); });
}

void UICRMNew(Handler& h, http::Request& req, http::Response& res) {
  html::CRMFormData d;
  const std::string& owner = req.ctx.ownerID;
  const std::string tenancy = req.Query("tenancy_id");
  // Read before the scope (the store is not re-entered): each tenancy is current on its property's today.
  const auto todays = jurisdiction::TodayArgs(jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner)));
  bool found = true;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      if (!tenancy.empty()) {
        found = runtime::Valid(tenancy) &&
                q.QueryRow(
                     "SELECT property_id::text, tenant_id::text FROM tenancies WHERE id = $1::uuid AND "
                     "owner_id = $2::uuid",
                     {store::NormalizeID(tenancy), q.OwnerID()})
                    .TryScan(d.PropertyID, d.TenantID);
        if (!found) return;
        d.TenancyID = store::NormalizeID(tenancy);
        d.PropertyID = store::NormalizeID(d.PropertyID);
        d.TenantID = store::NormalizeID(d.TenantID);
      }
      // One more choice than a list holds makes the field a search holding the chosen one alone.
      const long many = html::kPickerListMax + 1;
      d.Properties = ownerProperties(q, many);
      if (d.Properties.size() > static_cast<size_t>(html::kPickerListMax)) {
        d.PropertySearch = true;
        d.Properties = d.PropertyID.empty() ? std::vector<html::CRMProperty>{} : ownerProperties(q, 1, d.PropertyID);
      }
      // Each tenant with the property of a live tenancy current on that property's today ($2 on).
      const std::string sql =
          "SELECT tn.id::text, tn.full_name, COALESCE(tc.property_id::text, '') FROM tenants tn "
          "LEFT JOIN tenancies tc ON tc.tenant_id = tn.id AND tc.owner_id = tn.owner_id AND " +
          tenancy::LiveTenancySQL("tc") + " AND (tc.end_date IS NULL OR tc.end_date >= (SELECT " +
          jurisdiction::TodaySQL("pc", 2) +
          " FROM properties pc WHERE pc.id = tc.property_id AND pc.owner_id = tc.owner_id)) "
          "WHERE tn.owner_id = $1::uuid";
      const auto withTodays = [&](std::vector<store::Arg> args) {
        args.insert(args.begin() + 1, todays.begin(), todays.end());
        return args;
      };
      const auto read = [&](const std::string& tail, store::Args args) {
        auto rows = q.Query(sql + tail, args);
        while (rows.Next()) {
          html::CRMTenantOption t;
          rows.Scan(t.ID, t.FullName, t.PropertyID);
          t.ID = store::NormalizeID(t.ID);
          if (!t.PropertyID.empty()) t.PropertyID = store::NormalizeID(t.PropertyID);
          d.Tenants.push_back(std::move(t));
        }
      };
      // The tenants counted up to one more than a list holds, from the index by owner.
      std::int64_t tenants = 0;
      q.QueryRow("SELECT COUNT(*) FROM (SELECT 1 FROM tenants WHERE owner_id = $1::uuid LIMIT " + std::to_string(many) +
                     ") x",
                 {q.OwnerID()})
          .Scan(tenants);
      if (tenants <= html::kPickerListMax) return read(" ORDER BY tn.full_name, tn.id", withTodays({q.OwnerID()}));
      d.TenantSearch = true;
      if (!d.TenantID.empty())
        read(" AND tn.id = $" + std::to_string(2 + jurisdiction::kAccountPlace + 1) + "::uuid LIMIT 1",
             withTodays({q.OwnerID(), d.TenantID}));
    });
  } catch (const std::exception& e) {
    logging::Error("UICRMNew", {{"err", e.what()}});
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& out) { html::CRMFormPage(out, req.ctx, d); });
}

void UICRMCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  NewCRMEntry e;
  e.EntryType = req.FormValue("entry_type");
  e.Body = req.FormValue("body");
  if (e.EntryType.empty() || e.Body.empty()) return res.Error("entry_type and body required", 422);
  if (auto r = input::Check{}
                   .Text({"entry_type", "Entry type", 50}, e.EntryType)
                   .Text({"body", "Note", 20000}, e.Body)
                   .refusal())
    return res.Error(r->message, 422);
  e.Visibility = crmVisibility(req.FormValue("visibility"));
  e.LoggedAt = h.clock().Now();
  // The form's time is a wall-clock time where the owner is.
  if (auto t = crmFormTime(req.FormValue("logged_at"), ownerJurisdiction(h, owner).Location())) e.LoggedAt = *t;
  auto opt = [&](const char* name) {
    std::string v = req.FormValue(name);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
  };
  e.PropertyID = opt("property_id");
  e.TenantID = opt("tenant_id");
  e.TenancyID = opt("tenancy_id");
  CRMInsert got = CRMInsert::UnknownLink;
  try {
    model::CRMEntry out;
    h.DB->WithOwner(owner, [&](store::Querier& q) { got = insertCRMEntry(q, e, out); });
  } catch (const std::exception& ex) {
    logging::Error("UICRMCreate", {{"err", ex.what()}});
    return res.Error("database error", 500);
  }
  if (got == CRMInsert::UnknownLink) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/crm?flash=flash.activity_logged");
}

void UICRMDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  bool deleted = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) { deleted = deleteCRMEntry(q, store::NormalizeID(raw)); });
  } catch (const std::exception& e) {
    logging::Error("CRM delete failed", {{"id", raw}, {"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!deleted) return res.Error(kNotFound, 404);
  res.status = 200;
}

}  // namespace handler
