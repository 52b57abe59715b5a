// The server's TLS protocol versions and cipher suites.
#include "http/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

namespace http {

// Changes the given context in place, and a throw can leave the earlier settings applied. Call it
// before creating connections from ctx, because an SSL object takes its settings from the context
// when it is created.
void ConfigureServerTLS(SSL_CTX* ctx) {
  SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 |
                               SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                               SSL_OP_SINGLE_DH_USE | SSL_OP_SINGLE_ECDH_USE);
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) throw std::runtime_error("http: tls: minimum version");
  if (SSL_CTX_set_cipher_list(ctx, kTLS12Ciphers) != 1) {
    // ERR_error_string_n cuts the text to fit the buffer.
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error(std::string("http: tls: cipher list: ") + buf);
  }
}

}  // namespace http
