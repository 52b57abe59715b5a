// Delivery of mail sent on an owner's behalf: the address the recipients' replies go to.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// The owner's inbound alias when the owner has one ("<IMAP prefix, default ll>+<alias>@<application
// domain>", so replies land in the owner's inbox here); otherwise, and when the alias cannot be read
// or no application domain is set, and on a self-hosted instance (whose host name receives no
// mail), ownerEmail.
std::string ownerReplyTo(Handler& h, std::string_view ownerID, std::string_view ownerEmail);

}  // namespace handler
