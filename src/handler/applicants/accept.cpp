#include "handler/applicants/accept.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "handler/activity.h"
#include "handler/applicants/pipeline.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/applicants/accept.h"

namespace handler {
namespace {

constexpr std::string_view kTenancyTypes[] = {"periodic", "fixed"};
constexpr std::string_view kFrequencies[] = {"weekly", "fortnightly", "monthly"};

void notFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

struct AcceptContext {
  html::ApplicantAcceptVM vm;
  std::string propertyID, status, profileID;
  jurisdiction::Todays todays;
  std::string moveIn;
};

// The most properties the page lists; any other is found by the search.
constexpr int kAcceptListed = html::kAcceptListedProperties;

// Whether a property has no tenancy, live or draft, that has not ended by its own today ($2 on).
std::string vacantSQL() {
  return "CASE WHEN EXISTS (SELECT 1 FROM tenancies t WHERE t.property_id = p.id AND t.owner_id = p.owner_id AND "
         "(t.end_date IS NULL OR t.end_date >= " +
         jurisdiction::TodaySQL("p", 2) + ")) THEN 0 ELSE 1 END";
}

void scanOptions(store::Rows& rows, std::vector<html::AcceptPropertyOption>& out) {
  while (rows.Next()) {
    html::AcceptPropertyOption o;
    int vacant = 0;
    rows.Scan(o.ID, o.Address, vacant);
    o.ID = store::NormalizeID(o.ID);
    o.Vacant = vacant != 0;
    out.push_back(std::move(o));
  }
}

// The owner's properties the page offers, each with whether it is vacant. With a search: those whose
// picker name holds the text, by address. Without: the vacant ones by address (found among those
// the kept steps show with no tenancy running without an end, so that an account with none reads
// none), then the first ones by address with a tenancy; at most kAcceptListed either way.
void propertyOptions(store::Querier& q, const std::string& owner, AcceptContext& c) {
  std::vector<store::Arg> args{store::Arg(owner)};
  jurisdiction::AppendTodayArgs(args, c.todays);
  const std::string cols =
      "SELECT CAST(p.id AS TEXT), p.address_line1 || COALESCE(', ' || p.city, ''), " + vacantSQL() + " AS vacant";
  auto& listed = c.vm.Properties;
  if (!c.vm.Search.empty()) {
    // The property pickers' matches (read from the search index), then those rows by id.
    std::vector<std::string> ids;
    for (auto& hit : propertyPickerSearch(q, owner, c.vm.Search, kAcceptListed)) ids.push_back(std::move(hit.id));
    if (ids.empty()) return;
    static const std::string sql = cols + " FROM properties p WHERE p.owner_id = $1 AND p.id = ANY($" +
                                   std::to_string(args.size() + 1) + "::uuid[]) ORDER BY p.address_line1, p.id";
    args.emplace_back(ids);
    auto rows = q.Query(sql, args);
    scanOptions(rows, listed);
    return;
  }
  // Only a property with no tenancy running without an end can be vacant: those are read from the
  // kept steps' partial index first, so that the owner's let properties are not each tested. (Read
  // apart: in one statement PostgreSQL took the index's rows for as many as the owner's far-end
  // steps with nothing let, and joined all the owner's properties to them.)
  static const std::string unletSQL =
      "SELECT CAST(s.property_id AS TEXT) FROM property_current_tenancy_steps s WHERE s.owner_id = $1::uuid AND "
      "s.step_date = 'infinity' AND s.occupied = 0 ORDER BY s.property_id";
  std::vector<std::string> unlet;
  for (auto rows = q.Query(unletSQL, {store::Arg(owner)}); rows.Next();) rows.Scan(unlet.emplace_back());
  if (!unlet.empty()) {
    for (auto& id : unlet) id = store::NormalizeID(id);
    static const std::string sql = cols + " FROM properties p WHERE p.owner_id = $1 AND p.id = ANY($" +
                                   std::to_string(args.size() + 1) + "::uuid[]) AND " + vacantSQL() +
                                   " = 1 ORDER BY p.address_line1, p.id LIMIT " + std::to_string(kAcceptListed);
    std::vector<store::Arg> withIDs = args;
    withIDs.emplace_back(std::move(unlet));
    auto rows = q.Query(sql, withIDs);
    scanOptions(rows, listed);
  }
  if (static_cast<int>(listed.size()) >= kAcceptListed) return;
  static const std::string sql = cols +
                                 " FROM properties p WHERE p.owner_id = $1 ORDER BY p.address_line1, p.id LIMIT " +
                                 std::to_string(kAcceptListed);
  auto rows = q.Query(sql, args);
  std::vector<html::AcceptPropertyOption> first;
  scanOptions(rows, first);
  for (auto& o : first) {
    if (static_cast<int>(listed.size()) >= kAcceptListed) break;
    if (!o.Vacant) listed.push_back(std::move(o));
  }
}

// The choice the page keeps (a refused post's), added to the list when the list lacks it and it is
// one of the owner's properties.
void keepChosenOption(store::Querier& q, const std::string& owner, AcceptContext& c) {
  const std::string chosen = store::NormalizeID(c.vm.PropertyID);
  if (chosen.empty()) return;
  for (const auto& o : c.vm.Properties)
    if (o.ID == chosen) return;
  std::vector<store::Arg> args{store::Arg(owner)};
  jurisdiction::AppendTodayArgs(args, c.todays);
  static const std::string sql = "SELECT CAST(p.id AS TEXT), p.address_line1 || COALESCE(', ' || p.city, ''), " +
                                 vacantSQL() + " FROM properties p WHERE p.owner_id = $1 AND p.id = $" +
                                 std::to_string(args.size() + 1);
  args.emplace_back(chosen);
  std::vector<html::AcceptPropertyOption> found;
  auto rows = q.Query(sql, args);
  scanOptions(rows, found);
  c.vm.Properties.insert(c.vm.Properties.begin(), found.begin(), found.end());
}

// The owner's property id with its today (the account's zone when it has no place of its own);
// nullopt when id is not one of the owner's properties.
std::optional<std::string> ownedPropertyToday(store::Querier& q, const std::string& owner, const std::string& id,
                                              const jurisdiction::Todays& todays) {
  std::int64_t place = jurisdiction::kAccountPlace;
  if (!q.QueryRow("SELECT " + jurisdiction::PropertyPlaceSQL("pr") +
                      " FROM properties pr WHERE pr.id = $1 AND pr.owner_id = $2",
                  {store::Arg(id), store::Arg(owner)})
           .TryScan(place))
    return std::nullopt;
  return todays.Of(place);
}

// The start the form offers: an application's move-in date; a profile's preferred move date while
// it is ahead of `today` (the property's, else the account's); else that today. A listing's
// available date (`available`, when it has one) later than that is the start.
std::string defaultStart(const std::string& moveIn, bool application, const std::string& today,
                         const std::string& available = "") {
  const std::string wanted = moveIn.size() >= 10 ? moveIn.substr(0, 10) : "";
  const std::string start = !wanted.empty() && (application || wanted >= today) ? wanted : today;
  const std::string from = available.size() >= 10 ? available.substr(0, 10) : "";
  return from > start ? from : start;
}

// The terms to accept: of the owner's application app, or, when app is empty, of the applicant of
// the owner's live share (a profile shared directly, with no application); nullopt when there is
// neither. Without a property of its own the page offers the owner's properties.
// options: the properties to choose from are read too (to show the form), else only whether the
// page asks for one.
std::optional<AcceptContext> loadAcceptContext(Handler& h, const std::string& owner, const std::string& share,
                                               const std::string& app, const jurisdiction::Config& account,
                                               bool options, const std::string& search = "") {
  AcceptContext c;
  c.vm.Search = search;
  c.vm.ShareID = share;
  c.vm.ApplicationID = app;
  std::string moveIn, available;
  long long asking = 0, weeks = 0;
  // The place of the application's property (the account's without one).
  std::int64_t place = jurisdiction::kAccountPlace;
  bool found = false;
  c.todays = jurisdiction::Todays::At(h.clock().Now(), account);
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    if (!app.empty()) {
      static const std::string sql =
          "SELECT a.status, COALESCE(CAST(a.property_id AS TEXT), ''), CAST(p.id AS TEXT), p.full_name, p.email, "
          "CAST(a.move_in_date AS TEXT), CASE WHEN pr.address_line1 IS NULL OR pr.city IS NULL THEN '' ELSE "
          "pr.address_line1 || ', ' || pr.city END, COALESCE(pr.listing_asking_rent_cents, 0), "
          "COALESCE(pr.bond_weeks, 0), COALESCE(CAST(pr.listing_available_date AS TEXT), ''), " +
          jurisdiction::PropertyPlaceSQL("pr") +
          " FROM tenant_applications a JOIN tenant_profiles p ON p.id = a.tenant_profile_id "
          "LEFT JOIN properties pr ON pr.id = a.property_id AND pr.owner_id = a.owner_id "
          "WHERE a.id = $1 AND a.owner_id = $2";
      found = q.QueryRow(sql, {store::Arg(app), store::Arg(owner)})
                  .TryScan(c.status, c.propertyID, c.profileID, c.vm.TenantName, c.vm.TenantEmail, moveIn,
                           c.vm.PropertyAddress, asking, weeks, available, place);
    } else {
      found = q.QueryRow(
                   "SELECT CAST(p.id AS TEXT), p.full_name, p.email, CAST(p.preferred_move_date AS TEXT) FROM "
                   "profile_shares l JOIN tenant_profiles p ON p.id = l.tenant_profile_id WHERE l.id = $3 AND " +
                       applicants::LiveShareCondition("l", 1, 2),
                   {store::Arg(owner), store::Arg(applicants::NowArg(h.clock().Now())), store::Arg(share)})
                  .TryScan(c.profileID, c.vm.TenantName, c.vm.TenantEmail, moveIn);
    }
    if (found && c.propertyID.empty()) {
      c.vm.ChooseProperty = true;
      if (options) propertyOptions(q, owner, c);
    }
  });
  if (!found) return std::nullopt;
  c.moveIn = moveIn;
  c.vm.StartDate = defaultStart(moveIn, !app.empty(), c.todays.Of(place), available);
  c.vm.WeeklyRent = centsToDollars(asking);
  if (asking > 0 && weeks > 0) c.vm.BondAmount = centsToDollars(asking * weeks);
  c.vm.TenancyType = "periodic";
  c.vm.PaymentFreq = "weekly";
  return c;
}

bool finalised(const std::string& status) {
  return status == "withdrawn" || status == "rejected" || status == "approved";
}

// Refused terms: the scope rolls back.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

std::string centsToDollars(std::int64_t cents) {
  if (cents <= 0) return {};
  char buf[32];
  if (cents % 100 == 0) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(cents / 100));
  else
    std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
  return buf;
}

void UIApplicantAcceptPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  const std::string id = applicants::CanonicalID(req.Param("id"));
  if (id.empty() || owner.empty()) return notFound(res);
  // With no application named, the applicant of the share itself (a profile shared directly).
  const std::string rawApp = req.Query("application_id");
  const std::string app = applicants::CanonicalID(rawApp);
  if (app.empty() && !rawApp.empty()) return notFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  std::optional<AcceptContext> c;
  try {
    c = loadAcceptContext(h, owner, id, app, jurisdiction::ResolveAccount(*h.DB, req.ctx), true, searchText(req));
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
  const std::string rawApp = req.FormValue("application_id");
  const std::string app = applicants::CanonicalID(rawApp);
  if (app.empty() && !rawApp.empty()) return notFound(res);
  const std::string back = "/app/applicants/" + id + "?flash=";
  std::optional<AcceptContext> c;
  try {
    c = loadAcceptContext(h, owner, id, app, jurisdiction::ResolveAccount(*h.DB, req.ctx), false);
  } catch (const std::exception& e) {
    logging::Error("applicant accept: read failed", {{"err", e.what()}});
  }
  if (!c) return uiRedirect(res, req, back + "ERR:flash.invalid_application");
  if (finalised(c->status)) return uiRedirect(res, req, back + "ERR:flash.invalid_status");
  input::Form in(req);
  const std::optional<std::string> chosenProperty = in.ID({"property_id", "Property", 50});
  const std::optional<std::string> start = in.Date({"start_date", "Start date", 10});
  const std::optional<std::string> end = in.Date({"end_date", "End date", 10});
  const auto rent = in.Money({"weekly_rent", "Weekly rent", 50}, 0, INT32_MAX);
  const auto bond = in.Money({"bond_amount", "Bond", 50}, 0, INT32_MAX);
  const std::string type = in.OneOf({"tenancy_type", "Tenancy type", 20}, kTenancyTypes, "periodic");
  const std::string frequency = in.OneOf({"payment_frequency", "Payment frequency", 20}, kFrequencies, "weekly");
  if (in.ok() && start && end && *end < *start) in.Refuse("end_date", "End date: on or after the start date, please.");
  if (in.refusal()) {
    // The form again with the message and what was typed; nothing was written.
    auto& vm = c->vm;
    vm.Err = in.refusal()->message;
    vm.StartDate = input::AsTyped(model::TrimSpace(req.FormValue("start_date")));
    vm.EndDate = input::AsTyped(model::TrimSpace(req.FormValue("end_date")));
    vm.WeeklyRent = input::AsTyped(model::TrimSpace(req.FormValue("weekly_rent")));
    vm.BondAmount = input::AsTyped(model::TrimSpace(req.FormValue("bond_amount")));
    vm.TenancyType = type;
    vm.PaymentFreq = frequency;
    vm.PropertyID = chosenProperty.value_or("");
    if (vm.ChooseProperty) {
      try {
        h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
          propertyOptions(q, owner, *c);
          keepChosenOption(q, owner, *c);
        });
      } catch (const std::exception& e) {
        logging::Error("applicant accept: read failed", {{"err", e.what()}});
        return uiRedirect(res, req, back + "ERR:flash.could_not_update_status");
      }
    }
    res.status = 422;
    return render(res, req, [&](html::Html& out) { html::ApplicantAcceptPage(out, req.ctx, vm); });
  }
  // A general application or a direct share takes the property chosen on the page: any of the
  // owner's, listed or found by the search (the tenancy's writer checks the owner again).
  if (c->propertyID.empty()) {
    c->propertyID = chosenProperty.value_or("");
    std::optional<std::string> today;
    try {
      if (!c->propertyID.empty())
        h.DB->WithOwnerRead(owner,
                            [&](store::Querier& q) { today = ownedPropertyToday(q, owner, c->propertyID, c->todays); });
    } catch (const std::exception& e) {
      logging::Error("applicant accept: read failed", {{"err", e.what()}});
    }
    if (!today) return uiRedirect(res, req, back + "ERR:flash.invalid_application");
    // Without a start of its own, the chosen property's today.
    c->vm.StartDate = defaultStart(c->moveIn, !app.empty(), *today);
  }

  TenancyParams p;
  p.PropertyID = c->propertyID;
  p.StartDate = start.value_or(c->vm.StartDate);
  if (end) p.EndDate = *end;
  p.WeeklyRentCents = static_cast<std::int32_t>(rent.value_or(0));
  p.BondCents = static_cast<std::int32_t>(bond.value_or(0));
  p.TenancyType = type;
  p.PaymentFrequency = frequency;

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
      std::string application = app;
      if (application.empty()) {
        // A share accepted directly is recorded as its own approved application for the property.
        application = runtime::New();
        q.Exec(
            "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status, decided_at, "
            "created_at, updated_at) VALUES ($1, $2, $3, $4, 'approved', $5, $5, $5)",
            {store::Arg(application), store::Arg(c->profileID), store::Arg(owner), store::Arg(p.PropertyID),
             store::Arg(h.clock().Now())});
      } else if (q.Exec("UPDATE tenant_applications SET status = 'approved', decided_at = $3, updated_at = $3, "
                        "property_id = COALESCE(property_id, $4) WHERE id = $1 AND owner_id = $2 AND status NOT IN "
                        "('withdrawn', 'rejected', 'approved')",
                        {store::Arg(app), store::Arg(owner), store::Arg(h.clock().Now()), store::Arg(p.PropertyID)}) !=
                 1) {
        // The application first: exactly one row moves to approved, or nothing at all is written.
        throw Refused("application already decided");
      }
      std::string profileID, name, email, phone, dob;
      q.QueryRow(
           "SELECT CAST(p.id AS TEXT), p.full_name, p.email, p.phone, CAST(p.date_of_birth AS TEXT) FROM "
           "tenant_applications a JOIN tenant_profiles p ON p.id = a.tenant_profile_id WHERE a.id = $1 AND a.owner_id = $2",
           {store::Arg(application), store::Arg(owner)})
          .Scan(profileID, name, email, phone, dob);
      std::string tenant;
      if (!email.empty())
        q.QueryRow(
             "SELECT CAST(id AS TEXT) FROM tenants WHERE owner_id = $1 AND lower(email) = lower($2) AND "
             "deactivated_at IS NULL ORDER BY created_at, id LIMIT 1",
             {store::Arg(owner), store::Arg(email)})
            .TryScan(tenant);
      if (!tenant.empty()) {
        q.Exec(
            "UPDATE tenants SET tenant_profile_id = $3 WHERE id = $1 AND owner_id = $2 AND tenant_profile_id IS NULL",
            {store::Arg(tenant), store::Arg(owner), store::Arg(profileID)});
      } else {
        tenant = runtime::New();
        q.Exec(
            "INSERT INTO tenants (id, owner_id, full_name, email, phone, date_of_birth, tenant_profile_id) VALUES "
            "($1, $2, $3, $4, $5, $6, $7)",
            {store::Arg(tenant), store::Arg(owner), store::Arg(name),
             email.empty() ? store::Arg(nullptr) : store::Arg(email),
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
