// The listing site's PLAINTEXT OAuth headers. Key, token, verifier, timestamp and nonce go into the
// header as they are; only the signature's two parts and the callback are query-encoded.
#include "trademe/oauth.h"

#include <initializer_list>
#include <utility>

#include "runtime/ids.h"

namespace trademe {
namespace {

using Param = std::pair<std::string_view, std::string>;

// Builds the Authorization header values for the three OAuth calls. Each header function lists its
// name and value pairs in sending order, and one joiner writes them out without encoding, so a
// value that needs encoding must be encoded before it gets there. The signature is just the two
// encoded secrets joined by "&", so timestamp and nonce do not affect it. Nothing is kept between
// calls: the caller supplies the Stamp, and the same inputs give the same header.
std::string header(std::initializer_list<Param> params) {
  std::string out = "OAuth ";
  bool first = true;
  for (const auto& [name, value] : params) {
    if (!first) out += ", ";
    first = false;
    out.append(name).append("=\"").append(value).append("\"");
  }
  return out;
}

}  // namespace

std::string qenc(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading bytes as unsigned keeps the kHex index within 0 to 15 for non-ASCII input: 0xC4 gives
  // 12 and 4, so "%C4".
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string randomNonce() {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char bytes[16];
  // A failing random source becomes an empty string here, so callers must test for "" instead of
  // catching an exception.
  try {
    runtime::RandomBytes(bytes, sizeof bytes);
  } catch (const std::exception&) {
    return "";
  }
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string plaintextSignature(std::string_view consumerSecret, std::string_view tokenSecret) {
  // Encoding both parts first leaves the separator as the one bare "&": "a b&c" with no token
  // secret gives "a+b%26c&".
  return qenc(consumerSecret) + "&" + qenc(tokenSecret);
}

std::string requestTokenHeader(std::string_view consumerKey, std::string_view consumerSecret, std::string_view callback,
                               const Stamp& s) {
  // No token exists at this step, so the signature ends in "&".
  return header({{"oauth_consumer_key", std::string(consumerKey)},
                 {"oauth_signature_method", "PLAINTEXT"},
                 {"oauth_timestamp", std::to_string(s.timestamp)},
                 {"oauth_nonce", s.nonce},
                 {"oauth_signature", plaintextSignature(consumerSecret, "")},
                 {"oauth_callback", qenc(callback)}});
}

std::string accessTokenHeader(std::string_view consumerKey, std::string_view consumerSecret,
                              std::string_view requestToken, std::string_view requestTokenSecret,
                              std::string_view verifier, const Stamp& s) {
  return header({{"oauth_consumer_key", std::string(consumerKey)},
                 {"oauth_token", std::string(requestToken)},
                 {"oauth_verifier", std::string(verifier)},
                 {"oauth_signature_method", "PLAINTEXT"},
                 {"oauth_timestamp", std::to_string(s.timestamp)},
                 {"oauth_nonce", s.nonce},
                 {"oauth_signature", plaintextSignature(consumerSecret, requestTokenSecret)}});
}

std::string tradePlainAuth(std::string_view consumerKey, std::string_view consumerSecret, std::string_view token,
                           std::string_view tokenSecret, const Stamp& s) {
  std::string h = header({{"oauth_consumer_key", std::string(consumerKey)},
                          {"oauth_signature_method", "PLAINTEXT"},
                          {"oauth_timestamp", std::to_string(s.timestamp)},
                          {"oauth_nonce", s.nonce},
                          {"oauth_signature", plaintextSignature(consumerSecret, tokenSecret)}});
  // Only the parameter is dropped for an empty token; tokenSecret has already gone into the
  // signature.
  if (!token.empty()) h += ", oauth_token=\"" + std::string(token) + "\"";
  return h;
}

}  // namespace trademe
