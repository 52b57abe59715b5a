// The landlord's own signature of a stored document and the public pages where anyone checks a
// signature: by its id, all of a document's, or those made over an uploaded file's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"

namespace store {
class Querier;
}

namespace handler {

// GET and POST /app/documents/{id}/sign.
void UIDocumentSign(Handler& h, http::Request& req, http::Response& res);
void UIDocumentSignConfirm(Handler& h, http::Request& req, http::Response& res);

// GET /verify/{id}, GET /verify/pubkey, GET and POST /verify/document, GET /verify/doc/{id}.
void VerifySignature(Handler& h, http::Request& req, http::Response& res);
void VerifyPublicKey(Handler& h, http::Request& req, http::Response& res);
void VerifyDocumentForm(Handler& h, http::Request& req, http::Response& res);
void VerifyDocumentUpload(Handler& h, http::Request& req, http::Response& res);
void VerifyDocument(Handler& h, http::Request& req, http::Response& res);

// The zone signing times are shown in: that of the jurisdiction of the signed document's owner
// (New Zealand's when none is recorded, UTC when the zone cannot be loaded). Never throws.
jurisdiction::Zone signerLocation(Handler& h, std::string_view signatureID);
jurisdiction::Zone docLocation(Handler& h, std::string_view documentID);

// "5 Mar 2025 14:07:09 NZDT" (withSeconds) or "5 Mar 2025 14:07 NZDT".
std::string fmtSignedAt(runtime::TimePoint t, const jurisdiction::Zone& zone, bool withSeconds);
// "%d bytes", "%.0f KB" (half to even), "%.1f MB".
std::string fileSizeStr(std::int64_t size);

// Whether a document counts as signed for the library's guards: a signature row names it, or (a
// self-hosted instance keeps relayed signatures only as this date) its retention lies ahead.
bool documentSignedTx(store::Querier& q, std::string_view documentID, runtime::TimePoint now);

}  // namespace handler
