// The component runtime: components are functions that write into an Html buffer. Text and
// attribute values are escaped by default; trusted markup has its own type, so raw output is
// always visible in the code. A page renders into one buffer that the handler writes once.
//
// How a page is written:
//
//   void PropertiesPage(html::Html& h, const http::RequestContext& ctx, const Rows& rows) {
//     html::App(h, ctx, {.title = html::T(ctx, "ll.nav.properties"), .active = "properties"},
//               [&](html::Html& h) {
//       html::PageHeader(h, html::T(ctx, "ll.nav.properties"), [&](html::Html& h) {
//         html::BtnPrimary(h, "/app/properties/new", html::T(ctx, "ll.props.add"));
//       });
//       h.Markup("<p class=\"text-sm\">").Text(rows.front().address).Markup("</p>");
//     });
//   }
//   // in the handler:  handler::render(res, req, [&](html::Html& h) { PropertiesPage(h, req.ctx, rows); });
//
// Components throw on failure; the handler's render answers 500 and nothing half-written is sent.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace html {

class Html;

// A component or a children slot: writes its markup into the buffer. An empty Component writes
// nothing, so an absent children slot needs no special case.
using Component = std::function<void(Html&)>;

// Escapes & < > " ' as &amp; &lt; &gt; &#34; &#39;.
std::string Escape(std::string_view s);

// The URL filter for addresses that may come from outside: relative addresses and the schemes
// http, https, mailto and tel pass unchanged; any other scheme (javascript:, data:, vbscript:,
// ...) becomes "#ZgotmplZ", an inert fragment.
std::string SanitizeURL(std::string_view url);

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
  // ` name="url"` with the URL passed through SanitizeURL, then escaped.
  Html& URLAttr(std::string_view name, std::string_view url) { return Attr(name, SanitizeURL(url)); }
  // A children slot or an embedded component; an empty one writes nothing.
  Html& Render(const Component& c) {
    if (c) c(*this);
    return *this;
  }
  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  // Room for n bytes ahead, so a page of about that size is written without growing the buffer.
  void Reserve(size_t n) { out_.reserve(n); }

 private:
  void appendEscaped(std::string_view s);
  std::string out_;
};

}  // namespace html
