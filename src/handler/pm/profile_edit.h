// The claimed public profile's editor in the property-manager workspace: its introduction and
// areas served, the set-up checklist, and the logo's upload and removal. The account edits the
// profile it claimed; a form naming another profile answers 404.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Plain text to the stored introduction: CRLF as LF, escaped (& ' < > "), paragraphs at blank
// lines as <p>…</p>, line breaks inside one as <br>.
std::string pmIntroToHTML(std::string_view text);
// The stored introduction back to plain text for the text area (references decoded).
std::string pmIntroToPlain(std::string_view html);

inline constexpr size_t kPMLogoMaxBytes = 4u << 20;

void UIPMProfileEdit(Handler& h, http::Request& req, http::Response& res);        // GET and POST /app/pm/profile
void UIPMProfileLogoUpload(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/profile/logo
void UIPMProfileLogoDelete(Handler& h, http::Request& req, http::Response& res);  // POST /app/pm/profile/logo/delete

}  // namespace handler
