// The public contact page: the empty form, the form again under an error banner with the
// visitor's input, and the "sent" confirmation.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct PublicContactForm {
  std::string_view name, email, subject, message;
  // Exactly "sent": the confirmation; other non-empty text: an error banner over the form.
  std::string_view flash;
  const SafeHtml* antispam = nullptr;  // the anti-spam block of a fresh token (none with "sent")
};

void PublicContactPage(Html& h, const http::RequestContext& ctx, const PublicContactForm& f);

}  // namespace html
