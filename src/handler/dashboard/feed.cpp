// The home page's recent activity.
#include "handler/dashboard/feed.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "jurisdiction/config.h"
#include "model/money_format.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// The SQL limits are written as 21, one more than this, and have to move with it. With 30 here and
// 21 there, feedOf would never see more than kShown rows and HasMore would stay false.
constexpr int kShown = 20;

std::string iconOf(std::string_view source) {
  if (source == "rent") return "bg-green-500";
  if (source == "crm") return "bg-blue-500";
  if (source == "activity") return "bg-gray-400";
  return "bg-gray-300";
}

}  // namespace

// Cuts at n UTF-8 code points, not bytes, so a multi-byte character is never split. The lead byte
// gives the length: 0xC3 >> 5 is 0x6, so "é" advances i by 2 and chars by 1. A byte that is no
// valid lead counts as one, which keeps the loop moving.
std::string firstChars(std::string_view s, size_t n) {
  size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short at the end of the input is dropped whole.
    if (i + len > s.size()) break;
    i += len;
    ++chars;
  }
  return std::string(s.substr(0, i));
}

std::string rentAmount(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// Days are counted between calendar dates in zone, not in spans of 24 hours: 11:50 PM seen at
// 12:10 AM is already "Yesterday, 11:50 PM".
std::string relativeTime(runtime::TimePoint t, runtime::TimePoint now, const jurisdiction::Zone& zone) {
  // Sunday comes first because c_encoding() numbers it 0.
  static constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
  auto local = zone.ToLocal(t);
  auto day = std::chrono::floor<std::chrono::days>(local);
  auto nowDay = std::chrono::floor<std::chrono::days>(zone.ToLocal(now));
  long days = (nowDay - day).count();
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  int hour = static_cast<int>(hms.hours().count());
  // Hours 0 and 12 both print as 12: 00:05 becomes "12:05 AM" and 13:05 becomes "1:05 PM".
  std::string clock =
      fmt::format("{}:{:02d} {}", hour % 12 == 0 ? 12 : hour % 12, hms.minutes().count(), hour < 12 ? "AM" : "PM");
  // Rewrapping the local day count as sys_days changes only the type, so the date and weekday stay
  // those of zone.
  std::chrono::year_month_day ymd{std::chrono::sys_days{day.time_since_epoch()}};
  const char* weekday = kWeekdays[std::chrono::weekday{std::chrono::sys_days{day.time_since_epoch()}}.c_encoding()];
  if (days == 0) return "Today, " + clock;
  if (days == 1) return "Yesterday, " + clock;
  if (days >= 7)
    return fmt::format("{} {}, {}", static_cast<unsigned>(ymd.day()),
                       html::monthShortName(static_cast<unsigned>(ymd.month())), weekday);
  return fmt::format("{} days ago, {}", days, weekday);
}

const std::string& previousSignInSQL() {
  // OFFSET 1 passes over the newest login event, so an owner with a single event gets no row.
  static const std::string sql =
      "SELECT created_at FROM login_events WHERE owner_id = $1::uuid ORDER BY created_at DESC LIMIT 1 OFFSET 1";
  return sql;
}

// The three branches must keep the same column order, which readFeedRows scans by position.
// Limiting each branch to 21 loses nothing, since a row among the newest 21 overall is also among
// the newest 21 of its own source. The LEFT JOINs keep activity and crm rows whose tenancy is
// missing, while the rent branch's inner joins drop them.
const std::string& dashboardFeedSQL() {
  static const std::string sql =
      // A tenancy is linked only while it is still the owner's (one transferred away keeps its log).
      "SELECT * FROM (SELECT * FROM (SELECT 'activity' AS source, a.summary AS summary, ta.id::text AS tenancy, "
      "NULL AS entry_type, NULL AS tenant, CAST(NULL AS bigint) AS amount, a.created_at AS ts FROM activity_log a "
      "LEFT JOIN tenancies ta ON ta.id = a.tenancy_id AND ta.owner_id = a.owner_id "
      "WHERE a.owner_id = $1::uuid AND a.created_at > $2 ORDER BY a.created_at DESC LIMIT 21) x1 "
      "UNION ALL SELECT * FROM (SELECT 'crm', c.body, tc.id::text, c.entry_type, tn.full_name, "
      "CAST(NULL AS bigint), c.logged_at FROM crm_log c LEFT JOIN tenants tn ON tn.id = c.tenant_id AND "
      "tn.owner_id = c.owner_id LEFT JOIN tenancies tc ON tc.id = c.tenancy_id AND tc.owner_id = c.owner_id "
      "WHERE c.owner_id = $1::uuid AND c.logged_at > $2 ORDER BY c.logged_at DESC LIMIT 21) x2 "
      "UNION ALL SELECT * FROM (SELECT 'rent', p.address_line1, tm.tenancy_id::text, NULL, NULL, "
      "CAST(tx.amount_cents AS bigint), tm.created_at FROM transaction_matches tm JOIN transactions tx ON tx.id = "
      "tm.transaction_id AND tx.owner_id = tm.owner_id JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = "
      "tm.owner_id JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id WHERE tm.owner_id = "
      "$1::uuid AND tm.created_at > $2 ORDER BY tm.created_at DESC LIMIT 21) x3) u ORDER BY u.ts DESC LIMIT 21";
  return sql;
}

// Without a previous sign-in the window is the last seven days.
runtime::TimePoint dashboardFeedSince(const std::optional<runtime::TimePoint>& previousSignIn, runtime::TimePoint now) {
  return previousSignIn ? *previousSignIn : now - std::chrono::hours{24 * 7};
}

namespace {

struct Raw {
  std::string source, summary, link;
  runtime::TimePoint ts;
};

// Each source's newest 21 after the since point, newest first, added to raw; the 21st only decides
// "more". A failed read throws (raw keeps the rows read before it); a row that does not scan is
// skipped.
void readFeedRows(store::Querier& q, runtime::TimePoint since, std::vector<Raw>& raw) {
  auto rows = q.Query(dashboardFeedSQL(), {q.OwnerID(), since});
  while (rows.Next()) {
    Raw r;
    // These columns can be NULL, depending on the source and on what the LEFT JOINs found.
    std::optional<std::string> summary, tenancy, type, tenant;
    std::optional<std::int64_t> amount;
    try {
      rows.Scan(r.source, summary, tenancy, type, tenant, amount, r.ts);
    } catch (const store::ScanError& e) {
      logging::Warn("dashboard feed: row skipped", {{"err", e.what()}});
      continue;
    }
    const std::string tenancyLink = tenancy ? "/app/tenancies/" + *tenancy + "/activity" : "";
    if (r.source == "activity") {
      r.summary = summary.value_or("");
      r.link = tenancy ? tenancyLink : "/app/activity";
    } else if (r.source == "crm") {
      // Email and phone entries show the tenant's name instead of the logged body; other types
      // show the body's first 80 characters.
      if (type && *type == "email")
        r.summary = "Email from " + (tenant && !tenant->empty() ? *tenant : std::string("unknown"));
      else if (type && *type == "phone") r.summary = "Phone call - " + tenant.value_or("");
      else r.summary = firstChars(summary.value_or(""), 80);
      r.link = tenancy ? tenancyLink : "/app/crm";
    } else {
      r.summary = "Rent received: " + rentAmount(amount.value_or(0)) + " - " + summary.value_or("");
      // No fallback link is needed, because the rent branch's inner join on tenancy_id rules out
      // NULL.
      r.link = "/app/tenancies/" + tenancy.value_or("");
    }
    raw.push_back(std::move(r));
  }
}

// Trims the caller's vector in place. Rows arrive newest first, so 21 rows lose the oldest and set
// HasMore, while exactly 20 leave it false.
DashboardFeed feedOf(std::vector<Raw>& raw, runtime::TimePoint now, const jurisdiction::Zone& zone) {
  DashboardFeed feed;
  if (raw.size() > size_t(kShown)) {
    raw.resize(kShown);
    feed.HasMore = true;
  }
  for (const auto& r : raw)
    feed.Items.push_back({iconOf(r.source), r.source, r.summary, r.link, relativeTime(r.ts, now, zone)});
  return feed;
}

}  // namespace

// Runs on the caller's Querier and lets a failed read throw, unlike loadDashboardFeed, which logs
// it and carries on.
DashboardFeed readDashboardFeed(store::Querier& q, const std::optional<runtime::TimePoint>& previousSignIn,
                                runtime::TimePoint now, const jurisdiction::Zone& zone) {
  std::vector<Raw> raw;
  readFeedRows(q, dashboardFeedSince(previousSignIn, now), raw);
  return feedOf(raw, now, zone);
}

DashboardFeed loadDashboardFeed(Handler& h, std::string_view ownerID) {
  // Read once, so the seven-day window and the relative labels share the same instant.
  const runtime::TimePoint now = h.clock().Now();
  std::optional<runtime::TimePoint> previous;
  try {
    h.DB->QueryRowNoRLS(previousSignInSQL(), {store::NormalizeID(ownerID)}).TryScan(previous);
  } catch (const std::exception& e) {
    // A failed lookup falls back to the seven-day window.
    previous.reset();
    logging::Warn("dashboard feed: previous sign-in", {{"err", e.what()}});
  }
  const jurisdiction::Zone zone = ownerJurisdiction(h, ownerID).Location();
  // Declared outside the try so that rows read before a failure are still shown.
  std::vector<Raw> raw;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { readFeedRows(q, dashboardFeedSince(previous, now), raw); });
  } catch (const std::exception& e) {
    logging::Warn("dashboard feed: read failed", {{"err", e.what()}});
  }
  return feedOf(raw, now, zone);
}

}  // namespace handler
