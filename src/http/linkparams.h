// Named parameters packed into one path segment of a mailed link: their query encoding (names in
// byte order) in unpadded base64url. Nothing is signed here; a link's token is one of the values.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

using LinkParams = std::map<std::string, std::vector<std::string>>;

std::string packLinkParams(const LinkParams& values);
// The values of a segment; nothing when it is not unpadded base64url ("=", "+", "/" included) or its
// text is not a well-formed query (a "%" without two hex digits).
std::optional<LinkParams> unpackLinkParams(std::string_view segment);

}  // namespace http
