// The free tenant account offered in an inspection results mail (cloud edition): whether the
// tenant needs the offer, the e-mail-confirmed action behind its link, and what confirming it does
// (find or make the applicant profile, attach it to the tenancy's tenant records with that address,
// claim the invitations sent to the address, mail a set-password link).
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

inline constexpr std::string_view kInspectionSignupKind = "inspection_tenant_signup";

// Whether an applicant profile has the address (any case); true for an empty address (no offer).
bool tenantHasProfile(Handler& h, std::string_view email);
// The link of the newest live action of this kind for the address and tenancy, made when there is
// none (it mails nothing of its own: the inspection mail carries the link); "" when none can be
// had (an address the action refuses, the hour's share used, or a failure, logged).
std::string createInspectionSignupAction(Handler& h, std::string_view email, std::string_view name,
                                         std::string_view inspectionID, std::string_view tenancyID);
// Sets tenant_profile_id on the tenancy's tenant records whose address matches (any case) and that
// have none yet; co-tenants and other tenancies are untouched.
void linkProfileToInspectionTenancy(Handler& h, std::string_view profileID, std::string_view tenancyID,
                                    std::string_view email);
// Registers the kind's release and confirm text (once, at start).
void registerInspectionTenantSignup();

}  // namespace handler
