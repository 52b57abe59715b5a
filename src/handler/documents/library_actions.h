// The library's actions on stored documents: merge, delete, rename, tenant sharing, and the
// certified copy of a signed PDF.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

// POST /app/documents/merge, DELETE /app/documents/{id}, POST /app/documents/{id}/rename and
// /share-tenant, GET /app/documents/{id}/download-certified.
void UIDocumentMerge(Handler& h, http::Request& req, http::Response& res);
void UIDocumentDelete(Handler& h, http::Request& req, http::Response& res);
void UIDocumentRename(Handler& h, http::Request& req, http::Response& res);
void UIDocumentToggleTenantShare(Handler& h, http::Request& req, http::Response& res);
void UIDownloadCertified(Handler& h, http::Request& req, http::Response& res);

// The outcome of deleting one of the owner's documents in the caller's transaction: refused
// while it is signed (a signature row, or a retention date ahead) or named by an expense's
// receipt or a tribunal damage item's quote; otherwise its e-sign requests and their events go,
// inspections lose the pointer, and the row goes (its key returned for removing the object).
enum class DeleteOutcome { Deleted, NotFound, Signed, InUse };
DeleteOutcome deleteDocumentTx(store::Querier& q, std::string_view documentID, runtime::TimePoint now,
                               std::string* key);

// The list page's flash for the value a library action redirected with: the actions' refusals
// travel as bare keys ("flash.merge_min_two_docs", "flash.doc_merge_failed|..."), which the
// list shows as errors ("ERR:" put before them); anything else is returned as it is.
std::string libraryFlash(std::string_view flash);

// Text in double quotes with quotes, backslashes and control characters escaped.
std::string quoteForMessage(std::string_view s);
// "Merged: " and the names joined by ", "; beyond 200 bytes cut to a whole character at or
// before byte 197 and "..." added.
std::string mergedDescription(const std::vector<std::string>& filenames);
// The stored name as a header's file name: "/", "\", double quote, LF and CR become "_"; empty
// becomes "download.pdf".
std::string sanitiseFilenameForHeader(std::string_view name);

}  // namespace handler
