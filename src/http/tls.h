// The server's TLS settings: which protocol versions and cipher suites it offers.
#pragma once

typedef struct ssl_ctx_st SSL_CTX;

namespace http {

// TLS 1.2 cipher suites offered: forward-secret key exchange (ECDHE) with an AEAD cipher only
// (AES-GCM or ChaCha20-Poly1305); no CBC suites, no static RSA key exchange. TLS 1.3 suites are
// all AEAD and stay OpenSSL's.
inline constexpr const char* kTLS12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// TLS 1.2 or later, the suites above, no compression or renegotiation by the client, fresh
// ephemeral keys. Throws std::runtime_error ("http: tls: ...") when OpenSSL refuses a setting.
void ConfigureServerTLS(SSL_CTX* ctx);

}  // namespace http
