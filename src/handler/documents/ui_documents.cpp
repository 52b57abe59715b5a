// The document library's pages: the list, the upload form and its handler.
#include <fmt/format.h>

#include <algorithm>

#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/documents/library_actions.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/stored_objects.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/documents/documents.h"
#include "templates/list_pages.h"
#include "templates/search_picker.h"

namespace handler {
namespace {

constexpr std::string_view kUiDocumentsLinksNotFound = "Property, tenant or tenancy not found";

// Shows the form again with a message. The status is set after rendering and only over 0 or 200,
// so an error status that render itself has set is kept. Ordinary refusals go out as 200; a caller
// passes another status when clients should react to it.
void uploadFailed(http::Response& res, const http::Request& req, std::string_view msg, int status = 200) {
  render(res, req, [&](html::Html& out) { html::DocumentUploadPage(out, req.ctx, {}, msg); });
  if (res.status == 0 || res.status == 200) res.status = status;
}

// A field left blank becomes no value, so the INSERT stores NULL; an empty string could not be
// cast to uuid.
std::optional<std::string> optionalID(const http::Request& req, std::string_view field) {
  std::string v = req.FormValue(field);
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace

void UIDocumentsList(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  // The chosen chips (f=..., repeated); a property's link to its documents (property=<id>) is its
  // chip. Chips that do not read are left out.
  html::DocumentsView view;
  std::vector<std::string> raw = req.QueryValues().All("f");
  // The property link is turned into the same text form as a chip, so it passes through the same
  // reading and duplicate check as the rest.
  if (std::string p = req.Query("property"); runtime::Valid(p)) raw.push_back("property:" + p);
  // Duplicates are compared after reading, in the form libraryFilterChip returns, so two spellings
  // that read to the same chip count once. The order in which the chips were chosen is kept.
  for (const auto& text : raw)
    if (auto chip = libraryFilterChip(text);
        chip && std::find(view.Chosen.begin(), view.Chosen.end(), *chip) == view.Chosen.end())
      view.Chosen.push_back(*chip);
  LibraryPage page;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      page = listLibraryDocuments(q, view.Chosen, html::listPageNumber(req.Query("page")), html::kListPageSize);
      for (auto& place : libraryPlaces(q)) {
        // General documents belong to no single place, so they are a yes-or-no flag for the page
        // and not an entry in the sorted options.
        if (place.Kind == "general") view.General = true;
        else view.Options.push_back({std::move(place.Kind), std::move(place.ID), std::move(place.Label)});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentsList", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  html::sortDocFilterOptions(view.Options);
  view.Pages.Path = "/app/documents";
  // Page links must carry the chips along, or page two would show the unfiltered library. They go
  // out under "f", the name read at the top, and a property link has become such a chip by now.
  for (const auto& c : view.Chosen) view.Pages.Keep.emplace_back("f", c);
  view.Pages.Matched = page.Matched;
  view.Pages.All = page.All;
  html::listPagesFor(view.Pages, page.Page);
  std::vector<Document>& docs = page.Docs;
  // Links are made after the read has ended; a row whose link fails simply has none.
  if (auto* store = s3Client(h)) {
    // Without a configured store the list still shows, only with no links. The try sits inside the
    // loop so that one failing key does not cost the later rows theirs.
    for (auto& d : docs) {
      if (d.S3Key.empty()) continue;
      try {
        d.DownloadURL = store->PresignGet(d.S3Key, d.Filename);
      } catch (const std::exception& e) {
        logging::Warn("UIDocumentsList: presign failed", {{"err", e.what()}});
      }
    }
  }
  render(res, req,
         [&](html::Html& out) { html::DocumentsPage(out, req.ctx, docs, libraryFlash(req.Query("flash")), view); });
}

void UIDocumentUploadPage(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  // Up to html::kPickerListMax choices a field is a select of them all; past it, a type-ahead
  // search (one row beyond the bound is read to tell).
  html::DocumentUploadChoices choices;
  const auto limit = static_cast<std::int64_t>(html::kPickerListMax + 1);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, address_line1, COALESCE(city, '') FROM properties WHERE owner_id = $1::uuid "
          "ORDER BY address_line1, id LIMIT $2",
          {q.OwnerID(), limit});
      while (rows.Next()) {
        auto& p = choices.Properties.emplace_back();
        rows.Scan(p.ID, p.AddressLine1, p.City);
      }
      // Both joins compare owner_id as well as the id, so a tenancy shows only with a property and
      // tenant of the same owner. Joining text with a NULL gives NULL in SQL, hence the COALESCE
      // around the whole label. A label reads like "1 Main St - Jo (05/03/2026)". The id in the
      // ordering settles equal start dates.
      auto trows = q.Query(
          "SELECT tc.id::text, tc.property_id::text, COALESCE(p.address_line1 || ' - ' || tn.full_name || ' (' || "
          "TO_CHAR(tc.start_date, 'DD/MM/YYYY') || ')', '') FROM tenancies tc "
          "JOIN properties p ON p.id = tc.property_id AND p.owner_id = tc.owner_id "
          "JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = tc.owner_id "
          "WHERE tc.owner_id = $1::uuid ORDER BY tc.start_date DESC, tc.id LIMIT $2",
          {q.OwnerID(), limit});
      while (trows.Next()) {
        auto& t = choices.Tenancies.emplace_back();
        trows.Scan(t.ID, t.PropertyID, t.Label);
      }
    });
  } catch (const std::exception& e) {
    // The form still works without its choices.
    logging::Error("UIDocumentUploadPage", {{"err", e.what()}});
  }
  // One row past the bound means the list may be cut off, and a select built from it would
  // silently lack choices. It is emptied and the field becomes a search.
  if (static_cast<long>(choices.Properties.size()) > html::kPickerListMax) {
    choices.Properties.clear();
    choices.PropertySearch = true;
  }
  if (static_cast<long>(choices.Tenancies.size()) > html::kPickerListMax) {
    choices.Tenancies.clear();
    choices.TenancySearch = true;
  }
  render(res, req, [&](html::Html& out) { html::DocumentUploadPage(out, req.ctx, choices, ""); });
}

// Read, detect, convert, hash, store the object, then one INSERT with the final name and type;
// a failed INSERT removes the object. No failure leaves a row or an object behind.
void UIDocumentUpload(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  // A null client means that no storage is set up, which is refused before any work. Later the
  // pointer serves only to remove the object when the row cannot be written.
  auto* docs = s3Client(h);
  if (!docs) return uploadFailed(res, req, "Document storage not configured");
  if (req.body.size() > kUploadFormBodyBytes)
    return uploadFailed(res, req, "File too large - maximum upload size is 10 MB");
  const http::FilePart* file = req.File("file");
  if (!file) return uploadFailed(res, req, "No file selected");
  // The check above bounds the whole form, this one the file alone. The message counts in millions
  // of bytes: 12,345,678 bytes reads "12.3 MB".
  if (static_cast<std::int64_t>(file->data.size()) > kMaxUploadFileBytes)
    return uploadFailed(res, req,
                        fmt::format("File too large ({:.1f} MB) - maximum is 10 MB", file->data.size() / 1'000'000.0));

  std::string fileName = clientFileName(file->filename);
  std::string docType = req.FormValue("doc_type");
  if (docType.empty()) docType = "other";
  std::string description = req.FormValue("description");
  if (auto r = input::Check{}.Text({"description", "Description", 200}, description).refusal())
    return uploadFailed(res, req, r->message);
  auto propertyID = optionalID(req, "property_id"), tenantID = optionalID(req, "tenant_id"),
       tenancyID = optionalID(req, "tenancy_id");
  // Only the form of the ids is checked here; whether they belong to the owner is checked in the
  // transaction below. Both refusals use the same text, so the answer does not reveal that an id
  // exists under another owner.
  for (const auto* id : {&propertyID, &tenantID, &tenancyID}) {
    if (*id && !runtime::Valid(**id)) return uploadFailed(res, req, kUiDocumentsLinksNotFound);
  }

  auto type = documents::detectUploadContentType(file->data, file->filename);
  // Cuts off parameters: "text/plain; charset=utf-8" has its semicolon at position 10 and becomes
  // "text/plain". With no semicolon, find returns npos and substr keeps the whole text.
  std::string bare = type.contentType.substr(0, type.contentType.find(';'));
  if (!type.accepted)
    return uploadFailed(res, req,
                        "Unsupported file type (" + bare +
                            "). Allowed: PDF, images (JPEG/PNG/WebP/GIF), Word, Excel, plain text.");
  // Stored types are bare, except plain text, which keeps its character set.
  std::string contentType = type.contentType == "text/plain; charset=utf-8" ? type.contentType : bare;

  // From here on photo.data replaces the uploaded bytes. The digest, the size and the stored
  // object must all be taken from it, or the recorded hash would not match the file that is later
  // downloaded.
  auto photo = documents::ProcessPhoto(file->data, contentType, {.maxSide = 1920, .quality = 80, .toPDF = true});
  if (photo.refusal == documents::PhotoRefusal::TooManyPixels)
    return uploadFailed(res, req, documents::tooManyPixelsMessage(photo.megapixels));
  if (photo.refusal == documents::PhotoRefusal::Busy) {
    // A passing shortage and not a fault of the file, so it goes out as 503 with a time to retry.
    res.headers.Set("Retry-After", "10");
    return uploadFailed(res, req, "The server is busy with other photos - please try again in a moment.", 503);
  }
  // The name must change before the key is built below, because documentKey takes it.
  if (photo.convertedToPDF) fileName = pdfName(fileName);
  contentType = photo.contentType;

  // The id is made here and not by the database, since the object's key needs it before the row
  // exists.
  std::string id = runtime::New();
  std::string key = documentKey(req.ctx.ownerID, id, fileName);
  std::string digest = sha256Hex(photo.data);
  try {
    putPendingObject(h, req.ctx.ownerID, key, contentType, photo.data);
  } catch (const std::exception& e) {
    logging::Error("UIDocumentUpload: store failed", {{"err", e.what()}});
    return uploadFailed(res, req, "Upload to document storage failed - please try again.");
  }
  // Carries the result of the ownership check out of the transaction. The lambda can only return
  // early; the object is removed and the page rendered once the transaction is over.
  bool linked = true;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Checked in the same transaction as the INSERT, so the links are judged against the data
      // the row is written with.
      linked = linksBelongToOwner(q, propertyID, tenantID, tenancyID);
      if (!linked) return;
      auto norm = [](const std::optional<std::string>& v) {
        return v ? std::optional(store::NormalizeID(*v)) : std::nullopt;
      };
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, tenant_id, tenancy_id, s3_key, filename, content_type, "
          "size_bytes, doc_type, description, sha256, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, "
          "$5::uuid, $6, $7, $8, $9, $10, $11, $12, $13)",
          {id, q.OwnerID(), norm(propertyID), norm(tenantID), norm(tenancyID), key, fileName, contentType,
           static_cast<std::int64_t>(photo.data.size()), docType, description, digest, h.clock().Now()});
      // Runs in the same transaction as the INSERT, so the object is marked as kept only if the
      // row is committed too.
      keepObjectTx(q, key);
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentUpload: insert failed", {{"err", e.what()}});
    // A failed clean-up is swallowed, because the user must still get the answer about the failed
    // INSERT.
    try {
      docs->Delete(key);
    } catch (const std::exception&) {
    }
    return uploadFailed(res, req, "Database error");
  }
  // The transaction ended normally but wrote no row, so the object already stored has to be
  // removed here as well.
  if (!linked) {
    try {
      docs->Delete(key);
    } catch (const std::exception&) {
    }
    return uploadFailed(res, req, kUiDocumentsLinksNotFound);
  }
  // The flash value is a key that the list page passes to libraryFlash, not the text itself.
  uiRedirect(res, req, "/app/documents?flash=flash.doc_uploaded");
}

}  // namespace handler
