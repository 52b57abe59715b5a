// Values fixed when the executable is built.
#pragma once
#include <string_view>

namespace buildinfo {
extern const std::string_view kVersion;            // e.g. "v0.1.0"
extern const std::string_view kCloudURLDefault;    // built-in base URL of the cloud service; may be empty
extern const std::string_view kEmbeddedTLSCert;    // PEM; empty unless the build supplied one
extern const std::string_view kEmbeddedTLSKey;     // PEM; empty unless the build supplied one
extern const std::string_view kRequiredMigration;  // e.g. "297"
// PEM "PUBLIC KEY" of the release verification key; empty: the build never updates itself.
extern const std::string_view kReleasePublicKey;
// PEM "PUBLIC KEY" of the key the cloud signs migration exports with (the instance checks a
// document pulled from the cloud against it). Its private half stays with the cloud, apart from the
// release key, which never leaves the offline signing machine.
extern const std::string_view kCloudExportPublicKey;
// The release key is the test key, whose private half is public: updates come only from a
// manifest on this machine (the tests').
extern const bool kReleaseKeyIsTest;
// PEM certificate of the cloud's P-256 key that payment-reputation batches are sealed for.
extern const std::string_view kPomrelDocumentCert;
// The public halves of the tests' keys (tests/keys), whose private halves are public: the release
// key, the cloud export key and the payment-reputation document certificate. Carried to recognise
// them (runtime/test_keys.h), never to trust them.
extern const std::string_view kTestReleasePublicKey;
extern const std::string_view kTestCloudExportPublicKey;
extern const std::string_view kTestPomrelDocumentCert;
}  // namespace buildinfo
