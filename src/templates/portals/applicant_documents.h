// The applicant's documents page: the upload form with its type hints, and the list of documents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantDoc {
  std::string ID, DocType, Filename;
  std::int64_t SizeKB = 0;
  std::string Date, URL;
};

// The label of a document type ("Passport", ...; "Other" for any type outside the list).
std::string applicantDocTypeLabelI18n(const http::RequestContext& ctx, std::string_view docType);
// The type keys in the order the form offers them.
const std::vector<std::string_view>& applicantDocTypes();

// flash: a key or text, red when it begins "ERR:".
void ApplicantDocumentsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                            const std::vector<ApplicantDoc>& docs, bool storeAvailable);

}  // namespace html
