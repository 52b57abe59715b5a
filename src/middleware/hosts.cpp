// Host tests for the application's fixed subdomains.
#include "middleware/hosts.h"

#include <string>

#include "http/request.h"

namespace middleware {
namespace {

// The lengths are compared first, so neither substr can start beyond the end of h.
// "pm.tallowbrook.nz:8443" loses its port and has 17 characters, 3 for "pm." and 14 for the
// domain; "x.pm.tallowbrook.nz" has 19 and fails at once.
bool isHost(std::string_view host, std::string_view label, std::string_view domain) {
  std::string h = http::SplitHostPort(host);
  return h.size() == label.size() + domain.size() && std::string_view(h).substr(0, label.size()) == label &&
         std::string_view(h).substr(label.size()) == domain;
}

}  // namespace

// Two labels lead to the same portal, so either one is accepted.
bool IsApplySubdomain(std::string_view host, std::string_view domain) {
  return isHost(host, "apply.", domain) || isHost(host, "apply-au.", domain);
}
bool IsPMSubdomain(std::string_view host, std::string_view domain) { return isHost(host, "pm.", domain); }
bool IsListingsSubdomain(std::string_view host, std::string_view domain) { return isHost(host, "listings.", domain); }
bool IsDirectorySubdomain(std::string_view host, std::string_view domain) { return isHost(host, "directory.", domain); }

}  // namespace middleware
