// The support page of the application shell.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// banner: "" none; "sent" the success panel; else an error text shown in the red panel. subject
// and message are written back into the form.
void ContactPage(Html& h, const http::RequestContext& ctx, std::string_view banner, std::string_view subject,
                 std::string_view message);

}  // namespace html
