// The applicant's documents: list, upload, delete. Every statement names the applicant's profile.
#include "handler/portals/applicant_documents.h"

#include <map>

#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "middleware/security_headers.h"
#include "model/applicant_profile.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/html.h"
#include "templates/portals/applicant_documents.h"

namespace handler {
namespace {

// Lists, stores and deletes an applicant's documents, keeping a database row and a stored object
// for each. An upload is checked, converted and named before anything is written; then the object
// goes in first and the row second. A delete runs the other way, row first and object second, so a
// failure between the two steps can leave an unused object but not a row without its file. Upload
// and delete mostly end in a redirect to the list, with the outcome in the flash parameter, where
// the prefix "ERR:" marks a failure. The limit here applies to the file itself, and a file of
// exactly 10485760 bytes still passes.
constexpr std::int64_t kMaxFileBytes = 10 * 1024 * 1024;
// Goes into the flash as plain text, unlike the "flash." keys used for most other outcomes.
const std::string kUnsupported = "Unsupported file type. Allowed: PDF, images, Word, Excel, CSV, text.";

// Maps a document type to the stem of its stored name. A type not listed here, such as "other",
// keeps the upload's own name.
const std::map<std::string_view, std::string_view>& docTypeNames() {
  static const std::map<std::string_view, std::string_view> names = {{"id_passport", "passport"},
                                                                     {"id_licence", "drivers_licence"},
                                                                     {"proof_income", "proof_of_income"},
                                                                     {"employment_letter", "employment_letter"},
                                                                     {"criminal_record", "criminal_record_check"},
                                                                     {"drug_test", "drug_test"},
                                                                     {"credit_report", "credit_report"},
                                                                     {"reference_letter", "reference_letter"},
                                                                     {"rental_history", "rental_history"},
                                                                     {"cv", "cv"}};
  return names;
}

// The name's last extension, dot included; "" when it has none.
std::string_view extensionOf(std::string_view name) {
  // "scan.final.pdf" gives ".pdf". A leading dot does not count, so ".profile" has no extension.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

// The extension a stored content type is known by.
std::string_view extensionForType(std::string_view contentType) {
  // Parameters are cut off before the lookup: "text/plain; charset=utf-8" is looked up as
  // "text/plain" and gives ".txt". Without a semicolon, find returns npos and the whole string is
  // kept.
  const std::string_view bare = contentType.substr(0, contentType.find(';'));
  static const std::map<std::string_view, std::string_view> ext = {
      {"application/pdf", ".pdf"},
      {"image/jpeg", ".jpg"},
      {"image/png", ".png"},
      {"image/webp", ".webp"},
      {"image/gif", ".gif"},
      {"text/plain", ".txt"},
      {"text/csv", ".csv"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"application/msword", ".doc"},
      {"application/vnd.ms-excel", ".xls"}};
  auto it = ext.find(bare);
  return it == ext.end() ? std::string_view() : it->second;
}

// The flash is escaped because it may hold free text with spaces and punctuation, not only a key.
void toDocuments(http::Response& res, const http::Request& req, std::string_view flash) {
  uiRedirect(res, req, "/apply/documents?flash=" + http::QueryEscape(flash));
}

void applicantDocumentsNotFound(http::Response& res) {
  res.status = 404;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = "404 page not found";
}

// Returns as many documents as it can, newest first. A null docs lists them without links, and a
// failed query is logged and returns the rows gathered so far, so the caller cannot tell it from
// an empty list.
std::vector<html::ApplicantDoc> loadDocs(Handler& h, std::string_view profileID, store::DocumentStore* docs) {
  std::vector<html::ApplicantDoc> out;
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT id::text, doc_type, COALESCE(original_filename, 'document'), COALESCE(size_bytes, 0), s3_key, "
        "to_char(created_at, 'DD Mon YYYY') FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid "
        "ORDER BY created_at DESC, id",
        {std::string(profileID)});
    while (rows.Next()) {
      html::ApplicantDoc d;
      long long size = 0;
      std::string key;
      try {
        rows.Scan(d.ID, d.DocType, d.Filename, size, key, d.Date);
      } catch (const store::ScanError&) {
        // One unreadable row is left out rather than costing the applicant the whole list.
        continue;
      }
      // Whole kilobytes, rounded down: 2047 bytes show as 1 and anything under 1024 as 0.
      d.SizeKB = size / 1024;
      if (docs) {
        try {
          d.URL = docs->PresignGet(key, d.Filename);
        } catch (const std::exception& e) {
          // The document stays in the list with an empty URL.
          logging::Warn("applicant documents: link failed", {{"err", e.what()}});
        }
      }
      out.push_back(std::move(d));
    }
  } catch (const std::exception& e) {
    logging::Error("applicant documents: list failed", {{"err", e.what()}});
  }
  return out;
}

void renderPage(http::Response& res, const http::Request& req, std::string_view flash,
                const std::vector<html::ApplicantDoc>& docs, bool available) {
  render(res, req, [&](html::Html& out) { html::ApplicantDocumentsPage(out, req.ctx, flash, docs, available); });
}

}  // namespace

std::string applicantDocFilename(Handler& h, std::string_view docType, std::string_view uploadName,
                                 std::string_view contentType, std::string_view profileID) {
  std::string ext(extensionOf(uploadName));
  auto it = docTypeNames().find(docType);
  if (it == docTypeNames().end()) {
    std::string name(uploadName);
    if (ext.empty()) name += extensionForType(contentType);
    return name;
  }
  // The upload's own extension wins, then the one for the content type, then ".pdf" as the last
  // resort.
  if (ext.empty()) ext = extensionForType(contentType);
  if (ext.empty()) ext = ".pdf";
  long long count = 0;
  try {
    h.DB->QueryRowNoRLS(
            "SELECT COUNT(*) FROM tenant_profile_documents WHERE tenant_profile_id = $1::uuid AND doc_type = $2",
            {std::string(profileID), std::string(docType)})
        .TryScan(count);
  } catch (const std::exception& e) {
    // The count stays 0 here, so the upload goes on under the unnumbered name. Names may repeat,
    // because the object key holds a fresh id.
    logging::Warn("applicantDocFilename: count failed", {{"err", e.what()}});
  }
  const std::string stem(it->second);
  // The new row is not yet inserted when this runs. With two passports stored the count is 2 and
  // the next is "passport_3.pdf".
  return count == 0 ? stem + ext : stem + "_" + std::to_string(count + 1) + ext;
}

void UIApplicantDocumentsPage(Handler& h, http::Request& req, http::Response& res) {
  store::DocumentStore* docs = s3Client(h);
  std::string flash = req.Query("flash");
  // A flashErr parameter replaces flash and gets the "ERR:" prefix, so the page receives errors in
  // one form however they were passed.
  if (std::string err = req.Query("flashErr"); !err.empty()) flash = "ERR:" + err;
  renderPage(res, req, flash, loadDocs(h, req.ctx.profileID, docs), docs != nullptr);
}

// Read, sniff, scale and convert, name, hash, store the object, then the row; a row that cannot
// be written takes its object with it.
void UIApplicantDocumentUpload(Handler& h, http::Request& req, http::Response& res) {
  store::DocumentStore* docs = s3Client(h);
  // Without a document store nothing can be saved, so the page is shown as unavailable with an
  // empty list.
  if (!docs) return renderPage(res, req, "", {}, false);
  const std::string& profile = req.ctx.profileID;
  if (req.body.size() > middleware::kMaxBodyBytes) return toDocuments(res, req, "ERR:flash.file_too_large_10mb");
  // A prefix test, since the boundary parameter follows the media type.
  const bool multipart = req.Header("Content-Type").rfind("multipart/form-data", 0) == 0;
  if (!multipart) return toDocuments(res, req, "ERR:flash.could_not_read_file");
  const http::FilePart* file = req.File("file");
  // A form sent with no file chosen still carries the part, with an empty name and no data. An
  // empty file that has a name passes this check.
  if (!file || (file->filename.empty() && file->data.empty()))
    return toDocuments(res, req, "ERR:flash.no_file_selected");
  if (static_cast<std::int64_t>(file->data.size()) > kMaxFileBytes)
    return toDocuments(res, req, "ERR:flash.file_too_large");
  const std::string uploadName = clientFileName(file->filename);
  input::Form in(req);
  const std::string docType = in.OneOf({"doc_type", "Document type", 50}, model::kApplicantDocTypes, "other");
  if (auto r = in.refusal()) {
    // The page again (422) with the message; nothing is stored.
    res.status = 422;
    return renderPage(res, req, "ERR:" + r->message, loadDocs(h, profile, docs), true);
  }

  // Both the bytes and the file name go into the decision; the type declared by the browser for
  // the part is not consulted.
  const auto type = documents::detectUploadContentType(file->data, file->filename);
  if (!type.accepted) return toDocuments(res, req, "ERR:" + kUnsupported);
  const std::string bare = type.contentType.substr(0, type.contentType.find(';'));
  // Only the exact plain text type keeps its charset; other types are stored bare, so "text/csv;
  // charset=utf-8" becomes "text/csv".
  std::string contentType = type.contentType == "text/plain; charset=utf-8" ? type.contentType : bare;
  // Called for every accepted type, not only photos. From here on photo.data and photo.contentType
  // describe what is stored, and the size, digest and object must all come from them rather than
  // from the uploaded file.
  auto photo = documents::ProcessPhoto(file->data, contentType, {.maxSide = 1920, .quality = 80, .toPDF = true});
  if (photo.refusal == documents::PhotoRefusal::TooManyPixels)
    return toDocuments(res, req, "ERR:" + documents::tooManyPixelsMessage(photo.megapixels));
  if (photo.refusal == documents::PhotoRefusal::Busy) return toDocuments(res, req, "ERR:flash.photo_busy");
  contentType = photo.contentType;
  // Named with the upload's extension first, so a photo turned into a PDF has its name corrected
  // on the next line.
  std::string name = applicantDocFilename(h, docType, uploadName, contentType, profile);
  if (photo.convertedToPDF) name = pdfName(name);

  // The same id names the row and sits in the object key, which keeps two files with equal names
  // apart.
  const std::string id = runtime::New();
  const std::string key = "profiles/" + profile + "/docs/" + id + "/" + keySegment(name);
  const std::string digest = sha256Hex(photo.data);
  try {
    docs->PutObject(key, contentType, photo.data);
  } catch (const std::exception& e) {
    logging::Error("applicant doc upload: S3 failed", {{"err", e.what()}});
    return toDocuments(res, req, "ERR:flash.upload_failed");
  }
  // The object already exists at this point and only this row leads to it, so a failed insert has
  // to remove it again. If that removal fails too, the key is logged so the object can still be
  // found.
  try {
    // The digest of the stored bytes goes into the description column.
    h.DB->ExecNoRLS(
        "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, "
        "content_type, size_bytes, description, created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, "
        "$8, $9)",
        {id, profile, docType, key, name, contentType, static_cast<std::int64_t>(photo.data.size()), digest,
         h.clock().Now()});
  } catch (const std::exception& e) {
    logging::Error("applicant doc upload: DB insert failed", {{"err", e.what()}});
    try {
      docs->Delete(key);
    } catch (const std::exception& de) {
      logging::Error("applicant doc upload: stored object not removed", {{"key", key}, {"err", de.what()}});
    }
    return toDocuments(res, req, "ERR:flash.upload_failed");
  }
  toDocuments(res, req, "flash.doc_uploaded");
}

void UIApplicantDocumentDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  // Checked first because the id is cast to uuid in the statements below, where a malformed one
  // would raise an error.
  if (!runtime::Valid(id)) return applicantDocumentsNotFound(res);
  const std::string& profile = req.ctx.profileID;
  std::string key;
  try {
    // The key has to be read before the row is deleted, as nothing else records it. Another
    // applicant's document matches no row and gets the same 404 as one that does not exist.
    if (!h.DB->QueryRowNoRLS("SELECT s3_key FROM tenant_profile_documents WHERE id = $1::uuid AND "
                             "tenant_profile_id = $2::uuid",
                             {store::NormalizeID(id), profile})
             .TryScan(key))
      return applicantDocumentsNotFound(res);
  } catch (const std::exception& e) {
    logging::Error("applicant doc delete: read failed", {{"err", e.what()}});
    return applicantDocumentsNotFound(res);
  }
  try {
    h.DB->ExecNoRLS("DELETE FROM tenant_profile_documents WHERE id = $1::uuid AND tenant_profile_id = $2::uuid",
                    {store::NormalizeID(id), profile});
  } catch (const std::exception& e) {
    logging::Error("applicant doc delete: DB delete failed", {{"err", e.what()}});
    return toDocuments(res, req, "ERR:flash.could_not_delete_document");
  }
  // The row is gone by now, so a missing store or a failed object delete does not change the
  // answer: the applicant is told the document was deleted.
  if (store::DocumentStore* docs = s3Client(h); docs && !key.empty()) {
    try {
      docs->Delete(key);
    } catch (const std::exception& e) {
      logging::Error("applicant doc delete: stored object not removed", {{"key", key}, {"err", e.what()}});
    }
  }
  toDocuments(res, req, "flash.doc_deleted");
}

}  // namespace handler
