// The SMTP transport: which layout and recipients each Sender operation uses, and the SMTP session
// (libcurl), whose failures name the step that failed.
#include "mailer/mailer.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mailer/compose.h"
#include "runtime/config.h"
#include "runtime/log.h"

namespace mailer {
namespace {

// sendMail uses this on envelope addresses, where a CR or LF would end the MAIL or RCPT command
// line in the middle.
bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool isLocalHost(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

// libcurl's global setup has to come before the first handle. call_once lets concurrent first
// sends wait until it is done.
void curlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only a view of the message and how much of it was handed over; the message must stay alive until
// the transfer ends.
struct Upload {
  std::string_view data;
  size_t pos = 0;
};
// libcurl calls this until it returns 0, which marks the end of the mail. With a buffer of 16384
// bytes, a message of 40000 goes out as 16384, 16384 and 7232, then 0.
size_t readBody(char* buf, size_t size, size_t n, void* userp) {
  auto* u = static_cast<Upload*>(userp);
  size_t take = std::min(size * n, u->data.size() - u->pos);
  std::memcpy(buf, u->data.data() + u->pos, take);
  u->pos += take;
  return take;
}

// What the session said last, from libcurl's protocol trace: the last command and the server's last
// reply line, so a failure can name its step and quote the server.
struct Trace {
  std::string command;  // "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"
  std::string rcpt;     // the address of the last RCPT TO
  std::string reply;    // the server's last reply line
  // Tells a server without STARTTLS from one whose TLS handshake failed; both can end in the same
  // libcurl code.
  bool offeredStartTLS = false;
  bool dataStarted = false;  // the 354 to DATA came
  // Once set, further reply lines go to quitReply, so reply keeps the answer that explains a
  // failure.
  bool quitSent = false;
  std::string quitReply;
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  return std::string(s);
}

// Sees commands as HEADER_OUT and replies as HEADER_IN, and ignores the other trace types. The
// data has no terminating zero, so it is read only through its size.
int traceFn(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
  auto* t = static_cast<Trace*>(userp);
  std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    std::string line = trimmed(text);
    std::string verb = line.substr(0, line.find_first_of(" :"));
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // QUIT also ends a failed session: the step that failed stays the one to report.
    if (verb == "QUIT") {
      t->quitSent = true;
      return 0;
    }
    t->command = verb;
    if (verb == "RCPT") {
      size_t lt = line.find('<'), gt = line.rfind('>');
      t->rcpt = lt != std::string::npos && gt > lt ? line.substr(lt + 1, gt - lt - 1) : line;
    }
  } else if (type == CURLINFO_HEADER_IN) {
    // One call may bring several reply lines; after the loop the last one that isn't empty stands.
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) nl = text.size();
      std::string line = trimmed(text.substr(start, nl - start));
      if (!line.empty() && t->quitSent) {
        t->quitReply = line;
      } else if (!line.empty()) {
        t->reply = line;
        std::string up = line;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A line such as "250-STARTTLS" has a three-digit code and a separator before the keyword,
        // hence the offset of 4.
        if (t->command == "EHLO" && up.size() > 4 && up.substr(4).starts_with("STARTTLS")) t->offeredStartTLS = true;
        // From here on a failure concerns the message itself and no longer the DATA command.
        if (t->command == "DATA" && line.starts_with("354")) t->dataStarted = true;
      }
      start = nl + 1;
    }
  }
  return 0;
}

}  // namespace

std::string Mailer::safeRecipient(std::string_view address) const {
  // An empty address must stay empty: otherwise a missing cc would turn into "test+@box.example"
  // and gain a recipient.
  if (!TestMode || TestAddress.empty() || address.empty()) return std::string(address);
  size_t at = TestAddress.rfind('@');
  if (at == std::string::npos) return std::string(address);
  std::string sub(address);
  // Each "@" is replaced, so the result has just the one from TestAddress. The search may resume
  // at p because the inserted "-at-" holds none.
  for (size_t p = sub.find('@'); p != std::string::npos; p = sub.find('@', p)) sub.replace(p, 1, "-at-");
  return TestAddress.substr(0, at) + "+" + sub + TestAddress.substr(at);
}

std::string Mailer::envelopeSender() const {
  size_t lt = From.rfind('<'), gt = From.rfind('>');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt) return From.substr(lt + 1, gt - lt - 1);
  return From;
}

std::string Mailer::fromDomain() const {
  std::string addr = envelopeSender();
  size_t at = addr.rfind('@');
  // An address that ends in "@" has no domain and takes the fallback too.
  if (at != std::string::npos && at + 1 < addr.size()) return addr.substr(at + 1);
  return std::string(kFallbackMailDomain);
}

// Send() also ends here, with an empty cc. An HTML body gets its text part from htmlToPlain; any
// other body goes out as text/plain alone.
void Mailer::SendWithCC(std::string_view toIn, std::string_view ccIn, std::string_view subject, std::string_view body,
                        std::string_view listUnsubscribe) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  // Envelope holds only views, so the diverted addresses need named strings that live until the
  // message is built.
  const std::string to = safeRecipient(toIn), cc = safeRecipient(ccIn);
  const Envelope e{From, to, cc, {}, subject, listUnsubscribe};
  const std::string message = looksHTML(body) ? buildHTMLMessage(e, body, htmlToPlain(body)) : buildMessage(e, body);
  std::vector<std::string> rcpts{to};
  // The Cc header delivers nothing by itself; the address must also be an envelope recipient.
  if (!cc.empty()) rcpts.push_back(cc);
  sendMail(rcpts, message);
}

void Mailer::SendHTML(std::string_view toIn, std::string_view subject, std::string_view htmlBody,
                      std::string_view textBody, std::string_view listUnsubscribe) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string to = safeRecipient(toIn);
  sendMail({to}, buildHTMLMessage({From, to, {}, {}, subject, listUnsubscribe}, htmlBody, textBody));
}

// Only the recipient passes through safeRecipient. replyTo stays as given, so in test mode too an
// answer goes to the real reply address.
void Mailer::SendHTMLWithReplyTo(std::string_view toIn, std::string_view replyTo, std::string_view subject,
                                 std::string_view htmlBody, std::string_view textBody,
                                 std::string_view listUnsubscribe) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string to = safeRecipient(toIn);
  sendMail({to}, buildHTMLMessage({From, to, {}, replyTo, subject, listUnsubscribe}, htmlBody, textBody));
}

// The default SendPasswordReset ends here as well. An empty logoPNG still yields a logo part in
// this layout.
void Mailer::SendHTMLWithLogo(std::string_view toIn, std::string_view subject, std::string_view htmlBody,
                              std::string_view textBody, std::string_view logoPNG, std::string_view listUnsubscribe) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string to = safeRecipient(toIn);
  sendMail({to}, buildHTMLWithLogo({From, to, {}, {}, subject, listUnsubscribe}, htmlBody, textBody, logoPNG));
}

// Unlike the other HTML operations it takes a cc, which is diverted like the main recipient and
// joins the envelope. An empty logoPNG leaves the logo part out.
void Mailer::SendHTMLWithLogoAndAttachments(std::string_view toIn, std::string_view ccIn, std::string_view replyTo,
                                            std::string_view subject, std::string_view htmlBody,
                                            std::string_view textBody, std::string_view logoPNG,
                                            const std::vector<Attachment>& attachments,
                                            std::string_view listUnsubscribe) {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string to = safeRecipient(toIn), cc = safeRecipient(ccIn);
  std::vector<std::string> rcpts{to};
  if (!cc.empty()) rcpts.push_back(cc);
  sendMail(rcpts,
           buildMixed({From, to, cc, replyTo, subject, listUnsubscribe}, htmlBody, textBody, logoPNG, attachments));
}

// Checks the addresses, sets up one libcurl handle, runs the whole session in a blocking call and
// turns a failure into a SendError that names its step. The steps are told apart by libcurl's
// result code together with what traceFn recorded.
void Mailer::sendMail(const std::vector<std::string>& recipients, const std::string& message) const {
  if (Host.empty()) throw SendError("mailer: SMTP not configured (SMTP_HOST unset) - email feature disabled");
  const std::string sender = envelopeSender();
  if (hasLineBreak(sender)) throw SendError("mailer: mail from: the address holds a line break");
  // All recipients are checked before connecting, so one bad address stops the mail for everyone
  // instead of after a partial session.
  for (const std::string& r : recipients)
    if (hasLineBreak(r) || r.empty()) throw SendError("mailer: rcpt " + r + ": not a single address");

  curlInit();
  CURL* c = curl_easy_init();
  if (!c) throw SendError(fmt::format("mailer: dial {}:{}: cannot start a session", Host, Port));
  // Declared ahead of cleanup and so destroyed after it: closing the handle can still send QUIT
  // and call traceFn with this object.
  Trace trace;
  // Releases the list and the handle on every way out, including the throws below. A null c means
  // the handle is already gone.
  struct Cleanup {
    CURL* c;
    curl_slist* rcpts = nullptr;
    ~Cleanup() {
      curl_slist_free_all(rcpts);
      if (c) curl_easy_cleanup(c);
    }
  } cleanup{c};
  // The path names the client for EHLO.
  const std::string url =
      fmt::format("smtp://{}:{}/localhost", Host.find(':') != std::string::npos ? "[" + Host + "]" : Host,
                  Port.empty() ? "587" : Port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // libcurl copies string options, so this temporary may go at once. It does not copy the
  // recipient list, which therefore stays in cleanup until the transfer is over.
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str());
  for (const std::string& r : recipients) cleanup.rcpts = curl_slist_append(cleanup.rcpts, ("<" + r + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, cleanup.rcpts);
  // STARTTLS whenever the server offers it; credentials never leave unencrypted except locally.
  const bool mustEncrypt = !User.empty() && !isLocalHost(Host);
  // With CURLUSESSL_ALL the session fails if TLS can't be had; with CURLUSESSL_TRY it goes on in
  // plain text. A user name on a remote host selects the first; no user name, or a local host, the
  // second.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(mustEncrypt ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, CAFile.c_str());
  if (!User.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, User.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Pass.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // A stalled server ends the session; a slow but moving one may take its time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Caps the session even while data keeps moving, unlike the two limits above, which end it after
  // 60 seconds below one byte per second.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, TimeoutSeconds);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Closes the connection after this mail, so no later one shares its session.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, traceFn);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &trace);
  // libcurl calls the debug function only in verbose mode. Without this line trace stays empty,
  // and the failures below would mostly be reported as "dial".
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  Upload up{message};
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(c, CURLOPT_READDATA, &up);
  // Makes libcurl send a mail; without it the SMTP transfer would issue another command.
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  // Starts empty, so err[0] shows later whether libcurl wrote a detailed text; if not, the general
  // text for the code is used.
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    // The server took the message at the end of its data; QUIT's outcome changes nothing.
    curl_easy_cleanup(c);
    // Stops the destructor from freeing the handle a second time.
    cleanup.c = nullptr;
    // Read only after the handle is closed, since closing may bring QUIT's reply. "221 bye" passes
    // silently; "421 busy" is logged, and the send still counts as done.
    if (!trace.quitReply.empty() && !trace.quitReply.starts_with("2"))
      logging::Warn("mailer: quit refused after the message was accepted", {{"reply", trace.quitReply}});
    return;
  }
  const std::string why = !trace.reply.empty() && (trace.command == "MAIL" || trace.command == "RCPT" ||
                                                   trace.command == "DATA" || trace.command == "AUTH")
                              ? trace.reply
                              : (err[0] ? err : curl_easy_strerror(rc));
  const std::string& cmd = trace.command;
  // Must come before the next test, which matches the same code and would report a failed
  // handshake.
  if (rc == CURLE_USE_SSL_FAILED && !trace.offeredStartTLS)
    throw SendError("mailer: auth: the server offers no STARTTLS; credentials are not sent unencrypted");
  if (cmd == "STARTTLS" || rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION ||
      rc == CURLE_USE_SSL_FAILED || rc == CURLE_SSL_CACERT_BADFILE)
    throw SendError("mailer: starttls: " + why);
  // No command recorded means the session ended before EHLO, for example when no connection was
  // made.
  if (cmd.empty() || rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
    throw SendError(fmt::format("mailer: dial {}:{}: {}", Host, Port, why));
  if (cmd == "AUTH" || rc == CURLE_LOGIN_DENIED) throw SendError("mailer: auth: " + why);
  if (cmd == "MAIL") throw SendError("mailer: mail from: " + why);
  if (cmd == "RCPT") throw SendError("mailer: rcpt " + trace.rcpt + ": " + why);
  // The server refused the DATA command itself, before any of the message was sent.
  if (cmd == "DATA" && !trace.dataStarted) throw SendError("mailer: data: " + why);
  if (cmd == "DATA") {
    // The reply after the data, when one came, is the refusal of the message.
    if (!trace.reply.starts_with("354")) throw SendError("mailer: close data: " + trace.reply);
    throw SendError("mailer: write: " + std::string(err[0] ? err : curl_easy_strerror(rc)));
  }
  // A failure at the greeting counts as not having reached a usable server, so it reads like a
  // failed connection.
  if (cmd == "EHLO" || cmd == "HELO") throw SendError(fmt::format("mailer: dial {}:{}: {}", Host, Port, why));
  throw SendError("mailer: " + why);
}

// CAFile and TimeoutSeconds keep their defaults; a caller that needs a shorter session sets it on
// the result.
Mailer MailerFromConfig(const runtime::Config& cfg) {
  Mailer m;
  m.Host = cfg.SMTPHost;
  m.Port = cfg.SMTPPort.empty() ? "587" : cfg.SMTPPort;
  m.User = cfg.SMTPUser;
  m.Pass = cfg.SMTPPass;
  m.From = cfg.SMTPFrom.empty() ? cfg.SMTPUser : cfg.SMTPFrom;
  // Any value but exactly "prod", the empty one included, turns test mode on. Diverting also needs
  // an SMTPTo that contains "@"; otherwise safeRecipient returns addresses unchanged.
  m.TestMode = cfg.AppEnv != "prod";
  m.TestAddress = cfg.SMTPTo;
  return m;
}

}  // namespace mailer
