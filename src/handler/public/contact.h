// The public contact form (cloud edition): GET draws it, POST checks, stores and mails a message.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /contact, /nz/contact, /au/contact: the empty form with a fresh anti-spam token, the subject
// taken from ?subject=, and the session-expired message when the CSRF check sent the visitor back.
void UIPublicContactPage(Handler& h, http::Request& req, http::Response& res);
// POST of the same paths: anti-spam (a refused post looks sent), required fields, byte limits,
// one row of public_contact_messages, then a plain-text notice to the support mailbox. Always
// answers 200 with the page.
void UIPublicContactSubmit(Handler& h, http::Request& req, http::Response& res);

// The operator's mailbox for contact messages: SUPPORT_EMAIL, else support@ + AppDomain.
std::string supportMailbox(const runtime::Config& cfg);
// Surrounding white space removed, as Unicode defines it (White_Space), from UTF-8 text.
std::string_view trimUnicodeSpace(std::string_view s);
// The notice mailed to the operator about one message.
std::string contactNoticeBody(std::string_view name, std::string_view email, std::string_view subject,
                              std::string_view message, std::string_view ip, std::string_view referrer);

}  // namespace handler
