// For tests: a real SMTP server on loopback (Debian's aiosmtpd) that stores every mail it accepts in
// a Maildir, and a reader of what arrived.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

// Owns a child Python process and a temporary directory, both gone when the object is destroyed.
// It has the same full name as the class in smtp_server_testing.h, so one source file can include
// only one of the two headers.
class SMTPServer {
 public:
  SMTPServer() {
    // The process id and the clock keep servers of different test runs in separate directories.
    dir_ = std::filesystem::temp_directory_path() / ("tb-smtp-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
    // Chosen before the fork so that parent and child both know the port.
    port_ = freePort();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::string listen = "127.0.0.1:" + std::to_string(port_);
      std::string box = (dir_ / "box").string();
      ::execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c",
              "aiosmtpd.handlers.Mailbox", box.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Allows about five seconds, 100 tries 50 ms apart, for Python to start and listen.
    for (int i = 0; i < 100 && !accepting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SMTPServer() {
    // A failed fork leaves pid_ at -1, and kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string port() const { return std::to_string(port_); }

  // The raw messages received so far (waits a little for the first to land).
  std::vector<std::string> messages(size_t atLeast = 0) const {
    std::vector<std::string> out;
    // With atLeast at 0 the first pass returns; otherwise it polls for about three seconds.
    for (int i = 0; i < 60; ++i) {
      out.clear();
      std::error_code ec;
      // The error code form gives an empty range while a folder does not exist yet, instead of
      // throwing.
      for (const char* sub : {"new", "cur"})
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "box" / sub, ec)) {
          std::ifstream f(e.path());
          std::stringstream s;
          s << f.rdbuf();
          out.push_back(s.str());
        }
      if (out.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }

 private:
  // Binding to port 0 lets the kernel pick, getsockname tells which port it was, and closing the
  // socket frees it for the child.
  static int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }
  bool accepting() const {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace mailtest
