// The instance's outer defences seen from outside: the TLS suites it offers, and the internal
// endpoints answering with the security headers and logged like every other request.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "instance.h"

using namespace tbtest;

namespace {

// A TLS 1.2-only handshake offering exactly the given OpenSSL cipher list; CURLE_OK when the
// server took one of them.
CURLcode handshakeTLS12(Instance& in, const std::string& ciphers) {
  CURL* c = curl_easy_init();
  std::string url = in.BaseURL() + "/healthz";
  std::string resolve = "tallowbrook:" + std::to_string(in.Port()) + ":127.0.1.120";
  curl_slist* res = curl_slist_append(nullptr, resolve.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, res);
  curl_easy_setopt(c, CURLOPT_CAINFO, in.CAFile().c_str());
  curl_easy_setopt(c, CURLOPT_SSLVERSION,
                   static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_CIPHER_LIST, ciphers.c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(res);
  curl_easy_cleanup(c);
  return rc;
}

}  // namespace

TEST(Hardening, TLS12OffersOnlyForwardSecretAEADSuites) {
  // Its database starts migrated: the test is about the running server.
  Instance in(Options{.migrated = true});
  in.Start();
  for (const char* ok : {"ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256",
                         "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384",
                         "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305"})
    EXPECT_EQ(handshakeTLS12(in, ok), CURLE_OK) << ok;
  for (const char* refused :
       {"ECDHE-ECDSA-AES128-SHA256:ECDHE-RSA-AES128-SHA256", "ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES256-SHA",
        "AES128-GCM-SHA256:AES256-GCM-SHA384", "DHE-RSA-AES128-GCM-SHA256", "AES128-SHA"})
    EXPECT_NE(handshakeTLS12(in, refused), CURLE_OK) << refused;
}

TEST(Hardening, InternalEndpointsCarryTheSecurityHeadersAndAreLogged) {
  // Its database starts migrated: the test is about the running server.
  Instance in(Options{.migrated = true});
  in.Start();
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  for (auto c : {Case{"GET", "/internal/update-status", 200}, Case{"GET", "/internal/docs/x%2Fy.pdf", 403},
                 Case{"GET", "/internal/upload", 405}}) {
    auto r = in.Request(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.Header("X-Frame-Options"), "DENY") << c.path;
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_FALSE(r.Header("Content-Security-Policy").empty()) << c.path;
    EXPECT_FALSE(r.Header("Strict-Transport-Security").empty()) << c.path;
    const std::string line = std::string("\"") + c.method + " https://tallowbrook:" + std::to_string(in.Port()) +
                             c.path + " HTTP/1.1\" from 127.0.0.1 - " + std::to_string(c.status);
    std::string out;
    for (int i = 0; i < 50 && (out = in.Output()).find(line) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}
