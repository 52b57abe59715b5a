// The certified copy of a signed PDF: the stored file followed by a certificate of its signatures.
#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/documents/library_actions.h"
#include "handler/documents/notary.h"
#include "handler/documents/signatures.h"
#include "handler/stored_download.h"
#include "jurisdiction/config.h"
#include "pdf/certificate.h"
#include "pdf/qpdf.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace {

// The name is sanitised here, so callers pass the raw file name. The body comes by value and is
// moved on, so a caller that moves its PDF in avoids copying a large file.
void sendPDF(http::Response& res, std::string_view name, std::string body) {
  res.status = 200;
  res.headers.Set("Content-Type", "application/pdf");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + sanitiseFilenameForHeader(name) + "\"");
  res.body = std::move(body);
}

}  // namespace

// Swaps path separators, double quotes and line breaks for underscores, because a quote would end
// the quoted filename in the header and a line break would end the header itself. "Lease 1/2.pdf"
// becomes "Lease 1_2.pdf"; an empty name becomes "download.pdf".
std::string sanitiseFilenameForHeader(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == '"' || c == '\n' || c == '\r') c = '_';
  return out.empty() ? "download.pdf" : out;
}

void UIDownloadCertified(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // Checked before the queries, whose ::uuid cast would raise an error on malformed text.
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  auto* docs = s3Client(h);
  if (!docs) return res.Error("Document storage not configured", 503);
  const std::string id = store::NormalizeID(raw);
  const std::string& owner = req.ctx.ownerID;
  std::string key, filename, contentType, hash;
  std::vector<pdf::CertSigInfo> sigs;
  std::vector<runtime::TimePoint> times;
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT s3_key, filename, content_type, COALESCE(sha256, '') FROM documents "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(key, filename, contentType, hash);
      // This leaves the lambda only. The 404 and 400 answers are given after the read, from found
      // and contentType.
      if (!found || contentType != "application/pdf") return;
      auto rows = q.Query(
          "SELECT signer_name, signer_email, COALESCE(signer_role, 'owner'), signed_at, id::text "
          "FROM document_signatures WHERE document_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY signed_at",
          {id, q.OwnerID()});
      while (rows.Next()) {
        // The reference holds for this pass only, since the next emplace_back may move the
        // elements.
        auto& s = sigs.emplace_back();
        runtime::TimePoint at;
        rows.Scan(s.SignerName, s.SignerEmail, s.SignerRole, at, s.SigID);
        // times runs parallel to sigs: entry i of both is the same signature. The text form waits
        // until the owner's time zone is known, after the read.
        times.push_back(at);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIDownloadCertified", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Must come before the type check: with no row contentType is still empty and would be answered
  // as a wrong type.
  if (!found) return res.Error("404 page not found", 404);
  if (contentType != "application/pdf") return res.Error("Only PDF documents can have certificates appended", 400);
  if (sigs.empty()) {
    // Nothing to append: the stored file as it is, sent as it is read.
    const auto failed = sendStoredFile(*docs, key, res, [&](const std::string&) {
      res.status = 200;
      res.headers.Set("Content-Type", "application/pdf");
      res.headers.Set("Content-Disposition", "attachment; filename=\"" + sanitiseFilenameForHeader(filename) + "\"");
    });
    // An empty result means the file was sent; otherwise it holds the reason, and a missing file
    // is told apart from a storage error.
    if (!failed) return;
    if (failed->notFound) {
      logging::Warn("UIDownloadCertified: stored file missing", {{"document", id}});
      return res.Error("404 page not found", 404);
    }
    logging::Error("UIDownloadCertified: s3 get", {{"err", failed->message}});
    return res.Error("Could not download document", 500);
  }
  std::string stored;
  // Merging needs the whole file in memory, unlike the unsigned case above, which is sent as it is
  // read.
  try {
    stored = docs->GetObject(key);
  } catch (const store::DocumentNotFound&) {
    // The row outlived its stored file: nothing to certify, as the plain download answers. The
    // store's message names the key (the owner's file name), so the log names the document only.
    logging::Warn("UIDownloadCertified: stored file missing", {{"document", id}});
    return res.Error("404 page not found", 404);
  } catch (const std::exception& e) {
    logging::Error("UIDownloadCertified: s3 get", {{"err", e.what()}});
    return res.Error("Could not download document", 500);
  }
  const jurisdiction::Zone zone = ownerJurisdiction(h, owner).Location();
  for (size_t i = 0; i < sigs.size(); ++i) sigs[i].SignedAt = fmtSignedAt(times[i], zone, false);
  std::string merged;
  try {
    std::string cert = pdf::buildCertificatePage(filename, hash, sigs, VerificationURL(h.cfg(), ""));
    // An empty certificate is turned into an exception so that it takes the same fallback as a
    // failed merge.
    if (cert.empty()) throw pdf::QpdfError("certificate: drawing failed");
    merged = pdf::mergePDFs({stored, cert});
  } catch (const std::exception& e) {
    logging::Error("UIDownloadCertified: merge failed", {{"err", e.what()}});
    // The owner still gets the stored file, under its plain name without "-certified". It is
    // intact here because the merge was not given it by move.
    return sendPDF(res, filename, std::move(stored));
  }
  std::string name = filename;
  // Drops the extension so the suffix goes before it: "lease.pdf" becomes "lease-certified.pdf".
  if (name.ends_with(".pdf")) name.resize(name.size() - 4);
  sendPDF(res, name + "-certified.pdf", std::move(merged));
}

}  // namespace handler
