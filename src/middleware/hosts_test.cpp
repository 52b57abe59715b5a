/*
 * Runs one table of Host values through all four subdomain tests, so each row shows which test
 * accepts a host and that the others refuse it.
 */
#include "middleware/hosts.h"

#include <gtest/gtest.h>

using namespace middleware;

TEST(Hosts, ExactLabelPlusDomainWithThePortRemoved) {
  // Given without a port, because a port is removed from the host only.
  const char* d = "tallowbrook.nz";
  struct Case {
    const char* host;
    bool apply, pm, listings, directory;
  };
  // The refused rows cover capitals, a trailing dot, an extra label in front, the bare domain, an
  // IPv6 address with a port and an empty host.
  std::vector<Case> cases = {
      {"apply.tallowbrook.nz", true, false, false, false},
      {"apply-au.tallowbrook.nz:443", true, false, false, false},
      {"APPLY.tallowbrook.nz", false, false, false, false},
      {"pm.tallowbrook.nz:8443", false, true, false, false},
      {"pm.tallowbrook.nz.", false, false, false, false},
      {"PM.tallowbrook.nz", false, false, false, false},
      {"listings.tallowbrook.nz", false, false, true, false},
      {"LISTINGS.tallowbrook.nz", false, false, false, false},
      {"directory.tallowbrook.nz", false, false, false, true},
      {"x.pm.tallowbrook.nz", false, false, false, false},
      {"tallowbrook.nz", false, false, false, false},
      {"[::1]:8443", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsApplySubdomain(c.host, d), c.apply) << c.host;
    EXPECT_EQ(IsPMSubdomain(c.host, d), c.pm) << c.host;
    EXPECT_EQ(IsListingsSubdomain(c.host, d), c.listings) << c.host;
    EXPECT_EQ(IsDirectorySubdomain(c.host, d), c.directory) << c.host;
  }
}
