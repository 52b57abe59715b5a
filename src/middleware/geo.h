// The geo-blocker: the gate every request of a router passes before any page work. In order it
// refuses hosts that are not the application's, clients banned for scanning (20 answers 404 within
// 10 minutes ban for an hour), clients outside the allowed countries, clients in hosting networks
// (unless signed in, a verified crawler or on a callback path) and, in production, bare page
// requests without Accept-Language. Country and network come from optional MaxMind databases,
// each checked at start by fixed probes; a database that fails them is not used at all.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.h"
#include "runtime/clock.h"

namespace middleware {

// Looks names and addresses up for the crawler check; tests replace it.
struct CrawlerResolver {
  virtual ~CrawlerResolver() = default;
  // The address's reverse-DNS names; empty on failure.
  virtual std::vector<std::string> Reverse(const std::string& ip) = 0;
  // The name's addresses as text; empty on failure.
  virtual std::vector<std::string> Forward(const std::string& name) = 0;
};
// The system resolver.
std::shared_ptr<CrawlerResolver> SystemCrawlerResolver();

// Whether a request with this User-Agent may wait on the crawler check's DNS look-ups (up to the
// DNS time limit): such a request is kept off the network threads.
bool MayCheckCrawlerDNS(std::string_view userAgent);

struct GeoOptions {
  std::string countryDBPath{};     // GeoIPPath; empty: no country rule
  std::string allowedCountries{};  // "NZ,AU"; empty: no country rule
  std::string domain{};            // AppDomain; empty: no host rule
  // Further host names the host rule admits (with their subdomains): the self-hosted edition's
  // public base host.
  std::vector<std::string> extraHosts{};
  std::string asnDBPath{};         // GeoIPASNPath
  std::string asnMode{};           // HostingASNMode: "enforce", "log", anything else off
  bool stripNoAcceptLang = false;  // production only
  // Whether the request carries a signed-in session that verifies (exempts it from the network
  // and strip rules); null: nobody counts as signed in.
  std::function<bool(const http::Request&)> signedIn{};
  const runtime::Clock* clock = nullptr;        // the system clock when null
  std::shared_ptr<CrawlerResolver> resolver{};  // the system resolver when null
  std::chrono::milliseconds dnsTimeout{2000};
};

class GeoBlocker {
 public:
  explicit GeoBlocker(GeoOptions opts);
  ~GeoBlocker();
  GeoBlocker(const GeoBlocker&) = delete;
  GeoBlocker& operator=(const GeoBlocker&) = delete;

  // The gate. The client address is the chain start's (req.ctx.clientIP).
  http::Middleware Middleware();

  struct BannedIP {
    std::string IP;
    runtime::TimePoint Since;
    int HitCount = 0;
  };
  // The addresses whose ban is still running.
  std::vector<BannedIP> BannedIPs() const;
  // The country code of an address; "" without a country database or a match.
  std::string LookupCountry(std::string_view ip) const;

  // For the health report.
  bool CountryDBLoaded() const;
  const std::string& ProbeFailReason() const;
  const std::string& ASNMode() const;
  bool ASNDBLoaded() const;
  const std::string& ASNProbeFailReason() const;

  // Drops old tracker entries (banned more than two hours ago, or never banned and idle for 30
  // minutes); runs by itself every 15 minutes.
  void PurgeTracker();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// User-agent tables: a crawler that skips the country rule, and a known crawler (those plus three
// search-optimisation crawlers) whose 404 answers are not counted.
bool isCountryExemptCrawlerUA(std::string_view ua);
bool isKnownCrawlerUA(std::string_view ua);
// Whether a hosting-network AS number is on the list.
bool isHostingASN(unsigned asn);

}  // namespace middleware
