// Object storage over libcurl with SigV4 request signing; presigned URLs signed here with
// OpenSSL's HMAC-SHA256; file names made safe for Content-Disposition.
#include "store/s3/s3store.h"
#include "runtime/sha256.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace s3store {

namespace {

using namespace std::chrono;

// Stores, reads, deletes and locks objects over HTTP, and makes links that let others fetch or
// upload an object directly. Each client call builds a Request, perform runs it on a curl handle
// of its own, and the Response becomes either a result or a store exception. For these calls curl
// computes the signature from the region and keys in the options. Presigned links involve no
// network: PresignURL builds the canonical request, derives the signing key and appends the
// signature. Both ways take their address from ObjectAddress, so the host and path that are signed
// are the ones that are used.
std::string hexOf(const unsigned char* p, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[p[i] >> 4];
    out[2 * i + 1] = kHex[p[i] & 15];
  }
  return out;
}

// Gives 64 lower-case hex digits, the form SigV4 expects both for the canonical request's hash and
// for the x-amz-content-sha256 header.
std::string sha256Hex(std::string_view data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(data, d);
  return hexOf(d, sizeof d);
}

// Returns the 32 raw bytes, not hex, because PresignURL uses each result as the key of the next
// step. The bytes may include zeros, so the string is built with an explicit length.
std::string hmac(std::string_view key, std::string_view msg) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out,
       &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Content-MD5 takes base64 of the digest's raw bytes, not of its hex form. 16 bytes become 24
// characters, and EVP_EncodeBlock adds a terminating zero that its returned length leaves out.
std::string md5Base64(std::string_view data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
  unsigned char b64[64];
  int len = EVP_EncodeBlock(b64, d, int(n));
  return std::string(reinterpret_cast<char*>(b64), size_t(len));
}

// SigV4's URI encoding: unreserved characters stay, everything else is %XX (upper case); "/" stays
// only where it separates path segments.
std::string uriEncode(std::string_view s, bool keepSlash) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  // Reading as unsigned char keeps bytes from 0x80 up positive, so the shift gives a valid index.
  // "a b/é" with keepSlash becomes "a%20b/%C3%A9"; without it the slash becomes %2F.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || (keepSlash && c == '/')) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// UTC time in SigV4's compact form, for example 20250228T120000Z. PresignURL takes its first eight
// characters as the day, so the date must stay in front with full padding.
std::string amzDate(system_clock::time_point t) {
  auto s = floor<seconds>(t);
  auto day = floor<days>(s);
  year_month_day ymd{day};
  hh_mm_ss<seconds> tod{s - day};
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                     tod.hours().count(), tod.minutes().count(), tod.seconds().count());
}

// The XML form of the same instant, for example 2025-02-28T12:00:00Z. Fractions of a second are
// dropped, so a retention date can be up to a second earlier than asked.
std::string isoDate(system_clock::time_point t) {
  auto s = floor<seconds>(t);
  auto day = floor<days>(s);
  year_month_day ymd{day};
  hh_mm_ss<seconds> tod{s - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), tod.hours().count(), tod.minutes().count(), tod.seconds().count());
}

// Called from Client::New and again from perform, because CheckBucket sends a request without a
// client. call_once makes threads that arrive together wait until the setup is done.
void curlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Either transportError is set and status stays 0, or an HTTP answer came, which may still be an
// error status. ok tests both.
struct Response {
  long status = 0;
  std::string body;
  std::string transportError;  // set when no HTTP answer came
};

// curl takes a return value other than the number of bytes offered as a failure and ends the
// transfer. The data has no terminating zero, so it is appended by length.
size_t collect(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  return size * n;
}

// Holds views and pointers, not copies: the body and both functions belong to the caller and must
// last until perform returns.
struct Request {
  std::string method = "GET";
  std::string url;
  std::string_view body;
  std::vector<std::string> headers;
  bool sign = true;
  long timeoutMs = 60000;
  // Set: a successful answer's body goes here in pieces as it arrives instead of into
  // Response::body (an error answer's still goes there, for describe).
  const std::function<void(std::string_view)>* piece = nullptr;
  // Set (with piece): told a successful answer's Content-Length before its first piece.
  const std::function<void(std::uint64_t)>* length = nullptr;
};

// The write callback of a body read in pieces: a 2xx answer's bytes go to the piece function; an
// exception it throws is kept (curl is C: nothing may unwind through it) and ends the transfer.
struct PieceReader {
  CURL* c;
  const std::function<void(std::string_view)>* piece;
  const std::function<void(std::uint64_t)>* length;
  // Points at Response::body, so that describe can read an error answer's XML even when the body
  // was to go out in pieces.
  std::string* errorBody;
  std::exception_ptr failed;
  bool told = false;

  // The answer's Content-Length to `length`, once (curl itself fails a body that ends short of it).
  void tell() {
    // length may be a null pointer or an empty std::function; in both cases the caller is simply
    // not told.
    if (told || !length || !*length) return;
    // Set before the call, so the function is not called a second time even if it throws.
    told = true;
    // curl reports -1 when the answer had no Content-Length, as with chunked encoding. The
    // function is then not called, so a reader must cope without a length.
    curl_off_t n = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &n) == CURLE_OK && n >= 0)
      (*length)(static_cast<std::uint64_t>(n));
  }
};

size_t readPiece(char* p, size_t size, size_t n, void* user) {
  auto* r = static_cast<PieceReader*>(user);
  long status = 0;
  // The status line and headers arrive before the body, so the status is already known at the
  // first piece.
  curl_easy_getinfo(r->c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    r->errorBody->append(p, size * n);
    return size * n;
  }
  try {
    // Comes before the piece so the reader learns the size first, and inside the try because the
    // length function may throw too.
    r->tell();
    (*r->piece)(std::string_view(p, size * n));
  } catch (...) {
    r->failed = std::current_exception();
    // Fewer bytes than offered makes curl stop with a write error; perform then rethrows the saved
    // exception in its place.
    return 0;
  }
  return size * n;
}

// Runs one request to its end on the calling thread. HTTP and network failures come back in the
// Response; the exceptions that pass through are those thrown by the caller's piece and length
// functions.
Response perform(const Options& opts, const Request& r) {
  curlInit();
  Response out;
  CURL* c = curl_easy_init();
  if (!c) {
    out.transportError = "curl: cannot create a handle";
    return out;
  }
  curl_slist* hdrs = nullptr;
  // curl_slist_append copies the text, but the list itself must live until the transfer is over.
  for (const auto& h : r.headers) hdrs = curl_slist_append(hdrs, h.c_str());
  std::string sigv4 = "aws:amz:" + opts.region + ":s3";
  std::string userpwd = opts.accessKeyID + ":" + opts.secretKey;
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  // Stops curl from using signals for its timeouts, which does not work well in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, including the time spent in the piece function, so a slow reader
  // can use it up.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, r.timeoutMs);
  // Connecting gets at most 10 seconds of the total: a 60000 ms request has 10000 ms to connect,
  // and the 3000 ms bucket check has 3000.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(r.timeoutMs, 10000L));
  PieceReader pieces{c, r.piece, r.length, &out.body, nullptr};
  if (r.piece) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, readPiece);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &pieces);
  } else {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
  }
  if (r.sign) {
    // curl signs with the payload hash from the x-amz-content-sha256 header when the request
    // carries one, which is why the object calls add it.
    curl_easy_setopt(c, CURLOPT_AWS_SIGV4, sigv4.c_str());
    curl_easy_setopt(c, CURLOPT_USERPWD, userpwd.c_str());
  }
  // Without NOBODY curl would wait for a body that a HEAD answer does not have.
  if (r.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (r.method == "PUT") {
    // Setting POSTFIELDS turns the request into a POST, so the method name has to be set back to
    // PUT.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    // curl keeps this pointer without copying the data. The explicit size is needed because the
    // bytes may contain zeros and a view has no terminator.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
  } else if (r.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);
  CURLcode rc = curl_easy_perform(c);
  // A transfer stopped by readPiece also lands here, but its saved exception takes precedence at
  // the end.
  if (rc != CURLE_OK) out.transportError = curl_easy_strerror(rc);
  else curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  // An empty body has no piece: its length is told here.
  if (!pieces.failed && r.piece && rc == CURLE_OK && out.status >= 200 && out.status < 300) {
    try {
      pieces.tell();
    } catch (...) {
      pieces.failed = std::current_exception();
    }
  }
  // Both are released before the rethrow, so an exception from the reader leaks neither the list
  // nor the handle.
  curl_slist_free_all(hdrs);
  curl_easy_cleanup(c);
  if (pieces.failed) std::rethrow_exception(pieces.failed);
  return out;
}

// A plain text search, enough for S3's flat error answers: it finds the first <tag> without
// attributes, does not decode entities, and gives an empty string when either end is missing.
std::string xmlField(const std::string& xml, const std::string& tag) {
  auto a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return {};
  // Skips the name and its two brackets: 6 characters for <Code>.
  a += tag.size() + 2;
  auto b = xml.find("</" + tag + ">", a);
  return b == std::string::npos ? std::string() : xml.substr(a, b - a);
}

// "Code: Message (HTTP status)" from an S3 error answer, or the transport failure.
std::string describe(const Response& r) {
  if (!r.transportError.empty()) return r.transportError;
  std::string code = xmlField(r.body, "Code"), msg = xmlField(r.body, "Message");
  // A body without a Code, such as a proxy's HTML page, gives "request failed (HTTP 502)". With
  // both fields the text reads like "NoSuchKey: The specified key does not exist. (HTTP 404)".
  std::string out = code.empty() ? "request failed" : code;
  if (!msg.empty()) out += ": " + msg;
  return out + fmt::format(" (HTTP {})", r.status);
}

// Redirects count as failures, since perform does not tell curl to follow them.
bool ok(const Response& r) { return r.transportError.empty() && r.status >= 200 && r.status < 300; }

// Path and query must arrive already encoded. They are joined unchanged, because encoding them
// again would no longer match what was signed.
std::string urlOf(const Address& a, std::string_view query = {}) {
  std::string u = a.scheme + "://" + a.host + (a.path.empty() ? "/" : a.path);
  if (!query.empty()) u += "?" + std::string(query);
  return u;
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The part of a UTF-8 sequence starting at s[i]: its length (1 for a stray byte).
size_t utf8Len(std::string_view s, size_t i) {
  // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so three bytes. A stray
  // continuation byte falls through to 1.
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off at the end of the text, or broken in the middle, counts as a single byte,
  // so the caller always moves forward and never reads past the end.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

// Makes a name that fits between double quotes in a header: printable ASCII, without quotes,
// slashes or control characters. For example, 'Q1/Q2 "final" é.pdf' becomes 'Q1_Q2 _final_ _.pdf'.
std::string sanitiseFilename(std::string_view name) {
  struct Swap {
    std::string_view from, to;
  };
  // Multi-byte characters with a close ASCII form. None of the replacements contains a double
  // quote, which would end the quoted name early.
  static const Swap kSwaps[] = {{"\xE2\x80\x94", "-"},  {"\xE2\x80\x93", "-"}, {"\xE2\x80\x98", "'"},
                                {"\xE2\x80\x99", "'"},  {"\xE2\x80\x9C", "'"}, {"\xE2\x80\x9D", "'"},
                                {"\xE2\x80\xA6", "..."}};
  std::string out;
  for (size_t i = 0; i < name.size();) {
    char c = name[i];
    // Must come before the range test below, which would let both slashes through.
    if (c == '/' || c == '\\') {
      out += '_';
      ++i;
      continue;
    }
    bool swapped = false;
    for (const auto& s : kSwaps) {
      // Near the end of the name substr returns fewer bytes, so the comparison fails instead of
      // reading past it.
      if (name.substr(i, s.from.size()) == s.from) {
        out += s.to;
        i += s.from.size();
        swapped = true;
        break;
      }
    }
    if (swapped) continue;
    size_t n = utf8Len(name, i);
    // The accepted set jumps from '!' to '#', which leaves out the double quote between them. A
    // stray byte above 0x7F has length 1 too, but lies outside these ranges and becomes "_".
    if (n == 1 && (c == ' ' || c == '!' || (c >= '#' && c <= '~'))) out += c;
    else out += '_';  // one "_" per character, not per byte
    i += n;
  }
  // Each character yields some output, so this is empty only for an empty name.
  return out.empty() ? "download" : out;
}

Address ObjectAddress(const Options& opts, std::string_view key) {
  Address a;
  std::string encodedKey = uriEncode(key, true);
  if (opts.endpoint.empty()) {
    a.scheme = "https";
    a.host = opts.bucket + ".s3." + opts.region + ".amazonaws.com";
    a.path = "/" + encodedKey;
    return a;
  }
  std::string_view e = opts.endpoint;
  auto sep = e.find("://");
  // An endpoint without a scheme is taken as https.
  a.scheme = sep == std::string_view::npos ? "https" : std::string(e.substr(0, sep));
  std::string_view rest = sep == std::string_view::npos ? e : e.substr(sep + 3);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // A port stays in the host, because the signed host header has to match what the client will
  // send.
  a.host = std::string(rest);
  // An empty key gives the bucket's own path without a slash at the end; BucketURL relies on this.
  a.path = "/" + uriEncode(opts.bucket, false) + (key.empty() ? "" : "/" + encodedKey);
  return a;
}

std::string BucketURL(const Options& opts) { return urlOf(ObjectAddress(opts, "")); }

// Signs the method, path, query and headers, so changing any of them invalidates the link. Names
// in signedHeaders must be lower case, and whoever uses the link must send those headers with the
// same values.
std::string PresignURL(std::string_view method, const Address& addr, std::string_view region,
                       std::string_view accessKeyID, std::string_view secretKey, system_clock::time_point now,
                       seconds expires, const std::map<std::string, std::string>& query,
                       const std::map<std::string, std::string>& signedHeaders) {
  std::string date = amzDate(now);
  std::string day = date.substr(0, 8);
  std::string scope = day + "/" + std::string(region) + "/s3/aws4_request";
  // SigV4 wants headers sorted by name, and the map's order provides that for both lists built
  // below.
  std::map<std::string, std::string> headers = signedHeaders;
  // Host is always signed and replaces a value the caller may have passed.
  headers["host"] = addr.host;
  std::string signedList;
  std::string canonicalHeaders;
  for (const auto& [k, v] : headers) {
    if (!signedList.empty()) signedList += ';';
    signedList += k;
    canonicalHeaders += k + ":" + v + "\n";
  }
  std::map<std::string, std::string> q = query;
  q["X-Amz-Algorithm"] = "AWS4-HMAC-SHA256";
  q["X-Amz-Credential"] = std::string(accessKeyID) + "/" + scope;
  q["X-Amz-Date"] = date;
  q["X-Amz-Expires"] = std::to_string(expires.count());
  q["X-Amz-SignedHeaders"] = signedList;
  // Sorted by encoded name; the names used here sort the same encoded or not.
  std::string canonicalQuery;
  for (const auto& [k, v] : q) {
    if (!canonicalQuery.empty()) canonicalQuery += '&';
    canonicalQuery += uriEncode(k, false) + "=" + uriEncode(v, false);
  }
  // canonicalHeaders already ends in a newline, so the one added here makes the blank line the
  // format requires. The payload is marked unsigned because its bytes are not known when the link
  // is made.
  std::string canonical = std::string(method) + "\n" + (addr.path.empty() ? "/" : addr.path) + "\n" + canonicalQuery +
                          "\n" + canonicalHeaders + "\n" + signedList + "\nUNSIGNED-PAYLOAD";
  std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + sha256Hex(canonical);
  // Evaluated from the inside out: day, region, service, then the fixed ending. The day and region
  // must be those in scope, or the server derives a different key.
  std::string key = hmac(hmac(hmac(hmac("AWS4" + std::string(secretKey), day), region), "s3"), "aws4_request");
  std::string sig = hmac(key, toSign);
  // The signature comes last and is not part of the query it signs.
  return urlOf(addr, canonicalQuery +
                         "&X-Amz-Signature=" + hexOf(reinterpret_cast<const unsigned char*>(sig.data()), sig.size()));
}

// Collects all missing settings before it throws, so one attempt names them together, as in
// "missing region, bucket". The endpoint is not checked, since leaving it empty selects the AWS
// address.
std::unique_ptr<Client> Client::New(Options opts) {
  std::vector<std::string> missing;
  if (opts.region.empty()) missing.push_back("region");
  if (opts.bucket.empty()) missing.push_back("bucket");
  if (opts.accessKeyID.empty()) missing.push_back("access key id");
  if (opts.secretKey.empty()) missing.push_back("secret key");
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw store::DocumentError("s3store: load config: missing " + list);
  }
  curlInit();
  return std::unique_ptr<Client>(new Client(std::move(opts)));
}

namespace {

// Common start of the object calls. The key is encoded on the way through ObjectAddress, but query
// goes into the URL as it is and must already be encoded.
Request objectRequest(const Options& opts, std::string method, std::string_view key, std::string_view query = {}) {
  Request r;
  r.method = std::move(method);
  r.url = urlOf(ObjectAddress(opts, key), query);
  r.timeoutMs = long(duration_cast<milliseconds>(opts.timeout).count());
  return r;
}

}  // namespace

void Client::PutObject(std::string_view key, std::string_view contentType, std::string_view data) {
  Request r = objectRequest(opts_, "PUT", key);
  r.body = data;
  // Without this header curl would label the body as form data, as it does for a POST.
  r.headers.push_back("Content-Type: " + std::string(contentType.empty() ? "application/octet-stream" : contentType));
  r.headers.push_back("x-amz-content-sha256: " + sha256Hex(data));
  Response res = perform(opts_, r);
  if (!ok(res)) throw store::DocumentError("s3store: put object: " + describe(res));
}

std::string Client::GetObject(std::string_view key) {
  Request r = objectRequest(opts_, "GET", key);
  r.headers.push_back("x-amz-content-sha256: " + sha256Hex(""));
  Response res = perform(opts_, r);
  // The move is written out because a member of a local is not moved by return on its own; without
  // it the whole object would be copied.
  if (ok(res)) return std::move(res.body);
  std::string msg = "s3store: get object " + quoted(key) + ": " + describe(res);
  // Callers can tell an absent object from other failures by the exception type. A missing bucket
  // also answers 404 and so looks the same here.
  if (res.transportError.empty() && res.status == 404) throw store::DocumentNotFound(msg);
  throw store::DocumentError(msg);
}

// As GetObject, but without holding the object in memory. If the transfer fails midway, pieces
// have already been handed over when this throws, so the caller must discard what it has.
// Exceptions from its own functions reach it unchanged.
void Client::ReadObject(std::string_view key, const std::function<void(std::uint64_t)>& length,
                        const std::function<void(std::string_view)>& piece) {
  Request r = objectRequest(opts_, "GET", key);
  r.headers.push_back("x-amz-content-sha256: " + sha256Hex(""));
  r.piece = &piece;
  r.length = &length;
  Response res = perform(opts_, r);
  if (ok(res)) return;
  std::string msg = "s3store: get object " + quoted(key) + ": " + describe(res);
  if (res.transportError.empty() && res.status == 404) throw store::DocumentNotFound(msg);
  throw store::DocumentError(msg);
}

// S3 answers a delete of an absent key with success, so repeating a delete does not throw.
void Client::Delete(std::string_view key) {
  Request r = objectRequest(opts_, "DELETE", key);
  r.headers.push_back("x-amz-content-sha256: " + sha256Hex(""));
  Response res = perform(opts_, r);
  if (!ok(res)) throw store::DocumentError("s3store: delete: " + describe(res));
}

void Client::SetRetention(std::string_view key, system_clock::time_point until) {
  std::string body =
      "<Retention xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Mode>GOVERNANCE</Mode><RetainUntilDate>" +
      isoDate(until) + "</RetainUntilDate></Retention>";
  // The equals sign belongs there although the value is empty, because SigV4's canonical query
  // writes each name with one.
  Request r = objectRequest(opts_, "PUT", key, "retention=");
  r.body = body;
  r.headers.push_back("Content-Type: application/xml");
  // S3 requires a checksum of the body on object lock requests, besides the hash used for signing.
  r.headers.push_back("Content-MD5: " + md5Base64(body));
  r.headers.push_back("x-amz-content-sha256: " + sha256Hex(body));
  Response res = perform(opts_, r);
  if (!ok(res)) throw store::DocumentError("s3store: set retention on " + quoted(key) + ": " + describe(res));
}

std::string Client::PresignGet(std::string_view key, std::string_view fileName) {
  // RFC 6266: the plain name for old clients, the name itself (UTF-8, percent-encoded) after it.
  const std::string disposition =
      "attachment; filename=\"" + sanitiseFilename(fileName) + "\"; filename*=UTF-8''" + uriEncode(fileName, false);
  // PresignURL encodes the disposition once more as a query value, so a %C3 in the file name
  // travels as %25C3 and the service returns it decoded once. The time comes from the options'
  // clock when there is one.
  return PresignURL("GET", ObjectAddress(opts_, key), opts_.region, opts_.accessKeyID, opts_.secretKey,
                    (opts_.clock ? *opts_.clock : runtime::SystemClock()).Now(), kPresignLifetime,
                    {{"response-content-disposition", disposition}});
}

// Lets the browser show the object instead of saving it. Here only the ASCII name is sent, so
// "é.pdf" is offered as "_.pdf".
std::string Client::PresignGetInline(std::string_view key, std::string_view fileName) {
  return PresignURL("GET", ObjectAddress(opts_, key), opts_.region, opts_.accessKeyID, opts_.secretKey,
                    (opts_.clock ? *opts_.clock : runtime::SystemClock()).Now(), kPresignLifetime,
                    {{"response-content-disposition", "inline; filename=\"" + sanitiseFilename(fileName) + "\""}});
}

std::string Client::PresignPut(std::string_view key, std::string_view contentType) {
  std::map<std::string, std::string> headers;
  // A signed content type binds the uploader to send exactly that header. When it is empty the
  // header is left out of the signature, and the link does not fix the type.
  if (!contentType.empty()) headers["content-type"] = std::string(contentType);
  return PresignURL("PUT", ObjectAddress(opts_, key), opts_.region, opts_.accessKeyID, opts_.secretKey,
                    (opts_.clock ? *opts_.clock : runtime::SystemClock()).Now(), kPresignLifetime, {}, headers);
}

// Returns the problem as text, or nullopt when none was found. The request is unsigned, so a
// private bucket normally answers 403, which still shows that it exists; statuses other than 404
// therefore count as found, and the keys are not tested.
std::optional<std::string> CheckBucket(const Options& opts) {
  Request r;
  r.method = "HEAD";
  r.url = BucketURL(opts);
  r.sign = false;
  r.timeoutMs = 3000;
  Response res = perform(opts, r);
  if (!res.transportError.empty()) return res.transportError;
  if (res.status == 404) return std::string("bucket not found (404)");
  return std::nullopt;
}

}  // namespace s3store
