// The object-storage store: file names for Content-Disposition, SigV4 presigning against the
// published example, and a round trip through an S3-compatible server on loopback.
#include "store/s3/s3store.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace s3store {
namespace {

using namespace std::chrono;

TEST(SanitiseFilename, MakesNamesSafeInsideTheQuotedParameter) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"\xE2\x80\x9CLease\xE2\x80\x9D \xE2\x80\x94 2025.pdf", "'Lease' - 2025.pdf"},
      {"it\xE2\x80\x99s \xE2\x80\x98ok\xE2\x80\x99 \xE2\x80\x93 done\xE2\x80\xA6", "it's 'ok' - done..."},
      {"say \"hi\".txt", "say _hi_.txt"},
      {"Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.pdf", "Caf_ r_sum_.pdf"},  // one "_" per character
      {"\xF0\x9F\x8F\xA0 house.jpg", "_ house.jpg"},
      {"a/b\\c.pdf", "a_b_c.pdf"},
      {"tab\there\r\n", "tab_here__"},
      {"", "download"},
      {"!#$%&'()*+,-.:;<=>?@[]^_`{|}~ OK", "!#$%&'()*+,-.:;<=>?@[]^_`{|}~ OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitiseFilename(c.in), c.want) << c.in;
}

TEST(Presign, MatchesThePublishedSignatureExample) {
  // The query-string example of the SigV4 documentation: GET examplebucket/test.txt, us-east-1,
  // 2013-05-24 00:00:00 UTC, valid 86400 seconds.
  Address a{"https", "examplebucket.s3.amazonaws.com", "/test.txt"};
  std::string url =
      PresignURL("GET", a, "us-east-1", "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                 sys_days{2013y / 5 / 24}, seconds(86400), {});
  EXPECT_EQ(url,
            "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
            "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
            "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
            "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(Presign, AddressesAndSettings) {
  Options o{"ap-southeast-2", "docs-bucket", "AK", "SK"};
  EXPECT_EQ(BucketURL(o), "https://docs-bucket.s3.ap-southeast-2.amazonaws.com/");
  auto a = ObjectAddress(o, "owner/docs/id/My file \xC3\xBC.pdf");
  EXPECT_EQ(a.host, "docs-bucket.s3.ap-southeast-2.amazonaws.com");
  EXPECT_EQ(a.path, "/owner/docs/id/My%20file%20%C3%BC.pdf");
  o.endpoint = "http://127.0.0.1:9000/";
  EXPECT_EQ(BucketURL(o), "http://127.0.0.1:9000/docs-bucket");
  EXPECT_EQ(ObjectAddress(o, "a/b").path, "/docs-bucket/a/b");
  // A download link names the file, sanitised, in the signed response header override.
  auto c = Client::New(o);
  std::string url = c->PresignGet("a/b", "Say \"hi\".pdf");
  EXPECT_NE(url.find("response-content-disposition=attachment%3B%20filename%3D%22Say%20_hi_.pdf%22"), std::string::npos)
      << url;
  EXPECT_NE(url.find("X-Amz-Expires=7200"), std::string::npos);
  EXPECT_NE(c->PresignGetInline("a/b", "x.pdf").find("inline%3B"), std::string::npos);
  EXPECT_NE(c->PresignPut("a/b", "application/pdf").find("X-Amz-SignedHeaders=content-type%3Bhost"), std::string::npos);
  EXPECT_THROW(Client::New(Options{"", "b", "k", "s"}), store::DocumentError);
}

// ---- against the S3-compatible test server ----

struct Http {
  long status = 0;
  std::string body;
  std::string disposition;
};

size_t collect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}
size_t header(char* p, size_t s, size_t n, void* u) {
  std::string line(p, s * n);
  if (line.size() > 20 && strncasecmp(line.c_str(), "content-disposition:", 20) == 0) {
    std::string v = line.substr(20);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    *static_cast<std::string*>(u) = v;
  }
  return s * n;
}

// A browser's request to a presigned URL.
Http browser(const std::string& method, const std::string& url, const std::string& body = {},
             const std::string& contentType = {}) {
  Http out;
  CURL* c = curl_easy_init();
  curl_slist* h = nullptr;
  if (!contentType.empty()) h = curl_slist_append(h, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &out.disposition);
  if (method == "PUT") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return out;
}

class S3Server : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* f = std::getenv("TB_TEST_S3_URL_FILE");
    std::string url;
    if (f) std::getline(std::ifstream(f), url);
    ASSERT_FALSE(url.empty()) << "no S3 test server (run through ctest, fixture s3)";
    // The test server knows the access key pair S3RVER/S3RVER.
    opts_ = Options{"ap-southeast-2", "tallowbrook-test", "S3RVER", "S3RVER", url};
    client_ = Client::New(opts_);
  }
  Options opts_;
  std::unique_ptr<Client> client_;
};

TEST_F(S3Server, ObjectsRoundTripAndMissingOnesAreNamed) {
  std::string key = store::ObjectKey("owner-1", "doc-1", "Lease agreement \xC3\xBC.pdf");
  std::string data("%PDF-1.7\n\0\x01\xff binary", 20);
  client_->PutObject(key, "application/pdf", data);
  EXPECT_EQ(client_->GetObject(key), data);
  client_->Delete(key);
  try {
    client_->GetObject(key);
    ADD_FAILURE() << "a deleted object was read";
  } catch (const store::DocumentNotFound& e) {
    EXPECT_EQ(std::string(e.what()).rfind("s3store: get object \"" + key + "\": NoSuchKey", 0), 0u) << e.what();
  }
}

// An object read in pieces as it arrives: its length told once before the first piece (an empty
// object's too), its bytes whole and in order; a missing one is named as GetObject names it,
// before any piece; a piece that throws ends the read with its exception.
TEST_F(S3Server, ObjectsAreReadInPiecesAsTheyArrive) {
  std::string key = store::ObjectKey("owner-1", "doc-9", "photos.bin");
  std::string data;
  for (int i = 0; data.size() < 2000000; ++i) data += std::to_string(i * 31) + ",";
  const std::string emptyKey = store::ObjectKey("owner-1", "doc-9", "empty.bin");
  client_->PutObject(key, "application/octet-stream", data);
  client_->PutObject(emptyKey, "application/octet-stream", "");
  for (const auto& [k, want] : std::vector<std::pair<std::string, std::string>>{{key, data}, {emptyKey, ""}}) {
    std::string got;
    std::vector<std::uint64_t> told;
    size_t readBeforeLength = 0;
    client_->ReadObject(
        k,
        [&](std::uint64_t n) {
          told.push_back(n);
          readBeforeLength = got.size();
        },
        [&](std::string_view p) { got.append(p); });
    EXPECT_TRUE(got == want) << k << ": " << got.size();
    EXPECT_EQ(told, std::vector<std::uint64_t>{want.size()}) << k;
    EXPECT_EQ(readBeforeLength, 0u) << k;
  }
  std::string got;
  size_t pieces = 0;
  client_->ReadObject(key, [&](std::string_view p) {
    got.append(p);
    ++pieces;
  });
  EXPECT_TRUE(got == data) << got.size();
  EXPECT_GT(pieces, 1u);
  pieces = 0;
  EXPECT_THROW(client_->ReadObject(key,
                                   [&](std::string_view) {
                                     ++pieces;
                                     throw std::runtime_error("the client is gone");
                                   }),
               std::runtime_error);
  EXPECT_EQ(pieces, 1u);
  client_->Delete(key);
  try {
    client_->ReadObject(key, [&](std::string_view) { ++pieces; });
    ADD_FAILURE() << "a deleted object was read";
  } catch (const store::DocumentNotFound& e) {
    EXPECT_EQ(std::string(e.what()).rfind("s3store: get object \"" + key + "\": NoSuchKey", 0), 0u) << e.what();
  }
  EXPECT_EQ(pieces, 1u);
}

TEST_F(S3Server, PresignedPutThenGetRoundTripsAFile) {
  std::string key = store::ObjectKey("owner-2", "doc-2", "photo.jpg");
  std::string data = "\xFF\xD8\xFF a small jpeg";
  Http put = browser("PUT", client_->PresignPut(key, "image/jpeg"), data, "image/jpeg");
  ASSERT_EQ(put.status, 200) << put.body;
  Http get = browser("GET", client_->PresignGet(key, "My \xE2\x80\x9Cphoto\xE2\x80\x9D.jpg"));
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(get.body, data);
  EXPECT_EQ(get.disposition,
            "attachment; filename=\"My 'photo'.jpg\"; filename*=UTF-8''My%20%E2%80%9Cphoto%E2%80%9D.jpg");
  EXPECT_EQ(client_->GetObject(key), data);
}

TEST_F(S3Server, ExpiredPresignedURLIsRefused) {
  std::string key = store::ObjectKey("owner-3", "doc-3", "old.txt");
  client_->PutObject(key, "text/plain", "old");
  runtime::FakeClock past(system_clock::now() - hours(2) - minutes(1));
  Options o = opts_;
  o.clock = &past;
  auto stale = Client::New(o);
  Http get = browser("GET", stale->PresignGet(key, "old.txt"));
  EXPECT_EQ(get.status, 403);
  EXPECT_NE(get.body.find("Request has expired"), std::string::npos) << get.body;
  // Made an hour and fifty-nine minutes ago, it still works.
  past.Advance(minutes(2));
  EXPECT_EQ(browser("GET", stale->PresignGet(key, "old.txt")).status, 200);
}

TEST_F(S3Server, RetentionWithoutObjectLockFailsAndTheBucketIsChecked) {
  std::string key = store::ObjectKey("owner-4", "doc-4", "signed.pdf");
  client_->PutObject(key, "application/pdf", "signed");
  try {
    client_->SetRetention(key, system_clock::now() + hours(24 * 365));
    ADD_FAILURE() << "retention reported as set on a server without object lock";
  } catch (const store::DocumentError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("s3store: set retention on \"" + key + "\": ", 0), 0u) << e.what();
  }
  EXPECT_EQ(CheckBucket(opts_), std::nullopt);
  Options missing = opts_;
  missing.bucket = "no-such-bucket";
  EXPECT_EQ(CheckBucket(missing), "bucket not found (404)");
  Options down = opts_;
  down.endpoint = "http://127.0.0.1:1";
  EXPECT_TRUE(CheckBucket(down).has_value());
  EXPECT_THROW(Client::New(down)->PutObject(key, "text/plain", "x"), store::DocumentError);
}

}  // namespace
}  // namespace s3store
