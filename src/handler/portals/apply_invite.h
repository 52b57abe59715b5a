// The applicant portal's invitation that tenant mails carry: the link to the invitation page for a
// tenant and landlord, and whether the tenant has an applicant profile already.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// Records the invitation in invite_refs (a token recorded before stays as it was) and returns
// "https://apply.<application domain>/apply/i/<token>", the token being the first 32 hex digits of
// an HMAC of the two addresses (lower case) under the secret key. Empty where there is no applicant
// portal: the self-hosted edition, or no application domain. A failed insert is logged; the link
// still holds.
std::string buildApplyInviteURL(Handler& h, std::string_view tenantEmail, std::string_view tenantName,
                                std::string_view landlordEmail, std::string_view landlordName);

// Records the invitation of the recipient of a shared profile (the address as tenant and as landlord,
// a row recorded before stays as it was) and returns the landlord sign-up link
// "https://<application domain>/register/r/<InviteRefToken>", whose page fills in the recipient's
// address and name. Empty where there is no cloud sign-up: the self-hosted edition, or no
// application domain. A failed insert is logged; the link still holds.
std::string buildRegisterURL(Handler& h, std::string_view email, std::string_view name);

// Whether an applicant profile has this address, ignoring letter case; false when the read fails.
bool applicantProfileExists(Handler& h, std::string_view email);

}  // namespace handler
