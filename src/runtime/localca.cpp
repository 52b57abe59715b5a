// The local certificate authority: ECDSA P-256 authority and server certificates in the certs folder.
#include "runtime/localca.h"

#include <openssl/pem.h>

#include <ctime>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/ossl.h"

namespace localca {
namespace {
using namespace runtime::ossl;
using runtime::joinPath;

// The server certificate's common name, and a DNS name LoadOrGenerate requires in a stored one.
// The alternative names and the authority's name constraints spell the host out separately, so a
// change here must be made there too.
constexpr char kHost[] = "tallowbrook";
constexpr long kCADays = 7300;
constexpr long kServerDays = 730;
// A stored server certificate with this much time left or less is replaced at load: one issued for
// 730 days is reissued from about day 700.
constexpr auto kRenewBefore = std::chrono::hours(24 * 30);

// Builds the message from the step and the error text: the step "parse CA key" gives "localca:
// parse CA key: " followed by what lastError returns.
[[noreturn]] void fail(const std::string& step, const char* fallback) {
  throw std::runtime_error("localca: " + step + ": " + lastError(fallback));
}

// A newly made certificate with its own private key, as makeCA and makeServer return it before
// anything is written to disk.
struct Issued {
  Pkey key;
  X509Ptr cert;
};

// A loaded certificate chain with its private key, as the TLS server will use it.
struct Chain {
  std::vector<X509Ptr> certs;  // leaf first
  Pkey key;
};

// Copies the bytes out, because the memory belongs to the BIO and goes when it is freed. The data
// has no terminator, so the length is needed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string certPEM(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    throw std::runtime_error("localca: encode cert: " + lastError("PEM encoding failed"));
  return bioText(bio.get());
}

// SEC 1 "EC PRIVATE KEY" block, the form of ca.key and server.key.
std::string ecKeyPEM(EVP_PKEY* key) {
  // No cipher or passphrase is given, so the text holds the key unencrypted.
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("marshal EC key", "EC key encoding failed");
  }
  return bioText(bio.get());
}

// The PKCS#8 "PRIVATE KEY" form, which toKeyPair hands to callers; the files on disk hold the SEC
// 1 form of ecKeyPEM instead.
std::string pkcs8PEM(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("localca: encode key: " + lastError("PEM encoding failed"));
  }
  return bioText(bio.get());
}

// A date that cannot be converted gives the 1970 epoch, which LoadOrGenerate sees as long expired
// and so reissues. The broken-down time is UTC, hence timegm and not mktime, which would shift it
// by the local zone.
std::chrono::system_clock::time_point notAfter(const X509* cert) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) != 1) return {};
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Mode 0600 lets only the owner read or write the file; certificates get it as well as keys. The
// step is put into the message so that the log tells which file failed.
void writeOrFail(const std::string& path, const std::string& data, const std::string& step) {
  try {
    runtime::writeFile(path, data, 0600);
  } catch (const std::system_error& e) {
    throw std::runtime_error("localca: " + step + ": " + e.what());
  }
}

// Adds one extension from its OpenSSL config text. The context carries issuer and subject because
// some values are computed from them: "hash" from the subject's public key, "keyid" from the
// issuer's key identifier. Both must therefore be filled in before the call. For the authority,
// issuer and subject are the same certificate.
void localcaAddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) throw std::runtime_error(lastError("cannot add extension"));
}

// The -1 arguments mean a zero-terminated value and appending at the end, so entries stand in the
// order of the calls.
void addName(X509_NAME* name, const char* field, const char* value) {
  if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value), -1, -1,
                                 0) != 1) {
    throw std::runtime_error(lastError("cannot set name"));
  }
}

// Fills what both profiles share: version 3, a random serial below 2^128, the validity window
// from one minute before now, and the subject's public key.
void fillCommon(X509* cert, EVP_PKEY* subjectKey, std::time_t now, long days) {
  // Sixteen random bytes make repeated serials from one authority practically impossible without
  // keeping a counter on disk.
  unsigned char serial[16];
  runtime::RandomBytes(serial, sizeof serial);
  Bignum bn(BN_bin2bn(serial, sizeof serial, nullptr));
  if (X509_set_version(cert, X509_VERSION_3) != 1 || !bn ||
      !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) ||
      !ASN1_TIME_set(X509_getm_notBefore(cert), now - 60) ||
      !ASN1_TIME_set(X509_getm_notAfter(cert), now + days * 86400) || X509_set_pubkey(cert, subjectKey) != 1) {
    throw std::runtime_error(lastError("cannot fill certificate"));
  }
}

Pkey newP256(const char* step) {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail(step, "key generation failed");
  return key;
}

// Makes the self-signed authority. newP256 stays outside the try because its error already has the
// "localca:" prefix that the catch adds.
Issued makeCA(std::time_t now) {
  Issued ca{newP256("generate CA key"), X509Ptr(X509_new())};
  try {
    if (!ca.cert) throw std::runtime_error(lastError("out of memory"));
    fillCommon(ca.cert.get(), ca.key.get(), now, kCADays);
    X509_NAME* name = X509_get_subject_name(ca.cert.get());
    addName(name, "O", "TallowBrook NZ");
    addName(name, "CN", "TallowBrook Local CA");
    // Issuer equal to subject is what marks the certificate as its own root.
    if (X509_set_issuer_name(ca.cert.get(), name) != 1) throw std::runtime_error(lastError("cannot set issuer"));
    // With pathlen:0 the authority may sign server certificates but no further authorities below
    // it.
    localcaAddExt(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    localcaAddExt(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needs the public key set by fillCommon. Server certificates point back to this identifier
    // through their authority key identifier.
    localcaAddExt(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
    // The authority can only vouch for this machine's own names, so a copy of its key is
    // useless against any other site.
    localcaAddExt(ca.cert.get(), ca.cert.get(), NID_name_constraints,
                  "critical,permitted;DNS:tallowbrook,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0");
    // Signing comes last, since the signature covers every field and extension. X509_sign returns
    // the signature's length, so failure is zero or less, not a value other than 1.
    if (X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256()) <= 0)
      throw std::runtime_error(lastError("signing failed"));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("localca: create CA cert: ") + e.what());
  }
  return ca;
}

// Makes a server certificate signed by the given authority, which may be new or loaded from disk.
Issued makeServer(X509* caCert, EVP_PKEY* caKey, std::time_t now) {
  Issued s{newP256("generate server key"), X509Ptr(X509_new())};
  try {
    if (!s.cert) throw std::runtime_error(lastError("out of memory"));
    fillCommon(s.cert.get(), s.key.get(), now, kServerDays);
    addName(X509_get_subject_name(s.cert.get()), "CN", kHost);
    if (X509_set_issuer_name(s.cert.get(), X509_get_subject_name(caCert)) != 1) {
      throw std::runtime_error(lastError("cannot set issuer"));
    }
    localcaAddExt(s.cert.get(), caCert, NID_key_usage, "critical,digitalSignature");
    localcaAddExt(s.cert.get(), caCert, NID_ext_key_usage, "serverAuth");
    // Copied from the authority's subject key identifier; "always" makes this step fail when the
    // authority has none.
    localcaAddExt(s.cert.get(), caCert, NID_authority_key_identifier, "keyid:always");
    localcaAddExt(s.cert.get(), caCert, NID_subject_alt_name,
                  "DNS:localhost,DNS:tallowbrook,IP:127.0.1.120,IP:127.0.0.1");
    if (X509_sign(s.cert.get(), caKey, EVP_sha256()) <= 0) throw std::runtime_error(lastError("signing failed"));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("localca: create server cert: ") + e.what());
  }
  return s;
}

// Certificates of every CERTIFICATE block of certText and the first private key of keyText,
// which must belong to the first certificate.
Chain parseChain(std::string_view certText, std::string_view keyText) {
  Chain chain;
  Bio certBio(BIO_new_mem_buf(certText.data(), static_cast<int>(certText.size())));
  // Stops at the first read that yields no certificate, be it the end of the text or a block that
  // cannot be parsed; the certificates read before it are kept.
  while (certBio) {
    X509* cert = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr);
    if (!cert) break;
    chain.certs.emplace_back(cert);
  }
  // Reaching the end of the text also leaves an error in OpenSSL's queue, which would otherwise be
  // mistaken for the cause of a later failure.
  ERR_clear_error();
  if (chain.certs.empty()) throw std::runtime_error("no certificate PEM block found");
  Bio keyBio(BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size())));
  if (keyBio) chain.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!chain.key) throw std::runtime_error("private key: " + lastError("no private key PEM block found"));
  // Compares the public halves, so a key from another issue is caught here and not at the first
  // TLS handshake.
  if (X509_check_private_key(chain.certs.front().get(), chain.key.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("private key does not match the certificate");
  }
  return chain;
}

// Encodes the parsed chain again, leaf first, so callers get the same forms whether the
// certificates were just made, loaded or embedded. NotAfter is the leaf's, not the authority's.
KeyPair toKeyPair(const Chain& chain, std::string caPEM) {
  KeyPair kp;
  for (const auto& c : chain.certs) kp.ServerCertPEM += certPEM(c.get());
  kp.ServerKeyPEM = pkcs8PEM(chain.key.get());
  kp.CACertPEM = std::move(caPEM);
  kp.NotAfter = notAfter(chain.certs.front().get());
  return kp;
}

// The authority and server chain as read from the folder. The authority's key is kept so that
// LoadOrGenerate can reissue the server certificate under the same authority.
struct Loaded {
  X509Ptr caCert;
  Pkey caKey;
  std::string caPEM;
  Chain server;
};

// All four files of the folder; throws with the reason when any is missing or unusable.
Loaded loadAll(const std::string& dir) {
  // Any failure from here on, even in the server pair alone, makes LoadOrGenerate replace the
  // authority too, so users have to trust a new one.
  Loaded l;
  l.caPEM = runtime::readFile(joinPath(dir, "ca.crt"));
  auto caBlock = runtime::firstPemBlock(l.caPEM);
  if (!caBlock) throw std::runtime_error("localca: invalid CA cert PEM");
  // d2i_X509 moves the pointer it is given past what it read, hence a separate variable.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(caBlock->bytes.data());
  l.caCert.reset(d2i_X509(nullptr, &p, static_cast<long>(caBlock->bytes.size())));
  if (!l.caCert) fail("parse CA cert", "invalid certificate");

  std::string keyText = runtime::readFile(joinPath(dir, "ca.key"));
  auto keyBlock = runtime::firstPemBlock(keyText);
  // Wiped before the check so that no path skips it. The block's bytes are used after this, so
  // they must be a copy and not a view of keyText.
  OPENSSL_cleanse(keyText.data(), keyText.size());
  if (!keyBlock) throw std::runtime_error("localca: invalid EC key PEM");
  p = reinterpret_cast<const unsigned char*>(keyBlock->bytes.data());
  l.caKey.reset(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(keyBlock->bytes.size())));
  OPENSSL_cleanse(keyBlock->bytes.data(), keyBlock->bytes.size());
  if (!l.caKey) fail("parse CA key", "invalid EC private key");
  // A mismatched pair would sign server certificates that no client trusting ca.crt could verify.
  if (X509_check_private_key(l.caCert.get(), l.caKey.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("localca: CA key does not match CA cert");
  }

  std::string serverKey = runtime::readFile(joinPath(dir, "server.key"));
  // The catch-all is there only to wipe the key text before passing the error on; server.crt is
  // read inside the try so that its failure is covered too.
  try {
    l.server = parseChain(runtime::readFile(joinPath(dir, "server.crt")), serverKey);
  } catch (...) {
    OPENSSL_cleanse(serverKey.data(), serverKey.size());
    throw;
  }
  OPENSSL_cleanse(serverKey.data(), serverKey.size());
  return l;
}

// With several common names the last one counts: CN=a followed by CN=b gives b. The search starts
// at -1, before the first entry, and each hit is the starting point of the next.
std::string lastCommonName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  int idx = -1, last = -1;
  while ((idx = X509_NAME_get_index_by_NID(name, NID_commonName, idx)) >= 0) last = idx;
  if (last < 0) return "";
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                     static_cast<size_t>(ASN1_STRING_length(data)));
}

// An exact byte comparison, with no wildcards or case folding. A certificate without alternative
// names has no match.
bool hasDNSName(X509* cert, std::string_view want) {
  GeneralNames names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return false;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names.get(), i);
    // The union member read below is only valid for DNS entries; the IP entries makeServer also
    // writes are passed over.
    if (gn->type != GEN_DNS) continue;
    const ASN1_IA5STRING* s = gn->d.dNSName;
    std::string_view v(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
    if (v == want) return true;
  }
  return false;
}

// Issues a server certificate with the authority and writes server.crt, then server.key.
KeyPair issueServer(const std::string& dir, X509* caCert, EVP_PKEY* caKey, const std::string& caPEM, std::time_t now) {
  Issued s = makeServer(caCert, caKey, now);
  std::string crt = certPEM(s.cert.get());
  std::string key = ecKeyPEM(s.key.get());
  writeOrFail(joinPath(dir, "server.crt"), crt, "write server cert");
  writeOrFail(joinPath(dir, "server.key"), key, "write server key");
  // Parsing the text just written puts a new pair through the same key check as one loaded from
  // disk.
  KeyPair kp = toKeyPair(parseChain(crt, key), caPEM);
  OPENSSL_cleanse(key.data(), key.size());
  return kp;
}

// Starts over with a new authority, replacing all four files. The authority comes first because
// its key signs the server certificate; whoever trusted the former one must trust this one anew.
KeyPair generateAll(const std::string& dir, std::time_t now) {
  Issued ca = makeCA(now);
  std::string caPEM = certPEM(ca.cert.get());
  std::string caKeyPEM = ecKeyPEM(ca.key.get());
  writeOrFail(joinPath(dir, "ca.crt"), caPEM, "write CA cert");
  writeOrFail(joinPath(dir, "ca.key"), caKeyPEM, "write CA key");
  OPENSSL_cleanse(caKeyPEM.data(), caKeyPEM.size());
  // The trust advice belongs to one authority: a new one is announced again.
  ::unlink(joinPath(dir, "ca_windows.flag").c_str());
  return issueServer(dir, ca.cert.get(), ca.key.get(), caPEM, now);
}

// Makes a path one literal shell word. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

// Picks the cheapest of three outcomes: use the stored files as they are, reissue only the server
// certificate under the stored authority, or generate everything. Reissuing keeps the trust users
// already gave the authority. Throws when the folder cannot be made or a new file cannot be
// written.
KeyPair LoadOrGenerate(const std::string& certDir, const runtime::Clock& clock) {
  try {
    runtime::makeDirs(certDir, 0700);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("localca: mkdir: ") + e.what());
  }
  auto nowTP = clock.Now();
  std::time_t now = std::chrono::system_clock::to_time_t(nowTP);

  // Without both authority files nothing can be reissued, so loading is not tried. Missing server
  // files show up in loadAll.
  if (runtime::fileExists(joinPath(certDir, "ca.key")) && runtime::fileExists(joinPath(certDir, "ca.crt"))) {
    std::optional<Loaded> loaded;
    try {
      // A throw leaves loaded empty, which leads past the next block to generateAll.
      loaded = loadAll(certDir);
    } catch (const std::exception& e) {
      logging::Warn("localca: existing certificates unusable, generating a new authority", {{"err", e.what()}});
    }
    if (loaded) {
      X509* leaf = loaded->server.certs.front().get();
      // All three must hold: more than 30 days left, kHost among the DNS names and kHost as common
      // name. The last two also replace a certificate issued under another host name.
      if (notAfter(leaf) - nowTP > kRenewBefore && hasDNSName(leaf, kHost) && lastCommonName(leaf) == kHost) {
        return toKeyPair(loaded->server, loaded->caPEM);
      }
      logging::Info("localca: regenerating server cert (CA unchanged)");
      return issueServer(certDir, loaded->caCert.get(), loaded->caKey.get(), loaded->caPEM, now);
    }
  }
  return generateAll(certDir, now);
}

// Takes a ready-made pair through the same parsing and key check as stored files, without touching
// the certs folder.
KeyPair FromEmbedded(std::string_view certPEM, std::string_view keyPEM) {
  try {
    return toKeyPair(parseChain(certPEM, keyPEM), "");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("localca: parse embedded cert: ") + e.what());
  }
}

// Logs the advice unless the flag file exists. generateAll removes the flag with each new
// authority, while a reissued server certificate leaves it, since the trust given still holds. The
// commands are only logged, and the path is quoted so that they can be pasted into a shell.
void installCA([[maybe_unused]] const std::string& caPEM, const std::string& certDir) {
  std::string flag = joinPath(certDir, "ca_windows.flag");
  if (runtime::fileExists(flag)) return;
  // A system trust store is never changed from here: the user is told how, once per authority.
  std::string caPath = joinPath(certDir, "ca.crt");
  logging::Info("localca: to open the site without certificate warnings, trust the local CA",
                {{"path", caPath},
                 {"command",
                  "sudo cp " + shellQuote(caPath) +
                      " /usr/local/share/ca-certificates/tallowbrook-local-ca.crt && sudo update-ca-certificates"},
                 {"browser_command",
                  "certutil -d sql:$HOME/.pki/nssdb -A -t C,, -n 'TallowBrook Local CA' -i " + shellQuote(caPath)}});
  try {
    // Written after the advice is logged, so the flag never stands for advice that was not given.
    runtime::writeFile(flag, "ok", 0600);
  } catch (const std::system_error&) {
    // Without the flag the advice is simply given again at the next start.
  }
}

}  // namespace localca
