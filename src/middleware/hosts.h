// Which of the application's subdomains a request's Host names. Exact tests: the port is removed
// when the value splits into host and port, then the host is compared byte for byte with the
// label plus the application domain (no case folding, no trailing-dot removal, no wildcard).
#pragma once
#include <string_view>

namespace middleware {

// "apply." or "apply-au." + domain: the applicant portal.
bool IsApplySubdomain(std::string_view host, std::string_view domain);
// "pm." + domain: the property-manager public site.
bool IsPMSubdomain(std::string_view host, std::string_view domain);
// "listings." + domain: the listings board.
bool IsListingsSubdomain(std::string_view host, std::string_view domain);
// "directory." + domain: the property-manager directory, served by the landlord router.
bool IsDirectorySubdomain(std::string_view host, std::string_view domain);

}  // namespace middleware
