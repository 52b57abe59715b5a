// libcurl exchange of the bank clients.
#include "bankfeed/http.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <memory>

namespace bankfeed {
namespace {

// Performs a single blocking HTTP exchange through a libcurl easy handle and supplies the encoders
// for the URLs and forms that go into it. Send hands libcurl two callbacks: collect gathers the
// body through a Sink, and header picks out the redirect target, both writing straight into the
// response that Send returns. Failures come back as text in error, with the body empty and status
// left at 0. FormEncode builds on Escape; Origin stands alone.
struct Sink {
  std::string* out;
  bool over = false;
};

size_t collect(char* p, size_t s, size_t n, void* u) {
  auto* k = static_cast<Sink*>(u);
  size_t len = s * n;
  // A body of exactly kMaxBody still passes. The flag is needed because libcurl reports the abort
  // only as a generic write error.
  if (k->out->size() + len > kMaxBody) {
    k->over = true;
    return 0;  // ends the transfer
  }
  k->out->append(p, len);
  return len;
}

size_t header(char* p, size_t s, size_t n, void* u) {
  std::string_view line(p, s * n);
  if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    line.remove_prefix(9);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    *static_cast<std::string*>(u) = std::string(line);
  }
  return s * n;
}

}  // namespace

HttpResponse Send(const Context& ctx, HttpRequest req) {
  HttpResponse a;
  auto timeout = req.timeout;
  if (ctx.deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*ctx.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      a.error = "context deadline exceeded";
      return a;
    }
    timeout = std::min(timeout, left);
  }
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    a.error = "curl init failed";
    return a;
  }
  curl_slist* hdrs = nullptr;
  for (const auto& [k, v] : req.headers) hdrs = curl_slist_append(hdrs, (k + ": " + v).c_str());
  // A name with nothing after the colon removes libcurl's own Expect header, so it does not wait
  // for a 100 Continue before sending a larger body.
  hdrs = curl_slist_append(hdrs, "Expect:");
  Sink sink{&a.body};
  curl_easy_setopt(c.get(), CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (req.method != "GET") {
    // libcurl keeps only this pointer, so req.body has to stay unchanged until the transfer ends;
    // the explicit size lets it hold NUL bytes.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &a.location);
  // Zero would mean no time limit to libcurl, so the value is at least 1 ms.
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long>(1, timeout.count())));
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(c.get());
  curl_slist_free_all(hdrs);
  // Tested before rc, which is also an error here and would give a less telling message.
  if (sink.over) {
    a.error = "response body exceeds 10 MiB";
    a.body.clear();
    return a;
  }
  if (rc != CURLE_OK) {
    a.error = curl_easy_strerror(rc);
    a.body.clear();
    return a;
  }
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

std::string Escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& kv) {
  auto enc = [](std::string_view s) {
    std::string e = Escape(s), out;
    for (size_t i = 0; i < e.size(); ++i) {
      // Escape writes a literal % as %25, so %20 can only stem from a space: "a b" becomes
      // "a%20b", then "a+b".
      if (e.compare(i, 3, "%20") == 0) {
        out += '+';
        i += 2;
      } else {
        out += e[i];
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [k, v] : kv) {
    if (!out.empty()) out += '&';
    out += enc(k) + "=" + enc(v);
  }
  return out;
}

std::string Origin(std::string_view url) {
  auto p = url.find("://");
  if (p == std::string_view::npos || p == 0) return {};
  auto end = url.find_first_of("/?#", p + 3);
  std::string o(url.substr(0, end));
  std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return std::tolower(c); });
  if (o.size() == p + 3) return {};
  return o;
}

}  // namespace bankfeed
