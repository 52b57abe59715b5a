// The accounting service's wire: one libcurl exchange per request, a bounded time and body, no
// redirects followed; the answer's headers kept by lower-case name.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "http/curl_capture.h"
#include "xero/client.h"

namespace xero {
namespace {

// 10u << 20 is 10 × 1,048,576 = 10,485,760 bytes, the limit given to the body collector.
constexpr size_t kMaxBody = 10u << 20;

class CurlTransport final : public Transport {
 public:
  Answer Send(const Exchange& e) override {
    Answer a;
    // The handle frees itself on every return; the header list does not and is freed by hand after
    // the transfer.
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
      a.error = "curl init failed";
      return a;
    }
    // An empty "Expect:" stops libcurl from adding its own and waiting for a 100 Continue before
    // larger bodies.
    curl_slist* hdrs = curl_slist_append(nullptr, "Expect:");
    for (const auto& [k, v] : e.headers) hdrs = curl_slist_append(hdrs, (k + ": " + v).c_str());
    curl_easy_setopt(c.get(), CURLOPT_URL, e.url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, e.method.c_str());
    if (e.method == "POST" || e.method == "PUT" || !e.body.empty()) {
      // libcurl keeps this pointer without copying, so e.body must stay unchanged until the
      // transfer ends.
      curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, e.body.data());
      curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.body.size()));
    }
    if (e.method == "GET") curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &http::CurlCollectBody<kMaxBody>);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, &http::CurlCollectHeader);
    curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &a.headers);
    // libcurl reads 0 as no time limit, so a zero or negative timeout becomes 1 ms.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, e.timeout.count())));
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    CURLcode rc = curl_easy_perform(c.get());
    curl_slist_free_all(hdrs);
    // Only transport failures land here, and partial data is dropped; an HTTP 429 or 503 is
    // CURLE_OK and returns with its status and body.
    if (rc != CURLE_OK) {
      a.error = curl_easy_strerror(rc);
      a.body.clear();
      a.headers.clear();
      return a;
    }
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &a.status);
    return a;
  }
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace xero
