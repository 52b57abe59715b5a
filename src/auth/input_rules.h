// The account input rules, one set for the whole system: how a new password is judged, when a text
// counts as an e-mail address, the length caps of account fields, how the random token of an e-mail
// link is made, and the fingerprint under which a link's code is stored and looked up.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace auth {

// Caps on what an account form may store. A longer e-mail address or name is refused; a longer
// referrer or campaign value is cut (at a character boundary).
inline constexpr std::size_t kMaxEmailBytes = 254;
inline constexpr std::size_t kMaxNameBytes = 200;
inline constexpr std::size_t kMaxReferrerBytes = 1000;
inline constexpr std::size_t kMaxUTMBytes = 200;
// bcrypt reads at most 72 bytes; a longer password would silently share a hash with its prefix.
inline constexpr std::size_t kMaxPasswordBytes = 72;

inline constexpr std::string_view kPasswordTooShort = "Password must be at least 10 characters";
inline constexpr std::string_view kPasswordTooLong = "Password must be at most 72 bytes";
inline constexpr std::string_view kPasswordClasses =
    "Password must use at least 3 of: uppercase, lowercase, number, special character";
inline constexpr std::string_view kNameTooLong = "Name is too long";

// How the caller hashes the password: as it stands (bcrypt's 72-byte limit applies), or first
// turned into a fixed-length text (the self-hosted pepper), which takes any length.
enum class PasswordHashing { Raw, Peppered };

// The account rule: nothing when acceptable, else the message of the first rule broken: fewer
// than 10 bytes; more than 72 bytes (raw hashing only); fewer than 3 of the classes ASCII capital,
// ASCII small letter, ASCII digit, anything else (so "é" and a blank are special characters).
std::optional<std::string> validatePassword(std::string_view pw, PasswordHashing hashing = PasswordHashing::Raw);

// True when the text is at most 254 bytes, holds no blank or control character (nothing that
// could break a mail header or an SMTP command), and its last "@" has a non-empty part before it
// and a domain after it that holds a "." and neither begins nor ends with one. Neither trims nor
// changes case: callers pass normalizeEmail of the input.
bool isValidEmail(std::string_view email);

// The input as forms take an address: surrounding white space removed, ASCII letters lower-cased.
std::string normalizeEmail(std::string_view raw);

// Surrounding ASCII white space removed.
std::string_view trimSpace(std::string_view s);

// The longest prefix of at most maxBytes that does not end inside a UTF-8 sequence.
std::string_view cutUTF8(std::string_view s, std::size_t maxBytes);

// A new link token: the padded base64url form of 32 random bytes (44 characters, the last "=").
// Throws std::runtime_error when the random source fails.
std::string randomToken();

// The state value of every OAuth redirect this system starts (Google sign-in, the bank, accounting
// and bond connections): 16 random bytes as unpadded base64url, 22 characters.
std::string randomState();

// The OpenID Connect nonce sent to the provider for a flow whose nonce cookie holds cookieValue:
// the unpadded base64url SHA-256 of the cookie's bytes. The cookie stays with the browser, so a
// token minted for another browser's flow does not match.
std::string oauthNonceHash(std::string_view cookieValue);

// The lower-case hexadecimal SHA-256 of the bytes as given (64 characters).
std::string sha256Hex(std::string_view s);

}  // namespace auth
