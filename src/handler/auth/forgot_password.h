// The reset mail: the one way to mail an owner a password-reset link (the forgot-password page,
// the settings page and the account spin-up call it).
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

enum class ResetMailOutcome {
  Sent,          // the transport accepted the mail
  SkippedFresh,  // a link mailed under a minute ago is still open: nothing stored or sent
  NoTransport    // no SMTP host and no available relay: nothing stored or sent
};

// The base of reset links: https:// + AppDomain in the cloud; in the self-hosted edition the
// public base URL when one is set, else the instance's own address as start-up prints it.
std::string resetLinkBase(const runtime::Config& cfg);

// Stores a new one-hour token for the owner (superseding the open ones) and mails its link to the
// address as given, in the locale, through the one transport choice (SMTP with the logo inline, or
// the cloud relay typed "password_reset" without it). Throws "generate token: ...", "store token:
// ..." or the transport's error (the stored token then stays usable).
ResetMailOutcome sendPasswordResetEmail(Handler& h, std::string_view locale, std::string_view ownerID,
                                        std::string_view to);

}  // namespace handler
