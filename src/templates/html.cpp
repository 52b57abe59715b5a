// Escaping and the URL filter of the component runtime.
#include "templates/html.h"

namespace html {

void Html::appendEscaped(std::string_view s) {
  // Runs without a special character are appended whole.
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view entity;
    switch (s[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&#34;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out_.append(s, from, i - from);
    out_ += entity;
    from = i + 1;
  }
  out_.append(s, from);
}

std::string Escape(std::string_view s) {
  Html h;
  h.Text(s);
  return h.take();
}

std::string SanitizeURL(std::string_view url) {
  // A scheme is letters, digits, "+", "-" and "." before the first ":", with no "/", "?" or "#"
  // before it; anything else is a relative address.
  size_t colon = url.find(':');
  size_t stop = url.find_first_of("/?#");
  if (colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon)) return std::string(url);
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    // Browsers drop tabs and newlines inside a scheme ("java\tscript:"), so they count as part of it.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Leading spaces and control characters are stripped by browsers too.
  size_t i = scheme.find_first_not_of(std::string_view(" \x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c", 11));
  scheme = i == std::string::npos ? "" : scheme.substr(i);
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") return std::string(url);
  return "#ZgotmplZ";
}

}  // namespace html
