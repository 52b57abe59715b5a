// The document library's pages: the library list with its filter chips, and the upload form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/document.h"
#include "templates/html.h"
#include "templates/list_pages.h"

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
// The chips' order: properties first, then tenancies, each by label regardless of case.
void sortDocFilterOptions(std::vector<DocFilterOption>& options);

// What the library shows: the chips chosen ("general", "property:<id>", "tenancy:<id>", "signed",
// "esigned"; none for all), every place chip the owner's documents offer, whether a document is
// linked to nothing, and which page of the documents the chips match.
struct DocumentsView {
  std::vector<std::string> Chosen;
  std::vector<DocFilterOption> Options;
  bool General = false;
  ListPageView Pages;
};
// The library's address with `filter` chosen or unchosen among the chips chosen ("all": none), on
// its first page.
std::string docChipURL(const DocumentsView& v, std::string_view filter);

// A page of the library; docs are the page's documents.
void DocumentsPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Document>& docs,
                   std::string_view flash, const DocumentsView& view);

struct UploadPropertyOption {
  std::string ID, AddressLine1, City;
};
struct UploadTenancyOption {
  std::string ID, PropertyID, Label;
};
// The upload form's choices of what a document is linked to: a select of each list, or, past
// html::kPickerListMax of them (PropertySearch, TenancySearch, the list then empty), a type-ahead
// search of the owner's properties, or of every tenancy (of the chosen property, when one is).
struct DocumentUploadChoices {
  std::vector<UploadPropertyOption> Properties;
  std::vector<UploadTenancyOption> Tenancies;
  bool PropertySearch = false, TenancySearch = false;
};
void DocumentUploadPage(Html& h, const http::RequestContext& ctx, const DocumentUploadChoices& choices,
                        std::string_view errMsg);

}  // namespace html
