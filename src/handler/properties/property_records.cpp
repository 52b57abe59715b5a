// Dated records of a property: the records page, adding and deleting a record.
#include "model/property_records.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/properties.h"
#include "http/url.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/properties/property_records.h"

namespace handler {
namespace {

// The handlers share one pattern: validate and normalize the ids, require a login, run
// owner-scoped SQL, then render or redirect here with a flash message. Optional fields travel as
// empty strings in forms and page data but as NULL in the table; nullIfEmpty converts on the way
// in and COALESCE on the way out. This helper puts the id in the path unescaped, so it must be
// given a validated one.
std::string recordsPage(std::string_view id) { return "/app/properties/" + std::string(id) + "/records"; }

// Without this a blank date would reach the ::date cast as an empty string, which PostgreSQL
// rejects, and the whole record would fail to save.
std::optional<std::string> nullIfEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace

void UIPropertyRecords(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error("404 page not found", 404);
    return;
  }
  id = store::NormalizeID(id);
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  html::PropertyRecordsData d;
  d.PropertyID = id;
  d.Flash = req.Query("flash");
  // Read once before the query, so all records on the page are counted from the same day even if
  // midnight passes meanwhile.
  std::string today = todayNZ(h);
  bool found = true;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The property is read first so that one without records shows an empty page, while an
      // unknown or foreign one gives 404.
      found = q.QueryRow(
                   "SELECT address_line1 || ', ' || city FROM properties WHERE id = $1::uuid AND "
                   "owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.PropertyAddress);
      if (!found) return;
      // The earliest expiry comes first, so lapsed records lead the list and those without an
      // expiry close it. A missing cost reads as 0 here.
      auto rows = q.Query(
          "SELECT id::text, record_type, COALESCE(label, ''), COALESCE(provider, ''), COALESCE(reference, ''), "
          "COALESCE(start_date::text, ''), COALESCE(expiry_date::text, ''), COALESCE(cost_cents, 0), "
          "COALESCE(notes, '') FROM property_records WHERE property_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY expiry_date NULLS LAST, record_type",
          {id, q.OwnerID()});
      while (rows.Next()) {
        auto& r = d.Records.emplace_back();
        rows.Scan(r.ID, r.RecordType, r.Label, r.Provider, r.Reference, r.StartDate, r.ExpiryDate, r.CostCents,
                  r.Notes);
        // Days to the renewal counted on calendar dates, from today in New Zealand.
        if (auto days = model::daysBetween(today, r.ExpiryDate)) {
          // With today 2025-03-01 and an expiry of 2025-03-31 the count is 30. HasExpiry is set
          // apart from the number because 0 is a real count: it expires today.
          r.HasExpiry = true;
          r.DaysToExpiry = *days;
        }
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyRecords", {{"err", e.what()}, {"property", id}});
    res.Error("database error", 500);
    return;
  }
  if (!found) {
    res.Error("not found", 404);
    return;
  }
  render(res, req, [&](html::Html& out) { html::PropertyRecordsPage(out, req.ctx, d); });
}

void UIPropertyRecordCreate(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error("404 page not found", 404);
    return;
  }
  id = store::NormalizeID(id);
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  std::string type = model::TrimSpace(req.FormValue("record_type"));
  if (!model::validRecordType(type)) {
    uiRedirect(res, req, recordsPage(id) + "?flash=ERR:flash.invalid_record_type");
    return;
  }
  // Fields are trimmed at each read, so the text checked below is the same text that is saved, and
  // a field of spaces counts as blank.
  auto field = [&](std::string_view name) { return model::TrimSpace(req.FormValue(name)); };
  std::string start = field("start_date"), expiry = field("expiry_date");
  // A cost goes through the money reader; one that does not read, is negative or beyond $10,000,000
  // refuses the post (never saved as nothing).
  std::optional<std::int64_t> cost;
  // A blank cost skips the reader and leaves the value unset, which is saved as NULL and not as a
  // cost of 0.
  if (std::string text = field("cost"); !text.empty()) {
    cost = model::ParseTypedMoneyCents(text);
    // The limit is in cents: 10'000'000'00 is $10,000,000.00, which still passes, while one cent
    // more is refused. Zero passes too.
    if (!cost || *cost < 0 || *cost > 10'000'000'00) {
      uiRedirect(res, req, recordsPage(id) + "?flash=ERR:flash.record_bad_cost");
      return;
    }
  }

  // The four fields are checked in one chain that yields a single refusal, whose message is free
  // text and so is escaped for the URL.
  if (auto r = input::Check{}
                   .Text({"label", "Label", 200}, field("label"))
                   .Text({"provider", "Provider", 200}, field("provider"))
                   .Text({"reference", "Reference", 200}, field("reference"))
                   .Text({"notes", "Notes", input::kNotesChars}, field("notes"))
                   .refusal()) {
    uiRedirect(res, req, recordsPage(id) + "?flash=ERR:" + http::QueryEscape(r->message));
    return;
  }
  // A date the calendar does not know is refused as the database would refuse it.
  bool badDate = (!start.empty() && !model::ParseDate(start)) || (!expiry.empty() && !model::ParseDate(expiry));
  std::int64_t added = 0;
  if (!badDate) {
    try {
      h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
        // INSERT ... SELECT with EXISTS tests ownership in the same statement as the write. For a
        // property that is not the owner's it adds no row and raises no error, so the count in
        // added has to be looked at.
        added = q.Exec(
            "INSERT INTO property_records (id, owner_id, property_id, record_type, label, provider, reference, "
            "start_date, expiry_date, cost_cents, notes) SELECT $1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, "
            "$8::date, $9::date, $10, $11 WHERE EXISTS (SELECT 1 FROM properties WHERE id = $3::uuid AND "
            "owner_id = $2::uuid)",
            {runtime::New(), q.OwnerID(), id, type, nullIfEmpty(field("label")), nullIfEmpty(field("provider")),
             nullIfEmpty(field("reference")), nullIfEmpty(start), nullIfEmpty(expiry), cost,
             nullIfEmpty(field("notes"))});
      });
    } catch (const std::exception& e) {
      logging::Error("UIPropertyRecordCreate", {{"err", e.what()}});
      // A failed insert borrows the bad-date flag, so both end in the same could_not_save redirect
      // and the 404 test below is passed over.
      badDate = true;
    }
    // Zero rows mean "no such property" just when the statement ran without error, hence the flag
    // is tested first.
    if (!badDate && added == 0) {
      res.Error("404 page not found", 404);
      return;
    }
  }
  if (badDate) {
    uiRedirect(res, req, recordsPage(id) + "?flash=ERR:flash.could_not_save");
    return;
  }
  uiRedirect(res, req, recordsPage(id) + "?flash=flash.record_saved");
}

void UIPropertyRecordDelete(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id"), recID = req.Param("recID");
  if (!runtime::Valid(id) || !runtime::Valid(recID)) {
    res.Error("404 page not found", 404);
    return;
  }
  id = store::NormalizeID(id);
  recID = store::NormalizeID(recID);
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // All three ids must match, so a record id paired with another property's id deletes
      // nothing. The row count is not read: repeating a delete ends in the same redirect as the
      // first.
      q.Exec("DELETE FROM property_records WHERE id = $1::uuid AND property_id = $2::uuid AND owner_id = $3::uuid",
             {recID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPropertyRecordDelete", {{"err", e.what()}});
    uiRedirect(res, req, recordsPage(id) + "?flash=ERR:flash.could_not_save");
    return;
  }
  uiRedirect(res, req, recordsPage(id) + "?flash=flash.record_deleted");
}

}  // namespace handler
