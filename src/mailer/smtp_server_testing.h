// For tests: a real SMTP server on loopback (Debian's aiosmtpd) that records every mail it accepts
// with its envelope, can refuse chosen recipients, can speak STARTTLS (with a certificate of its own
// and PLAIN authentication over TLS) and can refuse the closing QUIT. Every mail it received must
// read right (mailer::messageFaults): the test fails on any fault when the server stops.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mailer/wording.h"
#include "runtime/encoding.h"

namespace mailtest {

// The text of a mail's base64 parts, decoded, one after the other.
inline std::string DecodedText(const std::string& data) {
  std::string out;
  for (size_t at = data.find("Content-Transfer-Encoding: base64"); at != std::string::npos;
       at = data.find("Content-Transfer-Encoding: base64", at + 1)) {
    size_t start = data.find("\r\n\r\n", at);
    if (start == std::string::npos) break;
    size_t end = data.find("\r\n--", start);
    std::string clean;
    for (char c : data.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
      if (c != '\r' && c != '\n') clean += c;
    out += runtime::base64Decode(clean).value_or("") + "\n";
  }
  return out;
}

// One accepted mail as the server saw it.
struct Delivery {
  std::string MailFrom;
  std::vector<std::string> Rcpts;
  bool TLS = false;
  std::string AuthUser;  // empty: no authentication
  std::string Data;      // the message as received (line ends as sent)
};

struct SMTPOptions {
  std::vector<std::string> RefuseRcpts;  // answered 550 at RCPT TO
  bool StartTLS = false;                 // offer STARTTLS with a self-signed certificate for 127.0.0.1
  bool FailQuit = false;                 // answer QUIT with 554 and drop the connection
  std::string Host = "127.0.0.1";        // listening address (any 127.x.y.z)
  bool CheckWording = true;              // false: the mails are the transport's own test data
};

inline constexpr const char* kSMTPServerScript = R"PY(
import asyncio, json, os, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult
conf = json.load(open(sys.argv[1]))
out = conf["dir"]
count = [0]

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in conf["refuse"]:
            return "550 5.1.1 <%s>: recipient refused" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"
    async def handle_DATA(self, server, session, envelope):
        count[0] += 1
        name = os.path.join(out, "msg-%06d" % count[0])
        auth = getattr(session.auth_data, "login", b"") or b""
        auth = auth.decode() if isinstance(auth, bytes) else str(auth)
        rec = "\n".join([envelope.mail_from, " ".join(envelope.rcpt_tos),
                         "1" if session.ssl is not None else "0", auth]) + "\n"
        with open(name + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(name + ".env.tmp", "w") as f:
            f.write(rec)
        os.rename(name + ".eml.tmp", name + ".eml")
        os.rename(name + ".env.tmp", name + ".env")
        return "250 Message accepted"

def authenticator(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=True, auth_data=auth_data)

class Server(SMTP):
    async def smtp_QUIT(self, arg):
        if conf["fail_quit"]:
            await self.push("554 5.0.0 quit refused")
            self.transport.close()
            return
        await super().smtp_QUIT(arg)

ctx = None
if conf["tls"]:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(conf["cert"], conf["key"])

def factory():
    kw = dict(hostname="sink.test", tls_context=ctx, authenticator=authenticator,
              auth_require_tls=True, data_size_limit=0)
    return Server(Handler(), **kw)

loop = asyncio.new_event_loop()
srv = loop.run_until_complete(loop.create_server(factory, conf["host"], 0))
with open(conf["port_file"] + ".tmp", "w") as f:
    f.write(str(srv.sockets[0].getsockname()[1]))
os.rename(conf["port_file"] + ".tmp", conf["port_file"])
loop.run_forever()
)PY";

class SMTPServer {
 public:
  explicit SMTPServer(SMTPOptions opt = {}) : opt_(std::move(opt)) {
    dir_ = std::filesystem::temp_directory_path() /
           ("tb-smtp-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_ / "box");
    std::string script = (dir_ / "server.py").string(), conf = (dir_ / "conf.json").string();
    std::ofstream(script) << kSMTPServerScript;
    if (opt_.StartTLS) makeCertificate();
    {
      std::ofstream c(conf);
      c << "{\"dir\":\"" << (dir_ / "box").string() << "\",\"port_file\":\"" << (dir_ / "port").string()
        << "\",\"host\":\"" << opt_.Host << "\",\"tls\":" << (opt_.StartTLS ? "true" : "false")
        << ",\"fail_quit\":" << (opt_.FailQuit ? "true" : "false") << ",\"cert\":\"" << (dir_ / "cert.pem").string()
        << "\",\"key\":\"" << (dir_ / "key.pem").string() << "\",\"refuse\":[";
      for (size_t i = 0; i < opt_.RefuseRcpts.size(); ++i) {
        std::string r = opt_.RefuseRcpts[i];
        std::transform(r.begin(), r.end(), r.begin(), [](unsigned char ch) { return std::tolower(ch); });
        c << (i ? "," : "") << "\"" << r << "\"";
      }
      c << "]}";
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/bin/python3", "python3", script.c_str(), conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The server binds a port of the system's choosing and names it once it listens: a port picked
    // here and bound there could be taken by another test's server in between.
    for (int i = 0; i < 400 && port_ == 0; ++i) {
      std::ifstream f(dir_ / "port");
      if (!(f >> port_)) port_ = 0;
      if (port_ == 0) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (port_ == 0 || !accepting()) {
      stop();
      throw std::runtime_error("smtp test server: not listening (is python3-aiosmtpd installed?)");
    }
  }
  ~SMTPServer() {
    if (opt_.CheckWording && pid_ > 0) {
      for (const Delivery& d : deliveries())
        for (const std::string& fault : mailer::messageFaults(d.Data))
          ADD_FAILURE() << "a mail to " << (d.Rcpts.empty() ? std::string() : d.Rcpts.front())
                        << " reads wrong: " << fault;
    }
    stop();
  }
  SMTPServer(const SMTPServer&) = delete;
  SMTPServer& operator=(const SMTPServer&) = delete;

  std::string port() const { return std::to_string(port_); }
  // The certificate the server presents (with StartTLS), for a client's trusted roots.
  std::string certFile() const { return (dir_ / "cert.pem").string(); }

  // The mails accepted so far, in order of arrival (waits a little for atLeast of them).
  std::vector<Delivery> deliveries(size_t atLeast = 0) const {
    std::vector<Delivery> out;
    for (int i = 0; i < 100; ++i) {
      out.clear();
      std::vector<std::filesystem::path> files;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir_ / "box", ec))
        if (e.path().extension() == ".env") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& p : files) out.push_back(read(p));
      if (out.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }
  // The raw messages accepted so far.
  std::vector<std::string> messages(size_t atLeast = 0) const {
    std::vector<std::string> out;
    for (const Delivery& d : deliveries(atLeast)) out.push_back(d.Data);
    return out;
  }

 private:
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The envelope record: sender, recipients separated by spaces, "1" for TLS, the login name.
  static Delivery read(const std::filesystem::path& envPath) {
    std::istringstream in(slurp(envPath));
    Delivery d;
    std::string rcpts, tls;
    std::getline(in, d.MailFrom);
    std::getline(in, rcpts);
    std::getline(in, tls);
    std::getline(in, d.AuthUser);
    std::istringstream rs(rcpts);
    for (std::string r; rs >> r;) d.Rcpts.push_back(r);
    d.TLS = tls == "1";
    std::filesystem::path eml = envPath;
    eml.replace_extension(".eml");
    d.Data = slurp(eml);
    return d;
  }
  void makeCertificate() const {
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      throw std::runtime_error("smtp test server: openssl could not make a certificate");
  }
  bool accepting() const {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    ::inet_pton(AF_INET, opt_.Host.c_str(), &a.sin_addr);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }
  SMTPOptions opt_;
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The first group of `pattern` in the decoded text of the mails from the `from`th on (the last such
// mail's), waiting up to ten seconds for one to come; empty when none does.
inline std::string AwaitMatch(const SMTPServer& smtp, const std::regex& pattern, size_t from = 0) {
  std::string out;
  for (int i = 0; i < 200 && out.empty(); ++i) {
    const auto mails = smtp.deliveries();
    for (size_t k = from; k < mails.size(); ++k) {
      std::smatch found;
      const std::string text = DecodedText(mails[k].Data);
      if (std::regex_search(text, found, pattern)) out = found[1];
    }
    if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return out;
}

}  // namespace mailtest
