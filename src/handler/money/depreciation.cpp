// The depreciation schedule and land-tax pages and their posts.
#include "handler/money/depreciation.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "jurisdiction/tax.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Serves an Australian property's depreciation schedule and land-tax pages and stores what their
// forms post. Each handler checks the ids in the path, then looks up the property inside the
// owner's database call and goes on to the Australian tables only when loadProperty answers AU.
// The posts check their fields before that call but answer after it, so a missing or
// non-Australian property outranks a mistake in the form. Outcomes travel back to the page as a
// flash or err query value on a redirect. Deductions are not stored: computeDepreciation works
// them out from the rows each time the schedule is shown.
constexpr std::string_view kDateMsg = "Enter dates as YYYY-MM-DD.";

// The tax year of these pages: Queensland's rule set (1 July, Australia/Brisbane) for every state.
const jurisdiction::Config& taxRules() { return jurisdiction::GetByCode("QLD"); }

// An empty result means the 404 is already written to res, so the caller must return at once and
// write nothing more. Otherwise the id is normalized, ready for the queries and for building
// paths.
std::string pathID(http::Request& req, http::Response& res, std::string_view name = "id") {
  std::string raw = req.Param(name);
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

std::string propertyPath(const std::string& id) { return "/app/properties/" + id; }

// Kept apart because the handlers answer each differently: Missing with a 404, NotAU with a
// redirect to the property's summary, AU with the work itself.
enum class Prop { Missing, NotAU, AU };

// The owner's property: whether it exists and is Australian, and its address line.
Prop loadProperty(store::Querier& q, const std::string& id, std::string* address = nullptr) {
  std::string country, line1, city;
  try {
    // The COALESCEs let nullable columns scan into plain strings, and a property with no country
    // counts as NZ, so it comes out as NotAU. The owner condition makes another owner's property
    // look the same as one that does not exist.
    q.QueryRow(
         "SELECT COALESCE(country, 'NZ'), COALESCE(address_line1, ''), COALESCE(city, '') FROM properties "
         "WHERE id = $1::uuid AND owner_id = $2::uuid",
         {id, q.OwnerID()})
        .Scan(country, line1, city);
  } catch (const store::NotFound&) {
    return Prop::Missing;
  }
  // Filled for a property outside Australia too; left untouched when the property is missing.
  if (address) *address = line1 + ", " + city;
  return country == "AU" ? Prop::AU : Prop::NotAU;
}

// Decimal digits only, the whole text.
std::optional<long long> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // This loop is what refuses a minus sign, which from_chars would accept for a signed type. So
  // "2024" gives 2024, while "-5", " 5" and "5a" give nothing.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A run of digits too long for long long ends here as no value instead of a wrapped number.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// A whole decimal number, the whole text: an optional sign and digits.
std::optional<long long> wholeNumber(std::string_view s) {
  // The sign is noted before it is cut off, and only one is cut: "-3" gives -3 and "+7" gives 7,
  // while "--3" reaches digits as "-3" and is refused, as is a lone "-".
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  auto v = digits(s);
  // Negating cannot overflow, since digits returns nothing below zero or above the type's maximum.
  if (v && negative) *v = -*v;
  return v;
}

// The answer of an Australian-property post: 404 for a property that is not the owner's, its
// summary for one outside Australia, else the page with the error text or the flash key.
void answerPost(http::Request& req, http::Response& res, const std::string& id, Prop prop, std::string_view page,
                const std::string& err, std::string_view flash) {
  // The property is judged before the error text, so a faulty form posted for a property outside
  // Australia leads to its summary, not to an error on a page it does not have.
  if (prop == Prop::Missing) return res.Error(kNotFound, 404);
  if (prop == Prop::NotAU) return uiRedirect(res, req, propertyPath(id) + "/summary");
  const std::string target = propertyPath(id) + std::string(page);
  // The error is free text with spaces and signs such as $, so it is escaped; the flash key below
  // is appended as it stands and must be made of characters that need no escaping.
  if (!err.empty()) return uiRedirect(res, req, target + "?err=" + http::QueryEscape(err));
  uiRedirect(res, req, target + "?flash=" + std::string(flash));
}

}  // namespace

void computeDepreciation(html::DepreciationData& d, const jurisdiction::TaxYearRange& bounds,
                         const jurisdiction::Zone& zone) {
  // Every instant is 00:00 UTC of its calendar day: the year's first day and the next year's
  // first day as the zone reads them, and the stored dates. Day counts are then whole, and the
  // 15 September 1987 cut-off of capital works compares calendar dates.
  const auto midnight = [](std::chrono::year_month_day day) -> jurisdiction::TimePoint {
    return std::chrono::sys_days{day};
  };
  // Going through the zone's calendar date matters because Brisbane is ten hours ahead of UTC:
  // 14:00 UTC on 30 June is already 1 July there, and becomes 00:00 UTC on 1 July here. Taking the
  // UTC date instead would put the year's edges a day early.
  const jurisdiction::TaxYearRange year{midnight(zone.DateOf(bounds.Start)), midnight(zone.DateOf(bounds.LastDay)),
                                        midnight(zone.DateOf(bounds.End))};
  // Text that is not a date gives no value, and the callers below then leave the deduction at
  // zero.
  const auto at = [&](std::string_view text) -> std::optional<jurisdiction::TimePoint> {
    if (auto day = rent::ParseDate(text)) return midnight(std::chrono::year_month_day{*day});
    return std::nullopt;
  };
  d.TotalDiv40Cents = 0;
  for (auto& a : d.Assets) {
    // Reset before the checks, so that an asset skipped below shows zero and not an amount from an
    // earlier call.
    a.AnnualDeduction = 0;
    const auto bought = at(a.PurchaseDate);
    bool disposedBefore = false;
    if (a.DisposedDate) {
      const auto gone = at(*a.DisposedDate);
      // For a year starting on 1 July 2024, an asset gone on 30 June 2024 is left out and one gone
      // on 1 July 2024 is kept. A disposal date that cannot be read counts as gone before the
      // year. The date decides only whether the asset is counted; it is not passed to the
      // deduction functions.
      disposedBefore = !gone || *gone < year.Start;
    }
    if (!bought || disposedBefore) continue;
    // Whatever is not exactly "DV" is worked out by the PC function. The last argument is the
    // first day of the next year, not the last day of this one.
    a.AnnualDeduction =
        a.Method == "DV"
            ? jurisdiction::Div40DVDeduction(a.CostCents, a.EffectiveLifeYrs, *bought, year.Start, year.End)
            : jurisdiction::Div40PCDeduction(a.CostCents, a.EffectiveLifeYrs, *bought, year.Start, year.End);
    d.TotalDiv40Cents += a.AnnualDeduction;
  }
  d.TotalDiv43Cents = 0;
  // With no capital works entry the total stays at the zero set above; with an unreadable
  // construction date the entry is kept and its deduction is zero.
  if (auto& cw = d.CapitalWorks) {
    cw->AnnualDeduction = 0;
    if (const auto built = at(cw->ConstructionDate))
      cw->AnnualDeduction =
          jurisdiction::Div43Deduction(cw->ConstructionCents, cw->DeductionRatePct, *built, year.Start, year.End);
    d.TotalDiv43Cents = cw->AnnualDeduction;
  }
  d.TotalDeduction = d.TotalDiv40Cents + d.TotalDiv43Cents;
}

// ---- depreciation ----

void UIDepreciationPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const jurisdiction::Config& rules = taxRules();
  html::DepreciationData d;
  d.PropertyID = id;
  d.TaxYear = rules.TaxYearForDate(rules.Now(h.clock()).Instant);
  // A year that is not plain digits or lies outside 2010 to 2050 is ignored without an error, and
  // the current tax year stays. The range is checked before the cast, so the int cannot overflow.
  if (auto y = digits(req.Query("year")); y && *y >= 2010 && *y <= 2050) d.TaxYear = static_cast<int>(*y);
  d.Flash = req.Query("flash");
  d.ErrMsg = req.Query("err");
  Prop prop = Prop::Missing;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      prop = loadProperty(q, id, &d.PropertyAddress);
      // Leaves only the lambda; the answer for the other two cases is given after the database
      // call, from prop.
      if (prop != Prop::AU) return;
      d.Country = "AU";
      auto rows = q.Query(
          "SELECT id::text, name, purchase_date::text, cost_cents, effective_life_years, method, "
          "is_new_asset, disposed_date::text FROM au_depreciation_assets "
          "WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY purchase_date DESC, name ASC",
          {id, q.OwnerID()});
      while (rows.Next()) {
        html::DepreciationAsset a;
        rows.Scan(a.ID, a.Name, a.PurchaseDate, a.CostCents, a.EffectiveLifeYrs, a.Method, a.IsNewAsset,
                  a.DisposedDate);
        d.Assets.push_back(std::move(a));
      }
      html::CapitalWorksEntry cw;
      // Having no capital works is an ordinary case. The exception is caught here so that it does
      // not abandon the whole read, and d.CapitalWorks stays empty because cw is moved into it
      // only after a successful scan.
      try {
        q.QueryRow(
             "SELECT id::text, description, construction_date::text, construction_cost_cents, deduction_rate_pct "
             "FROM au_capital_works WHERE property_id = $1::uuid AND owner_id = $2::uuid",
             {id, q.OwnerID()})
            .Scan(cw.ID, cw.Description, cw.ConstructionDate, cw.ConstructionCents, cw.DeductionRatePct);
        d.CapitalWorks = std::move(cw);
      } catch (const store::NotFound&) {
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIDepreciationPage: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  if (prop == Prop::Missing) return res.Error(kNotFound, 404);
  if (prop == Prop::NotAU) return uiRedirect(res, req, propertyPath(id) + "/summary");
  // Must follow the read, as it fills in the deductions of the assets and capital works already
  // loaded into d, and their totals.
  computeDepreciation(d, rules.TaxYearBounds(d.TaxYear), rules.Location());
  render(res, req, [&](html::Html& b) { html::DepreciationPage(b, req.ctx, d); });
}

void UIDepreciationAssetCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string name = model::TrimSpace(req.FormValue("name")), date = req.FormValue("purchase_date"),
                    cost = req.FormValue("cost"), life = req.FormValue("effective_life");
  std::string method = req.FormValue("method");
  // An unknown or absent method is stored as DV and not refused, so this form writes only the two
  // values.
  if (method != "DV" && method != "PC") method = "DV";
  const bool isNew = req.FormValue("is_new_asset") == "on";
  const auto typedCost = model::parseDollarsToCents(model::TrimSpace(cost));
  const std::int64_t cents = typedCost.value_or(0);
  // Read with its sign, so "-3" parses and is then refused by the range check below.
  const auto years = wholeNumber(life);
  std::string err;
  // The first failing check gives the message, and later ones lean on earlier ones: years is
  // dereferenced only once it is known to hold a value. Its upper limit is what makes the cast to
  // int in the insert sound.
  if (name.empty() || date.empty() || cost.empty() || life.empty()) err = "All fields are required";
  else if (!typedCost) err = "Cost: enter an amount such as 550 or $1,250.50.";
  else if (cents <= 0) err = "Cost must be greater than zero";
  else if (!years || *years <= 0 || *years > std::numeric_limits<int>::max())
    err = "Effective life must be a positive number";
  else if (!rent::ParseDate(date)) err = std::string(kDateMsg);
  else if (auto r = input::Check{}.Date({"purchase_date", "Purchase date", 10}, date).refusal()) err = r->message;
  else if (auto r = input::Check{}.Text({"name", "Name", 200}, name).refusal()) err = r->message;
  Prop prop = Prop::Missing;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Looked up even when the form is already refused, because answerPost needs to know the
      // property to choose between a 404, the summary and the error text.
      prop = loadProperty(q, id);
      if (prop != Prop::AU || !err.empty()) return;
      q.Exec(
          "INSERT INTO au_depreciation_assets (id, owner_id, property_id, name, purchase_date, cost_cents, "
          "effective_life_years, method, is_new_asset) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5::date, $6, $7, $8, $9)",
          {runtime::New(), q.OwnerID(), id, name, date, cents, static_cast<int>(*years), method, isNew});
    });
  } catch (const std::exception& e) {
    logging::Error("UIDepreciationAssetCreate: insert error", {{"err", e.what()}});
    err = "Failed to add asset";
  }
  answerPost(req, res, id, prop, "/depreciation", err, "flash.asset_added");
}

void UIDepreciationAssetDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // Either id being malformed ends the request with pathID's 404, before the database is touched.
  const std::string asset = pathID(req, res, "assetId");
  if (asset.empty()) return;
  Prop prop = Prop::Missing;
  bool deleted = false;
  std::string err;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      prop = loadProperty(q, id);
      if (prop != Prop::AU) return;
      // The property is part of the condition, so an asset of the owner's other property is not
      // deleted through this path. Exec's count of rows tells whether anything matched.
      deleted = q.Exec(
                    "DELETE FROM au_depreciation_assets WHERE id = $1::uuid AND property_id = $2::uuid AND "
                    "owner_id = $3::uuid",
                    {asset, id, q.OwnerID()}) > 0;
    });
  } catch (const std::exception& e) {
    logging::Error("UIDepreciationAssetDelete: error", {{"err", e.what()}});
    err = "Failed to delete asset";
  }
  // Limited to an Australian property with no error, since deleted is also false in the cases that
  // answerPost handles itself. Deleting the same asset a second time ends here.
  if (prop == Prop::AU && err.empty() && !deleted) return res.Error(kNotFound, 404);
  answerPost(req, res, id, prop, "/depreciation", err, "flash.asset_deleted");
}

void UICapitalWorksUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::string description = model::TrimSpace(req.FormValue("description"));
  // A blank description gets this text, so it is never a reason to refuse the form.
  if (description.empty()) description = "Building construction";
  const auto descriptionRefusal = input::Check{}.Text({"description", "Description", 200}, description).refusal();
  const std::string date = req.FormValue("construction_date"), cost = req.FormValue("construction_cost"),
                    rateText = req.FormValue("deduction_rate");
  const auto typedCost = model::parseDollarsToCents(model::TrimSpace(cost));
  const std::int64_t cents = typedCost.value_or(0);
  double rate = 2.5;
  if (!rateText.empty()) {
    double v = 0;
    auto [p, ec] = std::from_chars(rateText.data(), rateText.data() + rateText.size(), v);
    // A rate that does not pass keeps 2.5 and raises no error: "4" is taken, while "0", "4.1" and
    // "2.5%" all leave 2.5, the last because the percent sign is left unread. from_chars also
    // accepts "nan" and "inf", hence the test for a finite number.
    if (ec == std::errc() && p == rateText.data() + rateText.size() && std::isfinite(v) && v > 0 && v <= 4) rate = v;
  }
  std::string err;
  if (date.empty() || cost.empty()) err = "Construction date and cost are required";
  else if (!typedCost) err = "Construction cost: enter an amount such as 550 or $1,250.50.";
  else if (cents <= 0) err = "Construction cost must be greater than zero";
  else if (!rent::ParseDate(date)) err = std::string(kDateMsg);
  else if (auto r = input::Check{}.Date({"construction_date", "Construction date", 10}, date).refusal())
    err = r->message;
  else if (descriptionRefusal) err = descriptionRefusal->message;
  Prop prop = Prop::Missing;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      prop = loadProperty(q, id);
      if (prop != Prop::AU || !err.empty()) return;
      // A property has one capital works row per owner, which is why the page reads a single row.
      // Saving again overwrites that row's values; it keeps its first id, and the newly made one
      // is dropped. The conflict clause needs a unique constraint on exactly these two columns.
      q.Exec(
          "INSERT INTO au_capital_works (id, owner_id, property_id, description, construction_date, "
          "construction_cost_cents, deduction_rate_pct) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5::date, $6, $7) "
          "ON CONFLICT (property_id, owner_id) DO UPDATE SET description = EXCLUDED.description, "
          "construction_date = EXCLUDED.construction_date, construction_cost_cents = EXCLUDED.construction_cost_cents, "
          "deduction_rate_pct = EXCLUDED.deduction_rate_pct, updated_at = NOW()",
          {runtime::New(), q.OwnerID(), id, description, date, cents, rate});
    });
  } catch (const std::exception& e) {
    logging::Error("UICapitalWorksUpdate: upsert error", {{"err", e.what()}});
    err = "Failed to save capital works";
  }
  answerPost(req, res, id, prop, "/depreciation", err, "flash.capital_works_saved");
}

// ---- land tax ----

void UILandTaxPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::LandTaxData d;
  d.PropertyID = id;
  d.Flash = req.Query("flash");
  d.ErrMsg = req.Query("err");
  // The state comes from the page's address and not from the property, so without it no estimate
  // is made.
  d.State = req.Query("state");
  Prop prop = Prop::Missing;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      prop = loadProperty(q, id, &d.PropertyAddress);
      if (prop != Prop::AU) return;
      // Newest year first is more than display order: the estimate below takes the first record as
      // the latest assessment.
      auto rows = q.Query(
          "SELECT id::text, assessment_year, assessed_land_value_cents, tax_paid_cents, "
          "payment_date::text FROM au_land_tax WHERE property_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY assessment_year DESC",
          {id, q.OwnerID()});
      while (rows.Next()) {
        html::LandTaxRecord r;
        rows.Scan(r.ID, r.AssessmentYear, r.AssessedLandValueCents, r.TaxPaidCents, r.PaymentDate);
        d.Records.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UILandTaxPage: db error", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  if (prop == Prop::Missing) return res.Error(kNotFound, 404);
  if (prop == Prop::NotAU) return uiRedirect(res, req, propertyPath(id) + "/summary");
  // With records for 2025 and 2024 the estimate uses the 2025 land value. The emptiness test also
  // guards front(), which must not be called on an empty list.
  if (!d.Records.empty() && !d.State.empty())
    d.EstimateCents = jurisdiction::EstimateLandTax(d.State, d.Records.front().AssessedLandValueCents);
  render(res, req, [&](html::Html& b) { html::LandTaxPage(b, req.ctx, d); });
}

void UILandTaxUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string yearText = req.FormValue("assessment_year"), value = req.FormValue("assessed_land_value"),
                    paid = req.FormValue("tax_paid"), date = req.FormValue("payment_date");
  const auto year = digits(yearText);
  const auto typedValue = model::parseDollarsToCents(model::TrimSpace(value));
  const std::int64_t cents = typedValue.value_or(0);
  // Empty both when the field was left blank and when its text could not be read; the checks below
  // tell the two apart by paid itself, so that only the second is refused.
  std::optional<std::int64_t> paidCents;
  if (!paid.empty()) paidCents = model::parseDollarsToCents(model::TrimSpace(paid));
  // A blank date stays without a value, so the record is stored with no payment date instead of an
  // empty text that the cast to date would reject.
  std::optional<std::string> paidOn;
  if (!date.empty()) paidOn = date;
  std::string err;
  // The year's range is checked here before the insert casts it to int. Unlike a cost on the
  // depreciation forms, a land value of zero is accepted.
  if (yearText.empty() || value.empty()) err = "Assessment year and land value are required";
  else if (!year || *year < 2000 || *year > 2100) err = "Invalid assessment year";
  else if (!typedValue) err = "Land value: enter an amount such as 550 or $1,250.50.";
  else if (!paid.empty() && (!paidCents || *paidCents < 0)) err = "Tax paid: enter an amount such as 550 or $1,250.50.";
  else if (cents < 0) err = "Land value must be zero or positive";
  else if (paidOn && !rent::ParseDate(*paidOn)) err = std::string(kDateMsg);
  else if (auto r = input::Check{}.Date({"payment_date", "Payment date", 10}, date).refusal()) err = r->message;
  Prop prop = Prop::Missing;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      prop = loadProperty(q, id);
      if (prop != Prop::AU || !err.empty()) return;
      // There is one record per property and year, so posting a year again replaces its three
      // values, and a tax paid left blank clears the stored one. The conflict columns do not
      // include the owner, so the closing WHERE keeps the update to a row that belongs to this
      // owner.
      q.Exec(
          "INSERT INTO au_land_tax (id, owner_id, property_id, assessment_year, assessed_land_value_cents, "
          "tax_paid_cents, payment_date) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::date) "
          "ON CONFLICT (property_id, assessment_year) DO UPDATE SET "
          "assessed_land_value_cents = EXCLUDED.assessed_land_value_cents, tax_paid_cents = EXCLUDED.tax_paid_cents, "
          "payment_date = EXCLUDED.payment_date WHERE au_land_tax.owner_id = EXCLUDED.owner_id",
          {runtime::New(), q.OwnerID(), id, static_cast<int>(*year), cents, paidCents, paidOn});
    });
  } catch (const std::exception& e) {
    logging::Error("UILandTaxUpdate: upsert error", {{"err", e.what()}});
    err = "Failed to save land tax record";
  }
  answerPost(req, res, id, prop, "/land-tax", err, "flash.land_tax_saved");
}

}  // namespace handler
