// The listing site's OAuth 1.0a PLAINTEXT Authorization headers: the request-token, access-token and
// API-call forms, parameters in the order the site reads them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace trademe {

// A URL query component: ASCII letters, digits and "-", "_", ".", "~" stay, a space is "+", every
// other byte "%XX" in upper case.
std::string qenc(std::string_view s);

// 32 lower-case hex digits from the system's random source; empty when that fails.
std::string randomNonce();

// qenc(consumer secret) + "&" + qenc(token secret) ("...&" without a token secret).
std::string plaintextSignature(std::string_view consumerSecret, std::string_view tokenSecret);

struct Stamp {
  std::int64_t timestamp = 0;  // Unix seconds
  std::string nonce;
};

// oauth_consumer_key, oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_signature,
// oauth_callback (query-encoded).
std::string requestTokenHeader(std::string_view consumerKey, std::string_view consumerSecret, std::string_view callback,
                               const Stamp& s);
// oauth_consumer_key, oauth_token, oauth_verifier, oauth_signature_method, oauth_timestamp,
// oauth_nonce, oauth_signature (with the request token's secret).
std::string accessTokenHeader(std::string_view consumerKey, std::string_view consumerSecret,
                              std::string_view requestToken, std::string_view requestTokenSecret,
                              std::string_view verifier, const Stamp& s);
// oauth_consumer_key, oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_signature and last
// oauth_token, which is left out when the token is empty.
std::string tradePlainAuth(std::string_view consumerKey, std::string_view consumerSecret, std::string_view token,
                           std::string_view tokenSecret, const Stamp& s);

}  // namespace trademe
