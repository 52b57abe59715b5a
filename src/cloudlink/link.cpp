// The shared parts of the instance link: tb_config and tb_usage, machine-key signatures, SHA-256
// text and the HTTP client every cloud call uses.
#include "cloudlink/link.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <strings.h>

#include <memory>

#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace cloudlink {

// TryScan gives false when no row matches, and that falls through to the same empty result as an
// exception. Callers therefore cannot tell a missing row from a failed read.
std::string tbConfigGet(store::Store& db, std::string_view key) {
  try {
    std::string v;
    if (db.QueryRowNoRLS("SELECT value FROM tb_config WHERE key = $1", {key}).TryScan(v)) return v;
  } catch (const std::exception&) {
  }
  return {};
}

void tbConfigSet(store::Store& db, std::string_view key, std::string_view value) {
  db.ExecNoRLS(
      "INSERT INTO tb_config (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
      {key, value});
}

// The counting is done by the upsert itself, so two calls at once both count; a read followed by a
// write here could lose one. Swallowing the exception keeps a failed counter from breaking the
// feature being counted.
void IncrementUsage(store::Store& db, std::string_view key) {
  try {
    db.ExecNoRLS(
        "INSERT INTO tb_usage (key, value) VALUES ($1, 1) ON CONFLICT (key) DO UPDATE SET value = tb_usage.value + 1",
        {key});
  } catch (const std::exception&) {
  }
}

// Because an unreadable row reads as empty, a database failure makes the instance look unlinked
// for that call.
bool Linked(store::Store& db) { return !tbConfigGet(db, kAccountKey).empty(); }

std::string Sha256Hex(std::string_view data) { return runtime::Sha256Hex(data); }

namespace {

// Lets unique_ptr release the OpenSSL object on each exit, including the throws in signing and the
// early returns in verifying.
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MDCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Signing and verifying both build their text here, so a change to order or separators alters both
// sides together. The body enters only as its hash: a POST gives
// "tbm1|POST|/api/sh/heartbeat|1700000000|" plus 64 hex digits.
std::string signedText(std::string_view method, std::string_view pathAndQuery, std::int64_t unix,
                       std::string_view body) {
  std::string s = "tbm1|";
  s.append(method).append("|").append(pathAndQuery).append("|").append(std::to_string(unix)).append("|");
  s += Sha256Hex(body);
  return s;
}

}  // namespace

std::string MachineAuthorization(std::string_view privKey64, std::string_view method, std::string_view pathAndQuery,
                                 std::string_view body, std::int64_t unixSeconds) {
  if (privKey64.size() != 64) throw std::invalid_argument("machine key: not a 64-byte Ed25519 key");
  // The 64-byte key is the 32-byte Ed25519 seed followed by the 32-byte public key. OpenSSL wants
  // the seed alone, hence the length 32.
  std::unique_ptr<EVP_PKEY, PKeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(privKey64.data()),
                                   32));
  std::unique_ptr<EVP_MD_CTX, MDCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 hashes internally; OpenSSL refuses a separate
  // digest for it, and the message must be passed in one call.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    throw std::runtime_error("machine key: sign init failed");
  const std::string msg = signedText(method, pathAndQuery, unixSeconds, body);
  unsigned char sig[64];
  size_t n = sizeof sig;
  if (EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) != 1)
    throw std::runtime_error("machine key: sign failed");
  // The second half of the key, the public key, becomes the machine id. A "." can separate the
  // parts because it is not in the URL-safe base64 alphabet.
  return "Bearer tbm1." + runtime::base64URLEncode(privKey64.substr(32)) + "." + std::to_string(unixSeconds) + "." +
         runtime::base64URLEncode(std::string_view(reinterpret_cast<const char*>(sig), n));
}

namespace {
// Maps the two URL-safe characters back to the standard alphabet, since the decoder is given
// standard base64.
std::optional<std::string> b64urlDecode(std::string_view s) {
  std::string std(s);
  for (char& c : std) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  return runtime::base64Decode(std);
}
}  // namespace

// Checks form only: the prefix, two dots, a decimal time and the decoded sizes. The signature
// itself is tested by VerifyMachineAuth.
std::optional<MachineAuth> ParseMachineAuthorization(std::string_view header) {
  constexpr std::string_view kPrefix = "Bearer tbm1.";
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = header.substr(kPrefix.size());
  size_t a = rest.find('.');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = rest.find('.', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  MachineAuth m;
  m.machineID = std::string(rest.substr(0, a));
  std::string_view unix = rest.substr(a + 1, b - a - 1);
  // At most 12 digits keeps the value at or below 999999999999, so the multiplication below cannot
  // overflow 64 bits.
  if (unix.empty() || unix.size() > 12) return std::nullopt;
  for (char c : unix) {
    if (c < '0' || c > '9') return std::nullopt;
    m.unix = m.unix * 10 + (c - '0');
  }
  auto pub = b64urlDecode(m.machineID);
  auto sig = b64urlDecode(rest.substr(b + 1));
  // 32 bytes encode to 44 characters with padding, so the same key written without its "=" is
  // refused and the id keeps one length.
  if (!pub || pub->size() != 32 || !sig || sig->size() != 64 || m.machineID.size() != 44) return std::nullopt;
  m.signature = *sig;
  return m;
}

// Rebuilds the signed text from the request as received, so method, path with query and body must
// match what was signed byte for byte. a.unix counts only as part of that text; it is not compared
// with a clock here.
bool VerifyMachineAuth(const MachineAuth& a, std::string_view method, std::string_view pathAndQuery,
                       std::string_view body) {
  try {
    auto pub = b64urlDecode(a.machineID);
    if (!pub || pub->size() != 32) return false;
    std::unique_ptr<EVP_PKEY, PKeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(pub->data()),
                                    32));
    std::unique_ptr<EVP_MD_CTX, MDCtxFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const std::string msg = signedText(method, pathAndQuery, a.unix, body);
    // OpenSSL returns 1 only for a good signature, 0 for a bad one and possibly a negative value
    // for an error, so the result must be compared with 1 and not used as a truth value.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(a.signature.data()), a.signature.size(),
                            reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
  } catch (const std::exception&) {
    return false;
  }
}

std::string CloudURL(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

namespace {

// Where collect writes and how far; out points into the answer being built, so both must outlive
// the transfer.
struct Sink {
  std::string* out;
  size_t max;
};

// Keeps bytes up to max and drops the rest, but still reports the full length: curl treats a
// smaller return as a write error and would fail the exchange. With max 10 and 8 bytes held, a
// 5-byte chunk adds 2 and returns 5.
size_t collect(char* p, size_t s, size_t n, void* u) {
  auto* k = static_cast<Sink*>(u);
  size_t len = s * n;
  if (k->out->size() < k->max) k->out->append(p, std::min(len, k->max - k->out->size()));
  return len;
}

// curl calls this once per header line, line ending included. The name is matched without regard
// to case, and a repeated header replaces the earlier value.
size_t header(char* p, size_t s, size_t n, void* u) {
  std::string line(p, s * n);
  if (line.size() > 12 && strncasecmp(line.c_str(), "retry-after:", 12) == 0) {
    std::string v = line.substr(12);
    while (!v.empty() && (v.front() == ' ')) v.erase(v.begin());
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.pop_back();
    *static_cast<std::string*>(u) = v;
  }
  return s * n;
}

// A nonzero return makes curl abort the transfer, which Do then reports as a transport failure.
int progress(void* u, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<const std::function<bool()>*>(u);
  return (*c)() ? 1 : 0;
}

}  // namespace

HttpAnswer Do(const HttpCall& call) {
  HttpAnswer a;
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    a.error = "curl init failed";
    return a;
  }
  curl_slist* hdrs = nullptr;
  for (const auto& [k, v] : call.headers) hdrs = curl_slist_append(hdrs, (k + ": " + v).c_str());
  // A header name with nothing after the colon tells curl to leave that header out, so larger
  // uploads do not pause for a "100 Continue" reply.
  hdrs = curl_slist_append(hdrs, "Expect:");
  Sink sink{&a.body, call.maxBody};
  curl_easy_setopt(c.get(), CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, call.method.c_str());
  if (call.method != "GET") {
    // curl keeps this pointer without copying, so call.body must stay unchanged until the transfer
    // ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &a.retryAfter);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
  // Stops curl from using signals for timeouts, which is needed when transfers run in several
  // threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  if (!call.caFile.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, call.caFile.c_str());
  if (call.cancelled) {
    // curl calls the progress function only when NOPROGRESS is switched off.
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &call.cancelled);
  }
  CURLcode rc = curl_easy_perform(c.get());
  // The header list must live until the transfer is over, so it is freed here and not earlier.
  curl_slist_free_all(hdrs);
  if (rc != CURLE_OK) {
    a.error = curl_easy_strerror(rc);
    // A transfer that broke halfway may have left part of a body; clearing it keeps callers from
    // reading it as an answer. status stays 0, which is how they recognise this case.
    a.body.clear();
    return a;
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

}  // namespace cloudlink
