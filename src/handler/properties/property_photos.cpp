// Listing photos of a property: upload (sniffed, size-checked from the header, scaled), removal and
// descriptions for screen readers.
#include <fmt/format.h>

#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/properties.h"
#include "handler/stored_objects.h"
#include "http/url.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// Each handler checks the ids and the login, works under the owner's id and ends in a redirect to
// the edit page or an error status. An upload runs from cheap to costly: form checks, ownership
// and count, file type, scaling, then the stored object and last the row that names it. Removal
// goes the other way, row before object, so a failure between the two steps leaves an object
// without a row and not a row without its picture.
constexpr int kMaxPhotos = 10;

// The id goes into the path unescaped, so callers pass one that has been through runtime::Valid
// and NormalizeID.
std::string editPage(std::string_view id) { return "/app/properties/" + std::string(id) + "/edit"; }

// The description as stored: trimmed, then at most 200 characters (never a broken character).
std::string altText(const http::Request& req) {
  return model::FirstCodePoints(model::TrimSpace(req.FormValue("alt_text")), 200);
}

// The edit page's refusal of a description that is not readable text; "" when it reads.
std::string altRefusal(const http::Request& req, std::string_view id) {
  // SIZE_MAX leaves length out of this check: a 250-character description is not refused here but
  // cut to its first 200 by altText.
  auto r = input::Check{}.Text({"alt_text", "Photo description", SIZE_MAX}, req.FormValue("alt_text")).refusal();
  return r ? editPage(id) + "?flash=" + http::QueryEscape("ERR:" + r->message) : std::string();
}

// On false the response is already written and the caller must just return. Malformed ids get
// their 404 before the login test; on true both ids are in normalized form.
bool validIDs(http::Request& req, http::Response& res, std::string& id, std::string& photoID) {
  id = req.Param("id");
  photoID = req.Param("photoID");
  if (!runtime::Valid(id) || !runtime::Valid(photoID)) {
    res.Error("404 page not found", 404);
    return false;
  }
  id = store::NormalizeID(id);
  photoID = store::NormalizeID(photoID);
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return false;
  }
  return true;
}

}  // namespace

void UIPropertyPhotoUpload(Handler& h, http::Request& req, http::Response& res) {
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
  // Flash keys like this one go into the URL as they are, while message text is passed through
  // QueryEscape first.
  const std::string failed = editPage(id) + "?flash=ERR:flash.listing_photo_failed";
  const http::FilePart* file = req.File("file");
  if (!file) {
    uiRedirect(res, req, failed);
    return;
  }
  if (std::string refused = altRefusal(req, id); !refused.empty()) return uiRedirect(res, req, refused);
  std::string alt = altText(req);

  bool owned = false;
  std::int64_t count = 0;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string found;
      // TryScan tells a missing row from a failed read: no row leaves owned false and ends in a
      // 404, an exception ends in the failure redirect.
      owned =
          q.QueryRow("SELECT id::text FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
              .TryScan(found);
      if (owned)
        q.QueryRow("SELECT COUNT(*) FROM property_photos WHERE property_id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
            .Scan(count);
    });
  } catch (const std::exception& e) {
    logging::Error("property photo upload: count", {{"err", e.what()}});
    uiRedirect(res, req, failed);
    return;
  }
  if (!owned) {
    res.Error("404 page not found", 404);
    return;
  }
  // An early way out that spares the decoding and storing of a photo with no place left. The
  // insert's own count decides in the end.
  if (count >= kMaxPhotos) {
    uiRedirect(res, req, editPage(id) + "?flash=ERR:flash.listing_photo_max");
    return;
  }
  if (!h.DocumentStore) {
    uiRedirect(res, req, failed);
    return;
  }
  // The type is worked out from the bytes and the file name. An accepted upload that is not an
  // image, such as a document, is still turned away here.
  auto type = documents::detectUploadContentType(file->data, file->filename);
  if (!type.accepted || !type.contentType.starts_with("image/")) {
    uiRedirect(res, req, failed);
    return;
  }
  // Photos take the one road of every upload: the header's pixel count first (a small file
  // claiming an enormous picture is refused unread), then scaling in one of the few photo slots.
  auto image = documents::ProcessPhoto(file->data, type.contentType, {.maxSide = 1920, .quality = 80});
  // Busy says nothing about the picture itself, so it answers 503 with a wait of 10 seconds
  // instead of a refusal on the edit page.
  if (image.refusal == documents::PhotoRefusal::Busy) {
    res.headers.Set("Retry-After", "10");
    res.Error("The server is busy with other photos - please try again in a moment.", 503);
    return;
  }
  if (image.refusal == documents::PhotoRefusal::TooManyPixels) {
    // The same words as the document library gives the same picture.
    uiRedirect(res, req,
               editPage(id) + "?flash=ERR:" + http::QueryEscape(documents::tooManyPixelsMessage(image.megapixels)));
    return;
  }
  if (image.refusal != documents::PhotoRefusal::None || !image.contentType.starts_with("image/")) {
    logging::Warn("property photo upload: refused image",
                  {{"type", type.contentType}, {"megapixels", image.megapixels}});
    uiRedirect(res, req, failed);
    return;
  }
  std::string photoID = runtime::New();
  // The row's id is also the object's name, so each upload gets a key of its own and cannot
  // overwrite an earlier photo.
  std::string key = fmt::format("property-photos/{}/{}/{}.jpg", id, store::NormalizeID(req.ctx.ownerID), photoID);
  try {
    // The object is stored as pending before any row names it. keepObjectTx below settles it
    // together with the insert.
    putPendingObject(h, req.ctx.ownerID, key, image.contentType, image.data);
  } catch (const std::exception& e) {
    logging::Error("property photo upload: S3 failed", {{"err", e.what()}});
    uiRedirect(res, req, failed);
    return;
  }
  std::int64_t added = 0;
  try {
    std::string now = store::FormatTime(h.clock().Now());
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The limit is tested again with the insert, so photos posted at the same moment stay within it.
      added = q.Exec(
          "INSERT INTO property_photos (id, owner_id, property_id, s3_key, alt_text, sort_order, created_at) "
          "SELECT $1::uuid, $2::uuid, $3::uuid, $4, $5, COALESCE((SELECT MAX(sort_order) + 1 FROM property_photos "
          "WHERE property_id = $3::uuid AND owner_id = $2::uuid), 0), $6 "
          "WHERE (SELECT COUNT(*) FROM property_photos WHERE property_id = $3::uuid AND owner_id = $2::uuid) < $7 "
          "AND EXISTS (SELECT 1 FROM properties WHERE id = $3::uuid AND owner_id = $2::uuid)",
          {photoID, q.OwnerID(), id, key, alt, now, kMaxPhotos});
      // This uses the insert's own querier, so keeping the object and adding the row belong to the
      // same unit of work. With no row added the object stays pending.
      if (added > 0) keepObjectTx(q, key);
    });
  } catch (const std::exception& e) {
    logging::Error("property photo upload: DB insert", {{"err", e.what()}});
    deleteStoredFiles(h, {key});
    uiRedirect(res, req, failed);
    return;
  }
  // No row means the tenth place was taken, or the property went, after the first read. The object
  // just stored has no row to name it and is removed.
  if (added == 0) {
    deleteStoredFiles(h, {key});
    uiRedirect(res, req, editPage(id) + "?flash=ERR:flash.listing_photo_max");
    return;
  }
  uiRedirect(res, req, editPage(id) + "?flash=flash.listing_photo_uploaded#photos");
}

void UIPropertyPhotoDelete(Handler& h, http::Request& req, http::Response& res) {
  std::string id, photoID;
  if (!validIDs(req, res, id, photoID)) return;
  std::string key;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The key has to be read before the DELETE, since the row is the one place this handler
      // learns it from.
      q.QueryRow(
           "SELECT s3_key FROM property_photos WHERE id = $1::uuid AND property_id = $2::uuid AND owner_id = $3::uuid",
           {photoID, id, q.OwnerID()})
          .Scan(key);
      q.Exec("DELETE FROM property_photos WHERE id = $1::uuid AND property_id = $2::uuid AND owner_id = $3::uuid",
             {photoID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("property photo delete", {{"err", e.what()}});
    uiRedirect(res, req, editPage(id) + "?flash=ERR:flash.listing_photo_failed");
    return;
  }
  // The object goes after WithOwner has returned. Deleted inside the block, it would be lost even
  // if the database work then failed and the row stayed.
  if (!key.empty()) deleteStoredFiles(h, {key});
  uiRedirect(res, req, editPage(id) + "?flash=flash.listing_photo_deleted#photos");
}

void UIPropertyPhotoUpdateAlt(Handler& h, http::Request& req, http::Response& res) {
  std::string id, photoID;
  if (!validIDs(req, res, id, photoID)) return;
  if (std::string refused = altRefusal(req, id); !refused.empty()) return uiRedirect(res, req, refused);
  std::string alt = altText(req);
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // An empty description is saved as empty text, which is how one is cleared.
      changed = q.Exec(
          "UPDATE property_photos SET alt_text = $1 WHERE id = $2::uuid AND property_id = $3::uuid AND "
          "owner_id = $4::uuid",
          {alt, photoID, id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("property photo alt update", {{"err", e.what()}});
    uiRedirect(res, req, editPage(id) + "?flash=ERR:flash.listing_photo_failed#photos");
    return;
  }
  // The row is matched on photo, property and owner together, so a photo of another property or
  // account changes nothing and answers 404.
  if (changed == 0) {
    res.Error("404 page not found", 404);
    return;
  }
  uiRedirect(res, req, editPage(id) + "?flash=flash.listing_photo_alt_updated#photos");
}

}  // namespace handler
