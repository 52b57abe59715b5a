// SHA-256 digests for every part of the program.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace runtime {

// The SHA-256 digest of data. OpenSSL's one-call SHA256() looks its method up in a table shared by
// every thread, under a lock, at each call: eight requests hashing at once (a download's line
// identifiers, an import's lines, a session's token) queued on it, each hash taking some 3.9 µs
// against 0.2. The method is looked up once here and each thread keeps its own context.
std::array<unsigned char, 32> Sha256(std::string_view data);
// The same into out, 32 bytes.
void Sha256(std::string_view data, unsigned char* out);
// The same of n bytes at data.
inline void Sha256(const unsigned char* data, std::size_t n, unsigned char* out) {
  Sha256(std::string_view(reinterpret_cast<const char*>(data), n), out);
}

// The digest of data in lower-case hexadecimal (64 characters).
std::string Sha256Hex(std::string_view data);

}  // namespace runtime
