// Escaping for the component runtime.
#include "templates/html.h"

namespace html {

void Html::appendEscaped(std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += "&#34;"; break;
      case '\'': out_ += "&#39;"; break;
      default: out_ += c;
    }
  }
}

std::string Escape(std::string_view s) {
  Html h;
  h.Text(s);
  return h.take();
}

}  // namespace html
