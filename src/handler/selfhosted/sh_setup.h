// First-run setup of a self-hosted instance (the /setup page that creates the single local
// account) and the endpoint that applies a downloaded update at once.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// True only in the self-hosted edition while the owners table is empty; false when the count
// cannot be read.
bool SHSetupNeeded(Handler& h);

// GET /setup: the form, or 302 to "/" once an owner exists.
void SHSetupPage(Handler& h, http::Request& req, http::Response& res);

// POST /setup: checks the double-submitted CSRF token, the fields and the password rule, then
// creates the owner in one transaction that inserts only while no owner exists, and answers 303
// to "/login?flash=flash.sh_activated". Every refusal is the page again with its message.
void SHSetupSubmit(Handler& h, http::Request& req, http::Response& res);

// What the set-up page shows: the fields as typed (never the passwords), a message and the field
// it concerns ("" puts it above the form), the locale, the CSRF token and the script nonce.
struct SetupPageArgs {
  std::string_view error{};
  std::string_view errorField{};
  std::string_view fullName{};
  std::string_view email{};
  std::string_view locale = "en";
  std::string_view csrfToken{};
  std::string_view nonce{};
};

// The whole self-contained page. An empty error message shows no error block.
std::string renderSetupPage(const SetupPageArgs& a);

// A translator bound to one locale.
std::function<std::string(std::string_view)> shT(std::string_view locale);

// POST /app/sh/apply-update: 503 "updater not configured" without an updater, 409 "no update
// ready" without a verified download, 409 "update already being applied" while another apply
// holds the updater, 202 and a stop of the process 300 ms later once the new executable is in
// place (the process then starts it anew), or a redirect to the settings page with the failure.
void SHApplyUpdate(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
