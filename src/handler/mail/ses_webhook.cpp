// The SES bounce and complaint webhook.
#include "handler/mail/ses_webhook.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <re2/re2.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "handler/mail/mail.h"
#include "runtime/encoding.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Bounds two different things: the incoming request body and the answer read when a subscription
// is confirmed. 262144 is 256 * 1024, and a body of exactly that size is still accepted.
constexpr size_t kMaxBody = 262144;
constexpr size_t kMaxCert = 16384;

// libcurl write callback, called once per received chunk. The pair behind userp holds the bytes so
// far and the limit. Returning less than size * n makes curl_easy_perform fail, which Fetch turns
// into an exception. With a limit of 16384 and 16000 bytes held, a chunk of 384 fits and one of
// 385 aborts.
size_t collect(char* p, size_t size, size_t n, void* userp) {
  auto* out = static_cast<std::pair<std::string, size_t>*>(userp);
  if (out->first.size() + size * n > out->second) return 0;  // over the limit: abort
  out->first.append(p, size * n);
  return size * n;
}

// The host of an https URL; empty for any other scheme or a URL with user info.
std::string httpsHost(const std::string& url) {
  // The comparison is case-sensitive, so a scheme in capitals also gives an empty host, which
  // Check refuses.
  if (!url.starts_with("https://")) return {};
  std::string rest = url.substr(8);
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string::npos) return {};
  // A bracketed IPv6 host contains colons, so it must be cut at the bracket before the port rule
  // below: "[::1]:443" gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the
  // result is empty.
  if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// Builds the text the signature covers: name, newline, value, newline for each key, in the order
// given. That order must match the signer's byte for byte. An absent key is left out entirely, as
// with a notification that has no Subject; a key present with an empty value still adds its lines.
std::string canonical(const std::map<std::string, std::string>& env, std::initializer_list<const char*> keys) {
  std::string out;
  for (const char* k : keys) {
    auto it = env.find(k);
    if (it == env.end()) continue;
    out += std::string(k) + "\n" + it->second + "\n";
  }
  return out;
}

// A missing key and a non-string value both give an empty string, so callers need no type checks
// and cannot tell the two apart.
std::string field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Shared by both report kinds; complaints pass their feedback type as kind, so it lands in
// bounce_type. Database exceptions go up to the caller, which catches them per recipient.
void insertBounce(Handler& h, const std::string& type, const std::string& kind, const std::string& subtype,
                  const std::string& recipient, const nlohmann::json& mail, const std::optional<std::string>& diag,
                  const std::string& raw) {
  std::string subject;
  if (auto ch = mail.find("commonHeaders"); ch != mail.end() && ch->is_object()) subject = field(*ch, "subject");
  h.DB->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO email_bounces (notification_type, bounce_type, bounce_subtype, recipient, sender, subject, "
        "message_id, diagnostic, raw_json) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {type, kind, subtype, recipient, field(mail, "source"), subject, field(mail, "messageId"), diag, raw});
  });
}

void handleSESBounce(Handler& h, const nlohmann::json& n, const std::string& raw) {
  auto b = n.find("bounce");
  if (b == n.end() || !b->is_object()) return;
  const nlohmann::json mail = n.value("mail", nlohmann::json::object());
  const std::string type = field(*b, "bounceType"), subtype = field(*b, "bounceSubType");
  auto list = b->find("bouncedRecipients");
  if (list == b->end() || !list->is_array()) return;
  for (const auto& r : *list) {
    if (!r.is_object()) continue;
    // Lower case is required by flagTenantBounce, which lowers only the column side of its
    // comparison.
    const std::string recipient = unicodeLower(field(r, "emailAddress"));
    const std::string diag = field(r, "diagnosticCode");
    logging::Warn("ses bounce", {{"type", type},
                                 {"subtype", subtype},
                                 {"recipient", maskEmail(recipient)},
                                 {"diagnostic", diag},
                                 {"messageId", field(mail, "messageId")}});
    // Caught inside the loop so that one failed insert neither stops the remaining recipients nor
    // prevents the flagging below.
    try {
      insertBounce(h, field(n, "notificationType"), type, subtype, recipient, mail, diag, raw);
    } catch (const std::exception& e) {
      logging::Error("ses bounce: db insert failed", {{"err", e.what()}, {"recipient", maskEmail(recipient)}});
    }
    // Other bounce types are stored but flag nobody. The reason falls back to the subtype: a
    // Permanent bounce with subtype "General" and no diagnostic code is flagged with "General".
    if (type == "Permanent") flagTenantBounce(h, recipient, diag.empty() ? subtype : diag);
  }
}

void handleSESComplaint(Handler& h, const nlohmann::json& n, const std::string& raw) {
  auto c = n.find("complaint");
  if (c == n.end() || !c->is_object()) return;
  const nlohmann::json mail = n.value("mail", nlohmann::json::object());
  const std::string feedback = field(*c, "complaintFeedbackType"), subtype = field(*c, "complaintSubType");
  auto list = c->find("complainedRecipients");
  if (list == c->end() || !list->is_array()) return;
  for (const auto& r : *list) {
    if (!r.is_object()) continue;
    const std::string recipient = unicodeLower(field(r, "emailAddress"));
    logging::Warn("ses complaint", {{"recipient", maskEmail(recipient)},
                                    {"feedbackType", feedback},
                                    {"messageId", field(mail, "messageId")}});
    try {
      // Complaints carry no diagnostic, so nullopt is passed here, whereas a bounce without one
      // passes an empty string.
      insertBounce(h, field(n, "notificationType"), feedback, subtype, recipient, mail, std::nullopt, raw);
    } catch (const std::exception& e) {
      logging::Error("ses complaint: db insert failed", {{"err", e.what()}, {"recipient", maskEmail(recipient)}});
    }
    // Unlike bounces, a complaint flags the tenant whatever its type; feedback "abuse" gives the
    // reason "spam complaint: abuse".
    flagTenantBounce(h, recipient, "spam complaint: " + feedback);
  }
}

}  // namespace

// Touches neither certs_ nor mu_, and each call has its own curl handle, so concurrent calls do
// not wait for each other. Redirects are not followed, libcurl's default, so with requireOK a 3xx
// answer throws.
std::string SNSVerifier::Fetch(const std::string& url, size_t maxBytes, bool requireOK) const {
  CURL* c = curl_easy_init();
  if (!c) throw std::runtime_error("sns: fetch: cannot start a session");
  std::unique_ptr<CURL, void (*)(CURL*)> guard(c, curl_easy_cleanup);
  std::pair<std::string, size_t> out{{}, maxBytes};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The subscription URL does not pass through httpsHost, so this option is what holds it to
  // https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
  // Keeps libcurl from using signals for its timeouts, which is needed when several threads make
  // requests.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  if (!caFile_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("sns: fetch: ") + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (requireOK && status != 200) throw std::runtime_error("sns: fetch: status " + std::to_string(status));
  return out.first;
}

std::string SNSVerifier::Check(const runtime::Config& cfg, const std::map<std::string, std::string>& env) {
  auto get = [&](const char* k) {
    auto it = env.find(k);
    return it == env.end() ? std::string() : it->second;
  };
  // The empty test matters: with no topic configured, an envelope lacking TopicArn would otherwise
  // compare equal, "" to "".
  if (cfg.SNSTopicARN.empty() || get("TopicArn") != cfg.SNSTopicARN) return "topic not accepted";
  const std::string version = get("SignatureVersion");
  if (version != "1" && version != "2") return "signature version not accepted";
  const std::string certURL = get("SigningCertURL");
  const std::string host = httpsHost(certURL);
  // The URL comes from an envelope not yet verified, so its host must match before anything is
  // downloaded. FullMatch requires the pattern to cover the whole host, not just a part of it.
  if (host.empty() || !RE2::FullMatch(host, cfg.SNSCertHostPattern)) return "certificate URL not accepted";
  const std::string type = get("Type");
  std::string text;
  if (type == "Notification") {
    text = canonical(env, {"Message", "MessageId", "Subject", "Timestamp", "TopicArn", "Type"});
  } else if (type == "SubscriptionConfirmation" || type == "UnsubscribeConfirmation") {
    // Confirmations sign SubscribeURL and Token and have no Subject, so the key list depends on
    // the type.
    text = canonical(env, {"Message", "MessageId", "SubscribeURL", "Timestamp", "Token", "TopicArn", "Type"});
  } else {
    return "message type not accepted";
  }
  auto sig = runtime::base64Decode(get("Signature"));
  if (!sig || sig->empty()) return "signature not base64";
  std::string pem;
  {
    // Held for the lookup only, so a slow download does not block other messages. Two threads may
    // therefore fetch the same certificate at once; both then store it under the same URL.
    std::lock_guard lock(mu_);
    if (auto it = certs_.find(certURL); it != certs_.end()) pem = it->second;
  }
  if (pem.empty()) {
    try {
      pem = Fetch(certURL, kMaxCert);
    } catch (const std::exception& e) {
      return std::string("certificate not fetched: ") + e.what();
    }
  }
  // The BIO reads pem's memory without copying it, so pem must stay alive and unchanged while the
  // BIO is in use.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return "certificate not readable";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(cert.get()), EVP_PKEY_free);
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return "certificate key is not RSA";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The envelope's version picks the digest: "1" is SHA-1, "2" is SHA-256. Other values were
  // refused above.
  const EVP_MD* md = version == "1" ? EVP_sha1() : EVP_sha256();
  // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly a negative value on
  // error, so the result has to be compared with 1 rather than tested for non-zero.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
    return "signature does not verify";
  std::lock_guard lock(mu_);
  // Stored only after a signature has verified with it, so an unreadable or non-matching
  // certificate is fetched anew next time.
  certs_[certURL] = pem;
  return {};
}

// Database errors are logged and not passed on, so callers can carry on with the next recipient.
void flagTenantBounce(Handler& h, const std::string& email, const std::string& reason) {
  try {
    long long rows = 0;
    h.DB->WithAdmin([&](store::Querier& q) {
      // The email_bounced = 0 condition makes repeats harmless: a second report for the same
      // address updates 0 rows. An address that belongs to no tenant gives 0 as well.
      rows = q.Exec(
          "UPDATE tenants SET email_bounced = 1, email_bounce_reason = $2 WHERE lower(email) = $1 AND "
          "email_bounced = 0",
          {email, reason});
    });
    logging::Info("flagTenantBounce: flagged", {{"email", maskEmail(email)}, {"reason", reason}, {"rows", rows}});
  } catch (const std::exception& e) {
    logging::Error("flagTenantBounce: update failed", {{"err", e.what()}, {"email", maskEmail(email)}});
  }
}

void SESWebhook(Handler& h, SNSVerifier& verifier, http::Request& req, http::Response& res) {
  auto status = [&](int code) {
    res.status = code;
    res.body.clear();
  };
  if (req.body.size() > kMaxBody) {
    logging::Error("ses webhook: invalid JSON", {{"err", "body over 256 KiB"}});
    return status(400);
  }
  // With exceptions turned off, malformed input yields a discarded value, which is_object()
  // rejects together with arrays and scalars.
  nlohmann::json env = nlohmann::json::parse(req.body, nullptr, false);
  if (!env.is_object()) {
    logging::Error("ses webhook: invalid JSON", {{"err", "not a JSON object"}});
    return status(400);
  }
  std::map<std::string, std::string> fields;
  for (auto it = env.begin(); it != env.end(); ++it)
    if (it->is_string()) fields[it.key()] = it->get<std::string>();
  // operator[] adds an empty entry for an absent key, which would change the text canonical
  // builds. For TopicArn this has no effect, since Check refuses an empty topic first; look up
  // other fields this way only after Check.
  const std::string topic = fields["TopicArn"];
  if (std::string why = verifier.Check(h.cfg(), fields); !why.empty()) {
    logging::Warn("ses webhook: message refused", {{"topic", topic}, {"reason", why}});
    return status(403);
  }
  const std::string type = fields["Type"];
  if (type == "SubscriptionConfirmation") {
    logging::Info("ses webhook: subscription confirmation",
                  {{"topic", topic}, {"subscribeURL", fields["SubscribeURL"]}});
    try {
      // Only a failed transfer throws here, an answer over kMaxBody included; an HTTP error status
      // still counts as confirmed. The 500 below keeps the sender from taking a failed
      // confirmation as handled.
      verifier.Fetch(fields["SubscribeURL"], kMaxBody, false);  // its answer is not looked at
    } catch (const std::exception& e) {
      logging::Error("ses webhook: confirm subscription failed", {{"err", e.what()}});
      return status(500);
    }
    logging::Info("ses webhook: subscription confirmed", {{"topic", topic}});
    return status(200);
  }
  // Check lets just three types through, so what arrives here is UnsubscribeConfirmation, which is
  // acknowledged without further action.
  if (type != "Notification") {
    logging::Warn("ses webhook: unexpected type", {{"type", type}});
    return status(200);
  }
  // Message is a string that itself holds JSON, hence the second parse.
  nlohmann::json n = nlohmann::json::parse(fields["Message"], nullptr, false);
  if (!n.is_object()) {
    logging::Error("ses webhook: invalid notification JSON", {{"err", "not a JSON object"}});
    return status(400);
  }
  const std::string kind = field(n, "notificationType");
  // The handlers get the whole request body as raw, so raw_json keeps the signed envelope and not
  // just the inner notification.
  if (kind == "Bounce") handleSESBounce(h, n, req.body);
  else if (kind == "Complaint") handleSESComplaint(h, n, req.body);
  else if (kind == "Delivery")
    logging::Debug("ses webhook: delivery",
                   {{"messageId", field(n.value("mail", nlohmann::json::object()), "messageId")}});
  else logging::Warn("ses webhook: unknown notification type", {{"type", kind}});
  // Unknown kinds are acknowledged too, and so are reports whose insert failed, because the
  // handlers catch those errors themselves.
  status(200);
}

}  // namespace handler
