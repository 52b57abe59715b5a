// The SMTP transport and MIME composition of outgoing mail.
#include "mailer/mailer.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <ctime>
#include <mutex>
#include <vector>

#include "runtime/config.h"
#include "runtime/ids.h"

namespace mailer {
namespace {

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Base64 in lines of 76 characters, for a body part.
std::string base64Lines(std::string_view in) {
  std::string b = base64(in), out;
  for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
  return out;
}

// A header value: as it is when plain ASCII, else an RFC 2047 encoded word.
std::string headerText(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return "=?UTF-8?B?" + base64(s) + "?=";
  return std::string(s);
}

std::string rfc5322Date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

std::string domainOf(std::string_view address) {
  size_t at = address.rfind('@');
  if (at == std::string_view::npos) return "tallowbrook.local";
  std::string d(address.substr(at + 1));
  if (size_t gt = d.find('>'); gt != std::string::npos) d.resize(gt);
  return d.empty() ? "tallowbrook.local" : d;
}

void curlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
  std::string_view data;
  size_t pos = 0;
};
size_t readBody(char* buf, size_t size, size_t n, void* userp) {
  auto* u = static_cast<Upload*>(userp);
  size_t take = std::min(size * n, u->data.size() - u->pos);
  std::memcpy(buf, u->data.data() + u->pos, take);
  u->pos += take;
  return take;
}

bool isLocalHost(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

}  // namespace

bool looksHTML(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
  std::string head;
  for (size_t j = i; j < body.size() && head.size() < 9; ++j)
    head += static_cast<char>(std::tolower(static_cast<unsigned char>(body[j])));
  return head.starts_with("<!doctype") || head.starts_with("<html");
}

std::string htmlToPlain(std::string_view html) {
  std::string out;
  bool inTag = false, skip = false;
  std::string tag;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (inTag) {
      if (c == '>') {
        inTag = false;
        std::string t;
        for (char x : tag) t += static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
        if (t.starts_with("style") || t.starts_with("script") || t.starts_with("head")) skip = true;
        if (t.starts_with("/style") || t.starts_with("/script") || t.starts_with("/head")) skip = false;
        if (t.starts_with("br") || t.starts_with("/p") || t.starts_with("/div") || t.starts_with("/h") ||
            t.starts_with("/tr") || t.starts_with("/li"))
          out += '\n';
        tag.clear();
      } else {
        tag += c;
      }
      continue;
    }
    if (c == '<') {
      inTag = true;
      continue;
    }
    if (skip) continue;
    if (c == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#34;", '"'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
      bool done = false;
      for (auto [e, ch] : kEntities)
        if (html.substr(i, e.size()) == e) {
          out += ch;
          i += e.size() - 1;
          done = true;
          break;
        }
      if (done) continue;
    }
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    out += c;
  }
  // Trim blanks around line breaks and collapse runs of empty lines.
  std::string clean;
  for (char c : out) {
    if (c == '\n') {
      while (!clean.empty() && clean.back() == ' ') clean.pop_back();
      if (clean.size() >= 2 && clean[clean.size() - 1] == '\n' && clean[clean.size() - 2] == '\n') continue;
    }
    clean += c;
  }
  while (!clean.empty() && (clean.back() == '\n' || clean.back() == ' ')) clean.pop_back();
  size_t start = clean.find_first_not_of("\n ");
  return start == std::string::npos ? std::string() : clean.substr(start);
}

std::string buildMessage(std::string_view from, std::string_view to, std::string_view cc, std::string_view subject,
                         std::string_view body, std::string_view messageIDDomain) {
  std::string m;
  m += "From: " + std::string(from) + "\r\n";
  m += "To: " + std::string(to) + "\r\n";
  if (!cc.empty()) m += "Cc: " + std::string(cc) + "\r\n";
  m += "Subject: " + headerText(subject) + "\r\n";
  m += "Date: " + rfc5322Date() + "\r\n";
  m += "Message-ID: <" + runtime::New() + "@" + std::string(messageIDDomain) + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  if (looksHTML(body)) {
    std::string boundary = "tb-" + runtime::New();
    m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(htmlToPlain(body));
    m += "--" + boundary + "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(body);
    m += "--" + boundary + "--\r\n";
  } else {
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(body);
  }
  return m;
}

std::string Mailer::safeRecipient(std::string_view address) const {
  if (!TestMode || TestAddress.empty() || address.empty()) return std::string(address);
  size_t at = TestAddress.rfind('@');
  if (at == std::string::npos) return std::string(address);
  std::string sub(address);
  for (size_t p = sub.find('@'); p != std::string::npos; p = sub.find('@', p)) sub.replace(p, 1, "-at-");
  return TestAddress.substr(0, at) + "+" + sub + TestAddress.substr(at);
}

std::string Mailer::envelopeSender() const {
  size_t lt = From.rfind('<'), gt = From.rfind('>');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt) return From.substr(lt + 1, gt - lt - 1);
  return From;
}

void Mailer::SendWithCC(std::string_view toIn, std::string_view ccIn, std::string_view subject, std::string_view body) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string to = safeRecipient(toIn), cc = safeRecipient(ccIn);
  const std::string sender = envelopeSender();
  if (hasLineBreak(sender)) throw SendError("mailer: mail from: address holds a line break");
  for (const auto& r : {to, cc})
    if (hasLineBreak(r)) throw SendError("mailer: rcpt " + r + ": address holds a line break");
  if (hasLineBreak(subject)) throw SendError("mailer: data: subject holds a line break");
  const std::string message = buildMessage(From, to, cc, subject, body, domainOf(sender));

  curlInit();
  CURL* c = curl_easy_init();
  if (!c) throw SendError("mailer: dial: cannot start a session");
  struct Cleanup {
    CURL* c;
    curl_slist* rcpts = nullptr;
    ~Cleanup() {
      curl_slist_free_all(rcpts);
      curl_easy_cleanup(c);
    }
  } cleanup{c};
  const std::string url = fmt::format("smtp://{}:{}", Host.find(':') != std::string::npos ? "[" + Host + "]" : Host,
                                      Port.empty() ? "587" : Port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str());
  cleanup.rcpts = curl_slist_append(cleanup.rcpts, ("<" + to + ">").c_str());
  if (!cc.empty()) cleanup.rcpts = curl_slist_append(cleanup.rcpts, ("<" + cc + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, cleanup.rcpts);
  // STARTTLS whenever the server offers it; credentials never leave unencrypted except locally.
  const bool mustEncrypt = !User.empty() && !isLocalHost(Host);
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(mustEncrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!User.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, User.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Pass.c_str());
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  Upload up{message};
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(c, CURLOPT_READDATA, &up);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    std::string why = err[0] ? err : curl_easy_strerror(rc);
    switch (rc) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_OPERATION_TIMEDOUT:
        throw SendError(fmt::format("mailer: dial {}:{}: {}", Host, Port, why));
      case CURLE_USE_SSL_FAILED:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
        throw SendError("mailer: starttls: " + why);
      case CURLE_LOGIN_DENIED:
        throw SendError("mailer: auth: " + why);
      case CURLE_SEND_ERROR:
        throw SendError("mailer: write: " + why);
      default:
        throw SendError("mailer: " + why);
    }
  }
}

Mailer MailerFromConfig(const runtime::Config& cfg) {
  Mailer m;
  m.Host = cfg.SMTPHost;
  m.Port = cfg.SMTPPort.empty() ? "587" : cfg.SMTPPort;
  m.User = cfg.SMTPUser;
  m.Pass = cfg.SMTPPass;
  m.From = cfg.SMTPFrom.empty() ? cfg.SMTPUser : cfg.SMTPFrom;
  m.TestMode = cfg.AppEnv != "prod";
  m.TestAddress = cfg.SMTPTo;
  return m;
}

}  // namespace mailer
