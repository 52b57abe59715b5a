// The server over real sockets: keep-alive, malformed and oversized requests, stalls, shutdown.
#include "http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/localca.h"
#include "runtime/log.h"

using namespace http;

namespace {

class TestServer {
 public:
  explicit TestServer(ServerOptions o = {}) {
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = false;
    o.workerThreads = 8;
    o.ioThreads = 2;
    Router r;
    r.Get("/hello", [](Request& q, Response& s) { s.Write("hello from " + q.RemoteIP()); });
    r.Post("/echo", [](Request& q, Response& s) { s.Write(q.body); });
    // Where the body was kept, then the body (or a multipart form's field and file) as read back.
    r.Post("/spool", [](Request& q, Response& s) {
      auto bytes = [](const std::shared_ptr<const BodyFile>& f, std::uint64_t off, std::uint64_t n) {
        std::string out(n, '\0');
        out.resize(f->ReadAt(off, out.data(), n));
        return out;
      };
      s.Write(q.bodyFile ? "file " : "memory ");
      if (const FilePart* p = q.File("doc")) {
        s.Write(q.FormValue("note") + "|" + (p->file ? bytes(p->file, p->offset, p->size) : p->data));
        return;
      }
      s.Write(q.bodyFile ? bytes(q.bodyFile, 0, q.bodyFile->Size()) : q.body);
    });
    r.Get("/big", [](Request&, Response& s) { s.Write(std::string(300000, 'x') + "end"); });
    r.Get("/throw", [](Request&, Response&) -> void { throw std::runtime_error("boom"); });
    r.Get("/where", [](Request&, Response& s) {
      std::ostringstream id;
      id << std::this_thread::get_id();
      s.Write(id.str());
    });
    r.Get("/inline/throw", [](Request&, Response&) -> void { throw std::runtime_error("inline boom"); });
    // Answered at once by the worker, held by the server for two seconds before it goes out.
    r.Get("/held", [](Request&, Response& s) {
      s.HoldFor(std::chrono::seconds(2));
      s.Write("held done");
    });
    r.Get("/slow", [](Request&, Response& s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      s.Write("slow done");
    });
    // Says it has begun, then waits until the test lets it finish (at most 10 s).
    r.Get("/gated", [this](Request&, Response& s) {
      entered_.set_value();
      released_.wait_for(std::chrono::seconds(10));
      s.Write("gated done");
    });
    srv_ = std::make_unique<Server>(o, r.Handler());
    srv_->Listen();
    port = srv_->Port();
    thread_ = std::thread([this] { srv_->Serve(); });
  }
  ~TestServer() {
    srv_->Shutdown(std::chrono::milliseconds(2000));
    thread_.join();
  }
  Server& server() { return *srv_; }
  unsigned short port;
  // The /gated request: entered() becomes ready once its handler runs; release() lets it finish.
  std::shared_future<void> entered() { return enteredFuture_; }
  void release() { release_.set_value(); }

 private:
  std::promise<void> entered_;
  std::shared_future<void> enteredFuture_ = entered_.get_future().share();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::unique_ptr<Server> srv_;
  std::thread thread_;
};

int dial(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += n;
  }
}

// Reads until the peer closes or timeoutMs passes without data; returns what arrived.
std::string readUntilClose(int fd, int timeoutMs, bool* closed = nullptr) {
  std::string out;
  char buf[4096];
  if (closed) *closed = false;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return out;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(buf, n);
  }
}

// Reads one response with a Content-Length body.
std::string readResponse(int fd) {
  std::string out;
  char buf[4096];
  while (true) {
    size_t he = out.find("\r\n\r\n");
    if (he != std::string::npos) {
      size_t cl = out.find("Content-Length: ");
      size_t len = cl == std::string::npos ? 0 : std::stoul(out.substr(cl + 16));
      if (out.size() >= he + 4 + len) return out;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return out;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, n);
  }
}

}  // namespace

TEST(Server, KeepAliveServesSeveralRequestsOnOneConnection) {
  TestServer ts;
  int fd = dial(ts.port);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 3; ++i) {
    sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string res = readResponse(fd);
    EXPECT_NE(res.find("HTTP/1.1 200 OK"), std::string::npos) << res;
    EXPECT_NE(res.find("hello from 127.0.0.1"), std::string::npos) << res;
    EXPECT_NE(res.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << res;
  }
  sendAll(fd, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("xxxend"), std::string::npos);
  sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde");
  EXPECT_NE(readResponse(fd).find("abcde"), std::string::npos);
  sendAll(fd, "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string res = readResponse(fd);
  EXPECT_NE(res.find("HTTP/1.1 500"), std::string::npos) << res;
  EXPECT_NE(res.find("Internal Server Error"), std::string::npos) << res;
  close(fd);
}

// Held answers hold no worker: with twice as many held as there are workers, a request of another
// client is answered before any of them, and each held one then arrives whole on its connection,
// which stays open for its next request.
TEST(Server, HeldAnswersLeaveTheWorkersFree) {
  TestServer ts;  // eight workers
  std::vector<int> held;
  for (int i = 0; i < 16; ++i) {
    int fd = dial(ts.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    held.push_back(fd);
  }
  int other = dial(ts.port);
  ASSERT_GE(other, 0);
  sendAll(other, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(other).find("hello from"), std::string::npos);
  int answeredFirst = 0;
  for (int fd : held) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) ++answeredFirst;
  }
  EXPECT_EQ(answeredFirst, 0) << "a held answer went out before another client's";
  for (int fd : held) {
    std::string res = readResponse(fd);
    EXPECT_NE(res.find("HTTP/1.1 200 OK"), std::string::npos) << res;
    EXPECT_NE(res.find("held done"), std::string::npos) << res;
    sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(readResponse(fd).find("hello from"), std::string::npos);
    close(fd);
  }
  close(other);
}

TEST(Server, MalformedAndOversizedRequestsAreRefusedWithoutHarm) {
  ServerOptions o;
  o.maxHeaderBytes = 8 * 1024;
  o.maxBodyBytes = 1024;
  o.headerTimeout = std::chrono::seconds(1);
  TestServer ts(o);
  struct Case {
    std::string name;
    std::string request;
    std::string want;
  };
  std::vector<Case> cases = {
      {"bad request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"conflicting length and chunked",
       "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400"},
      {"two different lengths", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       "HTTP/1.1 400"},
      {"header block over the limit", "GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"body over the limit", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413"},
      {"chunked body over the limit",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'z') +
           "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    int fd = dial(ts.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, c.request);
    bool closed = false;
    std::string res = readUntilClose(fd, 3000, &closed);
    EXPECT_EQ(res.rfind(c.want, 0), 0u) << c.name << ": " << res;
    EXPECT_TRUE(closed) << c.name;
    close(fd);
  }
  // A client that stalls in its headers is cut off after the header timeout.
  int fd = dial(ts.port);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  bool closed = false;
  readUntilClose(fd, 4000, &closed);
  EXPECT_TRUE(closed);
  close(fd);
  // The server still answers afterwards.
  fd = dial(ts.port);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("200 OK"), std::string::npos);
  close(fd);
}

// A client that asks before sending its body gets "100 Continue" and then the answer; requests
// sent back to back in one write are answered in turn on the same connection.
TEST(Server, ContinueBeforeTheBodyAndRequestsSentBackToBack) {
  TestServer ts;
  int fd = dial(ts.port);
  ASSERT_GE(fd, 0);
  sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  std::string interim;
  char buf[256];
  while (interim.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0) << "no interim answer";
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    interim.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << interim;
  sendAll(fd, "hello");
  std::string echoed = interim.substr(interim.find("\r\n\r\n") + 4) + readResponse(fd);
  EXPECT_NE(echoed.find("200 OK"), std::string::npos) << echoed;
  EXPECT_TRUE(echoed.ends_with("\r\n\r\nhello")) << echoed;

  sendAll(fd,
          "GET /hello HTTP/1.1\r\nHost: x\r\n\r\nPOST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
          "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  bool closed = false;
  std::string all = readUntilClose(fd, 5000, &closed);
  size_t first = all.find("hello from 127.0.0.1"), second = all.find("\r\n\r\nabc"),
         third = all.find("hello from 127.0.0.1", first + 1);
  EXPECT_NE(first, std::string::npos) << all;
  EXPECT_NE(second, std::string::npos) << all;
  EXPECT_NE(third, std::string::npos) << all;
  EXPECT_TRUE(first < second && second < third) << all;
  EXPECT_TRUE(closed) << "the last request asked to close";
  close(fd);
}

// After an answer a worker waits briefly on the connection for the next request and runs it
// itself; whatever comes next in that moment (a whole request, half of one, one with a body, a
// malformed one, nothing, the end) is read on as it would be by the connection's loop. The GET
// before each case is answered by a worker, which is then waiting when the next bytes arrive.
TEST(Server, WhateverArrivesRightAfterAnAnswerIsReadOnAsUsual) {
  ServerOptions o;
  o.lingerAfterAnswer = std::chrono::milliseconds(50);
  TestServer ts(o);
  auto get = [](int fd) {
    sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    return readResponse(fd).find("hello from 127.0.0.1") != std::string::npos;
  };
  int fd = dial(ts.port);
  ASSERT_GE(fd, 0);
  // Whole requests one after another: each taken by the waiting worker.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(get(fd)) << i;
  // Half a request, the rest after the wait is over: the loop reads the rest.
  sendAll(fd, "GET /hel");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  sendAll(fd, "lo HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("hello from 127.0.0.1"), std::string::npos);
  // A header whose body is still to come, and one whose body came with it.
  ASSERT_TRUE(get(fd));
  sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nab");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  sendAll(fd, "cde");
  EXPECT_TRUE(readResponse(fd).ends_with("\r\n\r\nabcde"));
  ASSERT_TRUE(get(fd));
  sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz");
  EXPECT_TRUE(readResponse(fd).ends_with("\r\n\r\nxyz"));
  // Nothing within the wait: the loop waits for the next request, which is answered.
  ASSERT_TRUE(get(fd));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ASSERT_TRUE(get(fd));
  // A handler that fails, then a malformed request: 500, then 400 and the close.
  sendAll(fd, "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("HTTP/1.1 500"), std::string::npos);
  sendAll(fd, "GARBAGE\r\n\r\n");
  bool closed = false;
  std::string res = readUntilClose(fd, 3000, &closed);
  EXPECT_EQ(res.rfind("HTTP/1.1 400", 0), 0u) << res;
  EXPECT_TRUE(closed);
  close(fd);
  // Two requests in one write: answered in turn.
  fd = dial(ts.port);
  ASSERT_TRUE(get(fd));
  sendAll(fd,
          "GET /hello HTTP/1.1\r\nHost: x\r\n\r\nPOST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
          "Connection: close\r\n\r\nend");
  std::string both = readUntilClose(fd, 3000, &closed);
  size_t hello = both.find("hello from"), echoed = both.find("\r\n\r\nend");
  EXPECT_TRUE(hello != std::string::npos && echoed != std::string::npos && hello < echoed) << both;
  EXPECT_TRUE(closed);
  close(fd);
  // A client that goes right after an answer: its connection ends, the server goes on.
  fd = dial(ts.port);
  ASSERT_TRUE(get(fd));
  close(fd);
  fd = dial(ts.port);
  EXPECT_TRUE(get(fd));
  close(fd);
}

// While a worker waits on a kept-alive connection, a shutdown ends the wait and closes it.
TEST(Server, ShutdownClosesAConnectionAWorkerWaitsOn) {
  ServerOptions o;
  o.lingerAfterAnswer = std::chrono::seconds(5);
  auto ts = std::make_unique<TestServer>(o);
  int fd = dial(ts->port);
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(readResponse(fd).find("200 OK"), std::string::npos);
  auto t0 = std::chrono::steady_clock::now();
  ts.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  bool closed = false;
  EXPECT_EQ(readUntilClose(fd, 3000, &closed), "");
  EXPECT_TRUE(closed);
  close(fd);
}

// A route with a body allowance of its own takes more than the general limit, up to its own.
TEST(Server, ARouteWithItsOwnAllowanceTakesALargerBody) {
  ServerOptions o;
  o.maxBodyBytes = 1024;
  o.bodyAllowance = [](std::string_view method, std::string_view path) -> std::optional<ServerOptions::BodyAllowance> {
    if (method == "POST" && path == "/echo") return ServerOptions::BodyAllowance{4096, std::chrono::seconds(5)};
    return std::nullopt;
  };
  TestServer ts(o);
  struct Case {
    std::string name, request, want;
  } cases[] = {
      {"within the allowance",
       "POST /echo?x=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'a'), "HTTP/1.1 200"},
      {"over the allowance", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413"},
      {"chunked over the allowance",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1400\r\n" + std::string(5120, 'z') +
           "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"another route keeps the general limit", "PUT /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n",
       "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    int fd = dial(ts.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, c.request);
    std::string res = readResponse(fd);
    EXPECT_EQ(res.rfind(c.want, 0), 0u) << c.name << ": " << res.substr(0, 200);
    close(fd);
  }
}

// The descriptors of this process open on files in dir (a body file shows as "dir/#123 (deleted)").
int openFilesIn(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.string().rfind(dir + "/", 0) == 0) ++n;
  }
  return n;
}

// A route that keeps large bodies on disk: past its threshold the body goes to a file in the
// server's temporary folder (also a chunked one, which spills halfway), its multipart form is read
// from there, and a cut-off upload leaves nothing open or behind; a folder that cannot take the
// file is a 500, not a body in memory.
TEST(Server, LargeBodiesOfARouteGoToATemporaryFile) {
  const std::string tmp = std::filesystem::temp_directory_path() / ("tb-spool-" + std::to_string(getpid()));
  std::filesystem::create_directories(tmp);
  ServerOptions o;
  o.maxBodyBytes = 1024;
  o.bodyTempDir = tmp;
  o.bodyAllowance = [](std::string_view, std::string_view path) -> std::optional<ServerOptions::BodyAllowance> {
    if (path == "/spool") return ServerOptions::BodyAllowance{1 << 20, std::chrono::seconds(5), 1000};
    return std::nullopt;
  };
  const std::string big(3000, 'b'), file(2500, 'f');
  const std::string form =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"doc\"; filename=\"a.bin\"\r\n\r\n" +
      file + "\r\n--XyZ--\r\n";
  {
    TestServer ts(o);
    struct Case {
      std::string name, request, want;
    } cases[] = {
        {"small stays in memory", "POST /spool HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nsmall", "memory small"},
        {"large goes to a file", "POST /spool HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n" + big,
         "file " + big},
        {"chunked spills halfway",
         "POST /spool HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n320\r\n" + big.substr(0, 800) +
             "\r\n898\r\n" + big.substr(800) + "\r\n0\r\n\r\n",
         "file " + big},
        {"multipart read from the file",
         "POST /spool HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
             std::to_string(form.size()) + "\r\n\r\n" + form,
         "file hi|" + file},
    };
    for (const auto& c : cases) {
      int fd = dial(ts.port);
      ASSERT_GE(fd, 0);
      sendAll(fd, c.request);
      std::string res = readResponse(fd);
      EXPECT_EQ(res.rfind("HTTP/1.1 200", 0), 0u) << c.name << ": " << res.substr(0, 200);
      size_t at = res.find("\r\n\r\n");
      EXPECT_EQ(at == std::string::npos ? "" : res.substr(at + 4), c.want) << c.name;
      close(fd);
    }
    // A request lets go of its file once its answer is out, which the client may see first.
    int left = -1;
    for (int i = 0; i < 200 && (left = openFilesIn(tmp)) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(left, 0);

    // Cut off halfway: while it arrives the body is a file of the folder; once the client is gone, not.
    int fd = dial(ts.port);
    sendAll(fd, "POST /spool HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 'c'));
    int during = 0;
    for (int i = 0; i < 200 && (during = openFilesIn(tmp)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(during, 1);
    close(fd);
    int after = 1;
    for (int i = 0; i < 200 && (after = openFilesIn(tmp)) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  o.bodyTempDir = tmp + "/missing";
  TestServer ts(o);
  int fd = dial(ts.port);
  sendAll(fd, "POST /spool HTTP/1.1\r\nHost: x\r\nContent-Length: 3000\r\n\r\n" + big);
  std::string res = readResponse(fd);
  EXPECT_EQ(res.rfind("HTTP/1.1 500", 0), 0u) << res.substr(0, 200);
  close(fd);
  std::filesystem::remove_all(tmp);
}

TEST(Server, ServesManyConcurrentKeepAliveConnections) {
  TestServer ts;
  constexpr int kConns = 200;
  std::vector<int> fds;
  for (int i = 0; i < kConns; ++i) {
    int fd = dial(ts.port);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  for (int fd : fds) sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  int ok = 0;
  for (int fd : fds)
    if (readResponse(fd).find("200 OK") != std::string::npos) ++ok;
  for (int fd : fds) sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  for (int fd : fds)
    if (readResponse(fd).find("200 OK") != std::string::npos) ++ok;
  EXPECT_EQ(ok, 2 * kConns);
  for (int fd : fds) close(fd);
}

TEST(Server, ShutdownLetsARequestInFlightFinish) {
  auto ts = std::make_unique<TestServer>();
  const unsigned short port = ts->port;
  int fd = dial(port);
  sendAll(fd, "GET /gated HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(ts->entered().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  TestServer* server = ts.get();
  std::thread stopper([&] { ts.reset(); });
  // The listener closes once the shutdown has begun: only then may the request finish.
  for (int i = 0; i < 1000; ++i) {
    int probe = dial(port);
    if (probe < 0) break;
    close(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server->release();
  std::string res = readResponse(fd);
  stopper.join();
  EXPECT_NE(res.find("gated done"), std::string::npos) << res;
  EXPECT_NE(res.find("Connection: close"), std::string::npos) << res;
  close(fd);
}

TEST(Server, PortAlreadyHeldFailsToListen) {
  TestServer ts;
  ServerOptions o;
  o.address = "127.0.0.1";
  o.port = ts.port;
  o.tls = false;
  Server second(o, [](Request&, Response&) {});
  try {
    second.Listen();
    FAIL() << "listen on a held port succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("listen tcp 127.0.0.1:"), std::string::npos) << e.what();
  }
}

TEST(Server, OversizedHeadersEndTheirOwnConnectionOnly) {
  // Default limits: the header block is capped below the parser's own per-field limit.
  TestServer ts;
  const std::string big(65535, 'a');
  struct Case {
    std::string name;
    std::string request;
  };
  std::vector<Case> cases = {
      {"value of 65,535 bytes", "GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + big + "\r\n\r\n"},
      {"name of 65,535 bytes", "GET /hello HTTP/1.1\r\nHost: x\r\n" + big + ": 1\r\n\r\n"},
      {"1 MB header block",
       [] {
         std::string r = "GET /hello HTTP/1.1\r\nHost: x\r\n";
         for (int i = 0; r.size() < (1 << 20); ++i)
           r += "X-H" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
         return r + "\r\n";
       }()},
  };
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) {
      int fd = dial(ts.port);
      ASSERT_GE(fd, 0);
      sendAll(fd, c.request);
      bool closed = false;
      std::string res = readUntilClose(fd, 3000, &closed);
      // 431, or the connection closed while the client was still sending.
      EXPECT_TRUE(res.rfind("HTTP/1.1 431", 0) == 0 || (res.empty() && closed)) << c.name << ": " << res.substr(0, 80);
      close(fd);
    }
  }
  int fd = dial(ts.port);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("200 OK"), std::string::npos);
  close(fd);
}

TEST(Server, InlineRoutesRunOnTheNetworkThreadAndStillRecover) {
  ServerOptions o;
  o.runsInline = [](const Request& r) { return r.path.starts_with("/inline") || r.Query("inline") == "1"; };
  TestServer ts(o);
  auto ask = [&](const std::string& target) {
    int fd = dial(ts.port);
    sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string res = readUntilClose(fd, 3000);
    close(fd);
    return res.substr(res.find("\r\n\r\n") + 4);
  };
  // Two network threads and eight workers: inline answers come from at most the two.
  std::set<std::string> inlineThreads, workerThreads;
  for (int i = 0; i < 40; ++i) {
    inlineThreads.insert(ask("/where?inline=1"));
    workerThreads.insert(ask("/where"));
  }
  EXPECT_LE(inlineThreads.size(), 2u);
  for (const auto& t : inlineThreads) EXPECT_EQ(workerThreads.count(t), 0u) << "inline ran on a worker";
  int fd = dial(ts.port);
  sendAll(fd, "GET /inline/throw HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("HTTP/1.1 500"), std::string::npos);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readResponse(fd).find("200 OK"), std::string::npos);
  close(fd);
}

TEST(Server, OutOfFileDescriptorsPausesAcceptingAndRecovers) {
  TestServer ts;
  std::string captured;
  logging::SetCapture(&captured);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Room for a few dozen more descriptors, then fill them with client connections; the server's
  // accepts (same process) then fail for want of descriptors.
  int probe = dup(0);
  rlimit low = saved;
  low.rlim_cur = probe + 40;
  close(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  for (int i = 0; i < 200; ++i) {
    int fd = dial(ts.port);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int fd : fds) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  int fd = -1;
  std::string res;
  for (int attempt = 0; attempt < 50 && res.find("200 OK") == std::string::npos; ++attempt) {
    fd = dial(ts.port);
    if (fd >= 0) {
      sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
      res = readResponse(fd);
      close(fd);
    }
  }
  logging::SetCapture(nullptr);
  EXPECT_NE(res.find("200 OK"), std::string::npos) << res;
  size_t warnings = 0;
  for (size_t at = captured.find("out of file descriptors"); at != std::string::npos;
       at = captured.find("out of file descriptors", at + 1))
    ++warnings;
  EXPECT_GE(warnings, 1u) << captured;
  EXPECT_LE(warnings, 1u) << captured;
}

namespace {
size_t appendTo(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}
}  // namespace

namespace {

// The instance's certificate and key, made once for the TLS tests.
const localca::KeyPair& testKeys() {
  static const localca::KeyPair keys = [] {
    std::filesystem::path certs =
        std::filesystem::temp_directory_path() / ("server_test_tls_" + std::to_string(getpid()));
    localca::KeyPair k = localca::LoadOrGenerate(certs.string());
    std::filesystem::remove_all(certs);
    return k;
  }();
  return keys;
}

// The n bytes a /marked/{mark}/{n} answer holds: "mark.0 mark.1 mark.2 ..." cut at n, so an answer
// that arrived on another request's connection, or with another answer's bytes, differs.
std::string markedBytes(const std::string& mark, size_t n) {
  std::string b;
  b.reserve(n + 32);
  for (size_t i = 0; b.size() < n; ++i) b.append(mark).append(".").append(std::to_string(i)).append(" ");
  b.resize(n);
  return b;
}

// A server on loopback, over TLS or plain TCP, answering /owned/{n} with the first n of the bytes
// from the answer's own memory, /static/{n} from the bytes themselves (on the network thread) and
// /marked/{mark}/{n} with bytes of their own (markedBytes).
class SizedAnswersServer {
 public:
  SizedAnswersServer(bool tls, const std::string& bytes, int ioThreads, int workerThreads = 2) {
    ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = tls;
    o.certChainPEM = testKeys().ServerCertPEM;
    o.keyPEM = testKeys().ServerKeyPEM;
    o.ioThreads = ioThreads;
    o.workerThreads = workerThreads;
    o.runsInline = [](const Request& q) { return q.path.starts_with("/static/"); };
    Router r;
    r.HandleAny("/owned/{n}", [&bytes](Request& q, Response& s) {
      s.Write(std::string_view(bytes).substr(0, std::stoul(q.Param("n"))));
    });
    r.HandleAny("/static/{n}", [&bytes](Request& q, Response& s) {
      s.headers.Set("Content-Type", "text/plain");
      s.staticBody = std::string_view(bytes).substr(0, std::stoul(q.Param("n")));
    });
    r.HandleAny("/marked/{mark}/{n}", [](Request& q, Response& s) {
      s.headers.Set("Content-Type", "text/plain");
      s.Write(markedBytes(q.Param("mark"), std::stoul(q.Param("n"))));
    });
    srv_ = std::make_unique<Server>(o, r.Handler());
    srv_->Listen();
    serving_ = std::thread([this] { srv_->Serve(); });
    base_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(srv_->Port());
  }
  ~SizedAnswersServer() {
    srv_->Shutdown(std::chrono::milliseconds(2000));
    serving_.join();
  }
  const std::string& Base() const { return base_; }

 private:
  std::unique_ptr<Server> srv_;
  std::thread serving_;
  std::string base_;
};

}  // namespace

// Answers of every size, from a few bytes to past a megabyte, from the answer's own memory and
// from memory that outlives it (as files carried in the executable are served), arrive whole
// and in order over TLS and plain TCP, one after another on one kept-alive connection.
TEST(Server, AnswersOfEverySizeArriveWholeOverTLSAndPlain) {
  static const std::string bytes = [] {
    std::string b;
    for (size_t i = 0; b.size() < (1u << 20) + 12345; ++i) b += std::to_string(i) + ",";
    return b;
  }();
  for (bool tls : {true, false}) {
    SizedAnswersServer srv(tls, bytes, 2);

    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
    const std::string& base = srv.Base();
    bool first = true;
    for (std::string kind : {"owned", "static"}) {
      for (size_t n : {size_t{1}, size_t{100}, size_t{16 * 1024 - 300}, size_t{16 * 1024}, size_t{16 * 1024 + 1},
                       size_t{40000}, size_t{70000}, bytes.size()}) {
        for (bool head : {false, true}) {
          std::string got, url = base + "/" + kind + "/" + std::to_string(n);
          curl_easy_setopt(c, CURLOPT_URL, url.c_str());
          curl_easy_setopt(c, CURLOPT_NOBODY, head ? 1L : 0L);
          curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
          CURLcode rc = curl_easy_perform(c);
          ASSERT_EQ(rc, CURLE_OK) << url << ": " << curl_easy_strerror(rc);
          long status = 0, connects = 0;
          curl_off_t length = -1;
          curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
          curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
          curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
          EXPECT_EQ(status, 200) << url;
          EXPECT_EQ(length, static_cast<curl_off_t>(n)) << url << (head ? " HEAD" : "");
          if (head) EXPECT_TRUE(got.empty()) << url;
          else EXPECT_TRUE(got == std::string_view(bytes).substr(0, n)) << url << ": " << got.size() << " bytes";
          EXPECT_EQ(connects, first ? 1 : 0) << url << ": the connection was not kept";
          first = false;
        }
      }
    }
    curl_easy_cleanup(c);
  }
}

// A client that reads slowly through a small receive buffer: the socket stops taking the answer
// many times over, and what the server kept back goes out first each time it takes more. Answers
// owned and static, of sizes around the records the server gathers for one send, arrive whole and
// in order, one after another on one kept-alive connection, over TLS and plain TCP.
static int smallReceiveBuffer(void*, curl_socket_t fd, curlsocktype) {
  int bytes = 8 * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  return CURL_SOCKOPT_OK;
}

TEST(Server, ASlowReaderGetsEveryAnswerWholeAndInOrder) {
  static const std::string bytes = [] {
    std::string b;
    for (size_t i = 0; b.size() < (12u << 20); ++i) b += std::to_string(i) + ";";
    return b;
  }();
  for (bool tls : {true, false}) {
    SizedAnswersServer srv(tls, bytes, 1);

    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, smallReceiveBuffer);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 1024L);
    curl_easy_setopt(c, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(48 << 20));
    const std::string& base = srv.Base();
    bool first = true;
    for (std::string kind : {"owned", "static"}) {
      for (size_t n : {size_t{64 * 1024 - 1}, size_t{64 * 1024 + 500}, size_t{200000}, bytes.size(), size_t{777}}) {
        std::string got, url = base + "/" + kind + "/" + std::to_string(n);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
        CURLcode rc = curl_easy_perform(c);
        ASSERT_EQ(rc, CURLE_OK) << url << ": " << curl_easy_strerror(rc);
        long status = 0, connects = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
        EXPECT_EQ(status, 200) << url;
        EXPECT_TRUE(got == std::string_view(bytes).substr(0, n)) << url << ": " << got.size() << " bytes";
        EXPECT_EQ(connects, first ? 1 : 0) << url << ": the connection was not kept";
        first = false;
      }
    }
    curl_easy_cleanup(c);
  }
}

// Many connections at once, more than the loops and the workers, each asking in turn for answers
// of its own, large and small: each answer arrives whole and in order on its own connection, the
// connection kept. Half the clients read slowly through a small receive buffer, so the socket stops
// taking an answer part-way and the rest goes out after the connection is back on its loop, while
// the other connections' answers go on; over TLS and plain TCP.
TEST(Server, ManyConnectionsGetTheirOwnLargeAnswersWholeAndInOrder) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  static const std::string noBytes;
  constexpr int kClients = 12;
  // 6 MB: more than the socket's send buffer takes, so a slow reader's answer cannot go out at once.
  const std::vector<size_t> sizes = {300000, 1, 16 * 1024 + 1, 70000, 6000000, 5000, 200000};
  for (bool tls : {true, false}) {
    SizedAnswersServer srv(tls, noBytes, 3, 4);
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k) {
      clients.emplace_back([&, k] {
        std::string& failed = failures[k];
        CURL* c = curl_easy_init();
        if (!c) {
          failed = "no curl handle";
          return;
        }
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
        if (k % 2 == 1) {
          curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, smallReceiveBuffer);
          curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 1024L);
          curl_easy_setopt(c, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(48 << 20));
        }
        for (int round = 0; round < 2 && failed.empty(); ++round) {
          for (size_t i = 0; i < sizes.size() && failed.empty(); ++i) {
            const std::string mark = "c" + std::to_string(k) + "r" + std::to_string(round) + "a" + std::to_string(i);
            std::string got, url = srv.Base() + "/marked/" + mark + "/" + std::to_string(sizes[i]);
            curl_easy_setopt(c, CURLOPT_URL, url.c_str());
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
            CURLcode rc = curl_easy_perform(c);
            long status = 0, connects = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
            if (rc != CURLE_OK) failed = url + ": " + curl_easy_strerror(rc);
            else if (status != 200) failed = url + ": status " + std::to_string(status);
            else if (got != markedBytes(mark, sizes[i]))
              failed = url + ": " + std::to_string(got.size()) + " bytes, not its own";
            else if (connects != (round == 0 && i == 0 ? 1 : 0)) failed = url + ": the connection was not kept";
          }
        }
        curl_easy_cleanup(c);
      });
    }
    for (auto& t : clients) t.join();
    for (int k = 0; k < kClients; ++k) EXPECT_EQ(failures[k], "") << (tls ? "TLS" : "plain") << ", client " << k;
  }
}

// An answer made on the network thread has its records sent as they are made while no more
// connections are open than network threads, and gathered for one send beyond that: either way each
// arrives whole and in order, to a fast reader and to one whose socket stops taking bytes part-way,
// alone on the server and among several connections opening and closing.
TEST(Server, InlineAnswersArriveWholeWhetherTheirRecordsAreStreamedOrGathered) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  static const std::string bytes = [] {
    std::string b;
    for (size_t i = 0; b.size() < (7u << 20); ++i) b += std::to_string(i) + "/";
    return b;
  }();
  // 6 MB: more than the socket's send buffer takes, so a slow reader's answer cannot go out at once.
  const std::vector<size_t> sizes = {1, 16 * 1024 + 1, 52182, 66153, 8 * 16 * 1024 + 5000, 6000000, 700};
  SizedAnswersServer srv(true, bytes, 2);
  // One client: fast, then slow (two connections: still no more than the network threads). Six at
  // once: more connections than network threads.
  for (int clients : {1, 6}) {
    std::vector<std::string> failures(clients * 2);
    auto fetch = [&](int k, bool slow) {
      std::string& failed = failures[k * 2 + (slow ? 1 : 0)];
      CURL* c = curl_easy_init();
      if (!c) {
        failed = "no curl handle";
        return;
      }
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
      if (slow) {
        curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, smallReceiveBuffer);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 1024L);
        curl_easy_setopt(c, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(48 << 20));
      }
      for (size_t i = 0; i < sizes.size() && failed.empty(); ++i) {
        std::string got, url = srv.Base() + "/static/" + std::to_string(sizes[i]);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
        CURLcode rc = curl_easy_perform(c);
        long status = 0, connects = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
        if (rc != CURLE_OK) failed = url + ": " + curl_easy_strerror(rc);
        else if (status != 200) failed = url + ": status " + std::to_string(status);
        else if (got != std::string_view(bytes).substr(0, sizes[i]))
          failed = url + ": " + std::to_string(got.size()) + " bytes, not the file's";
        else if (connects != (i == 0 ? 1 : 0)) failed = url + ": the connection was not kept";
      }
      curl_easy_cleanup(c);
    };
    if (clients == 1) {
      fetch(0, false);
      fetch(0, true);
    } else {
      std::vector<std::thread> threads;
      for (int k = 0; k < clients; ++k) threads.emplace_back(fetch, k, k % 2 == 1);
      for (auto& t : threads) t.join();
    }
    for (size_t k = 0; k < failures.size(); ++k) EXPECT_EQ(failures[k], "") << clients << " clients, " << k;
  }
}

namespace {

// A TLS server on loopback with a few routes: /size/{n} answers n bytes (on the network thread),
// /pause/{ms} answers after a wait on the worker pool, /tag/{t} answers t on the worker pool.
class TLSTestServer {
 public:
  explicit TLSTestServer(ServerOptions o = {}) {
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = true;
    o.certChainPEM = testKeys().ServerCertPEM;
    o.keyPEM = testKeys().ServerKeyPEM;
    o.ioThreads = 1;
    o.workerThreads = 2;
    o.runsInline = [](const Request& q) { return q.path.starts_with("/size/"); };
    Router r;
    r.Get("/size/{n}", [](Request& q, Response& s) {
      s.headers.Set("Content-Type", "text/plain");
      s.Write(std::string(std::stoul(q.Param("n")), 'r'));
    });
    r.Get("/pause/{ms}", [](Request& q, Response& s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(q.Param("ms"))));
      s.Write("paused");
    });
    // Answers its tag, on the worker pool.
    r.Get("/tag/{t}", [](Request& q, Response& s) { s.Write(q.Param("t")); });
    srv_ = std::make_unique<Server>(o, r.Handler());
    srv_->Listen();
    port = srv_->Port();
    thread_ = std::thread([this] { srv_->Serve(); });
  }
  ~TLSTestServer() {
    srv_->Shutdown(std::chrono::milliseconds(2000));
    thread_.join();
  }
  unsigned short port;

 private:
  std::unique_ptr<Server> srv_;
  std::thread thread_;
};

// A TLS client on a blocking socket that counts the records it receives.
class TLSClient {
 public:
  explicit TLSClient(unsigned short port) : fd_(dial(port)) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    SSL_set_msg_callback(ssl_, [](int writeP, int, int type, const void* buf, size_t len, SSL*, void* arg) {
      if (!writeP && type == SSL3_RT_HEADER && len >= 1 &&
          static_cast<const unsigned char*>(buf)[0] == SSL3_RT_APPLICATION_DATA)
        ++*static_cast<int*>(arg);
    });
    SSL_set_msg_callback_arg(ssl_, &records);
    connected = fd_ >= 0 && SSL_connect(ssl_) == 1;
  }
  ~TLSClient() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  bool Send(const std::string& s) {
    return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
  }
  // One answer with a Content-Length body ("" when the connection ends first).
  std::string ReadResponse() {
    std::string out;
    char buf[4096];
    for (;;) {
      size_t he = out.find("\r\n\r\n");
      if (he != std::string::npos) {
        size_t cl = out.find("Content-Length: ");
        size_t len = cl == std::string::npos ? 0 : std::stoul(out.substr(cl + 16));
        if (out.size() >= he + 4 + len) return out;
      }
      int n = SSL_read(ssl_, buf, sizeof buf);
      if (n <= 0) return "";
      out.append(buf, static_cast<size_t>(n));
    }
  }
  // Sends each piece as a TLS record of its own, all in one system call, so the server reads
  // them together and OpenSSL holds the later records until it is asked for them.
  bool SendRecords(const std::vector<std::string>& pieces) {
    BIO* mem = BIO_new(BIO_s_mem());
    SSL_set0_wbio(ssl_, mem);
    bool ok = true;
    for (const auto& p : pieces) ok = ok && Send(p);
    char* data = nullptr;
    long n = BIO_get_mem_data(mem, &data);
    std::string wire(data, n > 0 ? static_cast<size_t>(n) : 0);
    SSL_set0_wbio(ssl_, BIO_new_socket(fd_, BIO_NOCLOSE));
    sendAll(fd_, wire);
    return ok;
  }
  // The next n answers with a Content-Length body, each whole (fewer when the connection ends).
  std::vector<std::string> ReadResponses(size_t n) {
    // An answer that never comes fails the test instead of holding it.
    timeval wait{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::vector<std::string> out;
    std::string in;
    char buf[4096];
    while (out.size() < n) {
      size_t he = in.find("\r\n\r\n");
      if (he != std::string::npos) {
        size_t cl = in.find("Content-Length: ");
        size_t len = cl == std::string::npos || cl > he ? 0 : std::stoul(in.substr(cl + 16));
        if (in.size() >= he + 4 + len) {
          out.push_back(in.substr(0, he + 4 + len));
          in.erase(0, he + 4 + len);
          continue;
        }
      }
      int got = SSL_read(ssl_, buf, sizeof buf);
      if (got <= 0) break;
      in.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  // Reads the first bytes of an answer and no more.
  bool ReadSome() {
    char buf[1024];
    return SSL_read(ssl_, buf, sizeof buf) > 0;
  }
  // True once the server has ended the connection; false when it is still open after waitMs.
  bool EndedWithin(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buf[256];
    return SSL_read(ssl_, buf, sizeof buf) <= 0;
  }
  bool connected = false;
  int records = 0;  // application-data records received

 private:
  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

}  // namespace

// Over TLS an answer goes out in as few records as its size allows: its header and body together
// in the first (an answer of under 16 KiB is a single record), the rest of the body in full
// records after it.
TEST(Server, TLSAnswersGoOutInFullRecordsHeaderAndBodyTogether) {
  TLSTestServer ts;
  TLSClient c(ts.port);
  ASSERT_TRUE(c.connected);
  // The first answer comes after the session tickets of the handshake; records count from there.
  ASSERT_TRUE(c.Send("GET /size/10 HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_NE(c.ReadResponse().find("200 OK"), std::string::npos);
  struct Case {
    size_t bytes;
    int records;
  };
  // Past eight records the answer leaves in more than one send: the records stay full across it.
  for (const Case& k :
       {Case{0, 1}, Case{100, 1}, Case{16 * 1024 - 400, 1}, Case{16 * 1024, 2}, Case{40000, 3}, Case{5 * 16 * 1024, 6},
        Case{8 * 16 * 1024 - 400, 8}, Case{8 * 16 * 1024 + 5000, 9}, Case{20 * 16 * 1024 + 1, 21}}) {
    c.records = 0;
    ASSERT_TRUE(c.Send("GET /size/" + std::to_string(k.bytes) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string res = c.ReadResponse();
    ASSERT_NE(res.find("Content-Length: " + std::to_string(k.bytes) + "\r\n"), std::string::npos) << k.bytes;
    EXPECT_EQ(res.size() - res.find("\r\n\r\n") - 4, k.bytes);
    EXPECT_EQ(c.records, k.records) << k.bytes << " bytes";
  }
}

// Requests sent ahead of their answers over TLS are each answered, in order, however their
// records came: several records in one read (OpenSSL keeps the later ones until asked), several
// requests in one record, a request cut between two sends, one answered on the worker pool among
// ones answered on the network thread.
TEST(Server, RequestsSentAheadOverTLSAreAnsweredInOrderWhateverRecordsCarryThem) {
  TLSTestServer ts;
  TLSClient c(ts.port);
  ASSERT_TRUE(c.connected);
  auto get = [](const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; };
  struct Case {
    const char* what;
    std::vector<std::string> records;  // sent together in one system call, a record each
    std::vector<std::string> lengths;  // the Content-Length of each answer, in order
  };
  const std::string cut = get("/size/6");
  const std::vector<Case> cases = {
      {"a record each", {get("/size/1"), get("/size/2"), get("/size/3")}, {"1", "2", "3"}},
      {"two requests in one record", {get("/size/4") + get("/size/5")}, {"4", "5"}},
      {"a request cut across records", {cut.substr(0, 9), cut.substr(9)}, {"6"}},
      {"one answered on the worker pool", {get("/size/7"), get("/pause/1"), get("/size/8")}, {"7", "6", "8"}},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.SendRecords(k.records)) << k.what;
    std::vector<std::string> answers = c.ReadResponses(k.lengths.size());
    ASSERT_EQ(answers.size(), k.lengths.size()) << k.what;
    for (size_t i = 0; i < answers.size(); ++i) {
      EXPECT_EQ(answers[i].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << k.what << ": " << answers[i];
      EXPECT_NE(answers[i].find("Content-Length: " + k.lengths[i] + "\r\n"), std::string::npos)
          << k.what << ": " << answers[i];
    }
  }
  // A request cut between two sends, the second a while after the first.
  ASSERT_TRUE(c.Send(cut.substr(0, 9)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(c.Send(cut.substr(9)));
  std::vector<std::string> last = c.ReadResponses(1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NE(last[0].find("Content-Length: 6\r\n"), std::string::npos) << last[0];
}

// A worker that has sent its answer whole asks for the connection's next request itself: each
// connection's requests are still answered in order, whether they come one at a time right after
// each answer or several at once (a record each, two in one record), while other connections keep
// the workers and the loop busy.
TEST(Server, RequestsOnTheWorkerPoolAreAnsweredInOrderOnEachConnectionWhileOthersKeepAsking) {
  ServerOptions o;
  o.workerThreads = 3;
  TLSTestServer ts(o);
  auto get = [](const std::string& tag) { return "GET /tag/" + tag + " HTTP/1.1\r\nHost: x\r\n\r\n"; };
  auto bodyOf = [](const std::string& res) {
    size_t he = res.find("\r\n\r\n");
    return he == std::string::npos ? std::string("(no answer)") : res.substr(he + 4);
  };
  constexpr int kOthers = 4, kRounds = 150;
  std::vector<std::string> failures(kOthers);
  std::vector<std::thread> others;
  for (int k = 0; k < kOthers; ++k) {
    others.emplace_back([&, k] {
      TLSClient c(ts.port);
      if (!c.connected) {
        failures[k] = "not connected";
        return;
      }
      for (int i = 0; i < 2 * kRounds && failures[k].empty(); ++i) {
        const std::string tag = "o" + std::to_string(k) + "-" + std::to_string(i);
        if (!c.Send(get(tag))) failures[k] = tag + ": not sent";
        else if (std::string got = bodyOf(c.ReadResponse()); got != tag) failures[k] = tag + ": answered " + got;
      }
    });
  }
  TLSClient c(ts.port);
  ASSERT_TRUE(c.connected);
  for (int i = 0; i < kRounds; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::string> tags = {"a" + n, "b" + n, "c" + n};
    std::vector<std::string> records = {get(tags[0]), get(tags[1]) + get(tags[2])};
    if (i % 2 == 1) records = {get(tags[0])};
    ASSERT_TRUE(c.SendRecords(records)) << i;
    const size_t expected = i % 2 == 1 ? 1 : 3;
    std::vector<std::string> answers = c.ReadResponses(expected);
    ASSERT_EQ(answers.size(), expected) << "round " << i;
    for (size_t j = 0; j < expected; ++j) EXPECT_EQ(bodyOf(answers[j]), tags[j]) << "round " << i;
  }
  for (auto& t : others) t.join();
  for (int k = 0; k < kOthers; ++k) EXPECT_EQ(failures[k], "") << "connection " << k;
}

// Over TLS a worker that has sent an answer waits on the connection for the next request with the
// socket out of its loop's poller, and hands the connection back to the loop when the wait ends:
// whatever comes (a request at once, one split across the wait, one after it, a client gone, a
// shutdown) is answered or closed as on the loop, and the connection goes on being served.
TEST(Server, OverTLSWhateverArrivesWhileAWorkerWaitsOnTheConnectionIsAnswered) {
  ServerOptions o;
  o.lingerAfterAnswer = std::chrono::milliseconds(50);
  auto ts = std::make_unique<TLSTestServer>(o);
  auto get = [](const std::string& tag) { return "GET /tag/" + tag + " HTTP/1.1\r\nHost: x\r\n\r\n"; };
  TLSClient c(ts->port);
  ASSERT_TRUE(c.connected);
  auto answered = [&c](const std::string& tag) { return c.ReadResponse().ends_with("\r\n\r\n" + tag); };
  // Whole requests one after another: each taken by the worker waiting on the connection.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(c.Send(get("run" + std::to_string(i))));
    ASSERT_TRUE(answered("run" + std::to_string(i))) << i;
  }
  struct Case {
    std::string name, before, after;  // sent at once, and after a pause longer than the wait
    std::string tag;                  // what the request asks to be answered
  } cases[] = {
      {"split across the wait", "GET /tag/split HTTP/1.1\r\n", "Host: x\r\n\r\n", "split"},
      {"after the wait", "", get("late"), "late"},
      {"at once", get("soon"), "", "soon"},
  };
  for (const auto& k : cases) {
    if (!k.before.empty()) {
      ASSERT_TRUE(c.Send(k.before)) << k.name;
    }
    if (!k.after.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ASSERT_TRUE(c.Send(k.after)) << k.name;
    }
    EXPECT_TRUE(answered(k.tag)) << k.name;
    // The connection goes on, its next request taken at once and one after a pause.
    ASSERT_TRUE(c.Send(get("next")));
    EXPECT_TRUE(answered("next")) << "after " << k.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(c.Send(get("idle")));
    EXPECT_TRUE(answered("idle")) << "after " << k.name;
  }
  // A client that goes while a worker waits on its connection: the others are served on.
  {
    TLSClient gone(ts->port);
    ASSERT_TRUE(gone.connected);
    ASSERT_TRUE(gone.Send(get("gone")));
    ASSERT_TRUE(gone.ReadResponse().ends_with("gone"));
  }
  ASSERT_TRUE(c.Send(get("still")));
  EXPECT_TRUE(answered("still"));
  // A shutdown while the worker waits: the connection is closed.
  ASSERT_TRUE(c.Send(get("last")));
  ASSERT_TRUE(answered("last"));
  ts.reset();
  EXPECT_TRUE(c.EndedWithin(5000));
}

// A shutdown while every connection keeps asking (each answer made on the worker pool, the next
// request sent as soon as it is in): the requests in flight are answered whole, then each
// connection is closed, whichever thread has it when the close is asked.
TEST(Server, ShutdownWhileConnectionsKeepAskingAnswersWholeThenClosesEach) {
  auto ts = std::make_unique<TestServer>();
  constexpr int kClients = 8;
  std::vector<std::string> failures(kClients);
  std::vector<std::atomic<int>> answered(kClients);
  std::vector<std::atomic<bool>> ended(kClients);
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k, port = ts->port] {
      int fd = dial(port);
      if (fd < 0) {
        failures[k] = "not connected";
        ended[k] = true;
        return;
      }
      for (int i = 0;; ++i) {
        const std::string body = "c" + std::to_string(k) + "-" + std::to_string(i);
        sendAll(fd,
                "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string res = readResponse(fd);
        if (res.empty()) break;  // closed before this request was read
        if (!res.ends_with("\r\n\r\n" + body)) {
          failures[k] = body + ": " + res;
          ended[k] = true;
          break;
        }
        ++answered[k];
        if (res.find("Connection: close") != std::string::npos) break;
      }
      ended[k] = true;
      // Nothing follows the close.
      bool closed = false;
      std::string rest = readUntilClose(fd, 5000, &closed);
      if (!rest.empty() || !closed)
        failures[k] += " after the last answer: " + (closed ? rest : std::string("still open"));
      close(fd);
    });
  }
  for (int k = 0; k < kClients; ++k)
    while (answered[k] < 20 && !ended[k]) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ts.reset();
  for (auto& t : clients) t.join();
  for (int k = 0; k < kClients; ++k) EXPECT_EQ(failures[k], "") << "client " << k;
}

// Each connection keeps its deadlines: one kept alive and idle is closed after the idle timeout,
// one that stalls in its request after the header timeout, while a handler slower than either
// still answers on its connection.
TEST(Server, KeptAliveConnectionsTimeOutWhileAHandlerInProgressDoesNot) {
  ServerOptions o;
  o.idleTimeout = std::chrono::seconds(1);
  o.headerTimeout = std::chrono::seconds(1);
  TLSTestServer ts(o);

  TLSClient idle(ts.port);
  ASSERT_TRUE(idle.connected);
  ASSERT_TRUE(idle.Send("GET /size/5 HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_NE(idle.ReadResponse().find("200 OK"), std::string::npos);
  EXPECT_TRUE(idle.EndedWithin(15000)) << "an idle kept-alive connection stayed open";

  TLSClient stalled(ts.port);
  ASSERT_TRUE(stalled.connected);
  ASSERT_TRUE(stalled.Send("GET /size/5 HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  EXPECT_TRUE(stalled.EndedWithin(15000)) << "a stalled request kept its connection";

  TLSClient slow(ts.port);
  ASSERT_TRUE(slow.connected);
  for (int i = 0; i < 2; ++i) {  // twice: the deadline that follows an answer is a fresh one
    ASSERT_TRUE(slow.Send("GET /pause/2500 HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string res = slow.ReadResponse();
    EXPECT_NE(res.find("200 OK"), std::string::npos) << i;
    EXPECT_NE(res.find("paused"), std::string::npos) << i;
  }
}

// A client that goes away in the middle of a long answer ends only its own connection: the
// process (which does not ignore SIGPIPE here) and the other connections go on.
TEST(Server, AClientGoneMidAnswerEndsOnlyItsConnection) {
  TLSTestServer ts;
  TLSClient other(ts.port);
  ASSERT_TRUE(other.connected);
  for (int i = 0; i < 20; ++i) {
    auto gone = std::make_unique<TLSClient>(ts.port);
    ASSERT_TRUE(gone->connected);
    ASSERT_TRUE(gone->Send("GET /size/4000000 HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(gone->ReadSome());
    gone.reset();  // closed with most of the answer unread
    ASSERT_TRUE(other.Send("GET /size/20 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_NE(other.ReadResponse().find("200 OK"), std::string::npos) << i;
  }
}

// Requests of the own lane run at most laneThreads at once and never on the other workers: with
// the lane's one thread held by a request and more queued behind it, every other request is
// answered; released, the queued ones are answered in turn.
TEST(Server, RequestsOfTheOwnLaneLeaveTheOtherWorkersFree) {
  std::atomic<int> running{0}, most{0};
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  Router r;
  r.Post("/auth/login", [&](Request&, Response& s) {
    const int now = ++running;
    most = std::max(most.load(), now);
    if (first.exchange(false)) entered.set_value();
    released.wait_for(std::chrono::seconds(10));
    --running;
    s.Write("checked");
  });
  r.Get("/hello", [](Request&, Response& s) { s.Write("hello"); });
  ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.workerThreads = 2;
  o.ioThreads = 2;
  o.runsOnOwnLane = [](const Request& q) { return q.path == "/auth/login"; };
  o.laneThreads = 1;
  Server srv(o, r.Handler());
  srv.Listen();
  std::thread serving([&] { srv.Serve(); });
  std::vector<int> lane;
  for (int i = 0; i < 4; ++i) {
    lane.push_back(dial(srv.Port()));
    ASSERT_GE(lane.back(), 0);
    sendAll(lane.back(), "POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  }
  entered.get_future().wait();
  for (int i = 0; i < 6; ++i) {
    int fd = dial(srv.Port());
    sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(readResponse(fd).find("hello"), std::string::npos) << "the lane's requests held a worker";
    close(fd);
  }
  EXPECT_EQ(running.load(), 1);
  release.set_value();
  for (int fd : lane) {
    EXPECT_NE(readResponse(fd).find("checked"), std::string::npos);
    close(fd);
  }
  EXPECT_EQ(most.load(), 1);
  srv.Shutdown(std::chrono::milliseconds(2000));
  serving.join();
}
