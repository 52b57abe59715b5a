// The move-in/move-out comparison of a tenancy and the blank inspection form.
#include "handler/inspections/compare.h"

#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "model/inspection.h"
#include "pdf/inspection.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/inspections/inspections.h"

namespace handler {
namespace {

// Loads one inspection's items for the comparison. Null notes become empty text, and a null or
// empty photo_key counts as no photo. Ordering by room, then creation time, then id gives the same
// sequence on every read, even when two items share a room and a time.
std::vector<model::ComparisonItem> comparisonItems(store::Querier& q, const std::string& id) {
  std::vector<model::ComparisonItem> out;
  auto rows = q.Query(
      "SELECT room, condition, COALESCE(notes, ''), COALESCE(photo_key, '') <> '' FROM inspection_items WHERE "
      "inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY room, created_at, id",
      {id, q.OwnerID()});
  while (rows.Next()) {
    model::ComparisonItem it;
    rows.Scan(it.Room, it.Condition, it.Notes, it.HasPhoto);
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace

// Keeps only digits and hyphens, so the date cannot bring a quote or line break into the quoted
// filename of the header. "2026-03-01" passes unchanged, while "n/a" loses every character and
// today is returned instead, as given.
std::string safeFilenameDate(std::string_view date, std::string_view today) {
  std::string out;
  for (char c : date)
    if ((c >= '0' && c <= '9') || c == '-') out += c;
  return out.empty() ? std::string(today) : out;
}

void UIInspectionComparison(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  // The id in the route is the tenancy's. Checking it first means a malformed one gets a 404 and
  // never reaches the uuid cast in the SQL, which would raise an error.
  if (!runtime::Valid(id)) return res.Error(kNotFound, 404);
  id = store::NormalizeID(id);
  html::InspectionComparisonData d;
  d.TenancyID = id;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The left join keeps a tenancy that has no matching property, with an empty address. Names
      // are gathered in a subquery, so several tenants still give one row. Each joined table is
      // also matched on owner_id.
      found = q.QueryRow(
                   "SELECT COALESCE(p.address_line1 || ', ' || p.city, ''), COALESCE((SELECT "
                   "string_agg(n.full_name, ', ') FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id "
                   "AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id), '') "
                   "FROM tenancies t LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                   "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.PropertyAddress, d.TenantNames);
      // This leaves only the lambda; the 404 is sent after the read has ended.
      if (!found) return;
      // Move-in: the earliest completed pre-tenancy inspection, else the earliest completed one.
      std::string inID, outID;
      // A completed pre_tenancy inspection of 5 January wins over a completed one of another type
      // from 1 January, since type sorts before date. The id settles equal dates. The query below
      // needs this id and date, so it is skipped when no move-in is found.
      d.HasMoveIn = q.QueryRow(
                         "SELECT id::text, inspection_date::text, inspection_type FROM inspections WHERE "
                         "tenancy_id = $1::uuid AND owner_id = $2::uuid AND status = 'completed' ORDER BY "
                         "CASE WHEN inspection_type = 'pre_tenancy' THEN 0 ELSE 1 END, inspection_date, id LIMIT 1",
                         {id, q.OwnerID()})
                        .TryScan(inID, d.MoveInDate, d.MoveInType);
      // Move-out: the latest completed final inspection, else the latest other, never dated before
      // the move-in.
      d.HasMoveOut =
          d.HasMoveIn && q.QueryRow(
                              "SELECT id::text, inspection_date::text, inspection_type FROM inspections WHERE "
                              "tenancy_id = $1::uuid AND owner_id = $2::uuid AND status = 'completed' AND id <> "
                              "$3::uuid AND inspection_date >= $4::date ORDER BY CASE WHEN inspection_type = 'final' "
                              "THEN 0 ELSE 1 END, inspection_date DESC, id DESC LIMIT 1",
                              {id, q.OwnerID(), inID, d.MoveInDate})
                             .TryScan(outID, d.MoveOutDate, d.MoveOutType);
      // The move-out query excludes the move-in's own id, so a tenancy with one completed
      // inspection has no move-out and Cmp keeps its initial value. A different inspection on the
      // same day does qualify.
      if (d.HasMoveIn && d.HasMoveOut)
        d.Cmp = model::compareInspections(comparisonItems(q, inID), comparisonItems(q, outID));
    });
  } catch (const std::exception& e) {
    // The exception text goes to the log only; the client gets a fixed message.
    logging::Error("UIInspectionComparison: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error("not found", 404);
  // The page is rendered even when one or both inspections are absent, with HasMoveIn and
  // HasMoveOut telling it which are there.
  render(res, req, [&](html::Html& b) { html::InspectionComparisonPage(b, req.ctx, d); });
}

// Here the id is an inspection's. The handler loads the heading details, builds the whole PDF in
// memory and only then fills in the response.
void UIInspectionBlankPDF(Handler& h, http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) return res.Error(kNotFound, 404);
  id = store::NormalizeID(id);
  pdf::BlankInspectionData d;
  std::string country, state;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT p.address_line1 || ', ' || p.city, COALESCE((SELECT string_agg(n.full_name, ', ') FROM "
                   "tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id WHERE "
                   "tt.tenancy_id = i.tenancy_id AND tt.owner_id = i.owner_id), ''), i.inspection_date::text, "
                   "i.inspection_type, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM inspections i JOIN "
                   "properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.id = $1::uuid AND "
                   "i.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.PropertyAddress, d.TenantNames, d.InspectionDate, d.InspectionType, country, state);
    });
  } catch (const std::exception& e) {
    logging::Warn("UIInspectionBlankPDF: load failed", {{"err", e.what()}, {"inspection", id}});
  }
  if (!found) return res.Error(kNotFound, 404);
  pdf::LetterOptions o;
  // Without a configuration the footer domain stays empty.
  o.footerDomain = h.Cfg ? h.Cfg->AppDomain : std::string();
  // Today is the local date where the property is, with a null country read as NZ. At 11:30 UTC on
  // 1 March it is already 2 March in New Zealand. The same date serves as the filename's fallback.
  o.today = jurisdiction::ForProperty(country, state).Now(h.clock()).DateText();
  std::string bytes = pdf::buildBlankInspectionPDF(d, o);
  // An empty result means the build failed. It is tested before the PDF headers are set, so the
  // error answer does not carry them.
  if (bytes.empty()) {
    logging::Error("buildBlankInspectionPDF: output", {{"inspection", id}});
    return res.Error(html::T(req.ctx, "flash.pdf_gen_failed"), 500);
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  // With inline the browser may show the PDF itself; the name is used on saving, for example
  // inspection_blank_2026-03-01.pdf.
  res.headers.Set("Content-Disposition",
                  "inline; filename=\"inspection_blank_" + safeFilenameDate(d.InspectionDate, o.today) + ".pdf\"");
  res.body = std::move(bytes);
}

}  // namespace handler
