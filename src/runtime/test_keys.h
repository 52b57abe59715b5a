// The tests' keys (tests/keys): their private halves lie in the repository, so a signature made
// with one proves nothing and a payload sealed for one can be read by anyone. A build that names no
// keys of its own carries them (the release key, the cloud export key, the payment-reputation
// document certificate); outside the tests, which turn TRUST_TEST_KEYS on, nothing made with them is
// trusted, and the start-up log names them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// The name of the test key ("release", "cloud export", "payment-reputation document") whose public
// half is the one of pem: a public key, a certificate or a private key, PEM text. "" for any other
// key, and for text that holds none.
std::string TestKeyName(std::string_view pem);

// The keys built into this executable that are the tests', by name, in the order above.
std::vector<std::string> BuiltInTestKeys();

// The start-up line that names the test keys in use (nothing when there are none): a warning that
// what they sign is refused, or, with trusted (TRUST_TEST_KEYS=1), that it is accepted for tests.
void LogTestKeys(const std::vector<std::string>& names, bool trusted);

}  // namespace runtime
