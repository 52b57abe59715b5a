// The communications log's pages: the list with its filters and in-place delete, and the entry form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/crm.h"
#include "templates/html.h"

namespace html {

struct CRMProperty {
  std::string ID, AddressLine1, City;
};

struct CRMPageData {
  std::string Property, Query, From, To;  // the filters as the query gave them
  // The filter's properties; past html::kPickerListMax of them, the chosen one alone (ManyProperties:
  // the filter is a type-ahead search).
  std::vector<CRMProperty> Properties;
  bool ManyProperties = false;
  std::vector<model::CRMEntry> Entries;
  std::vector<std::string> LoggedAt;  // each entry's time in the owner's zone, "DD/MM/YYYY HH:MM"
  std::string Flash;
  // A page of the log at a time, newest first: the cursor of the next older page (empty on the
  // last), and Paged when this is not the newest page.
  std::string OlderCursor;
  bool Paged = false;
  // The month bar: the month shown ("YYYY-MM", that of From, else today's in the owner's zone),
  // its last day, its entries under the property and search filters counted in SQL, and the
  // months either side.
  std::string Month, MonthLast, PreviousMonth, NextMonth;
  std::int64_t MonthCount = 0;
};
void CRMPage(Html& h, const http::RequestContext& ctx, const CRMPageData& d);

// One tenant of the form's chooser, with the property of one current tenancy (empty: none).
struct CRMTenantOption {
  std::string ID, FullName, PropertyID;
};
struct CRMFormData {
  // The choices; past html::kPickerListMax of them (PropertySearch, TenantSearch) the field is a
  // type-ahead search and the list holds the chosen one alone.
  std::vector<CRMProperty> Properties;
  std::vector<CRMTenantOption> Tenants;
  bool PropertySearch = false, TenantSearch = false;
  // Opened from a tenancy: its id (posted hidden), property and tenant chosen.
  std::string TenancyID, PropertyID, TenantID;
};
void CRMFormPage(Html& h, const http::RequestContext& ctx, const CRMFormData& d);

// The entry's one-line subject: its first line, or its first 80 bytes (cut at a character
// boundary) and "..." when longer.
std::string crmSubject(std::string_view body);
// The entry type's label; a type outside the vocabulary as stored.
std::string crmTypeNameI18n(const http::RequestContext& ctx, std::string_view type);
// "?q=..&from=..&to=.." of the non-empty ones, each value query-escaped; "&q=.." for appending.
std::string crmSearchParams(std::string_view q, std::string_view from, std::string_view to);
std::string crmSearchSuffix(std::string_view q, std::string_view from, std::string_view to);

}  // namespace html
