// Enquiry mail subjects.
#include "templates/mail/enquiry.h"

#include "templates/helpers.h"

namespace html {
namespace {
// The npos test covers empty and all-blank input before any length is computed. For " 3 " both
// positions are 1, giving a length of 1 and "3".
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}
}  // namespace

std::string PMCuratedEnquiryEmailSubject(const http::RequestContext& ctx, std::string_view pmName,
                                         std::string_view pmCity, std::string_view enquirer) {
  const std::string prefix = T(ctx, "pm.email.curated.subject_prefix");
  // The city is not trimmed, so only a truly empty one drops the parentheses.
  if (pmCity.empty()) return prefix + ": " + std::string(pmName) + " - " + std::string(enquirer);
  return prefix + ": " + std::string(pmName) + " (" + std::string(pmCity) + ") - " + std::string(enquirer);
}

std::string PMEnquiryEmailSubject(const http::RequestContext& ctx, std::string_view profileName,
                                  std::string_view enquirer) {
  return T(ctx, "pm.email.enquiry.subject_prefix") + ": " + std::string(profileName) + " - " + std::string(enquirer);
}

std::string curatedPropertySummary(std::string_view propertyType, std::string_view bedrooms, std::string_view suburb) {
  std::string out;
  // Adds the separator before a part and only when something precedes it, so skipped parts leave
  // no stray comma.
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ", ";
    out += part;
  };
  add(trim(propertyType));
  // Trimmed and tested before the suffix is added; otherwise blank bedrooms would become "-bed".
  if (std::string b = trim(bedrooms); !b.empty()) add(b + "-bed");
  add(trim(suburb));
  return out.empty() ? "-" : out;
}

}  // namespace html
