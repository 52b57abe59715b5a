// Category unsubscribe links of notification mail to an account holder: a link that turns off mail
// of one category without signing in, valid for seven days, signed with the owner's own secret.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// The first 32 lower-case hex digits of HMAC-SHA256(secret, owner ":" category ":" expiry).
std::string ComputeUnsubscribeToken(std::string_view ownerID, std::string_view category, std::string_view secret,
                                    std::int64_t expiry);
// The owner's unsubscribe secret, made (once, a random UUID) when it has none; empty when it can't be
// read or made.
std::string getOrCreateUnsubscribeSecret(Handler& h, std::string_view ownerID);
// base + "/notifications/unsubscribe/" + the packed oid, cat, exp (now + 7 days) and token; empty
// without a category, a secret or a public base.
std::string GenerateUnsubscribeURL(Handler& h, std::string_view ownerID, std::string_view category);
// True for a token of this owner, category and expiry that has not expired (its expiry second
// still counts); compared in constant time.
bool ValidateUnsubscribeToken(Handler& h, std::string_view ownerID, std::string_view category, std::string_view expiry,
                              std::string_view token);

}  // namespace handler
