// Cleaning of listing descriptions before they are published.
#include "model/listing.h"

#include <re2/re2.h>

#include "model/text.h"

namespace model {
namespace {

struct Patterns {
  RE2 tag{R"(<[^>]*?>)"};
  RE2 email{R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})"};
  RE2 scheme{R"((?i)\b(?:https?|ftp)://\S+)"};
  RE2 bare{
      R"((?i)\b(?:www\.[^\s]+|[a-z0-9\-]+\.(?:co\.nz|net\.nz|org\.nz|govt\.nz|ac\.nz|nz|com|net|org|io|app|co|nz|au|com\.au))\b)"};
  // The ranges leave out \x09 and \x0A, so tabs and newlines survive, while a carriage return
  // goes.
  RE2 ctrl{R"([\x00-\x08\x0B-\x1F\x7F])"};
  RE2 ws{R"([ \t]{2,})"};
  RE2 nl{R"(\n{3,})"};
};

// Compiled once, on first use, and never destroyed, so the patterns remain usable even while the
// process exits.
const Patterns& patterns() {
  static const Patterns* p = new Patterns();
  return *p;
}

constexpr size_t kMaxChars = 1500;

}  // namespace

std::string SanitiseListingDescription(std::string_view raw) {
  if (raw.empty()) return "";
  const auto& p = patterns();
  std::string s(raw);
  // Removing one tag can join the pieces of another (a tag inside a tag); repeat until none is left.
  while (RE2::GlobalReplace(&s, p.tag, "") > 0) {
  }
  std::string noBrackets;
  noBrackets.reserve(s.size());
  for (char c : s) {
    if (c != '<' && c != '>') noBrackets += c;
  }
  s = std::move(noBrackets);
  RE2::GlobalReplace(&s, p.email, " ");
  RE2::GlobalReplace(&s, p.scheme, " ");
  RE2::GlobalReplace(&s, p.bare, " ");
  RE2::GlobalReplace(&s, p.ctrl, "");
  RE2::GlobalReplace(&s, p.ws, " ");
  RE2::GlobalReplace(&s, p.nl, "\n\n");

  std::string joined;
  size_t start = 0;
  while (true) {
    size_t nl = s.find('\n', start);
    std::string_view line = std::string_view(s).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    size_t end = line.find_last_not_of(" \t");
    joined.append(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
    if (nl == std::string::npos) break;
    joined += '\n';
    start = nl + 1;
  }
  std::string out = TrimSpace(joined);
  // The limit counts code points, not bytes. The cut follows the trim, so the result can end in a
  // blank.
  if (CodePointCount(out) > kMaxChars) out = FirstCodePoints(out, kMaxChars);
  return out;
}

}  // namespace model
