// The client's address and the proxies whose forwarding headers are believed.
#include "auth/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/log.h"

namespace auth {
namespace {

// Tries IPv4 first, then IPv6. An IPv4 address fills only the first four bytes of out, so v4 tells
// the caller how many of them mean anything; when neither form parses, v4 is left unset.
bool parseIP(std::string_view text, unsigned char out[16], bool& v4) {
  // inet_pton reads up to a NUL, which a string_view does not promise, hence the copy.
  std::string s(text);
  if (inet_pton(AF_INET, s.c_str(), out) == 1) {
    v4 = true;
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), out) == 1) {
    v4 = false;
    return true;
  }
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isIP(std::string_view s) {
  unsigned char b[16];
  bool v4;
  return parseIP(s, b, v4);
}

}  // namespace

TrustedProxies::TrustedProxies(std::string_view list) {
  size_t i = 0;
  // With <= the text after the last comma is handled too, even when empty; i then becomes size + 1
  // and the loop ends. An empty list makes one pass with an empty item and adds nothing.
  while (i <= list.size()) {
    size_t comma = list.find(',', i);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = trim(list.substr(i, comma - i));
    if (!item.empty()) {
      size_t slash = item.find('/');
      Net n{};
      // Without a slash, substr(0, npos) takes the whole item, and the full width set below makes
      // it match that single address.
      if (parseIP(item.substr(0, slash), n.addr, n.v4)) {
        int maxBits = n.v4 ? 32 : 128;
        n.bits = maxBits;
        if (slash != std::string_view::npos)
          n.bits = std::clamp(std::atoi(std::string(item.substr(slash + 1)).c_str()), 0, maxBits);
        nets_.push_back(n);
      } else {
        // An entry that does not parse is logged and skipped; the other entries still count.
        logging::Warn("middleware: ignoring trusted proxy entry", {{"entry", std::string(item)}});
      }
    }
    i = comma + 1;
  }
}

bool TrustedProxies::Contains(std::string_view ip) const {
  unsigned char b[16];
  bool v4;
  if (!parseIP(ip, b, v4)) return false;
  for (const auto& n : nets_) {
    if (n.v4 != v4) continue;
    // Whole bytes are compared first, then the leftover bits. A /20 gives full = 2 and rem = 4, so
    // two bytes must be equal and the third is compared under the mask 0xf0.
    int full = n.bits / 8, rem = n.bits % 8;
    if (std::memcmp(b, n.addr, full) != 0) continue;
    // The test of rem must come first: a /128 has full = 16 and rem = 0, and b[16] would lie past
    // the end of the array.
    if (rem && ((b[full] ^ n.addr[full]) & (0xff << (8 - rem)) & 0xff)) continue;
    return true;
  }
  return false;
}

std::string ClientIP(const http::Request& req, const TrustedProxies& trusted) {
  std::string conn = req.RemoteIP();
  if (trusted.Empty() || !trusted.Contains(conn)) return conn;
  // These single-value headers win over X-Forwarded-For. A value that is not an address is passed
  // over, and the next source is tried.
  for (const char* h : {"True-Client-IP", "X-Real-IP"}) {
    std::string v(trim(req.headers.Get(h)));
    if (!v.empty() && isIP(v)) return v;
  }
  // X-Forwarded-For: walk from the right past our own proxies; the first other hop is the client.
  std::vector<std::string> hops;
  // The header may occur on several lines; joining their values in order makes them one list,
  // whose right end was added by the nearest proxy.
  for (const auto& line : req.headers.Values("X-Forwarded-For")) {
    size_t i = 0;
    while (i <= line.size()) {
      size_t c = line.find(',', i);
      if (c == std::string::npos) c = line.size();
      hops.emplace_back(trim(std::string_view(line).substr(i, c - i)));
      i = c + 1;
    }
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    // A hop that is not an address, an empty one included, ends the walk: nothing further left is
    // believed, and the connection's address is used.
    if (!isIP(*it)) return conn;
    if (!trusted.Contains(*it)) return *it;
  }
  // Reached when there was no hop at all or when each of them is one of our own proxies.
  return conn;
}

HostPort splitHostPortLoose(std::string_view address) {
  HostPort out;
  // The last colon is the one before the port, since an IPv6 host has colons of its own:
  // "[::1]:80" splits into "[::1]" and "80", and the brackets are then taken off.
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    out.host = std::string(address);
    return out;
  }
  std::string_view host = address.substr(0, colon);
  if (!host.empty() && host.back() == ']') host.remove_suffix(1);
  if (!host.empty() && host.front() == '[') host.remove_prefix(1);
  out.host = std::string(host);
  out.port = std::string(address.substr(colon + 1));
  out.ok = true;
  return out;
}

std::string clientIPString(const http::Request& req, const TrustedProxies& trusted) {
  const HostPort remote = splitHostPortLoose(req.remoteAddr);
  // Both conditions guard the headers: an address without a port has ok = false, so its headers
  // are ignored and the result is "".
  if (remote.ok && trusted.Contains(remote.host)) {
    const std::string xffHeader = req.headers.Get("X-Forwarded-For");
    if (std::string_view xff = xffHeader; !xff.empty()) {
      const size_t comma = xff.find(',');
      // With no comma, or one at the very start, the whole value (trimmed) is the answer.
      if (comma != std::string_view::npos && comma > 0) xff = xff.substr(0, comma);
      return std::string(trim(xff));
    }
    const std::string real = req.headers.Get("X-Real-IP");
    if (!real.empty()) return std::string(trim(real));
  }
  return remote.ok ? remote.host : "";
}

}  // namespace auth
