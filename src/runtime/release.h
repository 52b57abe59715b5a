// Release signatures: the text a release signature covers, this build's platform name, the
// release verification key carried by the build, and Ed25519 signing and checking of that text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The signed text of one release executable: "tallowbrook-release-v1|<platform>|<version>|<sha256
// hex>" with the digest in lower case. Binding platform and version into the signature keeps an
// old or foreign build from passing as a newer one.
std::string ReleaseMessage(std::string_view platform, std::string_view version, std::string_view sha256Hex);

// The platform this executable was built for, e.g. "linux-amd64".
std::string_view HostPlatform();

// The platform of a release file named "tallowbrook-<platform>" (".exe" on Windows), for the five
// executables the cloud publishes; nullopt for any other name.
std::optional<std::string> PlatformOfReleaseFile(std::string_view fileName);

// The 32 raw bytes of an Ed25519 public key in a PEM "PUBLIC KEY" block; nullopt when the text
// holds no such key.
std::optional<std::string> Ed25519PublicKeyFromPEM(std::string_view pem);

// The release verification key built into this executable (32 raw bytes); nullopt when the build
// carries none, and then the instance never updates itself.
std::optional<std::string> BuiltInReleaseKey();

// Whether sig (64 raw bytes) is the pure Ed25519 signature of message by the 32-byte public key.
// Never throws.
bool Ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view sig);

// The 64-byte Ed25519 signature of message by the private key in a PEM "PRIVATE KEY" (PKCS#8)
// block. Throws std::runtime_error ("release: ...") when the text holds no Ed25519 key.
std::string Ed25519SignWithPEM(std::string_view privatePEM, std::string_view message);

}  // namespace runtime
