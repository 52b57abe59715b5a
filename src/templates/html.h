// The component runtime: components write into an Html buffer. Text and attribute values are
// escaped by default; trusted markup has its own type, so raw output is always visible in code.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace html {

// Escapes & < > " ' as &amp; &lt; &gt; &#34; &#39;.
std::string Escape(std::string_view s);

// Markup that is trusted as it stands (built by our own code, never from outside input).
class SafeHtml {
 public:
  SafeHtml() = default;
  static SafeHtml Trusted(std::string markup) { return SafeHtml(std::move(markup)); }
  const std::string& str() const { return s_; }

 private:
  explicit SafeHtml(std::string s) : s_(std::move(s)) {}
  std::string s_;
};

class Html {
 public:
  // Escaped text.
  Html& Text(std::string_view s) {
    appendEscaped(s);
    return *this;
  }
  // Trusted markup, written as it stands.
  Html& Raw(const SafeHtml& s) {
    out_ += s.str();
    return *this;
  }
  // Markup literals of our own components (never outside data).
  Html& Markup(std::string_view literal) {
    out_ += literal;
    return *this;
  }
  // ` name="value"` with the value escaped.
  Html& Attr(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    appendEscaped(value);
    out_ += '"';
    return *this;
  }
  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void appendEscaped(std::string_view s);
  std::string out_;
};

// A component renders into a buffer; children are passed as components.
using Component = std::function<void(Html&)>;

}  // namespace html
