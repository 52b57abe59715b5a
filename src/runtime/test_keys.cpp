/*
 * Tells whether PEM text carries one of the test keys held in buildinfo, and logs a warning when
 * given the names of such keys. TestKeyName parses the text and compares it with the table entries
 * in turn; BuiltInTestKeys puts the build's three working keys through it, and its list is in the
 * form LogTestKeys takes. Nothing is cached: the keys are parsed anew on each call.
 */
#include "runtime/test_keys.h"

#include <openssl/pem.h>

#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "runtime/ossl.h"

namespace runtime {
namespace {

// The key a PEM block holds, whichever of the three kinds it is; null for anything else.
ossl::Pkey keyOf(std::string_view pem) {
  // An empty view may have a null data pointer, which BIO_new_mem_buf rejects.
  if (pem.empty()) return nullptr;
  ossl::Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  ossl::Pkey key;
  // The certificate marker is matched whole, while "PRIVATE KEY-----" is only the tail of one, so
  // "BEGIN EC PRIVATE KEY-----" is caught as well.
  if (pem.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos) {
    ossl::X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (cert) key.reset(X509_get_pubkey(cert.get()));
  } else if (pem.find("PRIVATE KEY-----") != std::string_view::npos) {
    key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  } else {
    key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  }
  // A failed parse leaves entries in the thread's OpenSSL error queue, where later calls could
  // take them for their own.
  ERR_clear_error();
  return key;
}

struct TestKey {
  const char* name;
  const std::string_view* pem;
};
const TestKey kTestKeys[] = {
    {"release", &buildinfo::kTestReleasePublicKey},
    {"cloud export", &buildinfo::kTestCloudExportPublicKey},
    {"payment-reputation document", &buildinfo::kTestPomrelDocumentCert},
};

}  // namespace

std::string TestKeyName(std::string_view pem) {
  ossl::Pkey key = keyOf(pem);
  if (!key) return "";
  for (const auto& t : kTestKeys) {
    ossl::Pkey test = keyOf(*t.pem);
    // Public halves compared: a private key matches the public key of its pair.
    if (test && EVP_PKEY_eq(key.get(), test.get()) == 1) return t.name;
  }
  ERR_clear_error();
  return "";
}

std::vector<std::string> BuiltInTestKeys() {
  std::vector<std::string> out;
  // The name follows the key, not the slot: a test key built into two slots is listed twice.
  for (std::string_view pem :
       {buildinfo::kReleasePublicKey, buildinfo::kCloudExportPublicKey, buildinfo::kPomrelDocumentCert})
    if (std::string name = TestKeyName(pem); !name.empty()) out.push_back(std::move(name));
  return out;
}

// trusted only chooses the wording; two names are joined as "release, cloud export".
void LogTestKeys(const std::vector<std::string>& names, bool trusted) {
  if (names.empty()) return;
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  if (trusted)
    logging::Warn(
        "test keys in use, their private halves public: what they sign is accepted because TRUST_TEST_KEYS "
        "is on, which only tests may do",
        {{"keys", list}});
  else
    logging::Warn(
        "test keys in use, their private halves public: what they sign is refused (a release build names "
        "its own keys)",
        {{"keys", list}});
}

}  // namespace runtime
