// The sealed payment-reputation payload an instance pushes to the cloud: version byte 1, an
// ephemeral P-256 public key (65 bytes, uncompressed), a 12-byte nonce, then AES-256-GCM of the JSON
// payload followed by its Ed25519 signature by the instance's machine key. The AES key is
// HKDF-SHA256 of the ECDH secret, salted with the ephemeral key bytes, info "pomrel-v1".
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace reputation {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr size_t kEnvelopeOverhead = 1 + 65 + 12 + 64 + 16;  // 158 bytes around the payload

// Seals a payload for the holder of the certificate's P-256 key, signed by the machine key (the
// 64-byte seed-and-public form, or the 32-byte seed). Errors "pomrel seal: <step>: <cause>".
std::string SealPomrelPayload(std::string_view payload, std::string_view shPrivKey, std::string_view docCertPEM);

// Opens an envelope with the PKCS#8 P-256 private key (PEM) and checks the signature with the
// sending instance's 32-byte Ed25519 public key; returns the payload without the signature. The
// checks run in this order, each failing with its own message: length ("pomrel open: sealed data
// too short"), version ("pomrel open: unknown version N"), private key, ephemeral key, ECDH, key
// derivation, decryption, plaintext length, signature ("pomrel open: signature verification failed").
std::string OpenPomrelPayload(std::string_view sealed, std::string_view docPrivKeyPEM, std::string_view shPubKey);

// The 32-byte AES key of an envelope: HKDF-SHA256(ikm = shared secret, salt = ephemeral public key
// bytes, info = "pomrel-v1").
std::string deriveKey(std::string_view sharedSecret, std::string_view ephemPubBytes);

// The P-256 ECDH shared secret (the X coordinate, 32 bytes) of a private scalar (32 bytes,
// big-endian) and an uncompressed public point (65 bytes).
std::string ecdhSecret(std::string_view privScalar, std::string_view peerPoint);

// The uncompressed public point (65 bytes) of a P-256 private scalar.
std::string publicPoint(std::string_view privScalar);

// The sealing with its random parts given: the ephemeral scalar, the nonce and the recipient's
// public point. SealPomrelPayload is this with fresh random values; known-answer tests call it.
std::string sealWith(std::string_view payload, std::string_view shPrivKey, std::string_view recipientPoint,
                     std::string_view ephemScalar, std::string_view nonce);

// The tenant fingerprint: lower-case hex SHA-256 of the e-mail address after lower-casing.
std::string EmailSHA256(std::string_view email);

}  // namespace reputation
