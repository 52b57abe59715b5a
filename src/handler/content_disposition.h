// The Content-Disposition header of a file answered to a browser, safe for any stored name.
#pragma once
#include <string>
#include <string_view>

namespace handler {

// disposition ("inline" or "attachment") with the file name: control characters, quotes and
// backslashes stripped from the ASCII name (other bytes as "_"), the full name in RFC 5987's
// filename*.
std::string contentDisposition(std::string_view disposition, std::string_view fileName);

}  // namespace handler
