// The operator dashboard: its windows in New Zealand time, its figures (one operator-scope read
// transaction, each figure under a savepoint of it) and the page.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "handler/helpers.h"
#include "handler/overlord/console.h"
#include "jurisdiction/config.h"
#include "kept/platform_totals.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

const jurisdiction::Zone& nz() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

std::string dateText(std::chrono::year_month_day d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

// The Monday on or before a date.
std::chrono::year_month_day mondayOf(std::chrono::year_month_day d) {
  using namespace std::chrono;
  const sys_days sd(d);
  const unsigned fromMonday = (weekday(sd).c_encoding() + 6) % 7;
  return year_month_day(sd - days(fromMonday));
}

}  // namespace

DashboardWindows dashboardWindows(runtime::TimePoint now) {
  using namespace std::chrono;
  const auto& z = nz();
  const year_month_day today = z.DateOf(now);
  DashboardWindows w;
  w.todayStart = z.StartOf(today);
  w.weekStart = z.StartOf(mondayOf(today));
  w.monthStart = z.StartOf(today.year() / today.month() / day(1));
  w.today = dateText(today);
  w.days30Ago = dateText(year_month_day(sys_days(today) - days(30)));
  w.signupsFrom = now - hours(24 * 56);
  return w;
}

runtime::TimePoint weekStartNZ(runtime::TimePoint t) { return nz().StartOf(mondayOf(nz().DateOf(t))); }

std::string weekLabel(runtime::TimePoint t) {
  const auto d = mondayOf(nz().DateOf(t));
  return fmt::format("{:02d} {}", static_cast<unsigned>(d.day()),
                     html::monthShortName(static_cast<unsigned>(d.month())));
}

OverlordStats overlordStats(store::Store& db, runtime::TimePoint now) {
  OverlordStats s;
  const DashboardWindows w = dashboardWindows(now);
  // The figures' statements under one operator-scope read transaction, each under its own
  // savepoint: a failing one leaves its figures 0 and the transaction usable for the rest. Each
  // reads a few rows of the platform totals the database keeps, so the page reads them one after
  // another on its own thread and connection: handing them to other threads and connections cost
  // more than the statements, and eight pages at once queued for each other's connections.
  auto guarded = [](store::Querier& q, const char* figure, const std::function<void(store::Querier&)>& fn) {
    try {
      store::Savepoint(q, [&](store::Querier& q) { fn(q); });
    } catch (const std::exception& e) {
      logging::Warn("OverlordDashboard: figure failed", {{"figure", figure}, {"err", e.what()}});
    }
  };
  auto count = [&](store::Querier& q, const char* figure, std::int64_t& out, std::string_view sql,
                   store::Args args = {}) {
    guarded(q, figure, [&](store::Querier& q) {
      std::int64_t n = 0;
      q.QueryRow(sql, args).Scan(n);
      out = n;
    });
  };
  // The oldest of the times the platform figures shown are as of (now for those worked here).
  std::optional<runtime::TimePoint> asOf;
  auto workedAt = [&](runtime::TimePoint t) { asOf = asOf ? std::min(*asOf, t) : t; };
  try {
    db.WithAdminRead([&](store::Querier& q) {
      // The ledger's figures as the scheduled job last worked them out (every ten minutes), worked
      // out here while the job has not run yet: the three transaction counts fail or stand together,
      // and the rent received (each credit dated in the window, once per match) on its own.
      std::optional<kept::PlatformLedgerTotals> ledger;
      guarded(q, "Transactions", [&](store::Querier& q) {
        ledger = kept::ReadPlatformLedgerTotals(q);
        if (ledger) {
          s.TotalRentReceived30DaysCents = ledger->received30DaysCents;
        } else {
          ledger.emplace();
          q.QueryRow(kept::PlatformLedgerLinesSQL()).Scan(ledger->lines, ledger->matched, ledger->ignored);
        }
        workedAt(ledger->asOf != runtime::TimePoint{} ? ledger->asOf : now);
        s.TotalTransactions = ledger->lines;
        s.MatchedTransactions = ledger->matched;
        s.IgnoredTransactions = ledger->ignored;
      });
      if (!ledger || ledger->asOf == runtime::TimePoint{})
        count(q, "TotalRentReceived30DaysCents", s.TotalRentReceived30DaysCents, kept::PlatformLedgerReceivedSQL(),
              {w.days30Ago});
      // The account and sign-in counts in one statement: one pass over each table (a week can start
      // before the month does, so the sign-ins are read from the earlier of the two); they fail or
      // stand together.
      guarded(q, "Counts", [&](store::Querier& q) {
        const runtime::TimePoint loginsFrom = std::min(w.weekStart, w.monthStart);
        q.QueryRow(
             "SELECT o.total, o.cloud_landlords, o.pm, "
             "l.today, l.week, l.month, l.active_week, l.active_month FROM "
             "(SELECT COUNT(*) AS total, COUNT(*) FILTER (WHERE COALESCE(account_type, 'landlord') = 'landlord' AND "
             "COALESCE(plan, '') <> 'self_hosted') AS cloud_landlords, "
             "COUNT(*) FILTER (WHERE account_type = 'pm') AS pm FROM owners) o, "
             "(SELECT COUNT(*) FILTER (WHERE created_at >= $1) AS today, COUNT(*) FILTER (WHERE created_at >= $2) AS week, "
             "COUNT(*) FILTER (WHERE created_at >= $3) AS month, "
             "COUNT(DISTINCT owner_id) FILTER (WHERE created_at >= $2) AS active_week, "
             "COUNT(DISTINCT owner_id) FILTER (WHERE created_at >= $3) AS active_month "
             "FROM login_events WHERE created_at >= $4) l",
             {w.todayStart, w.weekStart, w.monthStart, loginsFrom})
            .Scan(s.TotalOwners, s.CloudLandlords, s.PMAccounts, s.LoginsToday, s.LoginsThisWeek, s.LoginsThisMonth,
                  s.ActiveThisWeek, s.ActiveThisMonth);
      });
      // The property and tenancy figures as the scheduled job last worked them out (every ten
      // minutes), with the time they are as of; worked out here while the job has not run yet. They
      // fail or stand together.
      guarded(q, "Tenancies", [&](store::Querier& q) {
        std::optional<kept::PlatformTenancyTotals> t = kept::ReadPlatformTenancyTotals(q);
        if (!t) {
          t = kept::WorkPlatformTenancyTotals(q, w.today, w.days30Ago);
          t->asOf = now;
        }
        s.TotalProperties = t->properties;
        s.TotalTenancies = t->tenancies;
        s.ActiveTenancies = t->active;
        s.TotalRentDue30DaysCents = t->rentDue30DaysCents;
        workedAt(t->asOf);
      });
      guarded(q, "RecentOwners", [&](store::Querier& q) {
        std::vector<html::RecentOwner> list;
        auto rows = q.Query(
            "SELECT id::text, email, COALESCE(full_name, '') FROM owners ORDER BY created_at DESC, id LIMIT 10");
        while (rows.Next()) {
          html::RecentOwner o;
          rows.Scan(o.ID, o.Email, o.FullName);
          list.push_back(std::move(o));
        }
        s.RecentOwners = std::move(list);
      });
      guarded(q, "SignupsByWeek", [&](store::Querier& q) {
        // Week buckets made here, in New Zealand time: Monday 00:00 to Monday 00:00.
        std::map<runtime::TimePoint, html::WeekCount> weeks;
        auto rows = q.Query("SELECT created_at FROM owners WHERE created_at >= $1", {w.signupsFrom});
        while (rows.Next()) {
          runtime::TimePoint at;
          rows.Scan(at);
          auto& wc = weeks[weekStartNZ(at)];
          if (wc.Week.empty()) wc.Week = weekLabel(at);
          ++wc.Count;
        }
        s.SignupsByWeek.clear();
        for (auto& [start, wc] : weeks) s.SignupsByWeek.push_back(std::move(wc));
      });
    });
  } catch (const std::exception& e) {
    logging::Warn("OverlordDashboard: scope failed", {{"err", e.what()}});
  }
  // WaitlistCount: a count of its own, outside any transaction.
  try {
    db.QueryRowNoRLS("SELECT COUNT(*) FROM waitlist_signups").Scan(s.WaitlistCount);
  } catch (const std::exception&) {
    s.WaitlistCount = 0;
  }
  const auto local = nz().ToLocal(asOf.value_or(now));
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::minutes>(local - day));
  const std::chrono::year_month_day d(day);
  s.PlatformFiguresAsOf =
      fmt::format("{:02d}:{:02d} on {} {} {}", time.hours().count(), time.minutes().count(),
                  static_cast<unsigned>(d.day()), html::monthShortName(static_cast<unsigned>(d.month())),
                  static_cast<int>(d.year()));
  s.UnmatchedTransactions = s.TotalTransactions - s.MatchedTransactions - s.IgnoredTransactions;
  if (s.UnmatchedTransactions < 0) s.UnmatchedTransactions = 0;
  return s;
}

void OverlordDashboard(Handler& h, http::Request& req, http::Response& res) {
  const OverlordStats s = overlordStats(*h.DB, h.clock().Now());
  AdminInfo info = overlordAdminInfo(h, req);
  html::OverlordShell shell{"Dashboard", info.name, info.isSuperAdmin, req.Query("flash"), req.Query("flashErr")};
  html::DashboardView v;
  v.appEnv = h.cfg().AppEnv;
  v.version = std::string(buildinfo::kVersion);
  v.testPattern = "test-*@example.com";
  v.cleanTestUsers = html::routeExists(req.ctx, "/overlord/clean-test-users", "POST");
  v.demoEmail = demoEmailSetting();
  render(res, req, [&](html::Html& p) { html::OverlordDashboardPage(p, req.ctx, shell, s, v); });
}

}  // namespace handler
