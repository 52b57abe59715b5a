// The rent schedule JSON API: a property's effective-dated rents (weekly, and per period as set),
// the rent in force on a date, and a new row (written by the rent service).
#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

#include "handler/input.h"
#include "handler/json.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "model/money_format.h"
#include "model/tenancy.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

using nlohmann::json;

// Shared by the three SELECTs below and read by position in scanEntry, so a column added or moved
// here must change there too. A row without an amount per period reads as 0, and one without a
// frequency as weekly.
constexpr std::string_view kColumns =
    "id::text, owner_id::text, property_id::text, effective_date::text, weekly_rent_cents, gst_inclusive, notes, "
    "created_at, COALESCE(rent_cents_per_period, 0)::bigint, COALESCE(payment_frequency, 'weekly')";

// Turns one row of kColumns into the API's entry. Throws store::NotFound when the query found no
// row, which GetEffectiveRent relies on.
json scanEntry(store::Row& row) {
  std::string id, owner, property, date;
  std::int32_t cents = 0;
  bool gst = false;
  std::optional<std::string> notes;
  std::chrono::system_clock::time_point created;
  rent::RentChange r;
  row.Scan(id, owner, property, date, cents, gst, notes, created, r.periodCents, r.frequency);
  r.weeklyCents = cents;
  // rent_cents_per_period: the amount per period of payment_frequency as it was set.
  json j = {{"id", id},
            {"owner_id", owner},
            {"property_id", property},
            {"effective_date", date},
            {"weekly_rent_cents", cents},
            {"rent_cents_per_period", rent::rentPerPeriod(r, r.frequency)},
            {"payment_frequency", r.frequency},
            {"gst_inclusive", gst}};
  // An entry without notes has no such key, rather than a null.
  if (notes) j["notes"] = *notes;
  j["created_at"] = model::rfc3339(created);
  return j;
}

// The path's property id lower-cased; empty (after answering 400) when it is not a UUID.
std::string propertyID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("propertyID");
  // Checked ahead of any query, so a malformed id is answered with 400 and never reaches the uuid
  // casts.
  if (!runtime::Valid(raw)) {
    writeJSONError(res, 400, "invalid property id");
    return {};
  }
  return store::NormalizeID(raw);
}

// A refusal decided inside a database callback, where a return leaves only the callback; the
// handler sends it once the scope has ended.
struct Refusal {
  int status;
  std::string message;
};

}  // namespace

// A property that is unknown or another owner's gives an empty list with 200, since the query
// filters by owner and looks for no property first.
void GetRentSchedule(Handler& h, http::Request& req, http::Response& res) {
  const std::string prop = propertyID(req, res);
  if (prop.empty()) return;
  // Starts as an array so that no rows are sent as [] and not as null.
  json out = json::array();
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rows = q.Query("SELECT " + std::string(kColumns) +
                              " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid "
                              "ORDER BY effective_date DESC",
                          {prop, q.OwnerID()});
      while (rows.Next()) out.push_back(scanEntry(rows));
    });
  } catch (const std::exception& e) {
    // The cause goes to the log only; the client gets a fixed message.
    logging::Error("GetRentSchedule", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, out);
}

void GetEffectiveRent(Handler& h, http::Request& req, http::Response& res) {
  const std::string prop = propertyID(req, res);
  if (prop.empty()) return;
  std::string date = req.Query("date");
  // A missing and an empty date are the same here, and both are filled in below once the
  // property's zone is known.
  if (!date.empty() && !rent::ParseDate(date)) return writeJSONError(res, 422, "date must be a date (YYYY-MM-DD)");
  json out;
  std::optional<Refusal> refused;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string country, state;
      try {
        // The property is read first, for its jurisdiction and its ownership. One that is not the
        // owner's gets the same words as one with no rent on the date.
        q.QueryRow(
             "SELECT COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties WHERE id = $1::uuid AND "
             "owner_id = $2::uuid",
             {prop, q.OwnerID()})
            .Scan(country, state);
      } catch (const store::NotFound&) {
        refused = Refusal{404, "no rent schedule entry found for that date"};
        return;
      }
      // Today is that of the property's zone: at 20:00 UTC on 1 March it is already 2 March in New
      // Zealand, and a rent starting that day is in force.
      if (date.empty()) date = propertyRules(country, state).Now(h.clock()).DateText();
      // The newest row dated on or before the date wins. With rows from 1 January and 1 July, 30
      // June gives the January rent.
      auto row = q.QueryRow("SELECT " + std::string(kColumns) +
                                " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
                                "effective_date <= $3::date ORDER BY effective_date DESC LIMIT 1",
                            {prop, q.OwnerID(), date});
      try {
        out = scanEntry(row);
      } catch (const store::NotFound&) {
        refused = Refusal{404, "no rent schedule entry found for that date"};
      }
    });
  } catch (const std::exception& e) {
    logging::Error("GetEffectiveRent", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (refused) return writeJSONError(res, refused->status, refused->message);
  writeJSON(res, 200, out);
}

// Works in three stages: the JSON types (400), then the values (422), then the write with its
// reminders in one owner scope, whose outcome is answered after the scope ends.
void CreateRentScheduleEntry(Handler& h, http::Request& req, http::Response& res) {
  const std::string prop = propertyID(req, res);
  if (prop.empty()) return;
  std::string date;
  std::int64_t cents = 0, perPeriod = 0;
  bool gst = false, confirmReprice = false;
  std::optional<std::string> notes;
  {
    // With exceptions turned off, unparseable text comes back as a discarded value and is refused
    // like any other non-object.
    json j = json::parse(req.body, nullptr, false);
    auto bad = [&] { writeJSONError(res, 400, "invalid JSON"); };
    if (j.is_discarded() || !j.is_object()) return bad();
    // In this and the fields below, null counts as absent and keeps the default.
    if (auto it = j.find("effective_date"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) return bad();
      date = it->get<std::string>();
    }
    // The rent as a weekly figure, or as the amount per period of the row's payment frequency.
    for (auto [key, out] : {std::pair{"weekly_rent_cents", &cents}, std::pair{"rent_cents_per_period", &perPeriod}})
      if (auto it = j.find(key); it != j.end() && !it->is_null()) {
        // A number with a fraction part, even 500.0, is refused rather than rounded.
        if (!it->is_number_integer()) return bad();
        // Large unsigned values must be caught before the conversion: 18446744073709551615 would
        // turn into -1 as a signed 64-bit number and pass the range check below.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)) return bad();
        *out = it->get<std::int64_t>();
        if (*out < std::numeric_limits<std::int32_t>::min() || *out > std::numeric_limits<std::int32_t>::max())
          return bad();
      }
    if (auto it = j.find("gst_inclusive"); it != j.end() && !it->is_null()) {
      if (!it->is_boolean()) return bad();
      gst = it->get<bool>();
    }
    if (auto it = j.find("notes"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) return bad();
      notes = it->get<std::string>();
    }
    // A row dated before today that re-prices periods already due is written only when confirmed.
    if (auto it = j.find("confirm_reprice"); it != j.end() && !it->is_null()) {
      if (!it->is_boolean()) return bad();
      confirmReprice = it->get<bool>();
    }
  }
  if (date.empty()) return writeJSONError(res, 422, "effective_date required");
  if (!rent::ParseDate(date)) return writeJSONError(res, 422, "effective_date must be a date (YYYY-MM-DD)");
  if (auto r = input::Check{}.Date({"effective_date", "Effective date", 10}, date).refusal())
    return input::writeRefusal(res, *r);
  // One of the two amounts is enough: a rent given per period passes with the weekly figure left
  // at 0, and the reverse.
  if (perPeriod < 0 || (cents <= 0 && perPeriod <= 0)) return writeJSONError(res, 422, "weekly_rent_cents must be > 0");
  if (auto r = input::Check{}.Text({"notes", "Notes", input::kNotesChars}, notes).refusal())
    return input::writeRefusal(res, *r);
  json out;
  // These two carry the outcome out of the callback, as the return statements in it do not end the
  // handler.
  bool missing = false;
  std::optional<rent::ChangeToConfirm> toConfirm;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      rent::Step step;
      step.effectiveDate = date;
      step.weeklyCents = cents;
      step.centsPerPeriod = perPeriod;
      step.gstInclusive = gst;
      step.notes = notes;
      std::string id;
      std::optional<ReminderRules> reminders;
      try {
        // The clock is read once, and the same today decides which periods are already due and
        // then dates the reminders. The optional outlives the try block because the refresh comes
        // after it.
        reminders.emplace(reminderRulesNow(rulesOfProperty(q, prop), h.clock()));
        // A row on a date that already has one is refused, not replaced; the rent service throws
        // when confirmation is needed and was not given.
        id = rent::RecordChange(q, q.OwnerID(), prop, step, rent::SameDate::Refuse, reminders->today,
                                rent::Confirmation{{}, confirmReprice});
      } catch (const rent::NotTheAccounts&) {
        missing = true;
        return;
      } catch (const rent::ChangeToConfirm& c) {
        toConfirm = c;
        return;
      }
      // The row is read back so that the answer carries what the database holds, including the
      // time it was created.
      auto row = q.QueryRow("SELECT " + std::string(kColumns) +
                                " FROM rent_schedule WHERE id = $1::uuid AND owner_id = $2::uuid",
                            {id, q.OwnerID()});
      out = scanEntry(row);
      // The rent reminders of the property's tenancies follow its latest change.
      refreshRentReminders(q, prop, *reminders);
    });
  } catch (const store::UniqueViolation&) {
    // Handlers are tried in order, so this one stands before the general one that would answer
    // 500.
    return writeJSONError(res, 409, "a rent schedule entry already exists for that date");
  } catch (const std::exception& e) {
    logging::Error("CreateRentScheduleEntry", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (missing) return writeJSONError(res, 404, "property not found");
  if (toConfirm) {
    const rent::Repricing& rp = toConfirm->repricing;
    // The sign picks the wording and the amount is printed without it: four periods raised by 5000
    // give 20000, "owes $200 more in all".
    const std::string owed =
        rp.DeltaCents > 0   ? "the tenant then owes " + model::FormatMoneyCents(rp.DeltaCents) + " more in all"
        : rp.DeltaCents < 0 ? "the tenant then owes " + model::FormatMoneyCents(-rp.DeltaCents) + " less in all"
                            : "what the tenant owes in all stays the same";
    // One period is named by its single date, several by the first and last.
    return writeJSONError(res, 422,
                          "effective_date is before today and re-prices " + std::to_string(rp.Periods) +
                              (rp.Periods == 1 ? " period" : " periods") + " already due (" +
                              rent::FormatDate(rp.First) + (rp.Periods == 1 ? "" : " to " + rent::FormatDate(rp.Last)) +
                              "): " + owed +
                              "; send \"confirm_reprice\": true to record it, or choose today or a later date");
  }
  writeJSON(res, 201, out);
}

}  // namespace handler
