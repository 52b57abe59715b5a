// The public verification pages: one signature by id, the public key, the upload check and the
// page of all a document's signatures. No sign-in; every read runs in the operator scope, and every
// stored signature is judged only by verifying it again with the key that made it.
#include <fmt/format.h>

#include <regex>

#include "handler/documents/documents.h"
#include "handler/documents/signatures.h"
#include "handler/helpers.h"
#include "handler/signing.h"
#include "pdf/pdfsign.h"
#include "runtime/cms.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/store.h"
#include "templates/documents/signing.h"
#include "templates/helpers.h"

namespace handler {

namespace {

// 10 * 1024 * 1024 bytes, used both for the whole request body and for the file in it.
constexpr std::int64_t kMaxVerifyBytes = 10'485'760;

// Callers pass an empty code when their query found no row or failed, so GetByCode has to give a
// usable jurisdiction for that too.
jurisdiction::Zone zoneOfCode(const std::string& code) { return jurisdiction::GetByCode(code).Location(); }

// The notices a trust page may show after signing: the landlord's, and the tenant's two texts.
bool allowedFlash(const std::string& f) {
  // The text comes from the address bar, where anyone can write anything, so only known sentences
  // are shown. regex_match must cover the whole string: "awaiting 2 more signatures" at the end
  // passes, and anything added after it fails. The pattern is built once and reused.
  static const std::regex awaiting("Signed successfully - awaiting [0-9]{1,4} more signatures");
  return f == "flash.doc_signed" || f == "Document signed successfully" || std::regex_match(f, awaiting);
}

struct StoredSig {
  std::string id, hash, signature, name, email, nonce, fingerprint, role;
  runtime::TimePoint signedAt{};
};

}  // namespace

// The instant is moved to the zone's local time and split into day and time of day, and fractions
// of a second are dropped. For example 2026-03-15 09:15:02 UTC in New Zealand, 13 hours ahead in
// March, gives 15 Mar 2026 22:15:02. Abbrev takes the original instant, not the shifted one, since
// the zone decides from it whether summer time applies.
std::string fmtSignedAt(runtime::TimePoint t, const jurisdiction::Zone& zone, bool withSeconds) {
  using namespace std::chrono;
  auto local = zone.ToLocal(t);
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss hms{floor<seconds>(local - day)};
  std::string out = fmt::format("{} {} {} {:02}:{:02}", static_cast<unsigned>(ymd.day()),
                                html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()),
                                hms.hours().count(), hms.minutes().count());
  if (withSeconds) out += fmt::format(":{:02}", hms.seconds().count());
  return out + " " + zone.Abbrev(t);
}

// Walks from the signature to its document and on to the document's owner. The left joins keep the
// row when the document is gone, and the COALESCE then gives NZ. An unknown id or a failed read
// leaves the code empty; errors are swallowed because only the display of times depends on the
// result.
jurisdiction::Zone signerLocation(Handler& h, std::string_view signatureID) {
  std::string code;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(o.jurisdiction, 'NZ') FROM document_signatures s "
           "LEFT JOIN documents d ON d.id = s.document_id LEFT JOIN owners o ON o.id = d.owner_id "
           "WHERE s.id = $1::uuid",
           {store::NormalizeID(signatureID)})
          .TryScan(code);
    });
  } catch (const std::exception&) {
  }
  return zoneOfCode(code);
}

// The same lookup starting from the document, for when no single signature is at hand.
jurisdiction::Zone docLocation(Handler& h, std::string_view documentID) {
  std::string code;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      q.QueryRow(
           "SELECT COALESCE(o.jurisdiction, 'NZ') FROM documents d LEFT JOIN owners o ON o.id = d.owner_id "
           "WHERE d.id = $1::uuid",
           {store::NormalizeID(documentID)})
          .TryScan(code);
    });
  } catch (const std::exception&) {
  }
  return zoneOfCode(code);
}

void VerifySignature(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // The id is checked before the signer, so a malformed one is a 404 even where signing is not
  // configured; a test relies on this order.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  html::VerifyData d;
  StoredSig s;
  std::string code;
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The left joins keep a signature verifiable after its document has been deleted; the page
      // then shows a placeholder for the filename.
      found = q.QueryRow(
                   "SELECT s.id::text, s.document_hash, s.signature, s.nonce, s.signed_at, "
                   "s.certificate_fingerprint, COALESCE(d.filename, '(document deleted)'), "
                   "COALESCE(o.jurisdiction, 'NZ') FROM document_signatures s "
                   "LEFT JOIN documents d ON d.id = s.document_id LEFT JOIN owners o ON o.id = d.owner_id "
                   "WHERE s.id = $1::uuid",
                   {store::NormalizeID(raw)})
                  .TryScan(s.id, s.hash, s.signature, s.nonce, s.signedAt, s.fingerprint, d.Filename, code);
    });
  } catch (const std::exception&) {
    // A failed read looks the same to the visitor as an unknown id: both end in a 404.
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  d.SignatureID = s.id;
  d.DocumentHash = s.hash;
  d.Signature = s.signature;
  d.Nonce = s.nonce;
  d.Fingerprint = s.fingerprint;
  d.SignedAt = fmtSignedAt(s.signedAt, zoneOfCode(code), true);
  // Verify gets the stored values, including signedAt as read. The formatted time above would not
  // do, since it has lost its fractions and is shifted to local time.
  d.Valid = h.Signer->Verify(s.hash, s.nonce, s.signature, s.signedAt, s.fingerprint);
  if (std::string f = req.Query("flash"); allowedFlash(f)) d.Flash = f;
  render(res, req, [&](html::Html& out) { html::VerifyPage(out, req.ctx, d, h.cfg().AppDomain); });
}

void VerifyPublicKey(Handler& h, http::Request&, http::Response& res) {
  if (!h.Signer) return res.Error("not configured", 503);
  res.headers.Set("Content-Type", "text/plain");
  res.status = 200;
  res.body = "Ed25519 Public Key (base64): " + h.Signer->PublicKeyBase64() +
             "\nFingerprint (SHA-256): " + h.Signer->Fingerprint() + "\n";
}

void VerifyDocumentForm(Handler& h, http::Request& req, http::Response& res) {
  html::VerifyDocumentData d;
  render(res, req, [&](html::Html& out) { html::VerifyDocumentPage(out, req.ctx, d, h.cfg().AppDomain); });
}

// The signatures a PDF carries inside it, each checked over the bytes it names; whether it was
// made with this site's key is told apart from any other certificate.
static std::vector<html::EmbeddedSigCheck> embeddedSignatures(Handler& h, std::string_view bytes) {
  std::vector<html::EmbeddedSigCheck> out;
  // Other file types carry no embedded signatures, so nothing is parsed unless the very first
  // bytes are the PDF marker.
  if (!bytes.starts_with("%PDF-")) return out;
  std::string ours;
  try {
    // If the site's own key cannot be loaded, ours stays empty. The signatures are still checked
    // and listed, but none is reported as made here.
    ours = h.Signer->DocumentCmsKey().KeyFingerprint();
  } catch (const std::exception& e) {
    logging::Warn("VerifyDocumentUpload: document key", {{"err", e.what()}});
  }
  for (const auto& e : pdf::ReadSignatures(bytes)) {
    auto c = runtime::VerifyDetached(e.Cms, e.SignedBytes);
    // The test for an empty ours matters: without it, a missing key on our side and a missing
    // fingerprint in the signature would compare as equal. A fingerprint also counts only when the
    // signature itself checks out.
    out.push_back({c.Valid, e.WholeFile, c.Valid && !ours.empty() && c.KeyFingerprint == ours, c.SignerName, e.Name});
  }
  return out;
}

void VerifyDocumentUpload(Handler& h, http::Request& req, http::Response& res) {
  if (!requireSigner(h, res)) return;
  constexpr std::string_view kTooLarge = "File too large - maximum upload size is 10 MB";
  if (static_cast<std::int64_t>(req.body.size()) > kMaxVerifyBytes) return res.Error(kTooLarge, 400);
  if (req.Header("Content-Type").find("multipart/form-data") == std::string::npos) return res.Error(kTooLarge, 400);
  const http::FilePart* file = nullptr;
  try {
    file = req.File("file");
  } catch (const std::exception&) {
    return res.Error(kTooLarge, 400);
  }
  if (!file) return res.Error("No file uploaded", 400);
  if (static_cast<std::int64_t>(file->data.size()) > kMaxVerifyBytes)
    return res.Error("File too large - maximum is 10 MB", 400);
  html::VerifyDocumentData d;
  // The digest is the only link between the upload and the stored signatures. Changing a single
  // byte gives another digest and finds no rows, while an identical copy finds the signatures of
  // each document with those bytes.
  d.Hash = sha256Hex(file->data);
  d.Filename = file->filename;
  d.ShowResults = true;
  d.Embedded = embeddedSignatures(h, file->data);
  std::vector<StoredSig> sigs;
  std::string code;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT s.id::text, s.document_hash, s.signature, s.signer_name, s.signer_email, s.nonce, "
          "s.signed_at, s.certificate_fingerprint, COALESCE(s.signer_role, 'owner'), "
          "COALESCE(o.jurisdiction, 'NZ') FROM document_signatures s "
          "LEFT JOIN documents d ON d.id = s.document_id LEFT JOIN owners o ON o.id = d.owner_id "
          "WHERE s.document_hash = $1 ORDER BY s.signed_at ASC",
          {d.Hash});
      while (rows.Next()) {
        auto& s = sigs.emplace_back();
        std::string c;
        rows.Scan(s.id, s.hash, s.signature, s.name, s.email, s.nonce, s.signedAt, s.fingerprint, s.role, c);
        // Rows come oldest first, so the zone is that of the earliest signature's document. All
        // times on the page use it, even when the same bytes were signed under owners in different
        // jurisdictions.
        if (sigs.size() == 1) code = c;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("VerifyDocumentUpload: query failed", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  const auto zone = zoneOfCode(code);
  // Starting from "there is at least one" keeps a file without signatures from counting as all
  // valid. After that one failure is enough: valid, invalid, valid gives false. The embedded PDF
  // signatures are reported separately and do not enter into it.
  d.AllValid = !sigs.empty();
  for (const auto& s : sigs) {
    bool ok = h.Signer->Verify(s.hash, s.nonce, s.signature, s.signedAt, s.fingerprint);
    d.AllValid = d.AllValid && ok;
    d.Signatures.push_back({s.id, s.name, s.email, s.role, fmtSignedAt(s.signedAt, zone, true), ok, "/verify/" + s.id});
  }
  render(res, req, [&](html::Html& out) { html::VerifyDocumentPage(out, req.ctx, d, h.cfg().AppDomain); });
}

void VerifyDocument(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  const std::string id = store::NormalizeID(raw);
  html::VerifyDocData d;
  d.DocumentID = id;
  // Stays in place when no document row is found or the read fails. Signatures are looked up by
  // document_id in their own table, so they can still be listed then.
  d.Filename = "(unknown document)";
  std::string code;
  std::vector<StoredSig> sigs;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      std::string name;
      if (q.QueryRow(
               "SELECT COALESCE(d.filename, '(document deleted)'), COALESCE(o.jurisdiction, 'NZ') FROM documents d "
               "LEFT JOIN owners o ON o.id = d.owner_id WHERE d.id = $1::uuid",
               {id})
              .TryScan(name, code))
        d.Filename = name;
      auto rows = q.Query(
          "SELECT id::text, document_hash, signature, signer_name, signer_email, nonce, signed_at, "
          "certificate_fingerprint, COALESCE(signer_role, 'owner') FROM document_signatures "
          "WHERE document_id = $1::uuid ORDER BY signed_at ASC",
          {id});
      while (rows.Next()) {
        StoredSig s;
        // A row whose values cannot be read is skipped, so that it does not take the rest of the
        // list with it. The row is filled in a local variable and moved into sigs only when
        // complete.
        try {
          rows.Scan(s.id, s.hash, s.signature, s.name, s.email, s.nonce, s.signedAt, s.fingerprint, s.role);
        } catch (const store::ScanError&) {
          continue;
        }
        sigs.push_back(std::move(s));
      }
    });
  } catch (const std::exception&) {
    // Drops anything read before the failure, so the page shows no signatures and AllValid is
    // false, instead of judging a partial list.
    sigs.clear();
  }
  const auto zone = zoneOfCode(code);
  d.AllValid = !sigs.empty();
  for (const auto& s : sigs) {
    bool ok = h.Signer->Verify(s.hash, s.nonce, s.signature, s.signedAt, s.fingerprint);
    d.AllValid = d.AllValid && ok;
    // A missing role was already turned into "owner" by the query; a value not known here falls
    // back to the neutral "Signer".
    std::string role = s.role == "owner"      ? "Owner"
                       : s.role == "tenant"   ? "Tenant"
                       : s.role == "landlord" ? "Landlord"
                                              : "Signer";
    d.Signatures.push_back({s.id, s.name, s.email, role, fmtSignedAt(s.signedAt, zone, false), ok, "/verify/" + s.id});
  }
  render(res, req, [&](html::Html& out) { html::VerifyDocPage(out, req.ctx, d, h.cfg().AppDomain); });
}

}  // namespace handler
