// Ed25519 document signer.
#include "runtime/signer.h"

#include <openssl/sha.h>

#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "runtime/cms.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/ossl.h"
#include "runtime/sha256.h"

namespace runtime {

// Defined here so that the header needs no OpenSSL types. The public half is kept as raw bytes
// because the fingerprint, the base64 form and verification all start from them.
struct Signer::Keys {
  ossl::Pkey priv;
  std::string pub;  // 32 bytes
};

namespace {
constexpr std::string_view kPemType = "ED25519 PRIVATE KEY";

// Writes t in UTC, cut to microseconds. A fraction of 50000 µs is padded to "050000", then loses
// its trailing zeros and ends as ".05Z"; a zero fraction leaves out the point as well.
std::string rfc3339Micro(TimePoint t) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, so the fraction stays within 0 to 999999 and
  // never turns negative.
  auto us = floor<microseconds>(t);
  auto secs = floor<seconds>(us);
  long long frac = (us - secs).count();
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm{};
  gmtime_r(&tt, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    std::string digits = fmt::format("{:06}", frac);
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}
}  // namespace

Signer::Signer(std::unique_ptr<Keys> keys) : keys_(std::move(keys)) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(keys_->pub, digest);
  fingerprint_ = Hex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

// Defaulted here rather than in the header, because destroying the unique_ptr members needs the
// complete Keys and CmsKey types.
Signer::~Signer() = default;

std::unique_ptr<Signer> Signer::FromSeed(std::string_view seed) {
  if (seed.size() != 32)
    throw std::invalid_argument(fmt::format("signing: key holds {} bytes, want a 32-byte seed", seed.size()));
  auto keys = std::make_unique<Keys>();
  // The public half is derived from the seed rather than supplied, so the two cannot disagree.
  keys->priv.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
  unsigned char pub[32];
  size_t pubLen = sizeof pub;
  if (!keys->priv || EVP_PKEY_get_raw_public_key(keys->priv.get(), pub, &pubLen) != 1 || pubLen != 32) {
    throw std::runtime_error("signing: load key: " + ossl::lastError("invalid Ed25519 seed"));
  }
  keys->pub.assign(reinterpret_cast<char*>(pub), pubLen);
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<Signer>(new Signer(std::move(keys)));
}

std::unique_ptr<Signer> Signer::LoadFromFile(const std::string& path, KeyFileMissing ifMissing) {
  std::string text;
  try {
    text = readFile(path);
  } catch (const std::system_error& e) {
    // Only a file that does not exist may lead to a new key. Any other read failure, such as
    // denied permission, must throw, or a key that is there but unreadable would be replaced and
    // its signatures would no longer verify.
    if (e.code() != std::errc::no_such_file_or_directory || ifMissing != KeyFileMissing::Generate) {
      throw std::runtime_error(std::string("signing: read key: ") + e.code().message());
    }
    unsigned char seed[32];
    try {
      RandomBytes(seed, sizeof seed);
    } catch (const std::exception& re) {
      throw std::runtime_error(std::string("signing: generate key: ") + re.what());
    }
    std::string_view seedView(reinterpret_cast<char*>(seed), sizeof seed);
    auto signer = FromSeed(seedView);
    std::string pem = encodePem(kPemType, seedView);
    // seedView points into seed, so the wipe has to wait until both the signer and the PEM text
    // are made.
    OPENSSL_cleanse(seed, sizeof seed);
    try {
      // The signer is handed out only after its key is on disk; otherwise it could sign documents
      // with a key that is lost at the next start.
      writeFile(path, pem, 0600);
    } catch (const std::system_error& we) {
      OPENSSL_cleanse(pem.data(), pem.size());
      throw std::runtime_error(std::string("signing: write key: ") + we.what());
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    return signer;
  }
  auto block = firstPemBlock(text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!block) throw std::runtime_error("signing: invalid PEM");
  if (block->type != kPemType)
    throw std::runtime_error(fmt::format("signing: unexpected PEM type \"{}\"", block->type));
  if (block->bytes.size() != 32) {
    size_t n = block->bytes.size();
    OPENSSL_cleanse(block->bytes.data(), n);
    throw std::runtime_error(fmt::format("signing: key block holds {} bytes, want a 32-byte seed", n));
  }
  auto signer = FromSeed(block->bytes);
  OPENSSL_cleanse(block->bytes.data(), block->bytes.size());
  return signer;
}

// Signing and verifying both build their bytes here. Any change to the separators or the time
// format would make signatures already stored fail to verify.
std::string Signer::Message(std::string_view documentHash, std::string_view nonce, TimePoint signedAt) {
  std::string m(documentHash);
  m += '|';
  m += nonce;
  m += '|';
  m += rfc3339Micro(signedAt);
  return m;
}

std::string Signer::SignMessage(std::string_view documentHash, std::string_view nonce, TimePoint signedAt) const {
  std::string msg = Message(documentHash, nonce, signedAt);
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  size_t sigLen = sizeof sig;
  // Ed25519 does its own hashing, so OpenSSL wants a null digest and the whole message in one
  // EVP_DigestSign call, without update steps.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, keys_->priv.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) != 1) {
    throw std::runtime_error("signing: sign: " + ossl::lastError("Ed25519 signing failed"));
  }
  return base64Encode(std::string_view(reinterpret_cast<char*>(sig), sigLen));
}

SignResult Signer::Sign(std::string_view documentHash, const Clock& clock) const {
  unsigned char raw[16];
  try {
    RandomBytes(raw, sizeof raw);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("signing: nonce: ") + e.what());
  }
  SignResult r;
  r.Nonce = Hex(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
  // The clock is read once, and the same instant goes into the signed message and the result. A
  // second reading would differ and the signature would not verify.
  r.SignedAt = clock.Now();
  r.Signature = SignMessage(documentHash, r.Nonce, r.SignedAt);
  r.Fingerprint = fingerprint_;
  return r;
}

namespace {
std::string fingerprintOf(std::string_view pub) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(pub, digest);
  return Hex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

// Checks one signature against one raw public key. Text that is not base64, a length other than 64
// bytes and a key OpenSSL rejects all give false, the same answer as a wrong signature.
bool verifyWith(std::string_view pubKey, std::string_view documentHash, std::string_view nonce,
                std::string_view signature, TimePoint signedAt) {
  auto sig = base64Decode(signature);
  if (!sig || sig->size() != 64) return false;
  std::string msg = Signer::Message(documentHash, nonce, signedAt);
  ossl::Pkey pub(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(pubKey.data()), pubKey.size()));
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  bool ok = pub && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pub.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                             reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
  // A failed check leaves entries in this thread's OpenSSL error queue; clearing them keeps a
  // later, unrelated failure from reporting them.
  ERR_clear_error();
  return ok;
}
}  // namespace

bool Signer::Verify(std::string_view documentHash, std::string_view nonce, std::string_view signature,
                    TimePoint signedAt) const {
  return verifyWith(keys_->pub, documentHash, nonce, signature, signedAt);
}

bool Signer::Verify(std::string_view documentHash, std::string_view nonce, std::string_view signature,
                    TimePoint signedAt, std::string_view fingerprint) const {
  // A retired key is used only when its fingerprint matches exactly. An unknown one falls out of
  // the loop to the current key below.
  if (!fingerprint.empty() && fingerprint != fingerprint_)
    for (const auto& r : retired_)
      if (r.fingerprint == fingerprint) return verifyWith(r.pub, documentHash, nonce, signature, signedAt);
  return verifyWith(keys_->pub, documentHash, nonce, signature, signedAt);
}

// Takes the text line by line, trimming spaces, tabs and a carriage return. Keys read before a
// faulty line have already been added when the exception leaves.
size_t Signer::AddRetiredKeys(std::string_view text) {
  size_t added = 0, lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; the rest of the text is then consumed whole, which ends
    // the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto pub = base64Decode(line);
    if (!pub || pub->size() != 32)
      throw std::invalid_argument(
          fmt::format("signing: retired key on line {} is not a base64 32-byte public key", lineNo));
    retired_.push_back({*pub, fingerprintOf(*pub)});
    ++added;
  }
  return added;
}

const CmsKey& Signer::DocumentCmsKey() const {
  // Threads that arrive together wait for one derivation. If it throws, the flag stays unset and
  // the next call tries again.
  std::call_once(cmsOnce_, [&] {
    unsigned char seed[32];
    size_t len = sizeof seed;
    if (EVP_PKEY_get_raw_private_key(keys_->priv.get(), seed, &len) != 1 || len != sizeof seed)
      throw std::runtime_error("signing: seed: " + ossl::lastError("raw key unavailable"));
    try {
      // Derivation can throw, so the seed copy is wiped on that path as well as on the normal one.
      cms_ = CmsKey::Derive(std::string_view(reinterpret_cast<char*>(seed), len), "TallowBrook document signing");
    } catch (...) {
      OPENSSL_cleanse(seed, sizeof seed);
      throw;
    }
    OPENSSL_cleanse(seed, sizeof seed);
  });
  // The reference points into this Signer and is valid only as long as it lives.
  return *cms_;
}

std::string Signer::PublicKeyBase64() const { return base64Encode(keys_->pub); }

}  // namespace runtime
