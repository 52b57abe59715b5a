// Identifiers of new rows: random version-4 UUID text, or time-ordered version-7 UUID text.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace runtime {
// A new random identifier: 36 characters, lower-case hex in 8-4-4-4-12 groups, version 4.
std::string New();
// A new identifier that sorts after every one this process made before it: a version-7 UUID, the
// milliseconds since 1970 in its first 48 bits and 74 bits after them, random for the first id of
// a millisecond and the one before plus a random step for the next ones. For rows written in large
// numbers into tables whose id index would otherwise take each at a random place (the ledger's
// lines: a statement's 100,000 lines then touch the index's newest pages, not all of them), and
// whose rows of one day are listed by their ids (a statement's lines in the order stored).
std::string NewTimeOrdered();
// The same of the millisecond now, with all 74 bits random: ids of a later millisecond sort after
// those of an earlier one, those of the same millisecond in no order.
std::string NewTimeOrdered(std::chrono::system_clock::time_point now);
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
