// The new-tenancy wizard's pages and posts.
#include "handler/tenancies/new_tenancy_wizard.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auth/input_rules.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_data.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_tx.h"
#include "handler/tenants/tenants.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "model/money.h"
#include "model/property.h"
#include "model/property_form.h"
#include "model/tenant.h"
#include "model/text.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/tenancies/new_tenancy_wizard.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// The most the wizard takes, as the tenancy form does.
constexpr std::int64_t kMaxRentCents = 100'000'00;    // $100,000 a week
// In cents this is 100,000,000, and the rent cap is 10,000,000. Both are far below the largest
// 32-bit value, 2,147,483,647, which readCents relies on when it narrows an accepted amount to
// std::int32_t. A cap raised past that value would need a wider return type there.
constexpr std::int64_t kMaxBondCents = 1'000'000'00;  // $1,000,000

// Messages are looked up before the redirect, so the err parameter carries the finished text and
// not its key. The step pages show err as it arrives and do no lookup of their own.
std::string msg(const http::Request& req, std::string_view key) { return html::T(req.ctx, key); }

// A 303 makes the browser follow a refused post with a GET, so reloading the page doesn't post
// again. The typed address isn't carried back.
void bounceToStep1(http::Response& res, const http::Request& req, std::string_view key) {
  res.Redirect("/new-tenancy?err=" + http::QueryEscape(msg(req, key)), 303);
}

// The property has to travel with the message, because step 2 redirects to the start without a
// valid property_id. The tenant entries aren't carried back.
void bounceToStep2(http::Response& res, const http::Request& req, std::string_view propertyID, std::string_view key) {
  res.Redirect("/new-tenancy?step=2&property_id=" + http::QueryEscape(propertyID) +
                   "&err=" + http::QueryEscape(msg(req, key)),
               303);
}

// Back to the terms with the message and every non-empty entry as posted, keys in alphabetical order.
void bounceToStep3(http::Response& res, const http::Request& req, std::string_view propertyID,
                   std::string_view tenantID, std::string_view key) {
  // These four keys are present on each bounce. The step page needs both ids, or it redirects to
  // the start.
  std::vector<std::pair<std::string, std::string>> kv{{"step", "3"},
                                                      {"property_id", std::string(propertyID)},
                                                      {"tenant_id", std::string(tenantID)},
                                                      {"err", msg(req, key)}};
  // These names must match the query keys renderNewTenancyStep3 reads; a term missing from either
  // list comes back blank after a refusal.
  for (const char* f : {"tenancy_type", "payment_frequency", "weekly_rent", "bond_amount", "start_date", "end_date"}) {
    std::string v = req.FormValue(f);
    if (!v.empty()) kv.emplace_back(f, std::move(v));
  }
  // Pairs sort by key first, and the keys here are distinct, so the values don't affect the order.
  std::sort(kv.begin(), kv.end());
  http::Values v;
  for (auto& [k, val] : kv) v.Add(k, val);
  res.Redirect("/new-tenancy?" + v.Encode(), 303);
}

// Each list is read to one row past what a select offers (html::kPickerListMax): a longer one
// becomes a search.
constexpr std::int64_t kListRead = html::kPickerListMax + 1;

// Returns up to kListRead rows, and the caller takes a full count as the sign to offer a search. A
// row that can't be scanned is skipped so that one bad record doesn't empty the list. The vector
// lives outside the try, so after a failed read the page is still drawn, with whatever rows were
// collected before the error.
std::vector<model::Property> loadOwnerProperties(Handler& h, const std::string& owner) {
  std::vector<model::Property> out;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows =
          q.Query("SELECT " + std::string(model::propertyColumns) +
                      " FROM properties WHERE properties.owner_id = $1::uuid ORDER BY properties.address_line1, "
                      "properties.id LIMIT $2",
                  {q.OwnerID(), kListRead});
      while (rows.Next()) {
        model::Property p;
        try {
          model::scanProperty(p, rows);
        } catch (const store::ScanError&) {
          continue;
        }
        out.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("new-tenancy: load properties", {{"err", e.what()}});
  }
  return out;
}

// Works like loadOwnerProperties, but leaves out deactivated tenants, which tenantBelongsToOwner
// would refuse as well. Sorting by id after the name keeps tenants of the same name in a fixed
// order.
std::vector<model::Tenant> loadOwnerTenants(Handler& h, const std::string& owner) {
  std::vector<model::Tenant> out;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query("SELECT " + std::string(model::tenantColumns) +
                              " FROM tenants WHERE tenants.owner_id = $1::uuid AND tenants.deactivated_at IS NULL "
                              "ORDER BY tenants.full_name, tenants.id LIMIT $2",
                          {q.OwnerID(), kListRead});
      while (rows.Next()) {
        model::Tenant t;
        try {
          model::scanTenant(t, rows);
        } catch (const store::ScanError&) {
          continue;
        }
        out.push_back(std::move(t));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("new-tenancy: load tenants", {{"err", e.what()}});
  }
  return out;
}

// A property of the owner that is in use (not archived); false on any error.
bool propertyBelongsToOwner(Handler& h, const std::string& propertyID, const std::string& owner) {
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT EXISTS(SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid AND "
           "archived_at IS NULL)",
           {propertyID, q.OwnerID()})
          .Scan(found);
    });
  } catch (const std::exception&) {
    return false;
  }
  return found;
}

// An active tenant of the owner; false on any error.
bool tenantBelongsToOwner(Handler& h, const std::string& tenantID, const std::string& owner) {
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT EXISTS(SELECT 1 FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid AND "
           "deactivated_at IS NULL)",
           {tenantID, q.OwnerID()})
          .Scan(found);
    });
  } catch (const std::exception&) {
    return false;
  }
  return found;
}

// The property's latest tenancy by start date; nothing when there is none or the read fails.
std::optional<html::ExistingTenancyInfo> loadLatestTenancyForProperty(Handler& h, const std::string& owner,
                                                                      const std::string& propertyID) {
  // The tenancy is still running on its property's today, in the property's jurisdiction.
  const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
  html::ExistingTenancyInfo e;
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The order of the arguments matters: the property is $1, the owner $2, and the values for
      // each jurisdiction's today are appended from $3 on, which is the position given to TodaySQL
      // below.
      std::vector<store::Arg> args{propertyID, q.OwnerID()};
      jurisdiction::AppendTodayArgs(args, todays);
      // TryScan gives false when the property has no tenancy, which isn't an error here. A missing
      // end date is read as an empty string. The last column is true for an open-ended tenancy or
      // one that ends after today, so a tenancy ending on 30 June is no longer counted as running
      // on 30 June itself. The id in the ordering settles ties between equal start dates.
      found = q.QueryRow(
                   "SELECT t.id::text, tn.full_name, t.start_date::text, COALESCE(t.end_date::text, ''), "
                   "(t.end_date IS NULL OR t.end_date > " +
                       jurisdiction::TodaySQL("p", 3) +
                       ") FROM tenancies t "
                       "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                       "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                       "WHERE t.property_id = $1::uuid AND t.owner_id = $2::uuid "
                       "ORDER BY t.start_date DESC, t.id LIMIT 1",
                   args)
                  .TryScan(e.TenancyID, e.TenantName, e.StartDate, e.EndDate, e.IsActive);
    });
  } catch (const std::exception& e) {
    logging::Warn("new-tenancy: latest tenancy", {{"err", e.what()}});
    return std::nullopt;
  }
  if (!found) return std::nullopt;
  return e;
}

// This is also where the other pages and posts send a request whose ids are missing or unusable,
// so it must draw without any parameter. A preselected property and a message are optional.
void renderNewTenancyStep1(Handler& h, http::Request& req, http::Response& res) {
  html::NewTenancyWizardData d;
  d.CurrentStep = 1;
  d.SelectedPropertyID = store::NormalizeID(req.Query("property_id"));
  d.ErrMsg = req.Query("err");
  d.Properties = loadOwnerProperties(h, req.ctx.ownerID);
  // Equality is enough because the query's LIMIT is kListRead. Reaching it means there is at least
  // one property more than a select offers, so the partial list is dropped and the page searches
  // instead.
  if (static_cast<std::int64_t>(d.Properties.size()) == kListRead) {
    d.Properties.clear();
    d.PropertySearch = true;
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        // With the list gone, the page has no name to show for a property already selected, so it
        // is read on its own. When none is found ChosenProperty stays unset and the search starts
        // empty.
        if (auto name = ownedPropertyPickerName(q, d.SelectedPropertyID))
          d.ChosenProperty = html::PickerChoice{d.SelectedPropertyID, std::move(*name)};
      });
    } catch (const std::exception& e) {
      logging::Warn("new-tenancy: chosen property", {{"err", e.what()}});
    }
  }
  render(res, req, [&](html::Html& b) { html::NewTenancyWizardStep1(b, req.ctx, d); });
}

// Step 2 can't work without a property, so a missing or malformed id goes back to the start. Apart
// from that, failed reads are logged and the page is drawn with what could be loaded.
void renderNewTenancyStep2(Handler& h, http::Request& req, http::Response& res) {
  const std::string rawProperty = req.Query("property_id");
  if (!runtime::Valid(rawProperty)) return res.Redirect("/new-tenancy", 303);
  html::NewTenancyWizardData d;
  d.CurrentStep = 2;
  d.PropertyID = store::NormalizeID(rawProperty);
  d.SelectedTenantID = store::NormalizeID(req.Query("tenant_id"));
  d.ErrMsg = req.Query("err");
  d.Tenants = loadOwnerTenants(h, req.ctx.ownerID);
  // The same test as for properties in step 1: a full read means the list is too long for a select
  // and is replaced by a search.
  if (static_cast<std::int64_t>(d.Tenants.size()) == kListRead) {
    d.Tenants.clear();
    d.TenantSearch = true;
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        // The tenant is optional in the query. Malformed text must stop here, because the ::uuid
        // cast in the statement would fail on it and log a warning for a plain empty choice.
        if (!runtime::Valid(d.SelectedTenantID)) return;
        std::string name;
        if (q.QueryRow("SELECT full_name FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid AND "
                       "deactivated_at IS NULL",
                       {d.SelectedTenantID, q.OwnerID()})
                .TryScan(name))
          d.ChosenTenant = html::PickerChoice{d.SelectedTenantID, std::move(name)};
      });
    } catch (const std::exception& e) {
      logging::Warn("new-tenancy: chosen tenant", {{"err", e.what()}});
    }
  }
  // This is information for the page only. Whether the new days clash with another tenancy is
  // decided in UINewTenancyWizardCommit, against all the property's tenancies and not just the
  // latest.
  d.ExistingTenancy = loadLatestTenancyForProperty(h, req.ctx.ownerID, d.PropertyID);
  render(res, req, [&](html::Html& b) { html::NewTenancyWizardStep2(b, req.ctx, d); });
}

// Draws from the query alone and reads nothing from the database, hence the unnamed handler. It
// checks just the form of the two ids; whether they belong to the owner is tested when the terms
// are posted. The terms are filled from the keys bounceToStep3 sends, so a refused post shows its
// entries again.
void renderNewTenancyStep3(Handler&, http::Request& req, http::Response& res) {
  const std::string rawProperty = req.Query("property_id"), rawTenant = req.Query("tenant_id");
  if (!runtime::Valid(rawProperty) || !runtime::Valid(rawTenant)) return res.Redirect("/new-tenancy", 303);
  html::NewTenancyWizardData d;
  d.CurrentStep = 3;
  d.PropertyID = store::NormalizeID(rawProperty);
  d.TenantID = store::NormalizeID(rawTenant);
  d.TenancyType = req.Query("tenancy_type");
  d.PaymentFrequency = req.Query("payment_frequency");
  d.WeeklyRent = req.Query("weekly_rent");
  d.BondAmount = req.Query("bond_amount");
  d.StartDate = req.Query("start_date");
  d.EndDate = req.Query("end_date");
  d.ErrMsg = req.Query("err");
  render(res, req, [&](html::Html& b) { html::NewTenancyWizardStep3(b, req.ctx, d); });
}

// An amount field through the money reader: empty is 0; nothing for unreadable, negative or above max.
std::optional<std::int32_t> readCents(const std::string& raw, std::int64_t max) {
  std::string text = model::TrimSpace(raw);
  // Blank and unreadable are kept apart: a blank bond means no bond and is accepted as 0, while
  // the commit refuses a blank rent through its own test for an amount above 0.
  if (text.empty()) return 0;
  auto cents = model::ParseTypedMoneyCents(text);
  // The upper bound comes before the cast below, which would otherwise cut off large amounts. An
  // amount equal to max is accepted.
  if (!cents || *cents < 0 || *cents > max) return std::nullopt;
  return static_cast<std::int32_t>(*cents);
}

// The match is exact, including case, so "Weekly" isn't accepted for "weekly".
bool oneOf(std::string_view v, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Thrown inside the commit's transaction when the new tenancy's days meet another of the property's.
struct Overlap {};
// The bond goes beyond what the property's Act allows at the rent (tenancy::BondAboveCap).
struct BondCapped {};

}  // namespace

// Any step other than "2" or "3", including none, gives the first page.
void UINewTenancyWizard(Handler& h, http::Request& req, http::Response& res) {
  const std::string step = req.Query("step");
  if (step == "2") return renderNewTenancyStep2(h, req, res);
  if (step == "3") return renderNewTenancyStep3(h, req, res);
  renderNewTenancyStep1(h, req, res);
}

// The mode field selects between two paths: "pick" takes an existing property, and any other value
// adds one. Both end in a redirect to step 2 with the property's id, and a refusal goes back to
// step 1.
void UINewTenancyWizardProperty(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  if (req.FormValue("mode") == "pick") {
    const std::string raw = req.FormValue("property_id");
    if (runtime::Valid(raw)) {
      const std::string id = store::NormalizeID(raw);
      if (propertyBelongsToOwner(h, id, owner)) return res.Redirect("/new-tenancy?step=2&property_id=" + id, 303);
    }
    // A malformed id, another owner's property, an archived one and a failed lookup share this
    // message, so the answer doesn't tell which it was.
    return bounceToStep1(res, req, "newtenancy.err_pick_property");
  }
  const std::string line1 = model::TrimSpace(req.FormValue("address_line1"));
  const std::string city = model::TrimSpace(req.FormValue("city"));
  const std::string postcode = model::TrimSpace(req.FormValue("postcode"));
  const std::string suburb = model::TrimSpace(req.FormValue("suburb"));
  // Only the street line and city are required here. An empty suburb is stored as no value, an
  // empty postcode as an empty string.
  if (line1.empty() || city.empty()) return bounceToStep1(res, req, "newtenancy.err_address_required");
  {
    // The property form's rules of these texts.
    model::PropertyRequest typed;
    // The request object exists just to run the shared check. The insert below uses the same
    // trimmed texts, so what was checked is what is stored.
    typed.AddressLine1 = line1;
    typed.City = city;
    typed.Postcode = postcode;
    if (!suburb.empty()) typed.Suburb = suburb;
    if (auto r = checkPropertyRequest(typed))
      return res.Redirect("/new-tenancy?err=" + http::QueryEscape(r->message), 303);
  }
  // The address id is kept only when the address list holds it under the typed line.
  std::optional<std::int64_t> linz = verifiedLinzID(h, model::parseInt64(req.FormValue("linz_address_id")), line1);
  std::optional<std::string> suburbCol;
  if (!suburb.empty()) suburbCol = suburb;
  // The step asks for no country or state: the property is in the account's jurisdiction (its
  // state too, for an Australian account), never the site's the request came by.
  const std::string id = runtime::New();
  try {
    // Resolving the account sits inside the try as well, so a failure there ends in the same log
    // entry and message as a failed insert.
    const jurisdiction::Config& account = jurisdiction::ResolveAccount(*h.DB, req.ctx);
    std::optional<std::string> state;
    // For any country but Australia the state column is left without a value.
    if (account.Country == "AU") state = account.Code;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // $2 is used twice: the owner is also recorded as title owner. $8 and $9 are optionals and
      // may carry no value.
      q.Exec(
          "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, suburb, city, postcode, "
          "property_type, country, state, linz_address_id) VALUES ($1::uuid, $2::uuid, $2::uuid, $3, $4, $5, $6, "
          "'residential', $7, $8, $9)",
          {id, q.OwnerID(), line1, suburbCol, city, postcode, account.Country, state, linz});
    });
  } catch (const std::exception& e) {
    // The cause goes to the log, while the browser gets a general message.
    logging::Error("UINewTenancyWizardProperty: insert", {{"err", e.what()}, {"owner", owner}});
    return bounceToStep1(res, req, "newtenancy.err_property_save");
  }
  res.Redirect("/new-tenancy?step=2&property_id=" + id, 303);
}

// The property posted from step 2's hidden field is tested before either mode runs, so no tenant
// is added on the way to a property the owner can't use. Then "pick" takes an active tenant, any
// other mode adds one, and both lead to step 3 with the two ids.
void UINewTenancyWizardTenant(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string rawProperty = req.FormValue("property_id");
  if (!runtime::Valid(rawProperty)) return res.Redirect("/new-tenancy", 303);
  const std::string propertyID = store::NormalizeID(rawProperty);
  if (!propertyBelongsToOwner(h, propertyID, owner)) return res.Redirect("/new-tenancy", 303);
  if (req.FormValue("mode") == "pick") {
    const std::string raw = req.FormValue("tenant_id");
    if (runtime::Valid(raw)) {
      const std::string id = store::NormalizeID(raw);
      if (tenantBelongsToOwner(h, id, owner))
        return res.Redirect("/new-tenancy?step=3&property_id=" + propertyID + "&tenant_id=" + id, 303);
    }
    return bounceToStep2(res, req, propertyID, "newtenancy.err_pick_tenant");
  }
  const std::string name = model::TrimSpace(req.FormValue("full_name"));
  if (name.empty()) return bounceToStep2(res, req, propertyID, "newtenancy.err_name_required");
  // The address is normalised before it is tested for emptiness and checked, so the same text is
  // compared, checked and stored.
  const std::string email = auth::normalizeEmail(req.FormValue("email"));
  const std::string phone = model::TrimSpace(req.FormValue("phone"));
  // One way of contact is enough; the post is refused just when both are empty.
  if (email.empty() && phone.empty()) return bounceToStep2(res, req, propertyID, "newtenancy.err_contact_required");
  // The tenant form's rules of these texts.
  if (auto r = input::Check{}
                   .Text(tenantfields::kFullName, name)
                   .Email(tenantfields::kEmail, email)
                   .Text(tenantfields::kPhone, phone)
                   .refusal())
    return res.Redirect("/new-tenancy?step=2&property_id=" + http::QueryEscape(propertyID) +
                            "&err=" + http::QueryEscape(r->message),
                        303);
  // The contact that wasn't given is stored as no value and not as an empty string.
  std::optional<std::string> emailCol, phoneCol;
  if (!email.empty()) emailCol = email;
  if (!phone.empty()) phoneCol = phone;
  const std::string id = runtime::New();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email, phone) VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
             {id, q.OwnerID(), name, emailCol, phoneCol});
    });
  } catch (const std::exception& e) {
    logging::Error("UINewTenancyWizardTenant: insert", {{"err", e.what()}, {"owner", owner}});
    return bounceToStep2(res, req, propertyID, "newtenancy.err_tenant_save");
  }
  res.Redirect("/new-tenancy?step=3&property_id=" + propertyID + "&tenant_id=" + id, 303);
}

// The ids and terms come from the browser, so the earlier steps prove nothing here and each is
// checked again. Checks run from the ids to the dates and amounts, and each refusal of a term
// returns to step 3 with the entries kept. Only after these does the transaction open, for the two
// tests that need stored data and then the writes.
void UINewTenancyWizardCommit(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string rawProperty = req.FormValue("property_id"), rawTenant = req.FormValue("tenant_id");
  if (!runtime::Valid(rawProperty) || !runtime::Valid(rawTenant)) return res.Redirect("/new-tenancy", 303);
  const std::string propertyID = store::NormalizeID(rawProperty), tenantID = store::NormalizeID(rawTenant);
  if (!propertyBelongsToOwner(h, propertyID, owner) || !tenantBelongsToOwner(h, tenantID, owner))
    return res.Redirect("/new-tenancy", 303);
  auto bounce = [&](std::string_view key) { bounceToStep3(res, req, propertyID, tenantID, key); };

  const std::string start = req.FormValue("start_date");
  if (start.empty()) return bounce("newtenancy.err_start_required");
  std::string type = req.FormValue("tenancy_type");
  // Blank choices take defaults before the test below, so only a value that is present and unknown
  // is refused.
  if (type.empty()) type = "periodic";
  std::string frequency = req.FormValue("payment_frequency");
  if (frequency.empty()) frequency = "weekly";
  if (!oneOf(type, {"periodic", "fixed"}) || !oneOf(frequency, {"weekly", "fortnightly", "monthly"}))
    return bounce("newtenancy.err_type_frequency");
  const std::string endText = req.FormValue("end_date");
  std::optional<std::string> end;
  if (!endText.empty()) end = endText;
  // Once both texts have parsed as dates, comparing them as text follows the calendar, given the
  // year-first form. The end must be later than the start: 2025-07-01 to 2025-07-01 is refused,
  // 2025-07-01 to 2025-07-02 passes. Without an end date the tenancy is open-ended.
  if (!rent::ParseDate(start) || (end && (!rent::ParseDate(*end) || *end <= start)))
    return bounce("newtenancy.err_dates");
  // The rent as entered, per period of the chosen frequency (the rent service keeps its weekly
  // equivalent beside it).
  const auto perPeriod = readCents(req.FormValue("weekly_rent"), kMaxRentCents);
  if (!perPeriod || *perPeriod <= 0) return bounce("newtenancy.err_rent_required");
  const auto bond = readCents(req.FormValue("bond_amount"), kMaxBondCents);
  // Only an unreadable, negative or too large bond is refused at this point; the legal cap depends
  // on the property and is tested inside the transaction.
  if (!bond) return bounce("newtenancy.err_bond");

  const std::string id = runtime::New();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The overlap test and the inserts share one transaction.
      bool overlap = false;
      // Both ends of a tenancy count as occupied, and a missing end on either side is open. With a
      // tenancy from 2025-01-01 to 2025-06-30, a new one from 2025-06-30 is refused and one from
      // 2025-07-01 passes.
      q.QueryRow(
           "SELECT EXISTS(SELECT 1 FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid "
           "AND ($4::date IS NULL OR start_date <= $4::date) AND (end_date IS NULL OR end_date >= $3::date))",
           {q.OwnerID(), propertyID, start, end})
          .Scan(overlap);
      if (overlap) throw Overlap{};
      // Tested before the insert, with the rules of the property itself. The rent is passed with
      // its frequency because the amount is per period and not necessarily per week.
      if (tenancy::BondAboveCap(rulesOfProperty(q, propertyID), *bond, *perPeriod, frequency)) throw BondCapped{};
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, tenancy_type, "
          "bond_amount_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, $7, $8)",
          {id, q.OwnerID(), propertyID, tenantID, start, end, type, *bond});
      // A rent row already at the start date is refused (nothing written), not overwritten.
      rent::SetOpeningRent(q, q.OwnerID(), id, *perPeriod, frequency, rent::SameDate::Refuse);
    });
  } catch (const Overlap&) {
    // Overlap and BondCapped don't derive from std::exception, so each needs its own handler;
    // without it they would pass the general one below and leave this function.
    return bounce("newtenancy.err_overlap");
  } catch (const BondCapped&) {
    return bounce("newtenancy.err_bond_cap");
  } catch (const std::exception& e) {
    logging::Error("UINewTenancyWizardCommit: insert", {{"err", e.what()}, {"owner", owner}});
    return bounce("newtenancy.err_commit_save");
  }
  // Recorded after the transaction has succeeded, so a refused or failed commit leaves no activity
  // entry.
  logActivity(h, &req.ctx, owner, id, "", "tenancy.create", "system: tenancy created via wizard");
  res.Redirect("/app/tenancies/" + id + "?flash=flash.tenancy_created", 303);
}

}  // namespace handler
