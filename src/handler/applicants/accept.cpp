#include "handler/applicants/accept.h"

#include <optional>

#include "handler/activity.h"
#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicants/accept.h"

namespace handler {
namespace {

void notFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

struct AcceptContext {
  html::ApplicantAcceptVM vm;
  std::string propertyID, status;
};

// The application of the owner with its profile and property; nullopt when there is none.
std::optional<AcceptContext> loadAcceptContext(Handler& h, const std::string& owner, const std::string& share,
                                               const std::string& app) {
  AcceptContext c;
  c.vm.ShareID = share;
  c.vm.ApplicationID = app;
  std::string moveIn;
  long long asking = 0, weeks = 0;
  bool found = false;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    found = q.QueryRow(
                 "SELECT a.status, COALESCE(CAST(a.property_id AS TEXT), ''), p.full_name, p.email, "
                 "CAST(a.move_in_date AS TEXT), CASE WHEN pr.address_line1 IS NULL OR pr.city IS NULL THEN '' ELSE "
                 "pr.address_line1 || ', ' || pr.city END, COALESCE(pr.listing_asking_rent_cents, 0), "
                 "COALESCE(pr.bond_weeks, 0) FROM tenant_applications a JOIN tenant_profiles p ON p.id = a.tenant_profile_id "
                 "LEFT JOIN properties pr ON pr.id = a.property_id AND pr.owner_id = a.owner_id "
                 "WHERE a.id = $1 AND a.owner_id = $2",
                 {store::Arg(app), store::Arg(owner)})
                .TryScan(c.status, c.propertyID, c.vm.TenantName, c.vm.TenantEmail, moveIn, c.vm.PropertyAddress, asking, weeks);
  });
  if (!found) return std::nullopt;
  c.vm.StartDate = moveIn.size() >= 10 ? moveIn.substr(0, 10)
                                       : jurisdiction::Zone::Named("Pacific/Auckland").DateText(h.clock().Now());
  c.vm.WeeklyRent = centsToDollars(asking);
  if (asking > 0 && weeks > 0) c.vm.BondAmount = centsToDollars(asking * weeks);
  c.vm.TenancyType = "periodic";
  c.vm.PaymentFreq = "weekly";
  return c;
}

bool finalised(const std::string& status) { return status == "withdrawn" || status == "rejected" || status == "approved"; }

// Refused terms: the scope rolls back.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

std::string centsToDollars(std::int64_t cents) {
  if (cents <= 0) return {};
  char buf[32];
  if (cents % 100 == 0) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(cents / 100));
  else std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
  return buf;
}

void UIApplicantAcceptPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return notFound(res);
  const std::string app = applicants::CanonicalID(req.Query("application_id"));
  if (app.empty()) return notFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  std::optional<AcceptContext> c;
  try {
    c = loadAcceptContext(h, owner, id, app);
  } catch (const std::exception& e) {
    logging::Error("applicant accept: read failed", {{"err", e.what()}});
  }
  if (!c) return uiRedirect(res, req, back + "ERR:flash.invalid_application");
  if (finalised(c->status)) return uiRedirect(res, req, back + "ERR:flash.invalid_status");
  render(res, req, [&](html::Html& out) { html::ApplicantAcceptPage(out, req.ctx, c->vm); });
}

void UIApplicantAcceptCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return notFound(res);
  const std::string app = applicants::CanonicalID(req.FormValue("application_id"));
  if (app.empty()) return notFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  std::optional<AcceptContext> c;
  try {
    c = loadAcceptContext(h, owner, id, app);
  } catch (const std::exception& e) {
    logging::Error("applicant accept: read failed", {{"err", e.what()}});
  }
  if (!c || c->propertyID.empty()) return uiRedirect(res, req, back + "ERR:flash.invalid_application");
  if (finalised(c->status)) return uiRedirect(res, req, back + "ERR:flash.invalid_status");

  TenancyParams p;
  p.PropertyID = c->propertyID;
  p.StartDate = model::TrimSpace(req.FormValue("start_date"));
  if (p.StartDate.empty()) p.StartDate = c->vm.StartDate;
  const std::string end = model::TrimSpace(req.FormValue("end_date"));
  if (!end.empty()) p.EndDate = end;
  auto cents = [&](const char* field) -> std::int32_t {
    auto v = model::ParseMoneyCents(model::TrimSpace(req.FormValue(field)));
    return v && *v >= 0 && *v <= INT32_MAX ? static_cast<std::int32_t>(*v) : 0;
  };
  p.WeeklyRentCents = cents("weekly_rent");
  p.BondCents = cents("bond_amount");
  p.TenancyType = req.FormValue("tenancy_type") == "fixed" ? "fixed" : "periodic";
  p.PaymentFrequency = req.FormValue("payment_frequency");
  if (p.PaymentFrequency.empty()) p.PaymentFrequency = "weekly";

  std::string tenancyID;
  try {
    // Real dates, an end not before the start, and a frequency rent is kept in.
    const auto start = model::ParseDate(p.StartDate);
    if (!start) throw Refused("start date");
    if (p.EndDate) {
      const auto e = model::ParseDate(*p.EndDate);
      if (!e || *e < *start) throw Refused("end date");
    }
    if (p.PaymentFrequency != "weekly" && p.PaymentFrequency != "fortnightly" && p.PaymentFrequency != "monthly")
      throw Refused("payment frequency");
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The application first: exactly one row moves to approved, or nothing at all is written.
      if (q.Exec("UPDATE tenant_applications SET status = 'approved', decided_at = $3, updated_at = $3 WHERE id = $1 "
                 "AND owner_id = $2 AND status NOT IN ('withdrawn', 'rejected', 'approved')",
                 {store::Arg(app), store::Arg(owner), store::Arg(h.clock().Now())}) != 1)
        throw Refused("application already decided");
      std::string profileID, name, email, phone, dob;
      q.QueryRow("SELECT CAST(p.id AS TEXT), p.full_name, p.email, p.phone, CAST(p.date_of_birth AS TEXT) FROM "
                 "tenant_applications a JOIN tenant_profiles p ON p.id = a.tenant_profile_id WHERE a.id = $1 AND a.owner_id = $2",
                 {store::Arg(app), store::Arg(owner)})
          .Scan(profileID, name, email, phone, dob);
      std::string tenant;
      if (!email.empty())
        q.QueryRow("SELECT CAST(id AS TEXT) FROM tenants WHERE owner_id = $1 AND lower(email) = lower($2) AND "
                   "deactivated_at IS NULL ORDER BY created_at, id LIMIT 1",
                   {store::Arg(owner), store::Arg(email)})
            .TryScan(tenant);
      if (!tenant.empty()) {
        q.Exec("UPDATE tenants SET tenant_profile_id = $3 WHERE id = $1 AND owner_id = $2 AND tenant_profile_id IS NULL",
               {store::Arg(tenant), store::Arg(owner), store::Arg(profileID)});
      } else {
        tenant = runtime::New();
        q.Exec("INSERT INTO tenants (id, owner_id, full_name, email, phone, date_of_birth, tenant_profile_id) VALUES "
               "($1, $2, $3, $4, $5, $6, $7)",
               {store::Arg(tenant), store::Arg(owner), store::Arg(name), email.empty() ? store::Arg(nullptr) : store::Arg(email),
                phone.empty() ? store::Arg(nullptr) : store::Arg(phone),
                dob.size() >= 10 ? store::Arg(dob.substr(0, 10)) : store::Arg(nullptr), store::Arg(profileID)});
      }
      p.TenantID = tenant;
      tenancyID = createTenancyTx(q, p, Activation::Draft, h.clock());
      logActivityTx(q, &req.ctx, owner, tenancyID, p.PropertyID, "tenancy.draft_from_application",
                    "Created draft tenancy from accepted application");
    });
  } catch (const std::exception& e) {
    logging::Warn("applicant accept: nothing written", {{"err", e.what()}});
    return uiRedirect(res, req, back + "ERR:flash.could_not_update_status");
  }
  uiRedirect(res, req, "/app/tenancies/" + tenancyID + "?flash=flash.tenancy_drafted_from_application");
}

}  // namespace handler
