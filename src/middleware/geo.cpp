// The geo-blocker: host rule, scanner ban, country and hosting-network rules, the production strip
// rule, crawler verification, and the MaxMind database readers behind them.
#include "middleware/geo.h"

#include <arpa/inet.h>
#include <maxminddb.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "middleware/ratelimit.h"
#include "runtime/go.h"
#include "runtime/log.h"

namespace middleware {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Entries must be lower case, because containsAny looks for them as substrings of a lowered
// User-Agent.
constexpr std::array<std::string_view, 19> kCountryExemptCrawlers = {
    "googlebot",           "bingbot",    "yandexbot",    "duckduckbot",   "slurp",
    "facebookexternalhit", "twitterbot", "linkedinbot",  "gptbot",        "chatgpt-user",
    "oai-searchbot",       "claudebot",  "anthropic-ai", "perplexitybot", "google-extended",
    "amazonbot",           "youbot",     "cohere-ai",    "applebot"};
// These agents get no pass from the country rule, but they count as known crawlers, so serve does
// not record their 404s.
constexpr std::array<std::string_view, 3> kSEOCrawlers = {"semrushbot", "ahrefsbot", "mj12bot"};
// Agents whose claim verifiedCrawler confirms by DNS. An entry must also stand in
// kCountryExemptCrawlers or kSEOCrawlers, since those lists are tested first and an agent in
// neither is rejected before any lookup.
constexpr std::array<std::string_view, 6> kDNSVerifiable = {"googlebot", "bingbot",     "applebot",
                                                            "yandexbot", "duckduckbot", "slurp"};
// The leading dot ties a suffix match to a whole label: "crawl-1.googlebot.com" matches,
// "notgooglebot.com" does not.
constexpr std::array<std::string_view, 6> kCrawlerDomains = {".googlebot.com",      ".google.com",
                                                             ".crawl.yahoo.net",    ".search.msn.com",
                                                             ".applebot.apple.com", ".apple.com"};
// Compared whole with the result of refererHost, so entries are bare lower-case hosts with no
// scheme or path.
constexpr std::array<std::string_view, 4> kRefererSpamHosts = {"googel.co.nz", "gooogle.co.nz", "bingg.co.nz",
                                                               "yah00.co.nz"};
// loadASN probes this list at start-up: the network of kProbeUS must be in it and that of kProbeNZ
// must not. An edit that breaks either closes the ASN database and turns the rule off.
constexpr std::array<unsigned, 45> kHostingASNs = {16509,  14618,  8987,   15169,  8075,  8068,   14061,  16276,
                                                   24940,  51167,  20473,  63949,  45102, 132203, 37963,  31898,
                                                   139070, 9009,   60068,  212238, 49981, 200651, 174,    3257,
                                                   206092, 401116, 62240,  396982, 19527, 35916,  53667,  398823,
                                                   62874,  23470,  36352,  40021,  18779, 11798,  401152, 210906,
                                                   396356, 396319, 209709, 212286, 55286};
// Matched as prefixes: "/healthz" covers "/healthz/live" too, while an entry ending in a slash
// covers only what lies below it.
constexpr std::array<std::string_view, 7> kASNExemptPrefixes = {
    "/healthz", "/webhooks/", "/xero/", "/callback/", "/api/sh/", "/sh/", "/app/bank/cdr/callback"};
// Prefixes again, so "/sitemap" also covers "/sitemap.xml" and "/apple-touch-icon" covers its
// sized variants.
constexpr std::array<std::string_view, 16> kStripAlwaysServe = {"/healthz",
                                                                "/static/",
                                                                "/favicon.ico",
                                                                "/robots.txt",
                                                                "/sitemap",
                                                                "/apple-touch-icon",
                                                                "/apple-app-site-association",
                                                                "/.well-known/",
                                                                "/webhooks/",
                                                                "/xero/",
                                                                "/callback/",
                                                                "/api/sh/",
                                                                "/sh/",
                                                                "/app/bank/cdr/callback",
                                                                "/confirm/",
                                                                "/share/"};

// Start-up probes: a New Zealand address, a public DNS resolver in the United States (in a
// hosting network), and a Chinese address.
constexpr std::string_view kProbeNZ = "122.56.56.56";
// Probes both databases: loadCountry expects "US" for it, loadASN expects its network to be in
// kHostingASNs.
constexpr std::string_view kProbeUS = "8.8.8.8";
constexpr std::string_view kProbeCN = "114.114.114.114";

// The 404 that brings the count to this number sets the ban.
constexpr int kMaxHits = 20;
constexpr auto kBan = hours(1);
// Runs from the first 404 counted, and does not slide with later ones.
constexpr auto kCountPeriod = minutes(10);
constexpr size_t kRDNSCacheMax = 10000;

std::string geoLower(std::string_view s) {
  std::string out(s);
  // The cast matters: passing a negative char to tolower is undefined, and header bytes above 127
  // can be negative.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string geoTrim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Plain substring search with no case folding, so the caller lowers the text first. An empty text
// matches none of the tokens used here.
template <size_t N>
bool containsAny(std::string_view lowered, const std::array<std::string_view, N>& tokens) {
  for (auto t : tokens)
    if (lowered.find(t) != std::string_view::npos) return true;
  return false;
}

template <size_t N>
bool hasPrefix(std::string_view path, const std::array<std::string_view, N>& prefixes) {
  for (auto p : prefixes)
    if (path.starts_with(p)) return true;
  return false;
}

// "a.b" for a host that is the domain itself or one of its subdomains.
bool hostMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The strict size test keeps the index from wrapping below zero, and the dot test wants a label
  // boundary: "app.example.nz" matches "example.nz", "myexample.nz" does not.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Address bytes in network order. IPv4 fills b[0] to b[3] and leaves the rest zero. With ok false
// the bytes mean nothing, so callers test ok first.
struct ParsedIP {
  bool ok = false;
  bool v4 = false;
  unsigned char b[16] = {0};
};
ParsedIP parseIP(std::string_view text) {
  ParsedIP p;
  // inet_pton needs a terminating NUL, which a string_view does not promise, hence the copy.
  std::string s(text);
  if (inet_pton(AF_INET, s.c_str(), p.b) == 1) p.ok = p.v4 = true;
  else if (inet_pton(AF_INET6, s.c_str(), p.b) == 1) p.ok = true;
  return p;
}

bool isLoopback(std::string_view ip) {
  ParsedIP p = parseIP(ip);
  if (!p.ok) return false;
  if (p.v4) return p.b[0] == 127;
  static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::equal(p.b, p.b + 16, one);
}

// Loopback, private (RFC 1918, unique local) or link-local unicast.
bool isLocalAddress(const ParsedIP& p) {
  if (p.v4) {
    return p.b[0] == 127 || p.b[0] == 10 || (p.b[0] == 172 && (p.b[1] & 0xf0) == 16) ||
           (p.b[0] == 192 && p.b[1] == 168) || (p.b[0] == 169 && p.b[1] == 254);
  }
  static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // The masks test fc00::/7 and fe80::/10. A first byte of 0xfd gives 0xfc under 0xfe, so fd00::
  // addresses count as unique local.
  return std::equal(p.b, p.b + 16, one) || (p.b[0] & 0xfe) == 0xfc || (p.b[0] == 0xfe && (p.b[1] & 0xc0) == 0x80);
}

std::string refererHost(std::string_view ref) {
  if (ref.starts_with("https://")) ref.remove_prefix(8);
  else if (ref.starts_with("http://")) ref.remove_prefix(7);
  size_t cut = ref.find_first_of("/?#");
  if (cut != std::string_view::npos) ref = ref.substr(0, cut);
  return geoLower(geoTrim(ref));
}

}  // namespace

// Named, not file-local: GeoBlocker::Impl holds these.
namespace geodb {

// One MaxMind database, open or not.
class MMDB {
 public:
  ~MMDB() { Close(); }
  // "" when opened, else the error.
  std::string Open(const std::string& path) {
    // The file is memory-mapped, not read in whole, so lookups depend on the mapping until Close.
    // If opening fails, open_ stays false and Close leaves db_ alone.
    int rc = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db_);
    if (rc != MMDB_SUCCESS) return MMDB_strerror(rc);
    open_ = true;
    return "";
  }
  // Can be called repeatedly: the loaders close a database that fails its probes, and the
  // destructor calls this again later.
  void Close() {
    if (open_) MMDB_close(&db_);
    open_ = false;
  }
  bool IsOpen() const { return open_; }
  // The entry for an address: found (true/false), or an error text.
  bool Lookup(std::string_view ip, MMDB_entry_s& entry, std::string& err) const {
    // Two separate error channels: gai reports text that could not be read as an address, mm
    // reports trouble in the database itself.
    int gai = 0, mm = 0;
    std::string s(ip);
    MMDB_lookup_result_s r = MMDB_lookup_string(const_cast<MMDB_s*>(&db_), s.c_str(), &gai, &mm);
    if (gai != 0) {
      err = gai_strerror(gai);
      return false;
    }
    if (mm != MMDB_SUCCESS) {
      err = MMDB_strerror(mm);
      return false;
    }
    // An address without an entry returns false and leaves err untouched, so an empty err tells
    // "not listed" from "failed".
    if (!r.found_entry) return false;
    entry = r.entry;
    return true;
  }

 private:
  MMDB_s db_{};
  bool open_ = false;
};

// The 404 record of one client key. first opens the counting period; bannedAt doubles as the ban
// flag, so code must compare it with the epoch before doing arithmetic on it.
struct ScanEntry {
  int count = 0;
  runtime::TimePoint first{};
  runtime::TimePoint bannedAt{};  // epoch: not banned
};

// A cached crawler DNS verdict. Failures are stored as well as successes, and expires decides
// whether the entry may still be used.
struct RDNSEntry {
  bool ok = false;
  runtime::TimePoint expires{};
};

}  // namespace geodb

namespace {

using geodb::MMDB;
using geodb::RDNSEntry;
using geodb::ScanEntry;

// path is a list of map keys ended by nullptr. A missing key or a value that is not a string gives
// "".
std::string stringAt(MMDB_entry_s& entry, const char* const* path) {
  MMDB_entry_data_s data{};
  if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING)
    return "";
  // The library's string is not NUL-terminated, so its length must be passed.
  return std::string(data.utf8_string, data.data_size);
}

// Zero stands for "no number": a missing key, a negative value and an unexpected type all end
// there, and serve treats zero as no network.
unsigned uintAt(MMDB_entry_s& entry, const char* const* path) {
  MMDB_entry_data_s data{};
  if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data) return 0;
  switch (data.type) {
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    case MMDB_DATA_TYPE_INT32: return data.int32 < 0 ? 0 : static_cast<unsigned>(data.int32);
    case MMDB_DATA_TYPE_UINT64: return static_cast<unsigned>(data.uint64);
    default: return 0;
  }
}

// Both calls block on the system resolver, which is why forwardConfirmed runs them in the
// background. A failure gives an empty list, which confirms nothing.
class SystemResolver : public CrawlerResolver {
 public:
  std::vector<std::string> Reverse(const std::string& ip) override {
    ParsedIP p = parseIP(ip);
    if (!p.ok) return {};
    char host[NI_MAXHOST];
    int rc;
    if (p.v4) {
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      std::memcpy(&sa.sin_addr, p.b, 4);
      // NI_NAMEREQD makes the call fail when the address has no name; otherwise it would return
      // the numeric address as if it were one.
      rc = getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    } else {
      sockaddr_in6 sa{};
      sa.sin6_family = AF_INET6;
      std::memcpy(&sa.sin6_addr, p.b, 16);
      rc = getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    }
    if (rc != 0) return {};
    return {host};
  }
  std::vector<std::string> Forward(const std::string& name) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type keeps getaddrinfo from returning each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return {};
    std::vector<std::string> out;
    for (addrinfo* a = res; a; a = a->ai_next) {
      char buf[INET6_ADDRSTRLEN];
      if (a->ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, buf, sizeof buf);
      else if (a->ai_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, buf, sizeof buf);
      else continue;
      out.emplace_back(buf);
    }
    // The addresses are already copied out as strings, so the list can go.
    freeaddrinfo(res);
    return out;
  }
};

// An empty text leaves the body truly empty, without even the newline; the strip rule in serve
// uses that.
void geoForbidden(http::Response& res, std::string_view text) {
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.status = 403;
  res.body = std::string(text);
  if (!text.empty()) res.body += "\n";
}

}  // namespace

std::shared_ptr<CrawlerResolver> SystemCrawlerResolver() { return std::make_shared<SystemResolver>(); }

// Looks at the header alone and does no DNS work. True for agents that verifiedCrawler would
// settle by lookup or from its cache.
bool MayCheckCrawlerDNS(std::string_view userAgent) {
  return !userAgent.empty() && containsAny(geoLower(userAgent), kDNSVerifiable);
}

bool isCountryExemptCrawlerUA(std::string_view ua) { return containsAny(geoLower(ua), kCountryExemptCrawlers); }
bool isKnownCrawlerUA(std::string_view ua) {
  std::string l = geoLower(ua);
  return containsAny(l, kCountryExemptCrawlers) || containsAny(l, kSEOCrawlers);
}
bool isHostingASN(unsigned asn) {
  return std::find(kHostingASNs.begin(), kHostingASNs.end(), asn) != kHostingASNs.end();
}

// State shared by concurrent requests. trackerMu guards hits and lastPurge, rdnsMu guards rdns,
// and the two are never held together. The other fields are written only while the constructor
// runs and are then read without a lock, so changing one later would need new locking.
struct GeoBlocker::Impl {
  GeoOptions opts;
  std::string domain;
  std::vector<std::string> hosts;  // the domain and the extra hosts, lower case
  std::set<std::string> allowed;
  MMDB country;
  // Set only when the probes fail. A file that cannot be opened leaves it empty, unlike
  // asnProbeFailReason, which records that case as well.
  std::string probeFailReason;
  MMDB asn;
  // One of "off", "log" or "enforce" once loadASN has run.
  std::string asnMode = "off";
  std::string asnProbeFailReason;

  // Mutable so that the const method banned can lock it.
  mutable std::mutex trackerMu;
  std::unordered_map<std::string, ScanEntry> hits;
  runtime::TimePoint lastPurge{};

  std::mutex rdnsMu;
  std::unordered_map<std::string, RDNSEntry> rdns;

  runtime::TimePoint now() const { return opts.clock ? opts.clock->Now() : runtime::SystemClock().Now(); }

  // Returns "" for a closed database, an unlisted address, a failed lookup or an entry without a
  // code. Only the failed lookup writes err, which is how the probes tell it apart.
  std::string countryOf(std::string_view ip, std::string* err = nullptr) const {
    if (!country.IsOpen()) return "";
    MMDB_entry_s entry{};
    std::string e;
    if (!country.Lookup(ip, entry, e)) {
      if (err) *err = e;
      return "";
    }
    static const char* const path[] = {"country", "iso_code", nullptr};
    return stringAt(entry, path);
  }

  std::pair<unsigned, std::string> asnOf(std::string_view ip, std::string* err = nullptr) const {
    // Text that is not an address is turned away here, so it reads as "no network" and not as a
    // lookup error.
    if (!asn.IsOpen() || !parseIP(ip).ok) return {0, ""};
    MMDB_entry_s entry{};
    std::string e;
    if (!asn.Lookup(ip, entry, e)) {
      if (err) *err = e;
      return {0, ""};
    }
    static const char* const num[] = {"autonomous_system_number", nullptr};
    static const char* const org[] = {"autonomous_system_organization", nullptr};
    return {uintAt(entry, num), stringAt(entry, org)};
  }

  void loadCountry() {
    if (opts.countryDBPath.empty()) return;
    if (std::string err = country.Open(opts.countryDBPath); !err.empty()) {
      logging::Warn("GeoBlocker: could not load GeoIP database, country blocking disabled",
                    {{"path", opts.countryDBPath}, {"err", err}});
      return;
    }
    std::string reason;
    // A file can open and still hold the wrong data, which would block legitimate visitors. Three
    // known addresses must give their expected codes, and the first mismatch ends the loop with
    // its reason.
    for (auto [ip, want] : {std::pair{kProbeNZ, "NZ"}, std::pair{kProbeUS, "US"}, std::pair{kProbeCN, "CN"}}) {
      std::string err;
      std::string got = countryOf(ip, &err);
      if (!err.empty()) reason = "lookup " + std::string(ip) + ": " + err;
      else if (got != want) reason = "probe " + std::string(ip) + ": got \"" + got + "\", want \"" + want + "\"";
      if (!reason.empty()) break;
    }
    if (!reason.empty()) {
      // Closing is what disables the rule: serve consults the country only while IsOpen is true.
      country.Close();
      probeFailReason = reason;
      logging::Error(
          "GeoBlocker: DB startup probes failed - geo-blocking DISABLED (permissive mode) to protect legitimate traffic",
          {{"path", opts.countryDBPath}, {"reason", reason}});
      return;
    }
    logging::Info("GeoBlocker: loaded and verified GeoIP database",
                  {{"path", opts.countryDBPath}, {"countries", static_cast<int>(allowed.size())}});
  }

  void loadASN() {
    std::string mode = geoLower(geoTrim(opts.asnMode));
    // Trimmed and lowered first, so " Enforce " becomes "enforce"; any other word, or none, means
    // "off".
    asnMode = mode == "log" || mode == "enforce" ? mode : "off";
    // With an empty path asnMode keeps its value while the database stays closed, so serve has to
    // test both.
    if (asnMode == "off" || opts.asnDBPath.empty()) return;
    if (std::string err = asn.Open(opts.asnDBPath); !err.empty()) {
      asnProbeFailReason = "open: " + err;
      logging::Warn("GeoBlocker: ASN DB not loaded, hosting-ASN block disabled",
                    {{"path", opts.asnDBPath}, {"err", err}});
      return;
    }
    std::string reason;
    // One address must be listed and the other not. A database without ASN data gives 0 for
    // kProbeUS, which is not listed, and so fails the first probe.
    for (auto [ip, want] : {std::pair{kProbeUS, true}, std::pair{kProbeNZ, false}}) {
      std::string err;
      auto [num, org] = asnOf(ip, &err);
      const bool listed = isHostingASN(num);
      if (!err.empty()) reason = "lookup " + std::string(ip) + ": " + err;
      else if (listed != want)
        reason = "probe " + std::string(ip) + ": asn " + std::to_string(num) +
                 " denylisted=" + (listed ? "true" : "false") + " want " + (want ? "true" : "false");
      if (!reason.empty()) break;
    }
    if (!reason.empty()) {
      asn.Close();
      asnProbeFailReason = reason;
      logging::Error("GeoBlocker: ASN DB startup probes failed - hosting-ASN block DISABLED (permissive)",
                     {{"path", opts.asnDBPath}, {"reason", reason}});
      return;
    }
    logging::Info("GeoBlocker: hosting-ASN block enabled", {{"path", opts.asnDBPath},
                                                            {"mode", asnMode},
                                                            {"denylist_asns", static_cast<int>(kHostingASNs.size())}});
  }

  bool hostAllowed(const http::Request& req) const {
    // With no domain configured the host rule is off. The two health paths pass whatever Host the
    // request carries.
    if (hosts.empty() || req.path == "/healthz" || req.path == "/healthz/live") return true;
    const std::string host = geoLower(http::SplitHostPort(req.host));
    for (const auto& d : hosts)
      if (hostMatches(host, d)) return true;
    return false;
  }

  // The lock is dropped before purge, which takes the same non-recursive mutex and would otherwise
  // deadlock. Two requests may both find the purge due; the second pass merely repeats the work.
  void maybePurge() {
    const auto t = now();
    {
      std::lock_guard<std::mutex> lock(trackerMu);
      if (t - lastPurge < minutes(15)) return;
    }
    purge();
  }

  void purge() {
    const auto t = now();
    std::lock_guard<std::mutex> lock(trackerMu);
    lastPurge = t;
    for (auto it = hits.begin(); it != hits.end();) {
      const ScanEntry& e = it->second;
      // Banned entries outlive their ban: one banned at 12:00 is blocked until 13:00 and becomes
      // removable after 14:00. Unbanned entries go thirty minutes after their first 404, well past
      // the counting period.
      bool drop = e.bannedAt != runtime::TimePoint{} ? t - e.bannedAt > 2 * kBan : t - e.first > minutes(30);
      it = drop ? hits.erase(it) : std::next(it);
    }
  }

  bool banned(const std::string& ip) const {
    const auto t = now();
    std::lock_guard<std::mutex> lock(trackerMu);
    auto it = hits.find(ip);
    // A lapsed ban is not erased here. The entry stays until a purge drops it or record404 resets
    // it.
    return it != hits.end() && it->second.bannedAt != runtime::TimePoint{} && t - it->second.bannedAt < kBan;
  }

  void record404(const std::string& ip) {
    const auto t = now();
    std::lock_guard<std::mutex> lock(trackerMu);
    auto [it, fresh] = hits.try_emplace(ip);
    ScanEntry& e = it->second;
    if (fresh) e.first = t;
    // A 404 after the period starts a new one: with the first at 12:00, one at 12:11 counts as 1.
    // The reset also clears an old bannedAt, without which the test below could never ban the
    // client again.
    if (t - e.first > kCountPeriod) e = ScanEntry{0, t, {}};
    ++e.count;
    // Requests already past the ban check can still arrive here after the ban is set. Testing
    // bannedAt keeps them from extending it or logging it twice.
    if (e.count >= kMaxHits && e.bannedAt == runtime::TimePoint{}) {
      e.bannedAt = t;
      logging::Warn("GeoBlocker: scanner banned", {{"ip", ip}, {"404_count", e.count}});
    }
  }

  // The order decides: health paths and exempt agents pass before the Referer is looked at, and a
  // listed Referer is refused even from an allowed country.
  bool isAllowed(const http::Request& req, const std::string& ip) const {
    if (req.path == "/healthz" || req.path == "/healthz/live") return true;
    if (isCountryExemptCrawlerUA(req.Header("User-Agent"))) return true;
    if (std::string ref = req.Header("Referer"); !ref.empty()) {
      std::string host = refererHost(ref);
      if (std::find(kRefererSpamHosts.begin(), kRefererSpamHosts.end(), host) != kRefererSpamHosts.end()) {
        logging::Debug("GeoBlocker: blocked (referrer spam)", {{"ip", ip}, {"ref_host", host}, {"path", req.path}});
        return false;
      }
    }
    std::string code = countryOf(ip);
    // No country is known. Local addresses, and keys that are not addresses, pass because no
    // country could be expected for them; a public address is refused.
    if (code.empty()) {
      ParsedIP p = parseIP(ip);
      if (!p.ok || isLocalAddress(p)) return true;
      logging::Debug("GeoBlocker: blocked (unknown country)", {{"ip", ip}, {"path", req.path}});
      return false;
    }
    if (allowed.count(code)) return true;
    logging::Debug("GeoBlocker: blocked", {{"ip", ip}, {"country", code}, {"path", req.path}});
    return false;
  }

  // Without a callback nobody counts as signed in.
  bool signedIn(const http::Request& req) const { return opts.signedIn && opts.signedIn(req); }

  // Forward-confirmed reverse DNS, bounded by the DNS time limit: a lookup that takes longer
  // counts as not verified (and finishes in the background).
  bool forwardConfirmed(const std::string& ip) {
    struct Shared {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      bool ok = false;
    };
    // Shared ownership lets the background task finish after this call has timed out and returned.
    // It captures no pointer to the GeoBlocker for the same reason.
    auto shared = std::make_shared<Shared>();
    auto resolver = opts.resolver ? opts.resolver : SystemCrawlerResolver();
    runtime::Go("geo:crawler-dns", [shared, resolver, ip] {
      bool ok = false;
      for (std::string name : resolver->Reverse(ip)) {
        // DNS names may come back with the root dot, as in "crawl-1.googlebot.com.", which would
        // defeat the suffix match.
        if (!name.empty() && name.back() == '.') name.pop_back();
        name = geoLower(name);
        bool crawlerDomain = false;
        for (auto d : kCrawlerDomains)
          if (name.ends_with(d)) crawlerDomain = true;
        if (!crawlerDomain) continue;
        // The reverse name alone proves little, since whoever runs an address's reverse zone
        // chooses it. The name must also resolve back to the same address, which is in the hands
        // of the domain's owner.
        for (const auto& a : resolver->Forward(name))
          if (a == ip) ok = true;
        if (ok) break;
      }
      std::lock_guard<std::mutex> lock(shared->mu);
      shared->done = true;
      shared->ok = ok;
      shared->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mu);
    // The predicate covers both a spurious wake-up and a task that finished before the wait began.
    // After a timeout done is still false, so the result is false.
    shared->cv.wait_for(lock, opts.dnsTimeout, [&] { return shared->done; });
    return shared->done && shared->ok;
  }

  // An unknown agent is false, and a known one outside kDNSVerifiable is true without a lookup.
  // The rest get the cached verdict while it lasts, else a fresh DNS check that can hold the
  // request for up to dnsTimeout.
  bool verifiedCrawler(const std::string& ip, std::string_view ua) {
    const std::string l = geoLower(ua);
    if (!containsAny(l, kCountryExemptCrawlers) && !containsAny(l, kSEOCrawlers)) return false;
    if (!containsAny(l, kDNSVerifiable)) return true;
    const auto t = now();
    {
      std::lock_guard<std::mutex> lock(rdnsMu);
      auto it = rdns.find(ip);
      if (it != rdns.end() && it->second.expires > t) return it->second.ok;
    }
    // No lock is held during the lookup, so slow DNS does not stall other clients. Two requests
    // from one address may both look it up, and the later result stays in the cache.
    const bool ok = forwardConfirmed(ip);
    std::lock_guard<std::mutex> lock(rdnsMu);
    // Makes room before a new key is added: expired entries go first, and if the map is still full
    // an arbitrary one follows. Refreshing a known address needs no room.
    if (rdns.size() >= kRDNSCacheMax && !rdns.count(ip)) {
      for (auto it = rdns.begin(); it != rdns.end();) it = it->second.expires <= t ? rdns.erase(it) : std::next(it);
      if (rdns.size() >= kRDNSCacheMax) rdns.erase(rdns.begin());
    }
    // A failure may be just a DNS timeout, so it is retried after thirty minutes, while a success
    // holds for six hours. Both run from t, taken before the lookup.
    rdns[ip] = RDNSEntry{ok, t + (ok ? hours(6) : minutes(30))};
    return ok;
  }

  // Cheapest test first: the path, then the session callback, and last the crawler check, which
  // may wait on DNS.
  bool asnExempt(const http::Request& req, const std::string& ip) {
    for (auto p : kASNExemptPrefixes)
      if (req.path == p || req.path.starts_with(p)) return true;
    if (signedIn(req)) return true;
    return verifiedCrawler(ip, req.Header("User-Agent"));
  }

  // Picks out GET and HEAD requests without an Accept-Language header. The crawler check comes
  // last here too, so DNS is consulted only when nothing else has settled the matter.
  bool shouldStrip(const http::Request& req, const std::string& ip) {
    if (!opts.stripNoAcceptLang) return false;
    if (req.method != "GET" && req.method != "HEAD") return false;
    if (!req.Header("Accept-Language").empty()) return false;
    if (hasPrefix(req.path, kStripAlwaysServe)) return false;
    if (signedIn(req)) return false;
    return !verifiedCrawler(ip, req.Header("User-Agent"));
  }

  // The rules run in order and the first refusal ends the request, so next is not called and a 403
  // given here is never counted as a scan hit. The host and ban checks come first because they
  // need no database or DNS.
  void serve(http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (!hostAllowed(req)) return geoForbidden(res, "Forbidden");
    maybePurge();
    const std::string ip = RateLimitClientKey(req);
    if (banned(ip)) return geoForbidden(res, "Forbidden");
    // An empty allowed list switches the country rule off; without that test it would refuse every
    // listed country.
    if (country.IsOpen() && !allowed.empty() && !isAllowed(req, ip))
      return geoForbidden(res, "This service is only available in New Zealand and select countries.");
    if (asnMode != "off" && asn.IsOpen()) {
      auto [num, org] = asnOf(ip);
      // Zero means the address has no entry, so it is never treated as hosting.
      if (num != 0 && isHostingASN(num) && !asnExempt(req, ip)) {
        if (asnMode == "enforce") {
          logging::Info("GeoBlocker: ASN-blocked", {{"ip", ip}, {"asn", num}, {"org", org}, {"path", req.path}});
          return geoForbidden(res, "Forbidden");
        }
        logging::Warn("GeoBlocker: ASN would-block (log-only)",
                      {{"ip", ip}, {"asn", num}, {"org", org}, {"path", req.path}, {"ua", req.Header("User-Agent")}});
      }
    }
    if (shouldStrip(req, ip)) {
      logging::Info("GeoBlocker: no-Accept-Language strip",
                    {{"ip", ip}, {"path", req.path}, {"ua", req.Header("User-Agent")}});
      return geoForbidden(res, "");
    }
    // The status is known only once the handler has run, so 404s are counted after it.
    next(req, res);
    // Loopback clients are never counted: on an instance every browser is one, so a few dead
    // links must not lock its owner out.
    if (res.status == 404 && !isKnownCrawlerUA(req.Header("User-Agent")) && !isLoopback(ip)) record404(ip);
  }
};

// The options move in first because now and both loaders read them from Impl. The allowed set is
// filled before loadCountry, which logs its size.
GeoBlocker::GeoBlocker(GeoOptions opts) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.opts = std::move(opts);
  m.domain = geoLower(geoTrim(m.opts.domain));
  m.domain = http::SplitHostPort(m.domain);
  if (!m.domain.empty()) {
    // Extra hosts are added only alongside a domain. Given alone they are ignored, hosts stays
    // empty and hostAllowed accepts any Host.
    m.hosts.push_back(m.domain);
    for (const auto& h : m.opts.extraHosts)
      if (std::string x = http::SplitHostPort(geoLower(geoTrim(h))); !x.empty()) m.hosts.push_back(x);
  }
  std::string_view list = m.opts.allowedCountries;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string code = geoTrim(list.substr(0, comma));
    // Upper case to match the database's ISO codes: "nz, au,," yields NZ and AU, with the empty
    // pieces skipped.
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!code.empty()) m.allowed.insert(code);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  // Starting from the present puts the first purge fifteen minutes after start-up.
  m.lastPurge = m.now();
  m.loadCountry();
  m.loadASN();
}

// Defined here, where Impl is complete, as the unique_ptr needs in order to delete it.
GeoBlocker::~GeoBlocker() = default;

// The returned function holds a bare pointer to this object, so the GeoBlocker must outlive every
// router or chain that uses it.
http::Middleware GeoBlocker::Middleware() {
  return
      [this](http::Request& req, http::Response& res, const http::HandlerFunc& next) { impl_->serve(req, res, next); };
}

std::vector<GeoBlocker::BannedIP> GeoBlocker::BannedIPs() const {
  const auto t = impl_->now();
  std::vector<BannedIP> out;
  std::lock_guard<std::mutex> lock(impl_->trackerMu);
  // hits also holds unbanned clients and lapsed bans, so the filter repeats the test in banned.
  // The result follows the map's order, which is unspecified.
  for (const auto& [ip, e] : impl_->hits)
    if (e.bannedAt != runtime::TimePoint{} && t - e.bannedAt < kBan) out.push_back({ip, e.bannedAt, e.count});
  return out;
}

std::string GeoBlocker::LookupCountry(std::string_view ip) const {
  if (!parseIP(ip).ok) return "";
  return impl_->countryOf(ip);
}

bool GeoBlocker::CountryDBLoaded() const { return impl_->country.IsOpen(); }
const std::string& GeoBlocker::ProbeFailReason() const { return impl_->probeFailReason; }
const std::string& GeoBlocker::ASNMode() const { return impl_->asnMode; }
bool GeoBlocker::ASNDBLoaded() const { return impl_->asn.IsOpen(); }
const std::string& GeoBlocker::ASNProbeFailReason() const { return impl_->asnProbeFailReason; }
// Purges at once, without the fifteen-minute wait of maybePurge, and restarts that wait.
void GeoBlocker::PurgeTracker() { impl_->purge(); }

}  // namespace middleware
