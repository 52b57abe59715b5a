// The inspection list, form and create, the property checklist, the working page with its item and
// photo routes, and the tenancy tab.
#include "handler/inspections/inspections.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/inspections/detail.h"
#include "handler/json.h"
#include "handler/stored_download.h"
#include "handler/stored_objects.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/inspection.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "templates/helpers.h"
#include "templates/inspections/inspections.h"
#include "templates/search_picker.h"

namespace handler {

// Serves the owner's inspection pages: the paged list, the form that creates an inspection, each
// property's checklist, the working page with its items and photos, and a tenancy's own list.
// Routes check ids first, then read or write through a querier bound to the owner, and render or
// redirect after the database work has ended. An inspection's items can be changed while it is
// open; the item routes share helpers that look up this standing and turn a refusal into 404 or
// 409. Photos live in an object store outside the database, so the order of storing, committing
// and deleting matters: an object is written before its row and removed after it.
std::string inspectionPhotoKey(std::string_view ownerID, std::string_view itemID) {
  // Normalising both ids gives an item one key however its id was typed. The last part is fixed,
  // so a new photo for the same item overwrites the old one instead of adding a second object.
  return store::NormalizeID(ownerID) + "/docs/" + store::NormalizeID(itemID) + "/photo";
}

namespace {

// The list reads one row more than this, 51, to learn whether an older page exists without
// counting the table.
constexpr size_t kPageSize = 50;
// 5 x 1024 x 1024 bytes, compared with the upload as received, before it is scaled down. A file of
// exactly this size is still accepted.
constexpr size_t kMaxPhotoBytes = 5'242'880;

// The path value, lower-cased; empty after answering 404 when it is not a UUID.
std::string pathID(http::Request& req, http::Response& res, std::string_view name = "id") {
  std::string raw = req.Param(name);
  if (!runtime::Valid(raw)) {
    // The response is already written here, so a caller that gets an empty string must return
    // without touching it again.
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

std::string inspectionPage(std::string_view id) { return "/app/inspections/" + std::string(id); }

// ---- the form ----

// Each property's own jurisdiction decides the notice for entering it.
void setNotice(html::InspectionPropertyOption& o, const std::string& country, const std::string& state) {
  const auto& rules = jurisdiction::ForProperty(country, state);
  // The rule is kept in days and the page works in hours: a notice of 2 days gives 48.
  o.NoticeHours = rules.InspectionNoticeDays * 24;
  o.NoticePeriod = rules.NoticeTexts().InspectionNoticePeriod;
}

// Shared by both property queries below. The order must match the four values scanOption reads,
// and the COALESCEs give a property without a country New Zealand's rules.
constexpr std::string_view kOptionColumns =
    "id::text, address_line1 || ', ' || city, COALESCE(country, 'NZ'), COALESCE(state, '')";

html::InspectionPropertyOption scanOption(store::Rows& rows) {
  html::InspectionPropertyOption o;
  std::string country, state;
  rows.Scan(o.ID, o.Address, country, state);
  setNotice(o, country, state);
  return o;
}

// The form's properties by address, one past what a select offers; a longer list becomes a
// search, and then only the form's property (d.PreselectedProperty) is read, as its choice.
void readPropertyChoices(Handler& h, const std::string& owner, html::InspectionFormData& d) {
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    // The id breaks ties between equal addresses, so the order is the same on each load.
    auto rows = q.Query("SELECT " + std::string(kOptionColumns) +
                            " FROM properties WHERE owner_id = $1::uuid ORDER BY address_line1, id LIMIT $2",
                        {q.OwnerID(), static_cast<std::int64_t>(html::kPickerListMax + 1)});
    while (rows.Next()) d.Properties.push_back(scanOption(rows));
    if (static_cast<long>(d.Properties.size()) <= html::kPickerListMax) return;
    // The rows read so far were only a probe. They are dropped so that the page does not offer a
    // cut-off list as if it were complete.
    d.Properties.clear();
    d.PropertySearch = true;
    // The preselected value may be raw form text that the create route refused, so it is checked
    // before it reaches a uuid cast. With no valid choice the search starts empty.
    if (!runtime::Valid(d.PreselectedProperty)) return;
    auto chosen = q.Query("SELECT " + std::string(kOptionColumns) +
                              " FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                          {store::NormalizeID(d.PreselectedProperty), q.OwnerID()});
    if (chosen.Next()) d.ChosenProperty = scanOption(chosen);
  });
}

// Shared by the empty form and by a refused create, which passes back what was typed together with
// its error text. The data is taken by value because the property choices and today's date are
// added to it here.
void showForm(Handler& h, http::Request& req, http::Response& res, html::InspectionFormData d) {
  try {
    readPropertyChoices(h, req.ctx.ownerID, d);
  } catch (const std::exception& e) {
    logging::Error("UIInspectionNew: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The form is not yet bound to one property, so its today is New Zealand's date, read through
  // the handler's clock.
  d.Today = jurisdiction::GetByCode("NZ").Now(h.clock()).DateText();
  render(res, req, [&](html::Html& b) { html::InspectionNewPage(b, req.ctx, d); });
}

// ---- photos ----

enum class PhotoOutcome { None, Stored, TooLarge, NotImage, TooManyPixels, Busy, NoStore, StoreFailed };

// The outcome tells whether a photo was stored; the key alone does not, because it is also set
// when the write to the store failed. None, with an empty key and size 0, stands for a request
// without a photo.
struct StoredPhoto {
  PhotoOutcome outcome = PhotoOutcome::None;
  std::string key;
  std::int64_t size = 0;
  std::string message;  // the refusal's flash value (after "ERR:")
};

// The photo road of an item: at most 5 MiB, an image by its bytes, at most the pixel cap, scaled to
// 1280 px (JPEG quality 70) and stored under the item's one key.
// How the object is written: under a new item's key, recorded as pending until the item's row
// commits (a crash in between leaves it to the orphan sweep); or over the key an item already has,
// which no sweep may take.
enum class PhotoKey { New, Existing };

// Checks run from cheap to costly: size, then leading bytes, then decoding and scaling, and the
// store comes last. Each refusal returns its own outcome, and the caller picks the response.
// Nothing is written to the database rows of the item here.
StoredPhoto storePhoto(Handler& h, const std::string& owner, const std::string& itemID, const http::FilePart& file,
                       std::string_view feature, PhotoKey keyKind) {
  StoredPhoto r;
  if (file.data.size() > kMaxPhotoBytes) {
    r.outcome = PhotoOutcome::TooLarge;
    r.message = "flash.photo_too_large";
    return r;
  }
  // The type comes from the bytes, not from the name or type the browser sent, so a renamed
  // document is refused as not an image.
  const std::string type = documents::sniffContentType(file.data);
  if (!type.starts_with("image/")) {
    r.outcome = PhotoOutcome::NotImage;
    r.message = "flash.images_only";
    return r;
  }
  // With the longer side held to 1280, a photo of 4000 x 3000 becomes 1280 x 960. The pixel cap is
  // separate from the byte limit, since a small file can unpack into a very large picture.
  auto img = documents::ProcessPhoto(file.data, type, {.maxSide = 1280, .quality = 70});
  if (img.refusal == documents::PhotoRefusal::TooManyPixels) {
    r.outcome = PhotoOutcome::TooManyPixels;
    r.message = documents::tooManyPixelsMessage(img.megapixels);
    return r;
  }
  if (img.refusal == documents::PhotoRefusal::Busy) {
    // No message is set for this one: both callers answer 503 with a Retry-After header instead of
    // a flash.
    r.outcome = PhotoOutcome::Busy;
    return r;
  }
  // Checked after the image itself, so an unsuitable file gets its own refusal even on an
  // installation without a store.
  if (!h.DocumentStore) {
    r.outcome = PhotoOutcome::NoStore;
    r.message = "flash.upload_failed";
    return r;
  }
  r.key = inspectionPhotoKey(owner, itemID);
  try {
    // A new key has no row yet and needs the pending record. An existing key is already named by
    // its item's row, and marking it pending would expose a photo in use to the sweep.
    if (keyKind == PhotoKey::New) putPendingObject(h, owner, r.key, img.contentType, img.data);
    else h.DocumentStore->PutObject(r.key, img.contentType, img.data);
  } catch (const std::exception& e) {
    logging::Error(std::string(feature) + ": S3 error", {{"err", e.what()}});
    r.outcome = PhotoOutcome::StoreFailed;
    r.message = "flash.upload_failed";
    return r;
  }
  r.outcome = PhotoOutcome::Stored;
  // The size of the scaled image that was stored, not of the upload.
  r.size = static_cast<std::int64_t>(img.data.size());
  return r;
}

// Deletes a photo as a best effort: a failure is logged and the caller carries on, because the
// database change it follows is already settled. An empty key or a missing store does nothing, so
// callers can pass the key of an item that never had a photo.
void removeObject(Handler& h, const std::string& key) {
  if (key.empty() || !h.DocumentStore) return;
  try {
    h.DocumentStore->Delete(key);
  } catch (const std::exception& e) {
    logging::Warn("inspections: photo not removed", {{"key", key}, {"err", e.what()}});
  }
}

// Where an inspection stands for an item write: missing (not the owner's), completed (final) or open.
enum class Standing { Missing, Completed, Open };

// The owner is part of the condition, so another owner's inspection looks the same as one that
// does not exist. Item writes call this inside their own transaction as well as before it.
Standing inspectionStanding(store::Querier& q, const std::string& inspectionID) {
  std::string status;
  if (!q.QueryRow("SELECT status FROM inspections WHERE id = $1::uuid AND owner_id = $2::uuid",
                  {inspectionID, q.OwnerID()})
           .TryScan(status))
    return Standing::Missing;
  return status == "completed" ? Standing::Completed : Standing::Open;
}

// The item of the inspection (both the owner's): its standing and its photo key.
Standing itemStanding(store::Querier& q, const std::string& inspectionID, const std::string& itemID, std::string* key) {
  // One join ties the item, its inspection and the owner together, so an item id paired with the
  // wrong inspection counts as missing.
  std::string status, photo;
  if (!q.QueryRow("SELECT i.status, COALESCE(it.photo_key, '') FROM inspection_items it JOIN inspections i ON "
                  "i.id = it.inspection_id AND i.owner_id = it.owner_id WHERE it.id = $1::uuid AND "
                  "it.inspection_id = $2::uuid AND it.owner_id = $3::uuid",
                  {itemID, inspectionID, q.OwnerID()})
           .TryScan(status, photo))
    return Standing::Missing;
  // Written only when a row was found; otherwise the caller's string keeps what it held. A null
  // pointer means the caller has no use for the key.
  if (key) *key = photo;
  return status == "completed" ? Standing::Completed : Standing::Open;
}

constexpr std::string_view kFinal = "This inspection is completed; its items can no longer be changed.";
constexpr std::string_view kBadCondition = "Condition must be good, fair, poor or damaged.";

// An item route's refusal for a standing that is not open; false when open.
bool refuseStanding(Standing s, http::Response& res) {
  // Answers the request itself for the two refusals, so a caller that gets true must return at
  // once. Missing becomes 404 and completed becomes 409, which tells a page that the item exists
  // but is final.
  if (s == Standing::Missing) {
    res.Error(kNotFound, 404);
    return true;
  }
  if (s == Standing::Completed) {
    res.Error(kFinal, 409);
    return true;
  }
  return false;
}

// The posted condition: empty means good; anything outside the four is refused.
std::optional<std::string> postedCondition(const http::Request& req) {
  // Tests the value exactly as posted. An empty optional means refused, and the item routes turn
  // it into a 422 after they have checked the standing.
  std::string c = req.FormValue("condition");
  if (c.empty()) return "good";
  if (!model::IsInspectionCondition(c)) return std::nullopt;
  return c;
}

}  // namespace

// ---- list ----

void UIInspectionsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::InspectionsListData d;
  d.Flash = req.Query("flash");
  std::string where = "i.owner_id = $1::uuid";
  // Positions matter: the owner is $1, used again in the item count, and a valid cursor adds its
  // date as $2 and its id as $3.
  std::vector<store::Arg> args = {store::Arg(owner)};
  // An older page starts after the last row shown: date|id. A malformed cursor is ignored.
  if (std::string after = req.Query("after"); !after.empty()) {
    // The cursor looks like 2026-03-05|{id}. The date alone would not do, since several
    // inspections can share a day: those on 5 March with a smaller id still follow, then the
    // earlier days. Both halves are validated first, because the query casts them.
    size_t bar = after.find('|');
    if (bar != std::string::npos && jurisdiction::parseDate(after.substr(0, bar)) &&
        runtime::Valid(after.substr(bar + 1))) {
      where += " AND (i.inspection_date < $2::date OR (i.inspection_date = $2::date AND i.id < $3::uuid))";
      // The values travel as arguments; only fixed SQL text is added to the condition.
      args.emplace_back(after.substr(0, bar));
      args.emplace_back(store::NormalizeID(after.substr(bar + 1)));
      d.Paged = true;
    }
  }
  // One page of the owner's inspections, newest first, with its properties and item counts (one
  // grouped join over the page's inspections).
  const std::string sql = fmt::format(
      "WITH page AS (SELECT i.id, i.inspection_date FROM inspections i WHERE {0} "
      "ORDER BY i.inspection_date DESC, i.id DESC LIMIT {1}) "
      "SELECT i.id::text, i.inspection_date::text, i.inspection_type, i.status, p.address_line1 || ', ' || p.city, "
      "COALESCE(i.overall_notes, ''), COALESCE(c.n, 0) FROM page JOIN inspections i ON i.id = page.id "
      "JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id "
      "LEFT JOIN (SELECT it.inspection_id, COUNT(*) AS n FROM inspection_items it WHERE it.owner_id = $1::uuid AND "
      "it.inspection_id IN (SELECT page.id FROM page) GROUP BY it.inspection_id) c ON c.inspection_id = i.id "
      "ORDER BY page.inspection_date DESC, page.id DESC",
      where, kPageSize + 1);
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(sql, store::Args(args));
      while (rows.Next()) {
        html::InspectionRow r;
        rows.Scan(r.ID, r.Date, r.Type, r.Status, r.PropertyAddress, r.Notes, r.ItemCount);
        d.Rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionsList: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // With 51 rows read, the last is dropped and the cursor is built from the 50th, the last one
  // shown. The dropped row then opens the next page. With 50 or fewer there is no older page and
  // no link.
  if (d.Rows.size() > kPageSize) {
    d.Rows.pop_back();
    const auto& last = d.Rows.back();
    d.OlderURL = "/app/inspections?after=" + http::QueryEscape(last.Date + "|" + last.ID);
  }
  render(res, req, [&](html::Html& b) { html::InspectionsListPage(b, req.ctx, d); });
}

// ---- new, create ----

void UIInspectionNew(Handler& h, http::Request& req, http::Response& res) {
  html::InspectionFormData d;
  d.TenancyID = req.Query("tenancy_id");
  // A tenancy id that is not a UUID is passed on to the form as it came, without a lookup.
  if (runtime::Valid(d.TenancyID)) {
    d.TenancyID = store::NormalizeID(d.TenancyID);
    try {
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        // Limited to the owner's tenancies; the property found here becomes the form's preselected
        // one.
        q.QueryRow("SELECT property_id::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {d.TenancyID, q.OwnerID()})
            .TryScan(d.PreselectedProperty);
      });
    } catch (const std::exception& e) {
      logging::Error("UIInspectionNew: db error", {{"err", e.what()}});
      return res.Error("database error", 500);
    }
  }
  showForm(h, req, res, std::move(d));
}

// Validates the form, then stores the inspection and its checklist items in one transaction, so an
// inspection never appears with half its items. Refusals show the form again with the values kept;
// database failures answer 500. Inside the transaction a refusal is carried out through msg, and
// the response is written after it ends.
void UIInspectionCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::InspectionFormData d;
  const std::string property = req.FormValue("property_id");
  // Raw text is kept when it is no UUID, so the form can be shown again; the check further down
  // stops it before any insert.
  d.PreselectedProperty = runtime::Valid(property) ? store::NormalizeID(property) : property;
  d.Date = model::TrimSpace(req.FormValue("inspection_date"));
  d.Type = req.FormValue("inspection_type");
  d.Notes = req.FormValue("overall_notes");
  d.TenancyID = req.FormValue("tenancy_id");
  // Text that is not a UUID counts as no tenancy: the inspection is then stored with a null
  // tenancy_id and the redirect goes to the inspection's own page.
  const bool linked = runtime::Valid(d.TenancyID);
  if (linked) d.TenancyID = store::NormalizeID(d.TenancyID);

  std::string msg;
  // The first failure wins, in the order property, date, type, so one message is shown at a time.
  if (!runtime::Valid(property)) msg = "ll.inspections.err_property";
  else if (!jurisdiction::parseDate(d.Date)) msg = "ll.inspections.err_date";
  else if (!model::IsInspectionType(d.Type)) msg = "ll.inspections.err_type";
  if (!msg.empty()) {
    d.ErrMsg = html::T(req.ctx, msg);
    return showForm(h, req, res, std::move(d));
  }
  if (auto r = input::Check{}.Text({"overall_notes", "Notes", input::kNotesChars}, d.Notes).refusal()) {
    d.ErrMsg = r->message;
    return showForm(h, req, res, std::move(d));
  }

  const std::string id = runtime::New();
  const store::TimePoint now = h.clock().Now();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The property must be the owner's and a named tenancy the owner's tenancy of that property,
      // checked in the write that stores the inspection.
      long long tenancies = 0;
      // One query answers two questions. No row means the property is not the owner's; a row with
      // count 0 means the tenancy is not the owner's tenancy of that property. Without a tenancy
      // $3 is null, the count is 0 and it is ignored.
      if (!q.QueryRow("SELECT (SELECT COUNT(*) FROM tenancies t WHERE t.id = $3::uuid AND t.owner_id = p.owner_id AND "
                      "t.property_id = p.id) FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                      {d.PreselectedProperty, q.OwnerID(), linked ? store::Arg(d.TenancyID) : store::Arg(nullptr)})
               .TryScan(tenancies)) {
        msg = "ll.inspections.err_property";
        return;
      }
      // Returning here leaves the transaction before its first write, and msg brings the form back
      // afterwards.
      if (linked && tenancies == 0) {
        msg = "ll.inspections.err_tenancy";
        return;
      }
      // $2 serves twice: the owner is also recorded as the one who performed the inspection.
      q.Exec(
          "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, "
          "overall_notes, performed_by_owner_id, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, "
          "$4::uuid, $5::date, $6, $7, $2::uuid, $8::timestamptz, $8::timestamptz)",
          {id, q.OwnerID(), d.PreselectedProperty, linked ? store::Arg(d.TenancyID) : store::Arg(nullptr), d.Date,
           d.Type, d.Notes, now});
      std::string stored;
      if (q.QueryRow("SELECT items FROM inspection_templates WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                     {q.OwnerID(), d.PreselectedProperty})
              .TryScan(stored) &&
          stored.size() > 2) {
        // One microsecond apart, so the items keep the checklist's order by creation time.
        int n = 0;
        // The first name gets now, the second now plus 1 microsecond, the third plus 2. With one
        // shared time the random ids would decide the order. Each item starts as good until the
        // inspector changes it.
        for (const auto& name : model::parseTemplateItems(stored))
          q.Exec(
              "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, created_at) VALUES "
              "($1::uuid, $2::uuid, $3::uuid, $4, 'good', $5::timestamptz)",
              {runtime::New(), q.OwnerID(), id, name, now + std::chrono::microseconds(n++)});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionCreate: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Set inside the transaction for a property or tenancy that failed its check; nothing was stored
  // then.
  if (!msg.empty()) {
    d.ErrMsg = html::T(req.ctx, msg);
    return showForm(h, req, res, std::move(d));
  }
  // Counted after the commit, so a refused or failed create does not add to the usage.
  if (h.TrackUsage) h.TrackUsage("inspections_created");
  if (linked)
    return uiRedirect(res, req, "/app/tenancies/" + d.TenancyID + "/inspections?flash=flash.inspection_created");
  uiRedirect(res, req, inspectionPage(id) + "?flash=flash.inspection_created");
}

// ---- checklist ----

void UIInspectionTemplatePage(Handler& h, http::Request& req, http::Response& res) {
  // Serves three answers from one read: the checklist page, a short JSON telling whether a
  // checklist is saved, and the same JSON with the property's notice for the new-inspection form.
  // An unknown property gives 404 in each.
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // The notice parameter counts only together with check=1; on its own it gives the ordinary page.
  const bool check = req.Query("check") == "1", withNotice = check && req.Query("notice") == "1";
  html::InspectionTemplateData d;
  d.PropertyID = id;
  d.Flash = req.Query("flash");
  d.From = req.Query("from");
  bool found = false, hasRow = false;
  std::string stored;
  std::optional<long long> bedrooms, bathrooms;
  std::string type, country, state;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Bedrooms and bathrooms may be null and are read as optionals; the defaults below stand in
      // for them.
      found = q.QueryRow(
                   "SELECT address_line1 || ', ' || city, bedrooms, bathrooms, property_type, "
                   "COALESCE(country, 'NZ'), COALESCE(state, '') FROM properties "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.PropertyAddress, bedrooms, bathrooms, type, country, state);
      if (!found) return;
      hasRow = q.QueryRow("SELECT items FROM inspection_templates WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                          {q.OwnerID(), id})
                   .TryScan(stored);
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionTemplatePage: db error", {{"err", e.what()}});
    // The page gives up here, while a check goes on with what was read: 404 when the property was
    // not reached, otherwise an answer that no template exists.
    if (!check) return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  // An empty JSON list, [], is two characters long, so a length above 2 means there is at least
  // something in it. The create route applies the same test before it copies items.
  const bool saved = hasRow && stored.size() > 2;
  if (withNotice) {
    // The new-inspection form's property picker learns the chosen property's notice here.
    html::InspectionPropertyOption o;
    setNotice(o, country, state);
    const auto texts = html::inspectionNoticeTexts(req.ctx, o);
    // An ordered object, so the keys go out in the order written here.
    nlohmann::ordered_json out{{"has_template", saved && stored != "[]"},
                               {"notice_hours", o.NoticeHours},
                               {"warning", texts.warning},
                               {"confirm", texts.confirm}};
    return writeOrderedJSON(res, 200, out);
  }
  if (check) {
    res.headers.Set("Content-Type", "application/json");
    // Both values are fixed words, so nothing needs escaping in this hand-built JSON.
    res.body = std::string("{\"has_template\":") + (saved && stored != "[]" ? "true" : "false") + "}";
    return;
  }
  // Without a saved checklist the page proposes one from the property's rooms and type, counting 3
  // bedrooms and 1 bathroom where the numbers are unknown. The proposal is only shown; it is
  // stored when the owner saves the form.
  d.Items = saved ? model::parseTemplateItems(stored)
                  : model::generateDefaultItems(static_cast<int>(bedrooms.value_or(3)),
                                                static_cast<int>(bathrooms.value_or(1)), type);
  render(res, req, [&](html::Html& b) { html::InspectionTemplatePage(b, req.ctx, d); });
}

// Replaces the property's whole checklist with the posted names. Inspections already created keep
// their items, because those were copied as rows of their own at creation.
void UIInspectionTemplateSave(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string items = model::buildTemplateItemsJSON(model::templateNamesFromForm(req.PostForm().All("item[]")));
  const std::string from = req.FormValue("from");
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      std::string p;
      // Confirms that the property is the owner's within the writing transaction, so a checklist
      // cannot be attached to someone else's property.
      found =
          q.QueryRow("SELECT id::text FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
              .TryScan(p);
      if (!found) return;
      // One row for each owner and property: the first save inserts it and later ones overwrite
      // its items and time. The statement relies on a unique constraint over those two columns.
      q.Exec(
          "INSERT INTO inspection_templates (owner_id, property_id, items, updated_at) VALUES ($1::uuid, $2::uuid, "
          "$3, $4::timestamptz) ON CONFLICT (owner_id, property_id) DO UPDATE SET items = excluded.items, "
          "updated_at = excluded.updated_at",
          {q.OwnerID(), id, items, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionTemplateSave: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  std::string target = "/app/properties/" + id + "/inspection-template?flash=flash.inspection_template_saved";
  // Escaped because it comes from the form; a raw ampersand in it would otherwise start a new
  // parameter in the redirect.
  if (!from.empty()) target += "&from=" + http::QueryEscape(from);
  uiRedirect(res, req, target);
}

// ---- the working page ----

void UIInspectionView(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::InspectionDetail d;
  d.Flash = req.Query("flash");
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      InspectionTimes t;
      // The header has to load first, since it supplies the times and the zone that the next call
      // formats. When nothing is found the transaction ends early and the route answers 404.
      found = loadInspectionHeader(q, id, q.OwnerID(), d, t);
      if (!found) return;
      fillInspectionTimes(d, t, h.clock().Now());
      auto rows = q.Query(
          "SELECT id::text, room, condition, COALESCE(notes, ''), COALESCE(photo_key, ''), COALESCE(photo_size, 0) "
          "FROM inspection_items WHERE inspection_id = $1::uuid AND owner_id = $2::uuid ORDER BY room, created_at, id",
          {id, q.OwnerID()});
      while (rows.Next()) {
        html::InspectionItem it;
        rows.Scan(it.ID, it.Room, it.Condition, it.Notes, it.PhotoKey, it.PhotoSize);
        // The owner's photo route, set only for an item with a stored photo, so the page has no
        // address for the others.
        if (!it.PhotoKey.empty()) it.PhotoURL = inspectionPage(id) + "/items/" + it.ID + "/photo";
        d.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionView: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::InspectionViewPage(b, req.ctx, d); });
}

// ---- items ----

void UIInspectionAddItem(Handler& h, http::Request& req, http::Response& res) {
  // Adds an item, with or without a photo. Standing is checked twice: before the photo, so a final
  // inspection costs no image work, and again in the inserting transaction, because storing a
  // photo takes time in which the inspection may be completed.
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  const std::string page = inspectionPage(id);
  const std::string room = model::TrimSpace(req.FormValue("room"));
  const auto condition = postedCondition(req);
  const std::string notes = req.FormValue("notes");
  Standing standing = Standing::Missing;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { standing = inspectionStanding(q, id); });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionAddItem: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (refuseStanding(standing, res)) return;
  // Comes after the standing, so an unknown or completed inspection is reported as such even when
  // the condition is wrong too.
  if (!condition) return res.Error(kBadCondition, 422);
  if (room.empty()) return uiRedirect(res, req, page + "?flash=ERR:flash.room_required");
  if (auto r = input::Check{}
                   .Text({"room", "Room", 100}, room)
                   .Text({"notes", "Notes", input::kNotesChars}, notes)
                   .refusal())
    return uiRedirect(res, req, page + "?flash=ERR:" + http::QueryEscape(r->message));

  // Made before the insert because the photo's key is built from it.
  const std::string itemID = runtime::New();
  StoredPhoto photo;
  if (const http::FilePart* file = req.File("photo"); file && !file->data.empty()) {
    photo = storePhoto(h, owner, itemID, *file, "UIInspectionAddItem", PhotoKey::New);
    if (photo.outcome == PhotoOutcome::Busy) {
      // Being busy is temporary, so the client is told to retry in 10 seconds. Nothing has been
      // stored at this point.
      res.headers.Set("Retry-After", "10");
      return res.Error("The server is busy with other photos - please try again in a moment.", 503);
    }
    // Any other refusal ends the request without an item: unlike an update, an add does not save
    // the text when its photo fails.
    if (photo.outcome != PhotoOutcome::Stored) return uiRedirect(res, req, page + "?flash=ERR:" + photo.message);
  }
  std::int64_t added = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      standing = inspectionStanding(q, id);
      if (standing != Standing::Open) return;
      // Without a photo the key is stored as null and the size as 0.
      added = q.Exec(
          "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, notes, photo_key, photo_size, "
          "created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8, $9::timestamptz)",
          {itemID, q.OwnerID(), id, room, *condition, notes,
           photo.key.empty() ? store::Arg(nullptr) : store::Arg(photo.key), photo.size, h.clock().Now()});
      // Done in the insert's transaction, so the object stops being pending exactly when its row
      // commits. Released earlier, it would be left without a row and out of the sweep's reach if
      // the insert failed.
      if (added > 0 && !photo.key.empty()) keepObjectTx(q, photo.key);
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionAddItem: db error", {{"err", e.what()}});
    // The insert did not commit, so no row refers to the object just written. With no photo the
    // key is empty and this does nothing.
    removeObject(h, photo.key);
    return res.Error("database error", 500);
  }
  // Reached when the inspection was completed or removed between the two checks: the new object is
  // taken away again and the standing gives 409 or 404.
  if (added == 0) {
    removeObject(h, photo.key);
    if (refuseStanding(standing, res)) return;
  }
  uiRedirect(res, req, page + "?flash=flash.item_added");
}

// Saves an item's condition and notes, and a new photo when one is sent. The same route serves the
// form and the page's automatic save, which gets status codes where the form gets redirects: 204
// when saved, 422, 413, 415 or 500 when not.
void UIInspectionUpdateItem(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string itemID = pathID(req, res, "itemID");
  if (itemID.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  const std::string page = inspectionPage(id);
  // The header's presence is enough; its value is not looked at.
  const bool autoSave = !req.Header("X-Auto-Save").empty();
  const auto condition = postedCondition(req);
  const std::string notes = req.FormValue("notes");
  Standing standing = Standing::Missing;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { standing = itemStanding(q, id, itemID, nullptr); });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionUpdateItem: db error", {{"err", e.what()}});
    if (autoSave) return res.Error("", 500);
    return uiRedirect(res, req, page);
  }
  if (refuseStanding(standing, res)) return;
  if (!condition) return res.Error(kBadCondition, 422);
  if (auto r = input::Check{}.Text({"notes", "Notes", input::kNotesChars}, notes).refusal()) {
    if (autoSave) return res.Error(r->message, 422);
    return uiRedirect(res, req, page + "?flash=ERR:" + http::QueryEscape(r->message));
  }

  StoredPhoto photo;
  if (const http::FilePart* file = req.File("photo"); file && !file->data.empty()) {
    // Existing is passed even when the item has no photo yet, since its row is already there.
    photo = storePhoto(h, owner, itemID, *file, "UIInspectionUpdateItem", PhotoKey::Existing);
    switch (photo.outcome) {
      case PhotoOutcome::Busy:
        res.headers.Set("Retry-After", "10");
        return res.Error("The server is busy with other photos - please try again in a moment.", 503);
      case PhotoOutcome::TooLarge:
      case PhotoOutcome::TooManyPixels:
      case PhotoOutcome::NotImage: {
        // An automatic save is told by its status, so the page never shows a refusal as saved.
        if (!autoSave) return uiRedirect(res, req, page + "?flash=ERR:" + photo.message);
        const std::string text = html::T(req.ctx, photo.message);
        return res.Error(text, photo.outcome == PhotoOutcome::NotImage ? 415 : 413);
      }
      default: break;  // not stored for want of a store: condition and notes are saved all the same
    }
  }
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      standing = itemStanding(q, id, itemID, nullptr);
      if (standing != Standing::Open) return;
      // The photo columns are touched only after a successful store. Otherwise an item that
      // already has a photo would lose its reference just by having its notes edited.
      if (photo.outcome == PhotoOutcome::Stored)
        q.Exec(
            "UPDATE inspection_items SET condition = $1, notes = $2, photo_key = $3, photo_size = $4 WHERE id = "
            "$5::uuid AND inspection_id = $6::uuid AND owner_id = $7::uuid",
            {*condition, notes, photo.key, photo.size, itemID, id, q.OwnerID()});
      else
        q.Exec(
            "UPDATE inspection_items SET condition = $1, notes = $2 WHERE id = $3::uuid AND inspection_id = $4::uuid "
            "AND owner_id = $5::uuid",
            {*condition, notes, itemID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionUpdateItem: db error", {{"err", e.what()}});
    if (autoSave) return res.Error("", 500);
    return uiRedirect(res, req, page + "?flash=ERR:flash.could_not_save");
  }
  // The second check may differ from the first, so a save that came too late is refused here and
  // not reported as done.
  if (refuseStanding(standing, res)) return;
  if (autoSave) {
    res.status = 204;
    res.body.clear();
    return;
  }
  uiRedirect(res, req, page);
}

// Deletes the row first and the photo after the commit. In the other order a failed commit would
// leave an item pointing at a photo that is gone.
void UIInspectionDeleteItem(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string itemID = pathID(req, res, "itemID");
  if (itemID.empty()) return;
  Standing standing = Standing::Missing;
  std::string key;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The key has to be read before the row is deleted, in the same transaction, because nothing
      // else in the request knows it.
      standing = itemStanding(q, id, itemID, &key);
      if (standing != Standing::Open) return;
      q.Exec("DELETE FROM inspection_items WHERE id = $1::uuid AND inspection_id = $2::uuid AND owner_id = $3::uuid",
             {itemID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionDeleteItem: db error", {{"err", e.what()}});
    return uiRedirect(res, req, inspectionPage(id) + "?flash=ERR:flash.could_not_save");
  }
  if (refuseStanding(standing, res)) return;
  removeObject(h, key);
  uiRedirect(res, req, inspectionPage(id) + "?flash=flash.item_removed");
}

// Clears the photo from the item but keeps the item with its condition and notes. As with deleting
// an item, the object goes after the database has committed.
void UIInspectionDeletePhoto(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string itemID = pathID(req, res, "itemID");
  if (itemID.empty()) return;
  Standing standing = Standing::Missing;
  std::string key;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      standing = itemStanding(q, id, itemID, &key);
      if (standing != Standing::Open) return;
      // An empty string here and the null of an item added without a photo mean the same to
      // readers, which COALESCE the key to empty.
      q.Exec(
          "UPDATE inspection_items SET photo_key = '', photo_size = 0 WHERE id = $1::uuid AND inspection_id = "
          "$2::uuid AND owner_id = $3::uuid",
          {itemID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionDeletePhoto: db error", {{"err", e.what()}});
    return uiRedirect(res, req, inspectionPage(id) + "?flash=ERR:flash.could_not_save");
  }
  if (refuseStanding(standing, res)) return;
  removeObject(h, key);
  uiRedirect(res, req, inspectionPage(id));
}

void UIInspectionItemPhoto(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string itemID = pathID(req, res, "itemID");
  if (itemID.empty()) return;
  std::string key;
  try {
    // The standing is ignored on purpose of reading: photos of completed inspections are still
    // shown. A missing item or a failed read leaves the key empty, and the answer is then the 404
    // for no photo.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) { itemStanding(q, id, itemID, &key); });
  } catch (const std::exception& e) {
    logging::Error("UIInspectionItemPhoto: db error", {{"err", e.what()}});
  }
  servePhotoObject(h, res, key);
}

void servePhotoObject(Handler& h, http::Response& res, const std::string& key) {
  sendStoredPhoto(h.DocumentStore, key, res, "UIInspectionItemPhoto");
}

// ---- tenancy tab ----

void UITenancyInspections(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::TenancyInspectionsData d;
  d.TenancyID = id;
  d.Flash = req.Query("flash");
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string type;
      // Joins all tenants of the tenancy into one line of names separated by commas. With no
      // tenants string_agg gives null, which becomes an empty string, and the left join keeps a
      // tenancy whose property row does not match.
      found = q.QueryRow(
                   "SELECT t.tenancy_type, COALESCE(p.address_line1 || ', ' || p.city, ''), "
                   "COALESCE((SELECT string_agg(n.full_name, ', ') FROM tenancy_tenants tt JOIN tenants n ON "
                   "n.id = tt.tenant_id AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND "
                   "tt.owner_id = t.owner_id), '') FROM tenancies t LEFT JOIN properties p ON "
                   "p.id = t.property_id AND p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(type, d.PropertyAddress, d.TenantNames);
      if (!found) return;
      d.Fixed = type == "fixed";
      // Items are counted in a grouped subquery joined once, so a tenancy with 12 inspections
      // needs one query and not 13. An inspection without items has no group, and COALESCE shows
      // it as 0.
      auto rows = q.Query(
          "SELECT i.id::text, i.inspection_date::text, i.inspection_type, i.status, p.address_line1 || ', ' || p.city, "
          "COALESCE(i.overall_notes, ''), COALESCE(c.n, 0) FROM inspections i JOIN properties p ON "
          "p.id = i.property_id AND p.owner_id = i.owner_id LEFT JOIN (SELECT it.inspection_id, COUNT(*) AS n FROM "
          "inspection_items it WHERE it.owner_id = $2::uuid AND it.inspection_id IN (SELECT x.id FROM inspections x "
          "WHERE x.tenancy_id = $1::uuid AND x.owner_id = $2::uuid) GROUP BY it.inspection_id) c ON "
          "c.inspection_id = i.id WHERE i.tenancy_id = $1::uuid AND i.owner_id = $2::uuid "
          "ORDER BY i.inspection_date DESC, i.id DESC",
          {id, q.OwnerID()});
      while (rows.Next()) {
        html::InspectionRow r;
        rows.Scan(r.ID, r.Date, r.Type, r.Status, r.PropertyAddress, r.Notes, r.ItemCount);
        d.Rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancyInspections: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::TenancyInspectionsPage(b, req.ctx, d); });
}

}  // namespace handler
