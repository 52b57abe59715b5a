// The per-installation certificate authority in the data directory's certs folder, which
// issues the HTTPS server certificate for "tallowbrook", and the build-time certificate
// alternative. Everything is handed out as PEM text for the server's TLS context.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace localca {

struct KeyPair {
  std::string ServerCertPEM;  // the server certificate chain, leaf first
  std::string ServerKeyPEM;   // the server certificate's private key
  std::string CACertPEM;      // the authority certificate as in ca.crt; empty for the built-in certificate
  std::chrono::system_clock::time_point NotAfter;  // end of the leaf's validity
};

// Loads the authority and server certificate from certDir (created with mode 0700), renewing
// the server certificate when it has 30 days or less left or does not name "tallowbrook", and
// generating everything anew when the authority or any of the four files cannot be loaded.
// Throws std::runtime_error with texts starting "localca: ".
KeyPair LoadOrGenerate(const std::string& certDir, const runtime::Clock& clock = runtime::SystemClock());

// The certificate chain and key carried by the build. Throws std::runtime_error
// ("localca: parse embedded cert: ...") when they do not form a key pair.
KeyPair FromEmbedded(std::string_view certPEM, std::string_view keyPEM);

// Tells the user once per authority how to trust it (this system never changes a trust store
// itself), then writes the flag file ca_windows.flag. Reports nothing.
void installCA(const std::string& caPEM, const std::string& certDir);

}  // namespace localca
