// Answers whose body is sent while it is made (StreamedBody): chunked framing over TLS and plain
// TCP, HEAD, HTTP/1.0, a client that goes away or stops reading, a handler failing midway, and a
// shutdown with a download in flight.
#include "http/streamed_body.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "http/server.h"
#include "runtime/localca.h"

using namespace http;

namespace {

const localca::KeyPair& testKeys() {
  static const localca::KeyPair keys = [] {
    std::filesystem::path certs =
        std::filesystem::temp_directory_path() / ("stream_test_tls_" + std::to_string(getpid()));
    localca::KeyPair k = localca::LoadOrGenerate(certs.string());
    std::filesystem::remove_all(certs);
    return k;
  }();
  return keys;
}

// The body of n bytes the routes below make: numbers, so a piece out of place shows.
std::string bodyOf(size_t n) {
  std::string b;
  for (size_t i = 0; b.size() < n; ++i) b += std::to_string(i) + ",";
  b.resize(n);
  return b;
}

struct Gate {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
};

class StreamServer {
 public:
  explicit StreamServer(bool tls, std::chrono::seconds writeTimeout = std::chrono::seconds(60)) {
    ServerOptions o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.tls = tls;
    o.certChainPEM = testKeys().ServerCertPEM;
    o.keyPEM = testKeys().ServerKeyPEM;
    o.ioThreads = 2;
    o.workerThreads = 8;
    o.writeTimeout = writeTimeout;
    Router r;
    // n bytes appended 1,000 at a time.
    r.HandleAny("/made/{n}", [](Request& q, Response& s) {
      s.headers.Set("Content-Type", "text/csv; charset=utf-8");
      s.headers.Set("Content-Disposition", "attachment; filename=\"made.csv\"");
      const std::string all = bodyOf(std::stoul(q.Param("n")));
      StreamedBody body(s);
      for (size_t at = 0; at < all.size(); at += 1000) body += std::string_view(all).substr(at, 1000);
      body.Finish();
    });
    // The same with its length declared first, as a stored file's download makes it.
    r.HandleAny("/sized/{n}", [](Request& q, Response& s) {
      s.headers.Set("Content-Type", "text/csv; charset=utf-8");
      s.headers.Set("Content-Disposition", "attachment; filename=\"made.csv\"");
      const std::string all = bodyOf(std::stoul(q.Param("n")));
      StreamedBody body(s);
      body.SetLength(all.size());
      for (size_t at = 0; at < all.size(); at += 1000) body += std::string_view(all).substr(at, 1000);
      body.Finish();
    });
    // A length declared, then a body of `made` bytes that ends short of it or runs past it.
    r.Get("/mislength/{declared}/{made}", [](Request& q, Response& s) {
      const std::string all = bodyOf(std::stoul(q.Param("made")));
      StreamedBody body(s);
      body.SetLength(std::stoul(q.Param("declared")));
      for (size_t at = 0; at < all.size(); at += 1000) body += std::string_view(all).substr(at, 1000);
      body.Finish();
    });
    // 200,000 bytes, then a wait for the test, then 200,000 more.
    r.Get("/gated", [this](Request&, Response& s) {
      const std::string all = bodyOf(400000);
      StreamedBody body(s);
      body += std::string_view(all).substr(0, 200000);
      gate.entered.set_value();
      gate.released.wait_for(std::chrono::seconds(20));
      body += std::string_view(all).substr(200000);
      body.Finish();
    });
    // Pieces until the connection takes no more; paced, so a client that stops reading meets the
    // write deadline before the file behind it grows large.
    r.Get("/endless", [this](Request&, Response& s) {
      StreamedBody body(s);
      const std::string piece(64 * 1024, 'e');
      try {
        for (int i = 0; i < 100000; ++i) {
          body += piece;
          if (i > 8) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stopped.set_value("ran to its end");
      } catch (const StreamClosed& e) {
        stopped.set_value(e.what());
        throw;
      }
    });
    // 4 MB made at once, whatever the client reads meanwhile.
    r.Get("/large", [this](Request&, Response& s) {
      const std::string all = bodyOf(4 << 20);
      StreamedBody body(s);
      for (size_t at = 0; at < all.size(); at += 50000) body += std::string_view(all).substr(at, 50000);
      body.Finish();
      made.set_value();
    });
    // 12 MB made whole, as a PDF is: more than the socket takes at once.
    r.Get("/whole", [](Request&, Response& s) { s.Write(bodyOf(12 << 20)); });
    r.Get("/fails", [](Request&, Response& s) {
      StreamedBody body(s);
      body += std::string(300000, 'f');
      throw std::runtime_error("the database went away");
    });
    r.Get("/hello", [](Request&, Response& s) { s.Write("hello"); });
    srv_ = std::make_unique<Server>(o, r.Handler());
    srv_->Listen();
    port = srv_->Port();
    serving_ = std::thread([this] { srv_->Serve(); });
    base = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  }
  ~StreamServer() {
    gate.release.set_value();
    srv_->Shutdown(std::chrono::milliseconds(2000));
    serving_.join();
  }
  Server& server() { return *srv_; }

  unsigned short port;
  std::string base;
  Gate gate;
  std::promise<std::string> stopped;
  std::promise<void> made;

 private:
  std::unique_ptr<Server> srv_;
  std::thread serving_;
};

int dial(unsigned short port, int receiveBuffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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
    off += static_cast<size_t>(n);
  }
}

// Reads until `want` has arrived (true), or the peer closes or 10 s pass without data (false).
bool readUntil(int fd, std::string& got, std::string_view want, bool* closed = nullptr) {
  char buf[16384];
  if (closed) *closed = false;
  while (got.find(want) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return false;
    }
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void readToClose(int fd, std::string& got) {
  bool closed = false;
  readUntil(fd, got, std::string_view("\x01\x02never\x03", 8), &closed);
  EXPECT_TRUE(closed) << "the connection stayed open";
}

// The body of a chunked answer's bytes after its head: false when the framing is broken or the
// last chunk is missing. maxChunk: the largest chunk seen; rest: what follows the last chunk.
bool unchunk(std::string_view wire, std::string& body, size_t& maxChunk, std::string_view* rest = nullptr) {
  body.clear();
  maxChunk = 0;
  for (;;) {
    size_t eol = wire.find("\r\n");
    if (eol == std::string_view::npos) return false;
    size_t n = std::stoul(std::string(wire.substr(0, eol)), nullptr, 16);
    wire.remove_prefix(eol + 2);
    if (n == 0) {
      if (!wire.starts_with("\r\n")) return false;
      if (rest) *rest = wire.substr(2);
      return true;
    }
    if (wire.size() < n + 2 || wire.substr(n, 2) != "\r\n") return false;
    body.append(wire.substr(0, n));
    maxChunk = std::max(maxChunk, n);
    wire.remove_prefix(n + 2);
  }
}

size_t appendTo(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}
size_t headerTo(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

}  // namespace

// Over TLS and plain TCP, on one kept-alive connection: a body below a piece goes out with its
// length as any answer; a longer one in chunks, or after its Content-Length when the handler
// declared it first, its bytes and fields as the handler made them. HEAD gets the head alone
// either way.
TEST(StreamedAnswers, ArriveWholeInChunksOverTLSAndPlainAndHEADGetsTheHeadAlone) {
  for (bool tls : {true, false}) {
    for (std::string route : {"/made/", "/sized/"}) {
      StreamServer srv(tls);
      CURL* c = curl_easy_init();
      ASSERT_NE(c, nullptr);
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, headerTo);
      bool first = true;
      for (size_t n : {size_t{0}, size_t{1000}, size_t{65535}, size_t{65536}, size_t{300001}, size_t{3u << 20}}) {
        for (bool head : {false, true}) {
          std::string got, fields, url = srv.base + route + std::to_string(n);
          const std::string what = url + (tls ? " TLS" : " plain") + (head ? " HEAD" : "");
          curl_easy_setopt(c, CURLOPT_URL, url.c_str());
          curl_easy_setopt(c, CURLOPT_NOBODY, head ? 1L : 0L);
          curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
          curl_easy_setopt(c, CURLOPT_HEADERDATA, &fields);
          CURLcode rc = curl_easy_perform(c);
          ASSERT_EQ(rc, CURLE_OK) << what << ": " << curl_easy_strerror(rc);
          long status = 0, connects = 0;
          curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
          curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
          EXPECT_EQ(status, 200) << what;
          const bool chunked = n >= 65536 && route == "/made/";
          EXPECT_EQ(fields.find("Transfer-Encoding: chunked\r\n") != std::string::npos, chunked) << what << "\n"
                                                                                                 << fields;
          if (chunked) EXPECT_EQ(fields.find("Content-Length: "), std::string::npos) << what << "\n" << fields;
          else
            EXPECT_NE(fields.find("Content-Length: " + std::to_string(n) + "\r\n"), std::string::npos) << what << "\n"
                                                                                                       << fields;
          EXPECT_NE(fields.find("Content-Type: text/csv; charset=utf-8\r\n"), std::string::npos) << what;
          EXPECT_NE(fields.find("Content-Disposition: attachment; filename=\"made.csv\"\r\n"), std::string::npos)
              << what;
          if (head) EXPECT_TRUE(got.empty()) << what;
          else EXPECT_TRUE(got == bodyOf(n)) << what << ": " << got.size() << " bytes";
          EXPECT_EQ(connects, first ? 1 : 0) << what << ": the connection was not kept";
          first = false;
        }
      }
      curl_easy_cleanup(c);
    }
  }
}

// A body that ends at another length than it declared: one past a piece has gone out after its
// Content-Length, so the connection closes short of that length (a body running past it stops
// before it) and the client sees the answer cut short; one still below a piece is answered a clean
// 500. The server serves on.
TEST(StreamedAnswers, ABodyOfAnotherLengthThanDeclaredIsCutShort) {
  StreamServer srv(false);
  struct Case {
    size_t declared, made;
    bool begun;  // the head went out before the mismatch showed
  } cases[] = {
      {300000, 200000, true}, {300000, 400000, true}, {100000, 70000, true}, {1000, 500, false}, {1000, 2000, false}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.declared) + " declared, " + std::to_string(c.made) + " made";
    int fd = dial(srv.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /mislength/" + std::to_string(c.declared) + "/" + std::to_string(c.made) +
                    " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string wire;
    if (!c.begun) {
      ASSERT_TRUE(readUntil(fd, wire, "Internal Server Error\n")) << what << ": " << wire.substr(0, 300);
      EXPECT_TRUE(wire.starts_with("HTTP/1.1 500 ")) << what << ": " << wire.substr(0, 300);
      close(fd);
      continue;
    }
    readToClose(fd, wire);
    const size_t he = wire.find("\r\n\r\n");
    ASSERT_NE(he, std::string::npos) << what;
    const std::string head = wire.substr(0, he + 2);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << what << ": " << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(c.declared) + "\r\n"), std::string::npos)
        << what << ": " << head;
    EXPECT_EQ(head.find("chunked"), std::string::npos) << what << ": " << head;
    const std::string body = wire.substr(he + 4);
    EXPECT_LT(body.size(), c.declared) << what << ": the answer looked whole";
    EXPECT_TRUE(bodyOf(c.made).starts_with(body)) << what;
    close(fd);
  }
  int fd = dial(srv.port);
  sendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string hello;
  EXPECT_TRUE(readUntil(fd, hello, "\r\n\r\nhello"));
  close(fd);
}

// The chunks as they lie on the wire: each piece of the handler's as it is made, then the last
// chunk, then the next answer on the same connection; HTTP/1.0 has no chunks, the close ends it.
TEST(StreamedAnswers, ChunksOnTheWireThenTheNextAnswerAndHTTP10EndsWithTheConnection) {
  StreamServer srv(false);
  int fd = dial(srv.port);
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /made/300001 HTTP/1.1\r\nHost: x\r\n\r\nGET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string wire;
  ASSERT_TRUE(readUntil(fd, wire, "\r\n\r\nhello")) << wire.substr(0, 300);
  size_t he = wire.find("\r\n\r\n");
  ASSERT_NE(he, std::string::npos);
  std::string body;
  size_t maxChunk = 0;
  std::string_view rest;
  ASSERT_TRUE(unchunk(std::string_view(wire).substr(he + 4), body, maxChunk, &rest));
  EXPECT_TRUE(body == bodyOf(300001));
  EXPECT_GE(maxChunk, size_t{64 * 1024});
  EXPECT_LT(maxChunk, size_t{128 * 1024}) << "the body was not sent in pieces";
  EXPECT_TRUE(rest.starts_with("HTTP/1.1 200 OK\r\n")) << rest.substr(0, 100);
  close(fd);

  fd = dial(srv.port);
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /made/300001 HTTP/1.0\r\nHost: x\r\n\r\n");
  wire.clear();
  readToClose(fd, wire);
  he = wire.find("\r\n\r\n");
  ASSERT_NE(he, std::string::npos);
  const std::string headText = wire.substr(0, he);
  EXPECT_TRUE(headText.starts_with("HTTP/1.0 200 OK\r\n")) << headText;
  EXPECT_EQ(headText.find("chunked"), std::string::npos) << headText;
  EXPECT_EQ(headText.find("Content-Length"), std::string::npos) << headText;
  EXPECT_TRUE(wire.substr(he + 4) == bodyOf(300001));
  close(fd);
}

// The first bytes leave while the handler is still making the rest.
TEST(StreamedAnswers, TheFirstPiecesArriveBeforeTheBodyIsMade) {
  for (bool tls : {true, false}) {
    StreamServer srv(tls);
    std::string got;
    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    struct Seen {
      std::string* got;
      Gate* gate;
      bool released = false;
    } seen{&got, &srv.gate};
    curl_easy_setopt(c, CURLOPT_URL, (srv.base + "/gated").c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
          auto* s = static_cast<Seen*>(out);
          s->got->append(p, size * n);
          // The handler waits for the gate after its first 200,000 bytes: a piece of them is here.
          if (!s->released && s->got->size() >= 64 * 1024) {
            s->released = true;
            s->gate->release.set_value();
          }
          return size * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &seen);
    CURLcode rc = curl_easy_perform(c);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    EXPECT_TRUE(seen.released) << "nothing arrived before the handler finished";
    EXPECT_TRUE(got == bodyOf(400000)) << got.size();
    curl_easy_cleanup(c);
    if (!seen.released) srv.gate.release.set_value();
    // The destructor releases the gate again: a second promise value would throw.
    srv.gate = Gate();
  }
}

// A client that closes mid-answer stops the handler making it (its next piece throws
// StreamClosed); one that stops reading does too, at the write deadline. The server serves on.
TEST(StreamedAnswers, AClientGoneOrStalledStopsTheMakerAndTheServerServesOn) {
  for (bool closes : {true, false}) {
    StreamServer srv(false, std::chrono::seconds(1));
    auto stopped = srv.stopped.get_future();
    int fd = dial(srv.port, 16 * 1024);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /endless HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string wire;
    ASSERT_TRUE(readUntil(fd, wire, "eeee"));
    if (closes) close(fd);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << (closes ? "a closed client" : "a stalled client") << " left the handler running";
    EXPECT_NE(stopped.get(), "ran to its end");
    if (!closes) {
      // The stalled connection is closed: reading on shows its end without the last chunk.
      readToClose(fd, wire);
      EXPECT_EQ(wire.find("\r\n0\r\n\r\n"), std::string::npos);
      close(fd);
    }
    int fd2 = dial(srv.port);
    sendAll(fd2, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string hello;
    EXPECT_TRUE(readUntil(fd2, hello, "\r\n\r\nhello"));
    close(fd2);
  }
}

// A client that reads nothing until the handler is done: the handler is not held up by it (what
// the socket does not take waits on disk), and the whole answer then arrives in order, as does a
// large answer made whole; a handler that fails after its head went out closes the connection
// without the last chunk.
TEST(StreamedAnswers, ASlowReaderHoldsUpNoHandlerAndAFailureCutsTheAnswerShort) {
  for (bool tls : {false, true}) {
    StreamServer srv(tls);
    auto made = srv.made.get_future();
    CURL* c = curl_easy_init();
    ASSERT_NE(c, nullptr);
    struct Slow {
      std::string got;
      std::shared_future<void> made;
    } slow{std::string(), made.share()};
    curl_easy_setopt(c, CURLOPT_URL, (srv.base + "/large").c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 16384L);
    curl_easy_setopt(
        c, CURLOPT_SOCKOPTFUNCTION, +[](void*, curl_socket_t fd, curlsocktype) {
          int bytes = 8 * 1024;
          setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
          return CURL_SOCKOPT_OK;
        });
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
          auto* s = static_cast<Slow*>(out);
          // Nothing more is read until the handler has made all 4 MB.
          if (s->got.empty()) s->made.wait_for(std::chrono::seconds(30));
          s->got.append(p, size * n);
          return size * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &slow);
    CURLcode rc = curl_easy_perform(c);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    EXPECT_EQ(slow.made.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(slow.got == bodyOf(4 << 20)) << slow.got.size();

    // An answer made whole that the socket does not take at once is sent on from a temporary file.
    slow.got.clear();
    curl_easy_setopt(c, CURLOPT_URL, (srv.base + "/whole").c_str());
    rc = curl_easy_perform(c);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    EXPECT_TRUE(slow.got == bodyOf(12 << 20)) << slow.got.size();

    std::string cut;
    curl_easy_setopt(c, CURLOPT_URL, (srv.base + "/fails").c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &cut);
    rc = curl_easy_perform(c);
    EXPECT_NE(rc, CURLE_OK) << "a failed answer looked whole";
    EXPECT_LE(cut.size(), size_t{300000});
    curl_easy_cleanup(c);
  }
}

// A shutdown with a streamed answer in flight: the answer is made and sent to its end, then the
// connection closes (readToClose).
TEST(StreamedAnswers, ShutdownFinishesAnAnswerInFlight) {
  auto srv = std::make_unique<StreamServer>(false);
  int fd = dial(srv->port);
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /gated HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string wire;
  ASSERT_TRUE(readUntil(fd, wire, "\r\n\r\n"));
  srv->gate.entered.get_future().wait();
  std::thread stopping([&] { srv->server().Shutdown(std::chrono::seconds(20)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  srv->gate.release.set_value();
  readToClose(fd, wire);
  stopping.join();
  const size_t he = wire.find("\r\n\r\n");
  ASSERT_NE(he, std::string::npos);
  std::string body;
  size_t maxChunk = 0;
  ASSERT_TRUE(unchunk(std::string_view(wire).substr(he + 4), body, maxChunk)) << "the answer was cut short";
  EXPECT_TRUE(body == bodyOf(400000));
  close(fd);
  srv->gate = Gate();
  srv.reset();
}
