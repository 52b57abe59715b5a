/*
 * Drives the SES webhook handler end to end by posting signed SNS envelopes straight into it and
 * checking the HTTP status and the rows left in the database. A test environment starts a Python
 * HTTPS server in a child process, points the configuration at one topic and at that server's
 * address, and signs envelopes with the server's own key. The handler then fetches the certificate
 * from that server, so a post exercises the topic check, the certificate fetch, the signature
 * check and the database writes together. The server logs the paths it serves, which lets a test
 * show that a fetch did or did not happen. The envelope's signed fields must be final before the
 * signature is made, and tests of refusal work by altering them afterwards.
 */
#include "handler/mail/ses_webhook.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "mailer/smtp_server_testing.h"  // loopback sockets and process helpers

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "runtime/encoding.h"

using namespace handler;

namespace {

// The arguments are read by position (directory, port, certificate, key, log), so their order has
// to match the execl call in CertHost. The program changes into the served directory before
// answering, which makes "/cert.pem" resolve to a file there. Request paths are appended to the
// log as plain lines.
constexpr const char* kHTTPSServer = R"PY(
import http.server, ssl, sys, os
d, port, cert, key, log = sys.argv[1:6]
os.chdir(d)
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        with open(log, "a") as f:
            f.write(self.path + "\n")
srv = http.server.HTTPServer(("127.0.0.1", int(port)), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
srv.serve_forever()
)PY";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A loopback HTTPS server of files (the signing certificate, a subscription page) that logs what
// was fetched; its own certificate is also the one that signs the test messages.
struct CertHost {
  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
  CertHost() {
    // The process id keeps parallel test processes apart. Within one process the name is the same
    // for each instance, so one host has to be destroyed before the next is built; copy_file below
    // throws when its target exists.
    dir = std::filesystem::temp_directory_path() / ("tb-sns-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "www");
    // The alternative name carries the IP address because clients check an address in the URL
    // against that field. The certificate is self-signed, so the same file can serve as the trust
    // root.
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl failed");
    std::filesystem::copy_file(dir / "cert.pem", dir / "www" / "cert.pem");
    std::ofstream(dir / "www" / "confirm") << "ok";
    std::ofstream(dir / "server.py") << kHTTPSServer;
    std::ofstream(dir / "log").flush();
    // The address starts zeroed, so bind asks for port 0 and the kernel picks a free one;
    // getsockname then reads which. The socket is closed so that the child can listen on that
    // port.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    port = ntohs(a.sin_port);
    pid = ::fork();
    // In the child, execl does not return when it succeeds. The exit after it is reached on
    // failure and skips the parent's destructors and test output.
    if (pid == 0) {
      std::string p = std::to_string(port);
      ::execl("/usr/bin/python3", "python3", (dir / "server.py").c_str(), (dir / "www").c_str(), p.c_str(),
              (dir / "cert.pem").c_str(), (dir / "key.pem").c_str(), (dir / "log").c_str(), nullptr);
      ::_exit(127);
    }
    // Waits until the server accepts a connection, at most about 10 seconds of sleep (200 tries of
    // 50 ms). A fresh socket is used for each try, since one whose connect failed is not reusable
    // portably.
    for (int i = 0; i < 200; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM, 0);
      a.sin_port = htons(static_cast<uint16_t>(port));
      bool ok = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(c);
      if (ok) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The child is stopped and reaped before its directory goes, so it cannot write to the log
  // during the removal.
  ~CertHost() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
  std::string fetched() const { return slurp((dir / "log").string()); }
  // Signs the text with the server's private key and gives the signature in base64, the form the
  // envelope carries.
  std::string sign(const std::string& text, const EVP_MD* md) const {
    FILE* f = std::fopen((dir / "key.pem").c_str(), "r");
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t n = 0;
    EVP_DigestSignInit(ctx, nullptr, md, nullptr, key);
    // A null output buffer asks for the largest signature size, 256 bytes for this 2048-bit key.
    // The second call writes the bytes and sets n to the length used, hence the substr at the end.
    EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string sig(n, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return runtime::base64Encode(sig.substr(0, n));
  }
};

const std::string kTopic = "arn:aws:sns:ap-southeast-2:123456789012:ses-bounces";

struct Env : tenancytest::Fixture {
  CertHost host;
  // Built from the host's certificate file, so host must stay declared above it: members are
  // initialised in declaration order.
  SNSVerifier verifier{(host.dir / "cert.pem").string()};
  Env() {
    cfg.SNSTopicARN = kTopic;
    cfg.SNSCertHostPattern = R"(127\.0\.0\.1)";
  }
  // A signed Notification envelope around an SES notification.
  nlohmann::json notification(const nlohmann::json& ses, const std::string& version = "2") {
    nlohmann::json e = {{"Type", "Notification"},
                        {"MessageId", "m-1"},
                        {"TopicArn", kTopic},
                        {"Message", ses.dump()},
                        {"Timestamp", "2026-03-01T00:00:00.000Z"},
                        {"SignatureVersion", version},
                        {"SigningCertURL", host.url("/cert.pem")}};
    std::string text;
    // The signed text is a name line and a value line per field, in this fixed order, for example
    // "MessageId\nm-1\n". Subject is skipped because the envelope has none. The signature is added
    // afterwards and is not part of the text.
    for (const char* k : {"Message", "MessageId", "Subject", "Timestamp", "TopicArn", "Type"})
      if (e.contains(k)) text += std::string(k) + "\n" + e[k].get<std::string>() + "\n";
    // Signature version 1 means SHA-1 and version 2 means SHA-256; the digest has to follow the
    // version the envelope claims.
    e["Signature"] = host.sign(text, version == "1" ? EVP_sha1() : EVP_sha256());
    return e;
  }
  // Calls the handler directly, without a router, and gives the status it set.
  int post(const nlohmann::json& e) {
    http::Request req;
    req.method = "POST";
    req.body = e.dump();
    http::Response res;
    SESWebhook(h, verifier, req, res);
    return res.status;
  }
};

// The extra braces around the recipient make an array holding one object, which is the shape the
// handler receives from SES.
nlohmann::json bounce(const std::string& type, const std::string& addr) {
  return {{"notificationType", "Bounce"},
          {"bounce",
           {{"bounceType", type},
            {"bounceSubType", "General"},
            {"bouncedRecipients", {{{"emailAddress", addr}, {"status", "5.1.1"}}}}}},
          {"mail", {{"messageId", "ses-1"}, {"source", "mail@tb.example"}, {"commonHeaders", {{"subject", "Rent"}}}}}};
}

}  // namespace

TEST(SESWebhook, SignedReportsFlagTenantsOfEveryOwner) {
  Env f;
  std::string other = f.t.AddOwner("b@example.com");
  std::string a = f.tenant(f.owner, "Ann", "ann@x.nz"), b = f.tenant(other, "Ann B", "ANN@x.nz"),
              t = f.tenant(f.owner, "Tim", "tim@x.nz"), c = f.tenant(f.owner, "Cy", "cy@x.nz");
  EXPECT_EQ(f.post(f.notification(bounce("Permanent", "Ann@X.nz"))), 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_bounces WHERE recipient = 'ann@x.nz' AND bounce_type = 'Permanent' "
                    "AND subject = 'Rent' AND raw_json LIKE '%TopicArn%'"),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email_bounced = 1 AND email_bounce_reason = 'General'"), 2);

  // Signed as version 1 to cover the SHA-1 path. A transient bounce is recorded, but the tenant is
  // not flagged.
  EXPECT_EQ(f.post(f.notification(bounce("Transient", "tim@x.nz"), "1")), 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_bounces WHERE recipient = 'tim@x.nz'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1 AND email_bounced = 1", {t}), 0);

  nlohmann::json complaint = {
      {"notificationType", "Complaint"},
      {"complaint", {{"complaintFeedbackType", "abuse"}, {"complainedRecipients", {{{"emailAddress", "cy@x.nz"}}}}}},
      {"mail", {{"messageId", "ses-2"}}}};
  EXPECT_EQ(f.post(f.notification(complaint)), 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1 AND email_bounce_reason = 'spam complaint: abuse'",
                    {c}),
            1);

  // A second permanent bounce keeps the first reason.
  auto again = bounce("Permanent", "ann@x.nz");
  // The new diagnostic text gives the handler something else it could store as the reason; the
  // count of 2 shows that both tenants still carry 'General'.
  again["bounce"]["bouncedRecipients"][0]["diagnosticCode"] = "smtp; 550 no such user";
  EXPECT_EQ(f.post(f.notification(again)), 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email_bounce_reason = 'General'"), 2);
  (void)a;
  (void)b;
}

TEST(SESWebhook, RefusesWhatTheTopicDidNotSign) {
  Env f;
  const long long before = f.count("SELECT COUNT(*) FROM email_bounces");
  // Another topic: refused before any certificate is fetched.
  auto e = f.notification(bounce("Permanent", "ann@x.nz"));
  // Changing the topic breaks the signature too, so the 403 alone would not show which check
  // refused. The empty fetch log does.
  e["TopicArn"] = "arn:aws:sns:ap-southeast-2:123456789012:other";
  EXPECT_EQ(f.post(e), 403);
  EXPECT_EQ(f.host.fetched(), "");
  // A changed message under the old signature; a certificate from a host the pattern refuses.
  e = f.notification(bounce("Permanent", "ann@x.nz"));
  e["Message"] = bounce("Permanent", "bo@x.nz").dump();
  EXPECT_EQ(f.post(e), 403);
  e = f.notification(bounce("Permanent", "ann@x.nz"));
  // The URL is not part of the signed text, so the signature still holds and the port is the real
  // one. The host name alone is what the pattern rejects.
  e["SigningCertURL"] = "https://localhost:" + std::to_string(f.host.port) + "/cert.pem";
  EXPECT_EQ(f.post(e), 403);
  // With no topic configured, even a correctly signed envelope is refused.
  f.cfg.SNSTopicARN.clear();
  EXPECT_EQ(f.post(f.notification(bounce("Permanent", "ann@x.nz"))), 403);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_bounces"), before);
  http::Request bad;
  // Unparseable JSON is answered with 400, distinct from the 403 of an envelope that parses but is
  // refused.
  bad.body = "{not json";
  http::Response res;
  SESWebhook(f.h, f.verifier, bad, res);
  EXPECT_EQ(res.status, 400);
}

TEST(SESWebhook, ConfirmsTheSubscription) {
  Env f;
  nlohmann::json e = {{"Type", "SubscriptionConfirmation"},
                      {"MessageId", "m-2"},
                      {"TopicArn", kTopic},
                      {"Message", "confirm"},
                      {"SubscribeURL", f.host.url("/confirm")},
                      {"Token", "tok"},
                      {"Timestamp", "2026-03-01T00:00:00.000Z"},
                      {"SignatureVersion", "2"},
                      {"SigningCertURL", f.host.url("/cert.pem")}};
  std::string text;
  // A confirmation signs a different set of fields than a notification: SubscribeURL and Token are
  // in, Subject is not. All of them are present here, so no test for a missing key is needed.
  for (const char* k : {"Message", "MessageId", "SubscribeURL", "Timestamp", "Token", "TopicArn", "Type"})
    text += std::string(k) + "\n" + e[k].get<std::string>() + "\n";
  e["Signature"] = f.host.sign(text, EVP_sha256());
  EXPECT_EQ(f.post(e), 200);
  // The log is read right after the post returns, so the handler has to visit the subscription
  // link before it answers.
  EXPECT_NE(f.host.fetched().find("/confirm"), std::string::npos);
}
