// Subjects of the enquiry mails the property-manager directory forwards, and the one-line summary of
// the property a curated enquiry is about. Nothing here is escaped: subjects are mail headers, and
// the page component that prints the summary escapes it.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"

namespace html {

// "New landlord enquiry: <pm> (<city>) - <enquirer>"; without a city no parentheses.
std::string PMCuratedEnquiryEmailSubject(const http::RequestContext& ctx, std::string_view pmName,
                                         std::string_view pmCity, std::string_view enquirer);
// "New enquiry: <profile> - <enquirer>".
std::string PMEnquiryEmailSubject(const http::RequestContext& ctx, std::string_view profileName,
                                  std::string_view enquirer);
// Type, "<n>-bed" and suburb (each only when given, trimmed) joined by ", "; "-" when all are empty.
std::string curatedPropertySummary(std::string_view propertyType, std::string_view bedrooms, std::string_view suburb);

}  // namespace html
