// A stored file downloaded from outside, on the cloud edition on PostgreSQL and on SQLite: a
// tradesperson's invoice of several megabytes, sent through the job portal as a tradesperson sends
// one, downloaded by the landlord byte for byte with its length, type and name; with the object
// storage breaking off early, an answer that never looks whole; and eight downloads at once in
// little memory.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "process_memory.h"

using namespace cloudtest;

namespace storedfilestest {

// A file of n bytes that starts as a PDF does: numbers after the signature, so a piece out of
// place shows (and no NUL byte, which a form post cannot carry here).
std::string pdfOf(size_t n) {
  std::string b = "%PDF-1.4\n";
  for (size_t i = 0; b.size() < n; ++i) b += std::to_string(i * 7919) + (i % 16 == 15 ? "\n" : " ");
  b.resize(n);
  return b;
}

// A TCP relay on loopback in front of the object storage server. Each storage call is a connection
// of its own; while cutAfter is set, an answer to a GET of a stored document is cut after that
// many of its bytes (head included): the connection is closed as a failing service would.
class CuttingRelay {
 public:
  explicit CuttingRelay(const std::string& upstreamURL) {
    const std::regex url(R"(^https?://([0-9.]+):(\d+))");
    std::smatch m;
    if (!std::regex_search(upstreamURL, m, url)) throw std::runtime_error("relay: upstream " + upstreamURL);
    upstreamHost_ = m[1];
    upstreamPort_ = std::stoi(m[2]);
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0)
      throw std::runtime_error("relay: listen");
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accepting_ = std::thread([this] { acceptLoop(); });
  }
  ~CuttingRelay() {
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    accepting_.join();
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& t : relays_) t.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // 0: answers pass whole.
  std::atomic<size_t> cutAfter{0};

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      relays_.emplace_back([this, client] { relay(client); });
    }
  }
  void relay(int client) {
    const int up = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
    inet_pton(AF_INET, upstreamHost_.c_str(), &a.sin_addr);
    if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(up);
      ::close(client);
      return;
    }
    std::string request;  // the first bytes the client sent: its request line
    size_t answered = 0, cut = 0;
    char buf[16384];
    for (bool open = true; open && !stopping_;) {
      pollfd ps[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
      if (poll(ps, 2, 200) < 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(ps[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int from = i == 0 ? client : up, to = i == 0 ? up : client;
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        size_t send = static_cast<size_t>(n);
        if (i == 0 && request.size() < 512) {
          request.append(buf, send);
          if (request.starts_with("GET ") && request.find("/docs/") < request.find("\r\n")) cut = cutAfter.load();
        }
        if (i == 1 && cut > 0) {
          if (answered + send >= cut) {
            send = cut - answered;
            open = false;
          }
          answered += send;
        }
        for (size_t off = 0; off < send;) {
          const ssize_t w = ::send(to, buf + off, send - off, MSG_NOSIGNAL);
          if (w <= 0) {
            open = false;
            break;
          }
          off += static_cast<size_t>(w);
        }
      }
    }
    ::close(up);
    ::close(client);
  }

  std::string upstreamHost_;
  int upstreamPort_ = 0;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accepting_;
  std::mutex mu_;
  std::vector<std::thread> relays_;
};

std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch m;
  const std::string copy = text;
  return std::regex_search(copy, m, std::regex(pattern)) ? m[1].str() : "";
}

// The landlord's form post, with the session's CSRF token.
Answer postForm(CloudNode& node, const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
  fields.push_back({"_csrf", node.jar["tb_csrf"]});
  return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
}

// A landlord with a property and a maintenance job assigned to a tradesperson, who signs up from
// the mailed invitation and sends an invoice for the job: the landlord's download path of it.
std::string invoiceSent(CloudNode& node, mailtest::SMTPServer& smtp, const std::string& invoice) {
  signUpOwner(node, smtp, "lana@example.com", "Lana Lord");
  Answer made = postForm(node, "/app/properties",
                         {{"address_line1", "12 Main Road"}, {"city", "Christchurch"}, {"postcode", "8011"}});
  EXPECT_EQ(made.status, 303) << made.body.substr(0, 300);
  const size_t mailsBefore = smtp.deliveries().size();
  made = postForm(node, "/app/tradies",
                  {{"full_name", "Fixer Fred"},
                   {"email", "fix@x.nz"},
                   {"contact_type_select", "__custom__"},
                   {"contact_type", "Plumber"}});
  EXPECT_EQ(made.status, 303) << made.body.substr(0, 300);
  const Answer form = node.call("GET", "/app/maintenance/new");
  const std::string property = firstMatch(form.body, R"re(name="property_id"[^]*?<option value="([0-9a-f-]{36})")re"),
                    tradie = firstMatch(form.body, R"re(name="tradie_id"[^]*?<option value="([0-9a-f-]{36})")re");
  EXPECT_FALSE(property.empty() || tradie.empty()) << form.body.substr(0, 600);
  made = postForm(node, "/app/maintenance",
                  {{"title", "Leaking tap"},
                   {"description", "Kitchen tap drips"},
                   {"priority", "normal"},
                   {"property_id", property},
                   {"tradie_id", tradie}});
  EXPECT_EQ(made.status, 303) << made.body.substr(0, 300);

  const std::string token =
      mailtest::AwaitMatch(smtp, std::regex(R"(/tradie/register\?token=([^\s"<>&]+))"), mailsBefore);
  EXPECT_FALSE(token.empty()) << "no invitation mail";
  Applicant fred{node, {}};
  Answer in = fred.post("/tradie/register?token=" + token, "/tradie/register",
                        {{"token", token},
                         {"full_name", "Fixer Fred"},
                         {"password", "Copper pipe 42"},
                         {"confirm_password", "Copper pipe 42"}});
  EXPECT_EQ(in.status, 303) << in.body.substr(0, 400);
  const Answer jobs = fred.get("/tradie/jobs");
  const std::string job = firstMatch(jobs.body, R"(/tradie/jobs/([0-9a-f-]{36})/invoice)");
  EXPECT_FALSE(job.empty()) << jobs.body.substr(0, 600);
  const std::string b = "bOuNdArYiNvOiCe";
  std::string body;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"_csrf", fred.jar["tb_csrf"]}, {"amount", "250.00"}, {"description", "Washer and labour"}})
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  body += "--" + b + "\r\nContent-Disposition: form-data; name=\"invoice\"; filename=\"invoice-1042.pdf\"\r\n" +
          "Content-Type: application/pdf\r\n\r\n" + invoice + "\r\n--" + b + "--\r\n";
  const Answer sent =
      send(node.port, fred.jar, "POST", "/tradie/jobs/" + job + "/invoice", body, "multipart/form-data; boundary=" + b,
           {"Host: apply." + kDomain + ":" + std::to_string(node.port)}, 60);
  EXPECT_EQ(sent.status, 303) << sent.body.substr(0, 300);
  EXPECT_NE(sent.location.find("flash.tradie_invoice_uploaded"), std::string::npos) << sent.location;

  const Answer edit = node.call("GET", "/app/maintenance/" + job + "/edit");
  const std::string download = firstMatch(edit.body, R"((/app/maintenance/invoices/[0-9a-f-]{36}/download))");
  EXPECT_FALSE(download.empty()) << edit.body.substr(0, 600);
  return download;
}

// The invoice as the landlord downloads it: whole with its fields, and with the storage cut.
void invoiceDownloads(const std::map<std::string, std::string>& database) {
  ASSERT_FALSE(s3URL().empty()) << "no S3 test server (run through ctest)";
  mailtest::SMTPServer smtp;
  CuttingRelay storage(s3URL());
  auto env = mailNodeSettings(smtp);
  for (const auto& [k, v] : database) env[k] = v;
  env["AWS_ENDPOINT_URL"] = storage.URL();
  CloudNode node(env);
  const std::string invoice = pdfOf(10u << 20);
  const std::string download = invoiceSent(node, smtp, invoice);
  ASSERT_FALSE(download.empty());
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);

  // Cut: 0 sends the object whole; past the first piece the answer has begun (its head says the
  // whole length) and ends short of it; within the first bytes it is a clean error.
  struct Case {
    size_t cutAfter;
    long status;  // 0: no complete answer
  } cases[] = {{0, 200}, {300000, 0}, {2000, 500}, {0, 200}};
  for (const auto& c : cases) {
    storage.cutAfter = c.cutAfter;
    Answer got = node.call("GET", download, "", "", {}, 60);
    const std::string what = "storage cut after " + std::to_string(c.cutAfter);
    if (c.status == 200) {
      EXPECT_EQ(got.curlCode, 0) << what;
      EXPECT_EQ(got.status, 200) << what;
      EXPECT_TRUE(got.body == invoice) << what << ": " << got.body.size() << " bytes of " << invoice.size();
      EXPECT_EQ(got.headers["content-length"], std::to_string(invoice.size())) << what;
      EXPECT_EQ(got.headers.count("transfer-encoding"), 0u) << what;
      EXPECT_EQ(got.headers["content-type"], "application/pdf") << what;
      EXPECT_EQ(got.headers["content-disposition"],
                "inline; filename=\"invoice-1042.pdf\"; filename*=UTF-8''invoice-1042.pdf")
          << what;
      EXPECT_EQ(got.headers["x-content-type-options"], "nosniff") << what;
      EXPECT_EQ(got.headers["cache-control"], "private, no-store") << what;
    } else if (c.status == 0) {
      EXPECT_NE(got.curlCode, 0) << what << ": a broken read looked whole";
      EXPECT_GT(got.body.size(), 0u) << what;
      EXPECT_LT(got.body.size(), invoice.size()) << what;
      EXPECT_TRUE(invoice.starts_with(got.body)) << what;
      EXPECT_EQ(got.headers["content-length"], std::to_string(invoice.size())) << what;
    } else {
      EXPECT_EQ(got.curlCode, 0) << what;
      EXPECT_EQ(got.status, c.status) << what;
      EXPECT_EQ(got.body.find("%PDF"), std::string::npos) << what;
    }
  }

  // Eight at once, twice: each whole, and the second time (the first opened what eight requests at
  // once take, such as SQLite's reader connections) the server's peak grows by far less than what
  // it sends.
  storage.cutAfter = 0;
  constexpr int kClients = 8;
  const long totalKB = long(invoice.size()) * kClients / 1024;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
    ASSERT_TRUE(resetPeakResident(node.in.Pid()));
    const long before = peakResidentKB(node.in.Pid());
    ASSERT_GT(before, 0);
    std::vector<Answer> got(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        auto jar = node.jar;
        got[size_t(i)] = send(node.port, jar, "GET", download, "", "", {}, 60);
      });
    for (auto& t : clients) t.join();
    const long grown = peakResidentKB(node.in.Pid()) - before;
    for (const auto& g : got) {
      EXPECT_EQ(g.status, 200);
      EXPECT_TRUE(g.body == invoice) << "a download differs: " << g.body.size() << " bytes";
    }
    std::printf("eight downloads of a %zu-byte invoice (round %d): the server's peak grew by %ld kB (%ld kB sent)\n",
                invoice.size(), round + 1, grown, totalKB);
    if (round == 1) {
      EXPECT_LT(grown, totalKB / 4) << "the server's memory followed the files it sent";
    }
  }
}

}  // namespace storedfilestest

using namespace storedfilestest;

TEST(StoredFileDownloads, AnInvoiceArrivesWholeWithItsLengthOrVisiblyCutOnPostgreSQL) { invoiceDownloads({}); }

TEST(StoredFileDownloads, AnInvoiceArrivesWholeWithItsLengthOrVisiblyCutOnSQLite) {
  const std::string dir = tbtest::TempDir("tb-stored-files");
  invoiceDownloads({{"DATABASE_URL", "sqlite:" + dir + "/cloud.db"}});
}
