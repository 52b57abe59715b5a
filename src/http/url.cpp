// Percent-encoding and query strings.
#include "http/url.h"

namespace http {
namespace {
// Encodes and decodes percent escapes, splits and joins query strings, and masks credentials in
// request targets. Unescape is the shared decoder: ParseQuery uses it to fill Values, and the
// redaction code uses it to recognise tokens and parameter names written in escaped form.
// RedactTarget handles path and query separately, and calls itself for a query value that is a
// local path. Malformed escapes never throw; ParseQuery drops such a pair, while redaction falls
// back to the raw text.
int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}
const char* kHex = "0123456789ABCDEF";
}  // namespace

std::string Values::Get(std::string_view name) const {
  for (const auto& p : pairs_)
    if (p.first == name) return p.second;
  return {};
}
std::vector<std::string> Values::All(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& p : pairs_)
    if (p.first == name) out.push_back(p.second);
  return out;
}
bool Values::Has(std::string_view name) const {
  for (const auto& p : pairs_)
    if (p.first == name) return true;
  return false;
}
// Drops every pair with this name and appends the new one last, so the order can change: setting a
// to 3 in "a=1&b=2" encodes as "b=2&a=3".
void Values::Set(std::string_view name, std::string value) {
  std::vector<Pair> kept;
  for (auto& p : pairs_)
    if (p.first != name) kept.push_back(std::move(p));
  kept.emplace_back(std::string(name), std::move(value));
  pairs_ = std::move(kept);
}
std::string Values::Encode() const {
  std::string out;
  for (const auto& p : pairs_) {
    if (!out.empty()) out += '&';
    out += QueryEscape(p.first);
    out += '=';
    out += QueryEscape(p.second);
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both hex digits must be present: "%4" fails here, before s[i + 2] is read.
      if (i + 2 >= s.size()) return std::nullopt;
      int h = hexVal(s[i + 1]), l = hexVal(s[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      // For "%2F", h is 2 and l is 15, giving 47, the byte for '/'.
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127.
  for (unsigned char c : s) {
    if (unreserved(c)) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Escapes '/' so that a value stays within one segment, and writes a space as "%20" because '+' is
// literal here.
std::string PathEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c) || c == '$' || c == '&' || c == '+' || c == ',' || c == ':' || c == ';' || c == '=' || c == '@')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Values ParseQuery(std::string_view raw) {
  Values v;
  size_t i = 0;
  while (i <= raw.size()) {
    size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) amp = raw.size();
    std::string_view part = raw.substr(i, amp - i);
    // A part containing a raw ';' is skipped whole; an escaped "%3B" passes, as decoding comes
    // later.
    if (!part.empty() && part.find(';') == std::string_view::npos) {
      size_t eq = part.find('=');
      std::string_view k = part.substr(0, eq);
      // A name without '=' gets an empty value.
      std::string_view val = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
      auto dk = Unescape(k, true);
      auto dv = Unescape(val, true);
      if (dk && dv) v.Add(std::move(*dk), std::move(*dv));
    }
    i = amp + 1;
  }
  return v;
}

// Case-sensitive: "accessToken" matches, "mytoken" does not.
bool IsTokenParam(std::string_view name) { return name == "token" || name.ends_with("Token"); }

namespace {

// The path with every segment that decodes to one of the tokens replaced; an empty segment is
// never a token.
std::string redactPath(std::string_view path, std::span<const std::string> tokens) {
  if (tokens.empty()) return std::string(path);
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(i, slash - i);
    bool secret = false;
    if (!seg.empty()) {
      const auto decoded = Unescape(seg, false);
      // Compares both raw and decoded forms, so a token is found however the client escaped it.
      for (const std::string& t : tokens)
        if (!t.empty() && (seg == t || (decoded && *decoded == t))) secret = true;
    }
    out += secret ? std::string_view("[token]") : seg;
    if (slash < path.size()) out += '/';
    i = slash + 1;
  }
  return out;
}

// The query parameters that carry a credential: link tokens, signatures, a team invitation's
// code, a contact's enquiry token, and what an OAuth provider sends back to its callback.
bool isCredentialQueryName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"token", "secret", "sig",         "invite",        "ctok",
                                                "code",  "state",  "oauth_token", "oauth_verifier"};
  for (std::string_view n : kNames)
    if (name == n) return true;
  return false;
}

}  // namespace

std::string RedactTarget(std::string_view target, std::span<const std::string> tokens) {
  static constexpr std::string_view kHidden = "\u2026";
  const size_t q = target.find('?');
  std::string out = redactPath(target.substr(0, q), tokens);
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  out += '?';
  size_t i = 0;
  // With <=, a trailing '&' yields one last empty pair and is kept in the output.
  while (i <= query.size()) {
    size_t amp = query.find('&', i);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view pair = query.substr(i, amp - i);
    if (i > 0) out += '&';
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    const auto decoded = Unescape(name, true);
    if (eq != std::string_view::npos && decoded && isCredentialQueryName(*decoded)) {
      out += std::string(name) + "=" + std::string(kHidden);
    } else if (const auto value = eq == std::string_view::npos ? std::nullopt : Unescape(pair.substr(eq + 1), true);
               value && value->starts_with('/') && !value->starts_with("//")) {
      // A path of the site carried in a query ("next=/transfer/<token>") is kept as its own
      // target would be; unchanged when nothing in it is a credential.
      const std::string kept = RedactTarget(*value, tokens);
      // With token "abc", "next=%2Fshare%2Fabc" becomes "next=/share/[token]"; if nothing was
      // masked, the original escaping is kept.
      out += kept == *value ? std::string(pair) : std::string(name) + "=" + kept;
    } else {
      out += std::string(pair);
    }
    i = amp + 1;
  }
  return out;
}

}  // namespace http
