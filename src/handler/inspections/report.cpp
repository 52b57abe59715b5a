// The inspection report's photos, drawing, filing and signature.
#include "handler/inspections/report.h"

#include <cctype>

#include "documents/images.h"
#include "documents/upload.h"
#include "handler/documents/documents.h"
#include "handler/documents/letters.h"
#include "pdf/inspection.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// The item's photo as the report draws it; nothing when it cannot be read or shown.
void attachPhoto(store::DocumentStore* docs, const std::string& key, pdf::InspectionPDFItem& it) {
  // Each early return leaves the item without a photo but keeps its room, condition and notes, so
  // one missing or unreadable picture doesn't stop the report.
  if (!docs || key.empty()) return;
  std::string bytes;
  try {
    bytes = docs->GetObject(key);
  } catch (const std::exception& e) {
    logging::Warn("inspection_pdf: photo fetch failed", {{"key", key}, {"err", e.what()}});
    return;
  }
  // The format is judged from the bytes themselves; the key's ending plays no part.
  const std::string type = documents::sniffContentType(bytes);
  // A PNG leaves here with its bytes unchanged and without PhotoWidth or PhotoHeight being set;
  // the two are filled for JPEG only.
  if (type == "image/png") {
    it.PhotoBytes = std::move(bytes);
    it.PhotoFormat = "PNG";
    return;
  }
  // A stored JPEG skips this step, so it isn't compressed a second time. Any other type is
  // converted, and the item stays without a photo when that fails.
  if (type != "image/jpeg") {
    auto jpeg = documents::imageAsJpeg(bytes, 1280, 85);
    if (!jpeg) return;
    bytes = std::move(*jpeg);
  }
  // Measured after the conversion, so width and height belong to the bytes that are drawn, and
  // before the move below empties the buffer.
  auto size = documents::readImageSize(bytes, "image/jpeg");
  if (!size || size->width < 1 || size->height < 1) return;
  it.PhotoBytes = std::move(bytes);
  it.PhotoFormat = "JPEG";
  it.PhotoWidth = size->width;
  it.PhotoHeight = size->height;
}

}  // namespace

// "2025-03-05" and "Move In" give "inspection_2025-03-05_move_in.pdf" before letterFileName has
// its say. The cast to unsigned char is needed because tolower is undefined for negative char
// values.
std::string inspectionReportFilename(const std::string& date, const std::string& type) {
  std::string t;
  for (char c : type) t += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return letterFileName("inspection_" + date + "_" + t + ".pdf");
}

FiledReport fileInspectionReport(Handler& h, const InspectionReportArgs& a) {
  FiledReport out;
  // The one failure that returns even Filename empty; the later ones return it set, so callers
  // must test DocumentID.
  if (!h.Cfg) {
    logging::Warn("generateAndSignInspectionPDF: no config", {{"inspection", a.InspectionID}});
    return out;
  }
  pdf::InspectionPDFData d;
  d.PropertyAddress = a.PropertyAddress;
  d.TenantNames = a.TenantNames;
  d.OwnerName = a.OwnerName;
  d.InspectionDate = a.InspectionDate;
  d.InspectionType = a.InspectionType;
  d.OverallNotes = a.OverallNotes;
  d.CompletedAt = a.CompletedAt;
  d.TenantComment = a.TenantComment;
  d.TenantAcknowledgedAt = a.TenantAcknowledgedAt;
  d.TenantAckName = a.TenantAckName;
  store::DocumentStore* docs = s3Client(h);
  for (const auto& it : a.Items) {
    pdf::InspectionPDFItem p{it.Room, it.Condition, it.Notes};
    attachPhoto(docs, it.PhotoKey, p);
    d.Items.push_back(std::move(p));
  }
  out.Filename = inspectionReportFilename(a.InspectionDate, a.InspectionType);

  LetterToFile l;
  l.OwnerID = a.OwnerID;
  l.PropertyID = a.PropertyID;
  l.TenancyID = a.TenancyID;
  l.Filename = out.Filename;
  l.Description = a.InspectionType + " inspection - " + a.InspectionDate;
  l.DocType = "inspection_report";
  l.Today = a.Today;
  l.SignerName = a.OwnerName;
  l.SignerEmail = a.OwnerEmail;
  l.SignerIP = a.ClientIP;
  l.Metadata = {{"context", a.Context}, {"inspection_id", a.InspectionID}};
  l.ConsentText = a.ConsentText;
  l.Feature = "generateAndSignInspectionPDF";
  l.ReplaceDocumentID = a.ExistingDocumentID;
  // Captures d by reference, so the drawing has to happen while this function is still running.
  // The options come from the filing step, which may therefore decide how the letter is drawn.
  l.Draw = [&](const pdf::LetterOptions& o) { return pdf::buildInspectionPDF(d, o); };
  FiledLetter filed;
  try {
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("generateAndSignInspectionPDF: PDF build returned nil",
                   {{"inspection", a.InspectionID}, {"err", e.what()}});
    return out;
  }
  // Filing can fail without throwing, so Filed is checked as well as the exception.
  if (!filed.Filed) {
    logging::Warn("generateAndSignInspectionPDF: PDF not persisted", {{"inspection", a.InspectionID}});
    return out;
  }
  // The inspection is updated only once the document exists, as document_id needs its id. The
  // owner_id condition keeps the update to this landlord's inspection.
  try {
    h.DB->WithOwner(a.OwnerID, [&](store::Querier& q) {
      q.Exec("UPDATE inspections SET document_id = $1::uuid WHERE id = $2::uuid AND owner_id = $3::uuid",
             {filed.DocumentID, a.InspectionID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("generateAndSignInspectionPDF: db insert/update failed",
                   {{"inspection", a.InspectionID}, {"err", e.what()}});
    return out;
  }
  // Set last, so a non-empty id means that the document was filed and the update ran without an
  // error. The hash must be taken before the bytes are moved out in the next step.
  out.DocumentID = filed.DocumentID;
  out.Sha256 = sha256Hex(filed.Bytes);
  out.Bytes = std::move(filed.Bytes);
  out.Signed = filed.Signed;
  return out;
}

}  // namespace handler
