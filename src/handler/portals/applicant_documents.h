// The applicant's documents (cloud edition): the page, the upload (sniffed, photos scaled and
// turned into one-page PDFs, stored under the applicant's own key, named by type), the delete.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The stored name of a new upload: the type's stem numbered by the applicant's documents of that
// type ("passport.pdf", "passport_2.pdf"), with the upload's extension, or the extension of the
// stored content type when the name has none; the upload name itself for "other" and unknown types.
std::string applicantDocFilename(Handler& h, std::string_view docType, std::string_view uploadName,
                                 std::string_view contentType, std::string_view profileID);

void UIApplicantDocumentsPage(Handler& h, http::Request& req, http::Response& res);   // GET /apply/documents
void UIApplicantDocumentUpload(Handler& h, http::Request& req, http::Response& res);  // POST /apply/documents
void UIApplicantDocumentDelete(Handler& h, http::Request& req, http::Response& res);  // POST .../{id}/delete

}  // namespace handler
