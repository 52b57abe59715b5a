// The Content-Disposition header of a download.
#include "handler/content_disposition.h"

#include <fmt/format.h>

#include <cctype>

namespace handler {

// Builds both forms of the file name in one pass over its bytes, so "é.pdf" gives "__.pdf" and
// "%C3%A9.pdf".
std::string contentDisposition(std::string_view disposition, std::string_view fileName) {
  static constexpr std::string_view kAttrChars = "!#$&+-.^_`|~";
  std::string ascii, extended;
  for (unsigned char c : fileName) {
    if (c < 0x20 || c == 0x7f) continue;  // control characters never reach a header
    if (c != '"' && c != '\\') ascii += c >= 0x80 ? '_' : static_cast<char>(c);
    // The range test comes first so that no locale's isalnum can let a raw high byte through; a
    // dropped quote survives here as %22.
    if (c < 0x80 && (std::isalnum(c) || kAttrChars.find(static_cast<char>(c)) != std::string_view::npos))
      extended += static_cast<char>(c);
    else extended += fmt::format("%{:02X}", c);
  }
  return std::string(disposition) + "; filename=\"" + ascii + "\"; filename*=UTF-8''" + extended;
}

}  // namespace handler
