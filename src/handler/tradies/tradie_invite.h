// A tradesperson's invitation: the signed sign-up link that carries the address the landlord
// keeps for them (so the tradesperson's form shows it filled and fixed, and the address is proven
// by the mail that carried it), and the invitation mail sent when a contact first gets an address.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "runtime/clock.h"

namespace handler {

// A sign-up link stays good this long.
inline constexpr std::int64_t kTradieInviteSeconds = 30 * 24 * 3600;

// The signed token of "tradie:" + address (trimmed, lower-cased) + "|" + name (trimmed).
std::string tradieInviteToken(std::string_view secret, std::string_view email, std::string_view name,
                              const runtime::Clock& clock);
struct TradieInvite {
  std::string email, name;
};
// The invitation of a token that verifies and is a tradesperson's; nullopt otherwise.
std::optional<TradieInvite> verifyTradieInviteToken(std::string_view secret, std::string_view token,
                                                    const runtime::Clock& clock);

// "https://apply.<domain>/tradie/register?token=<token>": the tradesperson's own sign-up form on
// the applicant host; empty in the self-hosted edition (it serves no portal) or without a domain
// or a secret key.
std::string tradieSignUpLink(const runtime::Config& cfg, std::string_view email, std::string_view name,
                             const runtime::Clock& clock);

// The invitation's subject, HTML and plain text (every link of the HTML in the text).
struct TradieInviteMail {
  std::string Subject, HTML, Text;
};
TradieInviteMail tradieInviteMail(const http::RequestContext& ctx, std::string_view tradieName,
                                  std::string_view inviter, std::string_view jobsLink, std::string_view signUpLink);

// Sends the invitation to a contact of the owner's address book (in the background, outside the
// send pipeline, as the new-job notice); nothing without an address, a portal or a transport.
// Never throws.
void sendTradieInviteEmail(Handler& h, const http::RequestContext& ctx, const std::string& ownerID,
                           const std::string& tradieEmail, const std::string& tradieName);

}  // namespace handler
