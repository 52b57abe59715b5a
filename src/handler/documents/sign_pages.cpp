// The landlord signs one of their stored documents: the page with the document and the consent
// box, and the confirmation that notarises the stored hash and retains the document for 7 years.
#include <fmt/format.h>

#include <cmath>

#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/documents/letters.h"
#include "handler/documents/notary.h"
#include "handler/documents/signatures.h"
#include "handler/helpers.h"
#include "handler/signing.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/store.h"
#include "templates/documents/signing.h"
#include "templates/helpers.h"

namespace handler {

namespace {

constexpr std::string_view kNoHash = "Document has no hash - re-upload required";

}  // namespace

std::string fileSizeStr(std::int64_t size) {
  if (size < 1024) return fmt::format("{} bytes", size);
  if (size < 1048576) return fmt::format("{:.0f} KB", std::nearbyint(static_cast<double>(size) / 1024.0));
  return fmt::format("{:.1f} MB", static_cast<double>(size) / 1048576.0);
}

bool documentSignedTx(store::Querier& q, std::string_view documentID, runtime::TimePoint now) {
  bool signedDoc = false;
  q.QueryRow(
       "SELECT EXISTS (SELECT 1 FROM document_signatures WHERE document_id = $1::uuid AND owner_id = $2::uuid) "
       "OR EXISTS (SELECT 1 FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid "
       "AND retention_until > $3::timestamptz)",
       {store::NormalizeID(documentID), q.OwnerID(), now})
      .TryScan(signedDoc);
  return signedDoc;
}

namespace {

// Why a document cannot be signed here, as the page says it; empty when it can.
std::string cannotSignText(Handler& h, const http::RequestContext& ctx) {
  switch (signingAvailability(h)) {
    case html::Signing::Possible: return {};
    case html::Signing::NeedsCloudLink: return html::T(ctx, "ll.signing.cannot_sign_unlinked");
    case html::Signing::NotConfigured: break;
  }
  return html::T(ctx, "ll.signing.cannot_sign_not_configured");
}

// The signing page of one of the owner's documents (false: none of theirs); the page says so when
// signing is not possible here.
bool loadSignPage(Handler& h, const http::Request& req, const std::string& id, html::SigningData& d) {
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT d.id::text, d.filename, COALESCE(d.sha256, ''), d.content_type, d.size_bytes, "
                   "o.full_name, o.email FROM documents d JOIN owners o ON o.id = d.owner_id "
                   "WHERE d.id = $1::uuid AND d.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(d.DocumentID, d.Filename, d.DocumentHash, d.ContentType, d.SizeBytes, d.SignerName,
                           d.SignerEmail);
      if (!found) return;
      std::string sig;
      if (q.QueryRow("SELECT id::text FROM document_signatures WHERE document_id = $1::uuid AND owner_id = $2::uuid "
                     "AND signer_email = $3 ORDER BY signed_at DESC LIMIT 1",
                     {id, q.OwnerID(), d.SignerEmail})
              .TryScan(sig)) {
        d.AlreadySigned = true;
        d.SignatureID = sig;
        d.AlreadyURL = "/verify/" + sig;
      } else if (documentSignedTx(q, id, h.clock().Now()) && h.Cfg && h.Cfg->IsSelfHosted()) {
        // Relayed signatures live in the cloud; the retention date is what this instance keeps.
        d.AlreadySigned = true;
        d.AlreadyURL = VerificationURL(h.cfg(), "/verify/doc/" + id);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentSign", {{"err", e.what()}});
    found = false;
  }
  if (!found) return false;
  d.Fingerprint = h.Signer->Fingerprint();
  d.SizeText = fileSizeStr(d.SizeBytes);
  d.Notice = cannotSignText(h, req.ctx);
  d.CanSign = d.Notice.empty();
  return true;
}

// The signing page again with a message in place of the form: signing is not possible here, or
// the notary refused; the document stays unsigned.
void refuseSigning(Handler& h, http::Request& req, http::Response& res, const std::string& id, std::string message,
                   int status) {
  html::SigningData d;
  if (!loadSignPage(h, req, id, d)) return res.Error(kNotFound, 404);
  d.Notice = std::move(message);
  d.CanSign = false;
  render(res, req, [&](html::Html& out) { html::DocumentSignPage(out, req.ctx, d); });
  if (res.status == 200) res.status = status;
}

}  // namespace

void UIDocumentSign(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  const std::string id = store::NormalizeID(raw);
  html::SigningData d;
  if (!loadSignPage(h, req, id, d)) return res.Error(kNotFound, 404);
  if (d.DocumentHash.empty()) return res.Error(kNoHash, 400);
  render(res, req, [&](html::Html& out) { html::DocumentSignPage(out, req.ctx, d); });
}

void UIDocumentSignConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  if (!requireSigner(h, res)) return;
  const std::string id = store::NormalizeID(raw);
  if (req.FormValue("consent") != "on")
    return uiRedirect(res, req, "/app/documents/" + id + "/sign?flash=flash.must_agree_to_sign");
  const std::string owner = req.ctx.ownerID;
  std::string existing, hash, key, name, email;
  bool signedBefore = false, found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT COALESCE(d.sha256, ''), COALESCE(d.s3_key, ''), o.full_name, o.email FROM documents d "
                   "JOIN owners o ON o.id = d.owner_id WHERE d.id = $1::uuid AND d.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(hash, key, name, email);
      if (!found) return;
      q.QueryRow(
           "SELECT id::text FROM document_signatures WHERE document_id = $1::uuid AND owner_id = $2::uuid LIMIT 1",
           {id, q.OwnerID()})
          .TryScan(existing);
      signedBefore = documentSignedTx(q, id, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("UIDocumentSignConfirm: read", {{"err", e.what()}});
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  if (!existing.empty()) return uiRedirect(res, req, "/verify/" + existing);
  if (signedBefore) return uiRedirect(res, req, VerificationURL(h.cfg(), "/verify/doc/" + id));
  if (hash.empty()) return res.Error(kNoHash, 400);
  // Not linked (self-hosted) or no signing key: the page says so; nothing is asked of a notary.
  if (std::string why = cannotSignText(h, req.ctx); !why.empty())
    return refuseSigning(h, req, res, id, std::move(why), 409);

  NotaryRequest nr;
  nr.DocumentID = id;
  nr.DocumentHash = hash;
  nr.SignerName = name;
  nr.SignerEmail = email;
  nr.SignerRole = "landlord";
  nr.SignerIP = req.ctx.clientIP;
  nr.ConsentText = fmt::format("I, {} ({}), confirm that I have reviewed this document and agree to digitally sign it.",
                               name, email);
  MetadataMap meta{{"user_agent", req.Header("User-Agent")}, {"method", std::string("web_ui")}};
  // A manager acting for the owner signs in the owner's name: the record says who clicked.
  if (!req.ctx.actingAsUser.empty()) meta["acting_user"] = req.ctx.actingAsUser;
  nr.Metadata = std::move(meta);
  nr.OwnerID = owner;
  NotaryResult r;
  try {
    r = Notarize(h, nr);
  } catch (const std::exception& e) {
    logging::Error("UIDocumentSignConfirm: notarize failed", {{"err", e.what()}});
    return refuseSigning(h, req, res, id, html::T(req.ctx, "ll.signing.notary_failed"), 502);
  }
  runtime::TimePoint signedAt = r.SignedAt == runtime::TimePoint{} ? h.clock().Now() : r.SignedAt;
  try {
    applySigningRetention(h, owner, id, signedAt, "UIDocumentSignConfirm");
  } catch (const std::exception& e) {
    logging::Error("UIDocumentSignConfirm: retention update failed", {{"err", e.what()}});
    return res.Error(std::string("database error: ") + e.what(), 500);
  }
  logActivity(h, &req.ctx, owner, "", "", "document.sign", "Signed document: " + hash.substr(0, 12) + "...");
  if (h.Cfg && h.Cfg->IsSelfHosted()) {
    // The signature lives in the cloud; this instance's own pages would not find it.
    return uiRedirect(res, req,
                      r.VerificationURL.empty() ? VerificationURL(h.cfg(), "/verify/doc/" + id) : r.VerificationURL);
  }
  uiRedirect(res, req, "/verify/" + r.SignatureID + "?flash=flash.doc_signed");
}

}  // namespace handler
