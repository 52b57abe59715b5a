// Text encodings of binary data used by the key files: base64 (standard and URL-safe) and PEM blocks.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// Standard base64 with '=' padding.
std::string base64Encode(std::string_view bytes);
// URL-safe alphabet ('-', '_') with '=' padding.
std::string base64URLEncode(std::string_view bytes);
// Strict standard base64 with padding; line breaks are skipped. nullopt on any other deviation.
std::optional<std::string> base64Decode(std::string_view text);

struct PemBlock {
  std::string type;   // the label between "BEGIN " and the dashes, e.g. "PRIVATE KEY"
  std::string bytes;  // the decoded content
};

// The first PEM block of the text; text before it is skipped and text after it ignored.
std::optional<PemBlock> firstPemBlock(std::string_view text);
// One PEM block without headers, 64 characters a line, ending in a line break.
std::string encodePem(std::string_view type, std::string_view bytes);

}  // namespace runtime
