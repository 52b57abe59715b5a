// The applicant's open homes: the page, registering and cancelling. A viewing is open to a profile
// while it is a scheduled open home still to come, for a property the profile has an application
// for that is neither withdrawn nor rejected; every statement names the profile.
#include "handler/portals/applicant_viewings.h"
#include "templates/helpers.h"

#include <cstdio>

#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/applicant_viewings.h"

namespace handler {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// The viewing under alias v is open to the profile in parameter profileParam at the instant in
// parameter nowParam.
std::string openToProfile(int profileParam, int nowParam) {
  // Both parameters are bind positions, not values: openToProfile(1, 2) yields $1::uuid for the
  // profile and $2 for the instant. The caller must bind in that order and number its own
  // parameters around them.
  const std::string p = "$" + std::to_string(profileParam) + "::uuid", n = "$" + std::to_string(nowParam);
  // The comparison is strict, so a viewing that starts exactly at the given instant is already
  // closed. EXISTS keeps one row per viewing even when the profile has several applications for
  // the property.
  return "v.viewing_type = 'open_home' AND v.status = 'scheduled' AND v.scheduled_at > " + n +
         " AND EXISTS (SELECT 1 FROM tenant_applications a WHERE a.tenant_profile_id = " + p +
         " AND a.property_id = v.property_id AND a.status NOT IN ('withdrawn', 'rejected'))";
}

// "Sat 21 Jun 2025, 10:00" in New Zealand time.
std::string whenText(TimePoint t) {
  // Static, so the zone is looked up on the first call and reused afterwards.
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto local = nz.ToLocal(t);
  // Flooring the local time, not the UTC instant, gives the New Zealand date: 22:00 UTC on 20 June
  // is 10:00 on 21 June there, and local - day is then 10 hours.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  // The weekday depends on the date alone. c_encoding() counts from Sunday as 0, which is why
  // kDays starts with "Sun".
  const std::chrono::weekday wd{std::chrono::sys_days{ymd}};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02u %s %d, %02d:%02d", std::string(kDays[wd.c_encoding()]).c_str(),
                unsigned(ymd.day()), std::string(html::monthShortName(unsigned(ymd.month()))).c_str(), int(ymd.year()),
                int(hms.hours().count()), int(hms.minutes().count()));
  return buf;
}

void applicantViewingsNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

}  // namespace

// A failed load is logged and the page is still rendered, with whatever rows were read before the
// error.
void UIApplicantViewingsPage(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::ApplicantViewing> rows;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The LEFT JOIN keeps a viewing whose owner row is absent, with an empty landlord name. The
      // last column ignores cancelled attendance, so such a viewing shows as not registered.
      auto r = q.Query(
          "SELECT v.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), v.scheduled_at, "
          "v.duration_minutes, COALESCE(o.full_name, o.email, ''), EXISTS (SELECT 1 FROM viewing_attendees t WHERE "
          "t.viewing_id = v.id AND t.tenant_profile_id = $1::uuid AND t.status <> 'cancelled') FROM viewings v JOIN "
          "properties p ON p.id = v.property_id LEFT JOIN owners o ON o.id = v.owner_id WHERE " +
              openToProfile(1, 2) + " ORDER BY v.scheduled_at, v.id",
          {req.ctx.profileID, h.clock().Now()});
      while (r.Next()) {
        html::ApplicantViewing v;
        TimePoint at{};
        r.Scan(v.ID, v.PropertyAddress, at, v.DurationMinutes, v.LandlordName, v.Registered);
        v.When = whenText(at);
        rows.push_back(std::move(v));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("applicant viewings: load failed", {{"err", e.what()}});
  }
  const std::string flash = req.Query("flash");
  render(res, req, [&](html::Html& out) { html::ApplicantViewingsPage(out, req.ctx, flash, rows); });
}

// Checks that the viewing is open to the profile, then upserts one attendee row per viewing and
// profile. On a conflict the existing row keeps its id and created_at, while status, name, email
// and updated_at are overwritten, so repeating the request adds no second row.
void UIApplicantViewingRegister(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  // A malformed id stops here with a 404, before it can reach the ::uuid cast in the SQL.
  if (!runtime::Valid(id)) return applicantViewingsNotFound(res);
  const std::string& profile = req.ctx.profileID;
  // Read once, so the openness test and the stored timestamps use the same instant.
  const TimePoint now = h.clock().Now();
  bool ok = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string owner;
      // The page may be stale, so openness is tested again here. No matching row leaves ok false
      // and ends in the failure flash.
      if (!q.QueryRow("SELECT v.owner_id::text FROM viewings v WHERE v.id = $3::uuid AND " + openToProfile(1, 2),
                      {profile, now, store::NormalizeID(id)})
               .TryScan(owner))
        return;
      std::string name, email;
      // A ScanError here does not block the registration; the fallback name below covers an empty
      // one, and an empty email is stored as NULL.
      try {
        q.QueryRow("SELECT COALESCE(full_name, ''), COALESCE(email, '') FROM tenant_profiles WHERE id = $1::uuid",
                   {profile})
            .TryScan(name, email);
      } catch (const store::ScanError&) {
      }
      if (name.empty()) name = "Applicant";
      // A registration cancelled before counts again.
      q.Exec(
          "INSERT INTO viewing_attendees (id, viewing_id, owner_id, tenant_profile_id, name, email, status, created_at, "
          "updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, 'registered', $7, $7) ON CONFLICT "
          "(viewing_id, tenant_profile_id) DO UPDATE SET status = 'registered', name = excluded.name, email = "
          "excluded.email, updated_at = excluded.updated_at",
          {runtime::New(), store::NormalizeID(id), owner, profile, name,
           email.empty() ? std::nullopt : std::optional(email), now});
      ok = true;
    });
  } catch (const std::exception& e) {
    logging::Error("applicant viewing register failed", {{"err", e.what()}});
    // ok may already be true if WithAdmin throws after the lambda has finished, so it is reset.
    ok = false;
  }
  uiRedirect(res, req,
             ok ? "/apply/viewings?flash=flash.viewing_registered"
                : "/apply/viewings?flash=ERR:flash.viewing_register_failed");
}

// Cancelling does not require the viewing to be open, so it still works after the start time or
// once the application is withdrawn.
void UIApplicantViewingCancel(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!runtime::Valid(id)) return applicantViewingsNotFound(res);
  long long changed = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Rows already cancelled are excluded, so a second cancel changes 0 rows and reports not
      // registered.
      changed = q.Exec(
          "UPDATE viewing_attendees SET status = 'cancelled', updated_at = $3 WHERE viewing_id = $1::uuid AND "
          "tenant_profile_id = $2::uuid AND status <> 'cancelled'",
          {store::NormalizeID(id), req.ctx.profileID, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("applicant viewing cancel failed", {{"err", e.what()}});
    return uiRedirect(res, req, "/apply/viewings?flash=ERR:flash.viewing_cancel_failed");
  }
  uiRedirect(res, req,
             changed > 0 ? "/apply/viewings?flash=flash.viewing_cancelled"
                         : "/apply/viewings?flash=ERR:flash.viewing_not_registered");
}

}  // namespace handler
