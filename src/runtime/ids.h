// Identifiers of new rows: random version-4 UUID text.
#pragma once
#include <string>
#include <string_view>

namespace runtime {
// A new random identifier: 36 characters, lower-case hex in 8-4-4-4-12 groups, version 4.
std::string New();
// Fills buf with n bytes from the system's cryptographic random source; throws on failure.
void RandomBytes(void* buf, size_t n);
// Lower-case hex of bytes.
std::string Hex(std::string_view bytes);
// The token of a mailed link that a person without an account answers (a referee, a tenant asked
// to agree a bond refund): 24 random bytes as 48 lower-case hex characters.
std::string newResponseToken();
// UUID text as identifiers arrive in paths: exactly 36 bytes, "-" at 0-based 8, 13, 18 and 23 and a
// hexadecimal digit of either case everywhere else. Callers check before any database work.
bool Valid(std::string_view id);
}  // namespace runtime
