// Recipient unsubscribe links for people without an account: the signed token that names the
// recipient, scope and owner, the footer that carries its link, and the pages behind /unsub/{token}
// (GET asks, POST records; a one-click POST from a mail program records like the button).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

struct UnsubScope {
  std::string Recipient;  // lower case
  std::string Kind;       // "tenancy", "category", "all" (the pages tolerate others)
  std::string Value;
  std::string OwnerID;
};

// base64url(recipient|kind|value|owner) "." base64url(HMAC-SHA256), both without padding; the key is
// SHA-256 of the secret key and a purpose label of these tokens only. No expiry.
std::string buildUnsubToken(const Handler& h, std::string_view ownerID, std::string_view recipient,
                            std::string_view kind, std::string_view value);
// The scope of a well-formed, correctly signed token; nothing otherwise.
std::optional<UnsubScope> verifyUnsubToken(const Handler& h, std::string_view token);

// The link of a token under the public base ("https://host"): base + "/unsub/" + token.
std::string unsubURL(std::string_view publicBase, std::string_view token);
// The body with the unsubscribe footer: before the first </body> (any case) of an HTML document,
// else two text lines at the end.
std::string appendUnsubFooter(std::string_view body, std::string_view link);

// The translation key that describes a scope on both pages.
std::string unsubDescKey(std::string_view kind, std::string_view value);

// GET /unsub/{token}: the confirmation page; records nothing.
void UIUnsubscribePage(Handler& h, http::Request& req, http::Response& res);
// POST /unsub/{token}: records the opt-out (once) and shows the done page. No CSRF field or cookie
// is needed: the token is the authority, and RFC 8058 one-click posts come without either.
void UIUnsubscribeConfirm(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
