// The tenant link: how a signed-in applicant profile reaches the landlords' tenancies it rents,
// through the tenant records that carry the profile's id or, once the profile's address is
// verified, the same address in any case. Every tenant-portal statement carries it.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"

namespace handler {

// SQL condition: the tenancy under `alias` has, among its tenants, a record of the same owner linked
// to the profile bound as $profileParam. The records reached by profile id or by the verified address
// are read through their own indexes (tenants(tenant_profile_id), tenants(email_key),
// tenancy_tenants(tenant_id)), once per statement.
std::string TenantLinkSQL(std::string_view alias, int profileParam);

// An id from a tenant-portal path or form: UUID text of either case, lower-cased; nullopt for
// anything else (answered before any database work).
std::optional<std::string> tenantPortalID(std::string_view raw);

// The flash of a redirect back to a tenant page: the `flash` query value when it is a catalogue key
// ("flash.x" or "ERR:flash.x"); anything else is not shown (a link cannot put its own words on the page).
std::string tenantPortalFlash(std::string_view query);

// The earliest local date of any jurisdiction: a bound for the active-tenancy test in SQL, after
// which each tenancy is judged on its own property's date (tenancyActiveOn).
std::string earliestLocalDate(const Handler& h);

// One active tenancy a profile may report maintenance against.
struct ApplicantTenancyOption {
  std::string TenancyID;
  std::string PropertyID;
  std::string OwnerID;
  std::string OwnerEmail;  // empty when the owner has none
  std::string Address;     // address line, ", ", city
};

// The statement of loadTenantActiveTenancies: $1 the profile, $2 earliestLocalDate.
std::string tenantActiveTenanciesSQL();

// The profile's active tenancies (active on each property's own date), by address; one statement.
// Throws "query tenancies: ..." on a failed read.
std::vector<ApplicantTenancyOption> loadTenantActiveTenancies(Handler& h, std::string_view profileID);

// The age of t seen at now: "just now", "1 minute ago", "%d minutes ago", "1 hour ago", "%d hours
// ago", "1 day ago", "%d days ago", and from 14 days the date "5 Mar 2025" in New Zealand time.
std::string humanisedAge(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

// A message's time on the tenant's card, in New Zealand time: "5 Mar 2:07pm" up to 144 hours old,
// else "5 Mar 2024".
std::string tenantMessageWhen(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

}  // namespace handler
