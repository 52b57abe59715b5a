// The document library's routes.
#include "server/documents_routes.h"

#include "handler/documents/documents.h"
#include "handler/documents/esign.h"
#include "handler/documents/library_actions.h"
#include "handler/documents/signatures.h"
#include "server/routes.h"

namespace server {

void addDocumentRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  app.Get("/app/documents", bind(h, handler::UIDocumentsList));
  app.Post("/app/documents", bind(h, handler::UIDocumentUpload));
  app.Get("/app/documents/upload", bind(h, handler::UIDocumentUploadPage));
  // Merging, deleting, renaming and showing to the tenant; a signed PDF's certified copy.
  app.Post("/app/documents/merge", bind(h, handler::UIDocumentMerge));
  app.Delete("/app/documents/{id}", bind(h, handler::UIDocumentDelete));
  app.Post("/app/documents/{id}/rename", bind(h, handler::UIDocumentRename));
  app.Post("/app/documents/{id}/share-tenant", bind(h, handler::UIDocumentToggleTenantShare));
  app.Get("/app/documents/{id}/download-certified", bind(h, handler::UIDownloadCertified));
  app.Get("/app/documents/{id}/sign", bind(h, handler::UIDocumentSign));
  app.Post("/app/documents/{id}/sign", bind(h, handler::UIDocumentSignConfirm));
  // Two-party e-signing: start, status, cancel and resend.
  app.Get("/app/documents/{id}/esign", bind(h, handler::UIESignInitiate));
  app.Post("/app/documents/{id}/esign", bind(h, handler::UIESignCreate));
  app.Get("/app/esign/{id}", bind(h, handler::UIESignStatus));
  app.Post("/app/esign/{id}/cancel", bind(h, handler::UIESignCancel));
  app.Post("/app/esign/{id}/resend", bind(h, handler::UIESignResend));
  // The whole account as one archive; access control keeps /app/account/ for the owner alone.
  app.Get("/app/account/download", bind(h, handler::UIDownloadAccount));

  api.Get("/documents", bind(h, handler::ListDocuments));
  api.Post("/documents", bind(h, handler::InitiateUpload));
  api.Post("/documents/{id}/confirm", bind(h, handler::ConfirmUpload));
  api.Delete("/documents/{id}", bind(h, handler::DeleteDocument));
}

void addSignatureRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/verify/pubkey", bind(h, handler::VerifyPublicKey));
  r.Get("/verify/document", bind(h, handler::VerifyDocumentForm));
  r.Post("/verify/document", bind(h, handler::VerifyDocumentUpload));
  r.Get("/verify/doc/{id}", bind(h, handler::VerifyDocument));
  r.Get("/verify/{id}", bind(h, handler::VerifySignature));
  // The tenant's signing link: the token in the path is the credential.
  r.Get("/esign/{token}", bind(h, handler::UIESignTenantPage));
  r.Post("/esign/{token}", bind(h, handler::UIESignTenantSign));
  r.Post("/esign/{token}/viewed", bind(h, handler::UIESignTenantViewed));
  r.Get("/esign/{token}/download", bind(h, handler::UIESignTenantDownload));
}

}  // namespace server
