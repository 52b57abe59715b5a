// The forgotten-password pages (the request form with its confirmation, the new-password form with
// its outcome) and the body of the reset mail.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// What the forgot-password page shows.
enum class ForgotState {
  Form,       // the form, with the message in a red alert when one is given
  Sent,       // the neutral confirmation, no form
  CannotSend  // the instance has no mail transport: the explanation, no form
};

// flash: an error text (or a "flash." key) over the form; antispam: the form's anti-spam block
// (empty: none).
void ForgotPasswordPage(Html& h, const http::RequestContext& ctx, ForgotState state, std::string_view flash,
                        const SafeHtml& antispam);

// token: the hidden field's value; flash: "" the form alone, "done" the success box alone, any
// other text an alert over the form ("flash." keys translated).
void ResetPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view token, std::string_view flash);

// The reset mail's greeting of the account holder by name, then its three paragraphs, in the locale.
std::string ForgotPasswordEmailBody(std::string_view locale, std::string_view name);

}  // namespace html
