#include "handler/public/moderation.h"

#include <re2/re2.h>

#include <vector>

namespace handler {
namespace {

// Case-insensitive matching folds cases the Unicode way, so "WWW." and "Damn" are caught as
// their lower-case forms would be.
const RE2& urlPattern() {
  static const RE2 re(R"((?i)https?://|www\.|\.com|\.co\.nz|\.nz)");
  return re;
}
const RE2& emailPattern() {
  static const RE2 re(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})");
  return re;
}
const RE2& phonePattern() {
  static const RE2 re(R"((?:\+?64|0)\d[\d\s-]{7,})");
  return re;
}
// Whole words only: "scrap", "Dickens" and "parse" are not rude.
const RE2& profanityPattern() {
  static const RE2 re(R"((?i)\b(?:fuck|shit|cunt|bitch|asshole|dick|bastard|damn|crap|piss|wanker|bollocks|arse)\b)");
  return re;
}

// Compiled while the program starts, so requests only read them.
const bool kCompiled = [] {
  return urlPattern().ok() && emailPattern().ok() && phonePattern().ok() && profanityPattern().ok();
}();

}  // namespace

ModerationResult moderateContent(std::string_view text) {
  (void)kCompiled;
  std::vector<const char*> reasons;
  if (RE2::PartialMatch(text, urlPattern())) reasons.push_back("Contains URL or web link");
  if (RE2::PartialMatch(text, emailPattern())) reasons.push_back("Contains email address");
  if (RE2::PartialMatch(text, phonePattern())) reasons.push_back("Contains phone number");
  if (RE2::PartialMatch(text, profanityPattern())) reasons.push_back("Contains inappropriate language");
  if (text.size() >= 20) {
    std::size_t caps = 0;
    for (char c : text)
      if (c >= 'A' && c <= 'Z') ++caps;
    if (caps * 2 > text.size()) reasons.push_back("Excessive uppercase");
  }
  ModerationResult r;
  if (reasons.empty()) return r;
  r.clean = false;
  std::string note = "Auto-hidden: ";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    if (i) note += "; ";
    note += reasons[i];
  }
  r.note = std::move(note);
  return r;
}

}  // namespace handler
