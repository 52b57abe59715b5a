// The document library's pages: the library list with its filter chips, and the upload form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "http/context.h"
#include "templates/html.h"

namespace html {

// The label of a document type in the request's language ("ll.doc_type." + type), else the type
// with "_" written as spaces.
std::string docTypeLabel(const http::RequestContext& ctx, std::string_view docType);

// One filter chip: a property or a tenancy the listed documents are linked to.
struct DocFilterOption {
  std::string Kind;  // "property" or "tenancy"
  std::string ID;
  std::string Label;
};
// The chips of the listed documents (properties first, then tenancies, each by label regardless
// of case) and whether any document is linked to nothing.
std::vector<DocFilterOption> docFilterOptions(const std::vector<model::Document>& docs, bool* general);

void DocumentsPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Document>& docs,
                   std::string_view flash);

struct UploadPropertyOption {
  std::string ID, AddressLine1, City;
};
struct UploadTenancyOption {
  std::string ID, PropertyID, Label;
};
void DocumentUploadPage(Html& h, const http::RequestContext& ctx, const std::vector<UploadPropertyOption>& props,
                        const std::vector<UploadTenancyOption>& tenancies, std::string_view errMsg);

}  // namespace html
