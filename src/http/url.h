// URL pieces: percent-encoding and query strings.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Ordered name/value pairs of a query string or URL-encoded form.
class Values {
 public:
  using Pair = std::pair<std::string, std::string>;
  std::string Get(std::string_view name) const;  // first value or ""
  std::vector<std::string> All(std::string_view name) const;
  bool Has(std::string_view name) const;
  void Add(std::string name, std::string value) { pairs_.emplace_back(std::move(name), std::move(value)); }
  void Set(std::string_view name, std::string value);
  const std::vector<Pair>& Pairs() const { return pairs_; }
  // Encodes as a query string in insertion order.
  std::string Encode() const;

 private:
  std::vector<Pair> pairs_;
};

// Decodes %XX escapes; plusAsSpace turns '+' into ' ' (query and form encoding).
// Returns nothing for a malformed escape.
std::optional<std::string> Unescape(std::string_view s, bool plusAsSpace);
// Query-component escaping (space as "+"), as forms and query strings use.
std::string QueryEscape(std::string_view s);
// Path-segment escaping.
std::string PathEscape(std::string_view s);
// Parses "a=1&b=2"; malformed pairs are skipped.
Values ParseQuery(std::string_view raw);

// Whether a route parameter carries a link's credential: "{token}" or a name ending in "Token"
// ("{accessToken}"). The route tables name every such parameter so; logs and analytics keep the
// paths of those routes with the value replaced, whatever the host.
bool IsTokenParam(std::string_view name);

// A request path or target as logs and analytics may keep it: each path segment that is one of
// tokens (the values of the token parameters its route matched) becomes "[token]", and the value
// of every query parameter that carries a credential ("token", "secret", "sig", "invite", "ctok",
// and an OAuth callback's "code", "state", "oauth_token", "oauth_verifier") becomes "…".
// A query value that is a path of the site ("next=/transfer/<token>") is itself redacted so (and
// written unescaped when anything in it was). Anything else is unchanged.
std::string RedactTarget(std::string_view target, std::span<const std::string> tokens = {});

}  // namespace http
