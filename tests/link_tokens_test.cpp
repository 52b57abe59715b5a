// Link tokens seen from outside: the cloud edition on SQLite and on PostgreSQL with a real SMTP
// server on loopback, driven as browsers would by each kind of account (a landlord, its accountant
// and its applicant, its tenant in and out of the tenant portal, a referee, the buyer of a property,
// an applicant on its own, a property manager, its agent and a landlord of its portal). Every token-bearing link found
// in a mail, a page or a redirect is followed and its form posted; then no token may stand in the clear in the server's
// whole log output nor in any column of any table, while their digests do.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "auth/stored_secrets.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "store/postgres/testing.h"

using namespace tbtest;

namespace {

const std::string kTokSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kTokDomain = "tallowbrook.test";
const std::string kTokPassword = "Abcdefgh12";
const std::string kTokNewPassword = "Zyxwvuts98";

size_t tokCollect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

struct TokPage {
  long status = 0;
  std::string url;  // https://host/path as a browser shows it
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names, the last value
  std::vector<std::string> setCookies;
  std::string location() const {
    auto it = headers.find("location");
    return it == headers.end() ? "" : it->second;
  }
};

std::string tokUnescapeHTML(std::string s) {
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&#34;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  }
  return s;
}

std::string tokS3URL() {
  std::string url;
  if (const char* f = std::getenv("TB_TEST_S3_URL_FILE")) std::getline(std::ifstream(f), url);
  return url;
}

bool tokIsUUID(const std::string& s) {
  static const std::regex re("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  return std::regex_match(s, re);
}

// A value of a link that can only be a credential: long, of a token's letters, no id.
bool tokLooksLikeToken(const std::string& s) {
  static const std::regex re("[A-Za-z0-9_\\-.]{20,}=?");
  static const std::regex file(".*\\.(png|jpe?g|webp|svg|ico|css|js|pdf|html|xml|txt|json|gz|br)", std::regex::icase);
  // A dotted word of the site's own ("flash.share_link_sent") is a message key, not a signed token.
  const bool key = s.find('.') != std::string::npos && s.find_first_of("0123456789") == std::string::npos;
  // Nor is a path's word of lower-case letters and dashes ("payment-notifications").
  static const std::regex word("[a-z]+(-[a-z]+)*");
  return std::regex_match(s, re) && !tokIsUUID(s) && !std::regex_match(s, file) && !key && !std::regex_match(s, word);
}

// The credentials a packed link segment carries (base64url of "a=1&token=..."), as the tenant's
// receipt links have them: the segment's own hiding of them is no hiding.
std::vector<std::string> tokPackedTokens(std::string seg) {
  std::vector<std::string> out;
  for (auto& c : seg) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (seg.size() % 4) seg += '=';
  const std::string text = runtime::base64Decode(seg).value_or("");
  static const std::regex re("(?:^|&)(?:token|sig)=([^&]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    const std::string v = tbtest::URLUnescape((*it)[1].str());
    if (tokLooksLikeToken(v)) out.push_back(v);
  }
  return out;
}

// A browser: its cookies, and the page it is on (for the Referer of what it follows or posts).
struct TokBrowser {
  std::map<std::string, std::string> jar;
};

// The cloud node over plain HTTP on 127.0.0.1 (TLS ends at the load balancer), any host of the
// application's domain, mailing through smtp.
struct TokNode {
  int port = FreePort();
  Instance in;

  TokNode(const std::string& databaseURL, const std::string& smtpPort)
      : in([&] {
          Options o;
          o.env = {
              {"APP_ENV", "test"},        {"DATABASE_URL", databaseURL},  {"SECRET_KEY", kTokSecret},
              {"APP_DOMAIN", kTokDomain}, {"PORT", std::to_string(port)}, {"LISTEN_ADDRESS", "127.0.0.1"},
              {"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", smtpPort},        {"SMTP_FROM", "noreply@tallowbrook.test"}};
          // The cloud signs documents with a key its operator gives it (a test key: seed 0x01..0x20).
          const std::string keyDir = TempDir("tb-linktokens-key");
          WriteFile(keyDir + "/signing.key",
                    "-----BEGIN ED25519 PRIVATE KEY-----\nAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=\n"
                    "-----END ED25519 PRIVATE KEY-----\n");
          o.env["SIGNING_KEY_PATH"] = keyDir + "/signing.key";
          // Documents are kept in the S3 test server on both databases (receipts, reports, e-signing).
          for (auto [k, v] : std::map<std::string, std::string>{{"AWS_S3_BUCKET", "tallowbrook-test"},
                                                                {"AWS_REGION", "ap-southeast-2"},
                                                                {"AWS_ACCESS_KEY_ID", "S3RVER"},
                                                                {"AWS_SECRET_ACCESS_KEY", "S3RVER"},
                                                                {"AWS_ENDPOINT_URL", tokS3URL()}})
            o.env[k] = v;
          o.waitHealthy = false;
          return o;
        }()) {
    StartOnFreePort(in, "PORT", port, [&] { return get("https://" + kTokDomain + "/healthz").status != 0; });
  }

  TokPage get(const std::string& url, TokBrowser* b = nullptr, const std::string& referer = "") {
    return send(b, "GET", url, "", referer);
  }

  // One exchange: url is https://host/path; the request goes to the node with that Host.
  TokPage send(TokBrowser* b, const std::string& method, const std::string& url, const std::string& body = "",
               const std::string& referer = "") {
    TokPage a;
    a.url = url;
    static const std::regex re(R"(https?://([^/]+)(/.*)?)");
    std::smatch m;
    if (!std::regex_match(url, m, re)) {
      ADD_FAILURE() << "not a URL of the site: " << url;
      return a;
    }
    const std::string host = m[1].str(), path = m[2].matched ? m[2].str() : "/";
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, ("Host: " + host).c_str());
    h = curl_slist_append(h, "X-Forwarded-Proto: https");
    h = curl_slist_append(h, "Accept: text/html,application/xhtml+xml");
    h = curl_slist_append(h, "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
    if (!referer.empty()) h = curl_slist_append(h, ("Referer: " + referer).c_str());
    if (b) {
      std::string cookies;
      for (auto& [k, v] : b->jar) cookies += (cookies.empty() ? "" : "; ") + k + "=" + v;
      if (!cookies.empty()) h = curl_slist_append(h, ("Cookie: " + cookies).c_str());
    }
    if (method == "POST") h = curl_slist_append(h, "Content-Type: application/x-www-form-urlencoded");
    if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + path).c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, tokCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, tbtest::CollectHeaderLine<TokPage>);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    if (b)
      for (auto& line : a.setCookies) {
        auto eq = line.find('='), semi = line.find(';');
        std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
        if (line.find("Max-Age=0") != std::string::npos) b->jar.erase(name);
        else b->jar[name] = value;
      }
    return a;
  }
};

// Everything the crawl saw: each token (by the kind of link it came in), the links followed.
struct TokCrawl {
  TokNode& node;
  mailtest::SMTPServer& smtp;
  size_t mailsRead = 0;
  std::map<std::string, std::string> tokens;  // token -> kind of link
  std::set<std::string> kinds;
  std::set<std::string> followed;

  // The kind of a link: its path with ids and tokens replaced ("/apply/i/{t}").
  static std::string kindOf(const std::string& path) {
    std::string out;
    std::string p = path.substr(0, path.find('?'));
    size_t i = 1;
    while (i <= p.size()) {
      size_t slash = p.find('/', i);
      if (slash == std::string::npos) slash = p.size();
      const std::string seg = tbtest::URLUnescape(p.substr(i, slash - i));
      out += "/" + (tokIsUUID(seg) ? std::string("{id}") : tokLooksLikeToken(seg) ? std::string("{t}") : seg);
      i = slash + 1;
    }
    return out;
  }

  // Notes the tokens of every URL of the site in text; returns the URLs that carry one.
  std::vector<std::string> harvest(const std::string& text, const std::string& source) {
    std::vector<std::string> out;
    // The URLs of the text: absolute ones on the site's hosts; a Location may be a bare path.
    std::vector<std::pair<std::string, std::string>> urls;  // origin, path
    if (source == "location" && text.starts_with("/")) urls.emplace_back("", text);
    // A page's own links and forms, written as paths.
    if (source == "page")
      for (const std::string attr : {"href=\"/", "action=\"/", "src=\"/"})
        for (size_t at = 0; (at = text.find(attr, at)) != std::string::npos; at += attr.size()) {
          const size_t from = at + attr.size() - 1, end = text.find('"', from);
          if (end == std::string::npos) break;
          if (text.compare(from, 2, "//") != 0) urls.emplace_back("", text.substr(from, end - from));
        }
    for (size_t at = 0; (at = text.find("://", at)) != std::string::npos; at += 3) {
      size_t start = at;
      while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1]))) --start;
      size_t end = text.find_first_of(" \t\r\n\"'<>()\\", at + 3);
      if (end == std::string::npos) end = text.size();
      const std::string whole = text.substr(start, end - start);
      const size_t slash = whole.find('/', whole.find("://") + 3);
      const std::string origin = whole.substr(0, slash);
      if (!origin.ends_with("tallowbrook.test") && origin.find("tallowbrook.test:") == std::string::npos) continue;
      urls.emplace_back(origin, slash == std::string::npos ? "/" : whole.substr(slash));
    }
    for (auto& [origin, raw] : urls) {
      std::string path = tokUnescapeHTML(raw);
      std::vector<std::string> found;
      const size_t q = path.find('?');
      std::string p = path.substr(0, q);
      for (size_t i = 0; i < p.size();) {
        size_t slash = p.find('/', i + 1);
        if (slash == std::string::npos) slash = p.size();
        const std::string seg = tbtest::URLUnescape(p.substr(i + 1, slash - i - 1));
        if (tokLooksLikeToken(seg)) {
          found.push_back(seg);
          for (auto& inner : tokPackedTokens(seg)) found.push_back(inner);
        }
        i = slash;
      }
      if (q != std::string::npos) {
        std::string query = path.substr(q + 1);
        for (size_t i = 0; i <= query.size();) {
          size_t amp = query.find('&', i);
          if (amp == std::string::npos) amp = query.size();
          const std::string pair = query.substr(i, amp - i);
          const size_t eq = pair.find('=');
          if (eq != std::string::npos) {
            const std::string v = tbtest::URLUnescape(pair.substr(eq + 1));
            if (tokLooksLikeToken(v)) found.push_back(v);
          }
          i = amp + 1;
        }
      }
      if (found.empty()) continue;
      const std::string kind = kindOf(path) + (q == std::string::npos ? "" : "?");
      for (const auto& t : found) tokens.emplace(t, kind + " (" + source + ")");
      kinds.insert(kind);
      out.push_back(origin.empty() ? "https://" + kTokDomain + path : origin + path);
    }
    return out;
  }

  // The mails that arrived since the last call, decoded (headers, then each base64 part).
  std::vector<std::string> newMails(size_t atLeast = 0) {
    auto all = smtp.deliveries(mailsRead + atLeast);
    std::vector<std::string> out;
    for (size_t i = mailsRead; i < all.size(); ++i) {
      const std::string& raw = all[i].Data;
      std::string text = raw.substr(0, raw.find("\r\n\r\n"));
      for (size_t p = 0; (p = raw.find("Content-Transfer-Encoding: base64", p)) != std::string::npos; ++p) {
        const size_t start = raw.find("\r\n\r\n", p);
        if (start == std::string::npos) break;
        const size_t end = raw.find("\r\n--", start + 4);
        std::string b64;
        for (char c : raw.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
          if (c != '\r' && c != '\n') b64 += c;
        text += "\n" + runtime::base64Decode(b64).value_or("");
      }
      out.push_back(text);
    }
    mailsRead = all.size();
    return out;
  }

  // The links of the new mails (to one address when given) that carry a token.
  std::vector<std::string> mailedLinks(size_t atLeast = 1) {
    std::vector<std::string> out;
    for (const auto& m : newMails(atLeast))
      for (const auto& u : harvest(m, "mail")) out.push_back(u);
    return out;
  }

  // The first mailed link with part, waiting for the mail where it has not come yet.
  std::vector<std::string> unread;
  std::string awaitLink(const std::string& part, int tries = 4) {
    for (int i = 0; i < tries; ++i) {
      for (const auto& l : mailedLinks(i == 0 ? 0 : 1)) unread.push_back(l);
      for (auto it = unread.begin(); it != unread.end(); ++it)
        if (it->find(part) != std::string::npos) {
          std::string l = *it;
          unread.erase(it);
          return l;
        }
    }
    ADD_FAILURE() << "no mailed link with " << part;
    return "";
  }

  static std::string originOf(const std::string& url) {
    const size_t slash = url.find('/', url.find("://") + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
  }

  // What a browser sends as Referer from page (its policy: none, the origin, or the page).
  static std::string refererFrom(const TokPage& page, const std::string& target) {
    if (page.url.empty()) return "";
    auto it = page.headers.find("referrer-policy");
    const std::string policy = it == page.headers.end() ? "strict-origin-when-cross-origin" : it->second;
    if (policy.find("no-referrer") == 0) return "";
    if (originOf(page.url) != originOf(target) || policy.find("origin") == 0) return originOf(page.url) + "/";
    return page.url;
  }

  // GET url and the redirects on the site after it, as a browser does (the first Referer kept).
  TokPage open(TokBrowser& b, const std::string& url, const std::string& referer = "") {
    TokPage p = node.get(url, &b, referer);
    for (int i = 0; i < 6 && p.status >= 300 && p.status < 400; ++i) {
      std::string loc = p.location();
      harvest(loc, "location");
      if (loc.starts_with("/")) loc = originOf(p.url) + loc;
      if (loc.find("tallowbrook.test") == std::string::npos) break;  // never another host
      p = node.get(loc, &b, referer);
    }
    for (const auto& u : harvest(p.body, "page")) (void)u;
    return p;
  }

  struct TokForm {
    std::string action;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> passwords;
  };

  // The attributes of a tag's text ("<input name=\"a\" value=\"b\" checked>").
  static std::map<std::string, std::string> attrsOf(const std::string& tag) {
    std::map<std::string, std::string> out;
    size_t i = tag.find_first_of(" \t\n");
    while (i != std::string::npos && i < tag.size()) {
      i = tag.find_first_not_of(" \t\n/>", i);
      if (i == std::string::npos) break;
      const size_t nameEnd = tag.find_first_of("= \t\n>", i);
      if (nameEnd == std::string::npos) break;
      std::string name = tag.substr(i, nameEnd - i), value;
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      i = nameEnd;
      if (tag[i] == '=' && i + 1 < tag.size() && (tag[i + 1] == '"' || tag[i + 1] == '\'')) {
        const size_t close = tag.find(tag[i + 1], i + 2);
        if (close == std::string::npos) break;
        value = tokUnescapeHTML(tag.substr(i + 2, close - i - 2));
        i = close + 1;
      }
      out[name] = value;
    }
    return out;
  }

  // The POST forms of a page, with the values they carry.
  static std::vector<TokForm> formsOf(const TokPage& page) {
    std::vector<TokForm> out;
    const std::string& b = page.body;
    for (size_t at = 0; (at = b.find("<form", at)) != std::string::npos;) {
      const size_t headEnd = b.find('>', at);
      const size_t close = b.find("</form>", at);
      if (headEnd == std::string::npos || close == std::string::npos) break;
      auto fa = attrsOf(b.substr(at, headEnd - at));
      const std::string inner = b.substr(headEnd + 1, close - headEnd - 1);
      at = close;
      std::string method = fa["method"];
      for (auto& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (method != "post") continue;
      TokForm f;
      f.action = fa.count("action") ? fa["action"] : page.url.substr(originOf(page.url).size());
      if (f.action.starts_with("/")) f.action = originOf(page.url) + f.action;
      for (size_t in = 0; (in = inner.find("<input", in)) != std::string::npos; ++in) {
        auto ia = attrsOf(inner.substr(in, inner.find('>', in) - in));
        if (!ia.count("name")) continue;
        if (ia["type"] == "password") {
          f.passwords.push_back(ia["name"]);
          continue;
        }
        if ((ia["type"] == "checkbox" || ia["type"] == "radio") && !ia.count("checked")) continue;
        if (ia["type"] == "submit" || ia["type"] == "button") continue;
        f.fields.emplace_back(ia["name"], ia.count("value") ? ia["value"] : "");
      }
      out.push_back(std::move(f));
    }
    return out;
  }

  // Posts the page's form whose action holds actionPart, with its own values, the anti-spam proof
  // when it has one, every password field set to password and the given values on top; then the
  // redirects after it.
  TokPage submit(TokBrowser& b, const TokPage& page, const std::string& actionPart,
                 const std::vector<std::pair<std::string, std::string>>& set = {},
                 const std::string& password = kTokPassword) {
    for (TokForm& f : formsOf(page)) {
      if (f.action.find(actionPart) == std::string::npos) continue;
      std::map<std::string, std::string> values;
      std::vector<std::string> order;
      auto put = [&](const std::string& k, const std::string& v) {
        if (!values.count(k)) order.push_back(k);
        values[k] = v;
      };
      for (auto& [k, v] : f.fields) put(k, v);
      for (auto& k : f.passwords) put(k, password);
      const std::string spam = AntispamForm(page.body);
      if (!spam.empty()) {
        put("_tok", spam.substr(5, spam.find('&') - 5));
        put("_pow", spam.substr(spam.find("_pow=") + 5));
      }
      for (auto& [k, v] : set) put(k, v);
      std::string body;
      for (auto& k : order)
        body += (body.empty() ? "" : "&") + tbtest::URLEscape(k) + "=" + tbtest::URLEscape(values[k]);
      harvest(f.action, "form");
      TokPage p = node.send(&b, "POST", f.action, body, refererFrom(page, f.action));
      const std::string referer = refererFrom(page, f.action);
      for (int i = 0; i < 6 && p.status >= 300 && p.status < 400; ++i) {
        std::string loc = p.location();
        harvest(loc, "location");
        if (loc.starts_with("/")) loc = originOf(p.url) + loc;
        if (loc.find("tallowbrook.test") == std::string::npos) break;
        p = node.get(loc, &b, referer);
      }
      harvest(p.body, "page");
      return p;
    }
    ADD_FAILURE() << "no form posting to " << actionPart << " on " << page.url << ":\n" << page.body.substr(0, 600);
    return page;
  }

  // Opens a token link and posts its page's form back to the same link (the mailed link's button).
  TokPage follow(TokBrowser& b, const std::string& url,
                 const std::vector<std::pair<std::string, std::string>>& set = {},
                 const std::string& password = kTokPassword) {
    followed.insert(url);
    TokPage page = open(b, url);
    EXPECT_EQ(page.status, 200) << url << "\n" << page.body.substr(0, 400);
    // The form posts back to the link, or to its page's path without the token (which it carries).
    std::string path = url.substr(originOf(url).size());
    path = path.substr(0, path.find('?'));
    for (const TokForm& f : formsOf(page))
      if (f.action.find(path) != std::string::npos) return submit(b, page, path, set, password);
    return submit(b, page, path.substr(0, path.rfind('/')), set, password);
  }

  void flush() {
    EXPECT_EQ(node.send(nullptr, "POST", "https://" + kTokDomain + "/testing/flush-rate-limits").status, 204);
  }

  // Signs in on host's form (the landlord's, the PM's, the agent's, or the applicant portal's).
  TokPage signIn(TokBrowser& b, const std::string& host, const std::string& loginPath, const std::string& email,
                 const std::string& password) {
    flush();
    TokPage login = open(b, "https://" + host + loginPath);
    EXPECT_EQ(login.status, 200) << login.body.substr(0, 300);
    return submit(b, login, "/auth/login", {{"email", email}}, password);
  }
};

// The value of the first chosen option of the select named name on a page ("" when there is none).
std::string tokOptionOf(const std::string& body, const std::string& name) {
  const size_t at = body.find("name=\"" + name + "\"");
  if (at == std::string::npos) return "";
  std::smatch m;
  const std::string rest = body.substr(at, body.find("</select>", at) - at);
  static const std::regex re(R"re(<option value="([^"]+)")re");
  return std::regex_search(rest, m, re) ? m[1].str() : "";
}

// A day days from today, as a date field takes it.
std::string tokDay(int days) {
  const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Every row of every table of the database, as text.
std::string tokDumpSQLite(const std::string& file) {
  std::string out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "open " << file;
    return out;
  }
  sqlite3_busy_timeout(db, 10000);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& t : tables) {
    if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "dump " << t << ": " << sqlite3_errmsg(db);
      continue;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      out += t + ":";
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const void* blob = sqlite3_column_blob(st, i);
        out += "|" + std::string(static_cast<const char*>(blob ? blob : ""),
                                 static_cast<size_t>(sqlite3_column_bytes(st, i)));
      }
      out += "\n";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string tokDumpPostgres(const std::string& appURL) {
  std::string out;
  PGconn* c = PQconnectdb(pgtest::AsAdmin(appURL).c_str());
  PGresult* r = PQexec(c,
                       "SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM pg_tables "
                       "WHERE schemaname NOT IN ('pg_catalog', 'information_schema')");
  std::vector<std::string> tables;
  for (int i = 0; i < PQntuples(r); ++i) tables.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  for (const auto& t : tables) {
    r = PQexec(c, ("SELECT t::text FROM " + t + " t").c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) ADD_FAILURE() << "dump " << t << ": " << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) out += t + ":" + PQgetvalue(r, i, 0) + "\n";
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

std::string tokCountOf(const std::string& dump, const std::string& table) {
  size_t n = 0;
  for (size_t at = 0; (at = dump.find(table + ":", at)) != std::string::npos; ++at)
    if (at == 0 || dump[at - 1] == '\n' || dump[at - 1] == '.') ++n;
  return std::to_string(n);
}

// The crawl of every kind of account; dump reads the database's every row when it is done.
void tokCrawlEveryAccount(TokNode& node, mailtest::SMTPServer& smtp, const std::function<std::string()>& dump) {
  TokCrawl cr{node, smtp};
  const std::string site = "https://" + kTokDomain, apply = "https://apply." + kTokDomain,
                    pmSite = "https://pm." + kTokDomain;
  std::string inviteToken;  // an applicant invitation's, whose digest the database keeps

  // A landlord registers, verifies the address, forgets the password and resets it.
  TokBrowser landlord;
  cr.flush();
  TokPage reg = cr.open(landlord, site + "/register");
  ASSERT_EQ(reg.status, 200) << reg.body.substr(0, 300);
  TokPage sent = cr.submit(
      landlord, reg, "/app/auth/register",
      {{"email", "lana@example.nz"}, {"full_name", "Lana Landlord"}, {"agree_terms", "on"}, {"reg_country", "NZ"}});
  ASSERT_EQ(sent.status, 200) << sent.body.substr(0, 400);
  cr.follow(landlord, cr.awaitLink(".test/verify-email/"));
  cr.flush();
  TokPage forgot = cr.open(landlord, site + "/forgot-password");
  cr.submit(landlord, forgot, "/forgot-password", {{"email", "lana@example.nz"}});
  cr.follow(landlord, cr.awaitLink(".test/reset-password/"), {}, kTokNewPassword);
  TokPage in = cr.signIn(landlord, kTokDomain, "/login", "lana@example.nz", kTokNewPassword);
  ASSERT_TRUE(landlord.jar.count("tb_session")) << in.url << "\n" << in.body.substr(0, 400);

  // Its test notification mail carries the category's unsubscribe link, whose page's button posts.
  TokPage prefs = cr.open(landlord, site + "/app/settings/notifications");
  ASSERT_EQ(prefs.status, 200);
  prefs = cr.submit(landlord, prefs, "/app/settings/notifications", {{"cadence_applicants", "immediate"}});
  {
    const std::string marker = "name=\"_csrf\" value=\"";
    const size_t at = prefs.body.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string csrf =
        prefs.body.substr(at + marker.size(), prefs.body.find('"', at + marker.size()) - at - marker.size());
    TokPage test = node.send(&landlord, "POST", site + "/app/settings/notifications/test?category=applicants",
                             "_csrf=" + tbtest::URLEscape(csrf), prefs.url);
    EXPECT_EQ(test.status, 303) << test.body.substr(0, 300);
    EXPECT_NE(test.location().find("flash=flash.notif_test_sent"), std::string::npos) << test.location();
    TokBrowser mailbox;
    TokPage gone = cr.follow(mailbox, cr.awaitLink("/unsub/"));
    EXPECT_EQ(gone.status, 200) << gone.body.substr(0, 300);
  }

  // It shares its accounts with a viewer, who opens the mailed link and signs in with the code.
  TokPage sharesPanel = cr.open(landlord, site + "/app/settings/shares");
  cr.submit(landlord, sharesPanel, "/app/settings/shares/create",
            {{"recipient_email", "vic@example.nz"},
             {"recipient_name", "Vic Viewer"},
             {"role", "viewer"},
             {"duration_days", "30"}});
  {
    TokBrowser vic;
    const std::string link = cr.awaitLink(".test/share/");
    cr.followed.insert(link);
    TokPage landing = cr.open(vic, link);
    EXPECT_EQ(landing.status, 200) << landing.body.substr(0, 300);
    TokPage otp = cr.submit(vic, landing, "/send-otp");
    std::smatch code;
    const auto mails = cr.newMails(1);
    ASSERT_FALSE(mails.empty());
    ASSERT_TRUE(std::regex_search(mails.back(), code, std::regex(R"(\b(\d{6})\b)"))) << mails.back();
    TokPage viewing = cr.submit(vic, otp, "/verify", {{"code", code[1].str()}});
    EXPECT_LT(viewing.status, 400) << viewing.body.substr(0, 300);
  }

  // It invites an accountant who has no account yet: the link lands on the sign-up form.
  TokPage team = cr.open(landlord, site + "/app/accounting/team");
  cr.submit(landlord, team, "/app/accounting/team/invite", {{"email", "acct@example.nz"}, {"role", "accountant"}});
  {
    TokBrowser accountant;
    const std::string link = cr.awaitLink("/invite/");
    TokPage form = cr.open(accountant, link);
    EXPECT_EQ(form.status, 200) << form.body.substr(0, 300);
    cr.flush();
    TokPage made = cr.submit(accountant, form, "/app/auth/register",
                             {{"full_name", "Aca Accountant"}, {"agree_terms", "on"}, {"reg_country", "NZ"}});
    EXPECT_LT(made.status, 400) << made.body.substr(0, 300);
    cr.follow(accountant, cr.awaitLink(".test/verify-email/"));
  }

  // It adds a tradesperson, who signs up from the mailed link.
  TokPage tradieForm = cr.open(landlord, site + "/app/tradies/new");
  cr.submit(landlord, tradieForm, "/app/tradies",
            {{"full_name", "Tia Tradie"},
             {"email", "tia@example.nz"},
             {"contact_type_select", "__custom__"},
             {"contact_type", "Plumber"}});
  {
    TokBrowser tia;
    TokPage made = cr.follow(tia, cr.awaitLink("/tradie/register"), {{"full_name", "Tia Tradie"}});
    EXPECT_LT(made.status, 400) << made.body.substr(0, 300);
  }

  // It invites an applicant, who registers from the mailed link.
  TokPage applicants = cr.open(landlord, site + "/app/applicants");
  cr.submit(landlord, applicants, "/app/applicants/invite",
            {{"email", "ari@example.nz"}, {"full_name", "Ari Applicant"}, {"consent", "on"}});
  {
    const std::string link = cr.awaitLink("/apply/i/");
    for (auto& [t, kind] : cr.tokens)
      if (kind.find("/apply/i/") != std::string::npos) inviteToken = t;
    TokBrowser ari;
    TokPage form = cr.open(ari, link);
    EXPECT_EQ(form.status, 200) << form.body.substr(0, 300);
    cr.flush();
    cr.submit(ari, form, "/apply/auth/register", {{"full_name", "Ari Applicant"}, {"email", "ari@example.nz"}});
    cr.follow(ari, cr.awaitLink("/apply/verify-email/"));
  }

  // It lets a property to a tenant with an address, payment notices and automatic receipts on, and
  // enters the tenant's payment: the notice brings its opt-out link and the portal's invitation, the
  // receipt its preference links. The tenant follows each, then the links of an inspection, gets
  // into the portal and sets its receipt preference there.
  {
    TokPage tenantForm = cr.open(landlord, site + "/app/tenants/new");
    ASSERT_EQ(tenantForm.status, 200) << tenantForm.body.substr(0, 300);
    TokPage madeTenant =
        cr.submit(landlord, tenantForm, "/app/tenants", {{"full_name", "Tom Tenant"}, {"email", "tom@example.nz"}});
    EXPECT_NE(madeTenant.url.find("flash=flash.tenant_created"), std::string::npos) << madeTenant.url;
    TokPage propertyForm = cr.open(landlord, site + "/app/properties/new");
    ASSERT_EQ(propertyForm.status, 200) << propertyForm.body.substr(0, 300);
    TokPage madeProperty =
        cr.submit(landlord, propertyForm, "/app/properties",
                  {{"address_line1", "14 Kauri Street"}, {"city", "Auckland"}, {"postcode", "1011"}});
    EXPECT_NE(madeProperty.url.find("flash=flash.property_created"), std::string::npos) << madeProperty.url;
    TokPage tenancyForm = cr.open(landlord, site + "/app/tenancies/new");
    ASSERT_EQ(tenancyForm.status, 200) << tenancyForm.body.substr(0, 300);
    const std::string propertyID = tokOptionOf(tenancyForm.body, "property_id"),
                      tenantID = tokOptionOf(tenancyForm.body, "tenant_id");
    ASSERT_TRUE(tokIsUUID(propertyID) && tokIsUUID(tenantID)) << tenancyForm.body.substr(0, 600);
    TokPage madeTenancy = cr.submit(landlord, tenancyForm, "/app/tenancies",
                                    {{"property_id", propertyID},
                                     {"tenant_id", tenantID},
                                     {"start_date", tokDay(-14)},
                                     {"weekly_rent", "450"},
                                     {"payment_frequency", "weekly"},
                                     {"tenancy_type", "periodic"},
                                     {"bond_amount", "1800"},
                                     {"payment_notifications", "true"},
                                     {"ll_auto_receipt", "true"}});
    EXPECT_NE(madeTenancy.url.find("flash=flash.tenancy_created"), std::string::npos) << madeTenancy.url;
    TokPage txnForm = cr.open(landlord, site + "/app/transactions/new");
    ASSERT_EQ(txnForm.status, 200) << txnForm.body.substr(0, 300);
    const std::string tenancyID = tokOptionOf(txnForm.body, "tenancy_id");
    ASSERT_TRUE(tokIsUUID(tenancyID)) << txnForm.body.substr(0, 600);
    TokPage paid = cr.submit(landlord, txnForm, "/app/transactions/new",
                             {{"txn_date", tokDay(-1)},
                              {"description", "Rent from Tom"},
                              {"amount", "450"},
                              {"txn_type", "CREDIT"},
                              {"tenancy_id", tenancyID}});
    EXPECT_NE(paid.url.find("flash=flash.txn_added"), std::string::npos) << paid.url;

    TokBrowser tom;
    // The automatic receipt builds its document first, which a busy machine can hold up.
    const std::string unsubscribe = cr.awaitLink("/payment-notifications/unsubscribe/", 12);
    const std::string stopReceipts = cr.awaitLink("/receipt-pref/", 12);
    const std::string invitation = cr.awaitLink("/apply/i/", 12);
    TokPage stopped = cr.follow(tom, stopReceipts);
    EXPECT_EQ(stopped.status, 200) << stopped.body.substr(0, 300);
    TokPage off = cr.follow(tom, unsubscribe);
    EXPECT_EQ(off.status, 200) << off.body.substr(0, 300);
    // The landlord completes an inspection of the tenancy and asks the tenant to sign it off: each
    // mail brings the inspection's link, and, the tenant having no account yet, the confirmation
    // link that makes one.
    TokPage inspectionForm = cr.open(landlord, site + "/app/inspections/new");
    ASSERT_EQ(inspectionForm.status, 200) << inspectionForm.body.substr(0, 300);
    TokPage inspection = cr.submit(landlord, inspectionForm, "/app/inspections",
                                   {{"property_id", propertyID},
                                    {"tenancy_id", tenancyID},
                                    {"inspection_date", tokDay(-1)},
                                    {"inspection_type", "routine"}});
    std::smatch inspectionID;
    EXPECT_NE(inspection.url.find("flash=flash.inspection_created"), std::string::npos) << inspection.url;
    ASSERT_TRUE(std::regex_search(inspection.body, inspectionID, std::regex("/app/inspections/([0-9a-f-]{36})")))
        << inspection.url << "\n"
        << inspection.body.substr(0, 400);
    const std::string inspectionPath = "/app/inspections/" + inspectionID[1].str();
    inspection = cr.open(landlord, site + inspectionPath);
    ASSERT_EQ(inspection.status, 200) << inspection.body.substr(0, 300);
    // Completed (its report filed where the node has a document store).
    TokPage completed = cr.submit(landlord, inspection, inspectionPath + "/complete");
    EXPECT_NE(completed.url.find("flash.inspection_complete"), std::string::npos) << completed.url;
    {
      const std::string report = cr.awaitLink(".test/i/", 12);
      cr.followed.insert(report);
      EXPECT_EQ(cr.open(tom, report).status, 200);
    }
    TokPage asked = cr.submit(landlord, completed, inspectionPath + "/request-signoff");
    EXPECT_LT(asked.status, 400) << asked.body.substr(0, 300);
    TokPage signedOff = cr.follow(tom, cr.awaitLink(".test/i/", 12));
    EXPECT_LT(signedOff.status, 400) << signedOff.body.substr(0, 300);
    TokPage account = cr.follow(tom, cr.awaitLink("/confirm/", 12));
    EXPECT_EQ(account.status, 200) << account.body.substr(0, 300);
    // The new account's password is set from the mailed link; the tenant signs in to the portal and
    // the invitation of the payment notice opens for it.
    cr.follow(tom, cr.awaitLink("/apply/reset-password/"));
    TokPage tomIn = cr.signIn(tom, "apply." + kTokDomain, "/apply/login", "tom@example.nz", kTokPassword);
    ASSERT_TRUE(tom.jar.count("tb_applicant")) << tomIn.body.substr(0, 400);
    cr.followed.insert(invitation);
    TokPage invited = cr.open(tom, invitation);
    EXPECT_EQ(invited.status, 200) << invited.body.substr(0, 300);
    TokPage mine = cr.open(tom, apply + "/apply/my-tenancy");
    ASSERT_EQ(mine.status, 200) << mine.body.substr(0, 300);
    EXPECT_NE(mine.body.find("14 Kauri Street"), std::string::npos) << mine.body.substr(0, 600);
    TokPage pref = cr.submit(tom, mine, "/apply/my-tenancy/receipt-pref", {{"pref", "receive"}});
    EXPECT_LT(pref.status, 400) << pref.body.substr(0, 300);

    // The landlord proposes the bond's refund; the tenant agrees from the mailed link.
    TokPage claim = cr.open(landlord, site + "/app/tenancies/" + tenancyID + "/bond-claim");
    ASSERT_EQ(claim.status, 200) << claim.body.substr(0, 300);
    TokPage proposed = cr.submit(landlord, claim, "/bond-claim/propose");
    EXPECT_NE(proposed.url.find("flash=flash.bondclaim_proposed"), std::string::npos) << proposed.url;
    TokPage agreed = cr.follow(tom, cr.awaitLink("/bond-refund/", 12), {{"action", "agree"}});
    EXPECT_EQ(agreed.status, 200) << agreed.body.substr(0, 300);

    // It sends a document of the tenancy (the inspection's report) for the tenant's signature; the
    // tenant signs from the mailed link.
    TokPage documents = cr.open(landlord, site + "/app/documents");
    std::smatch esign;
    ASSERT_TRUE(std::regex_search(documents.body, esign, std::regex("/app/documents/[0-9a-f-]{36}/esign")))
        << documents.body.substr(0, 400);
    const std::string esignPath = esign.str();
    TokPage ceremony = cr.open(landlord, site + esignPath);
    ASSERT_EQ(ceremony.status, 200) << ceremony.body.substr(0, 300);
    TokPage requested =
        cr.submit(landlord, ceremony, esignPath,
                  {{"tenant_name", "Tom Tenant"}, {"tenant_email", "tom@example.nz"}, {"consent", "on"}});
    EXPECT_EQ(requested.url.find("error="), std::string::npos) << requested.url;
    TokPage signedDoc =
        cr.follow(tom, cr.awaitLink(".test/esign/", 12), {{"signer_name", "Tom Tenant"}, {"consent", "on"}});
    EXPECT_EQ(signedDoc.status, 200) << signedDoc.body.substr(0, 300);
    EXPECT_EQ(signedDoc.url.find("error="), std::string::npos) << signedDoc.url;
  }

  // It offers a second property to its accountant's own account; the mailed link, opened signed out,
  // asks for the sign-in first and then accepts.
  {
    TokPage propertyForm = cr.open(landlord, site + "/app/properties/new");
    TokPage made = cr.submit(landlord, propertyForm, "/app/properties",
                             {{"address_line1", "9 Rimu Road"}, {"city", "Auckland"}, {"postcode", "1011"}});
    EXPECT_NE(made.url.find("flash=flash.property_created"), std::string::npos) << made.url;
    TokPage list = cr.open(landlord, site + "/app/properties");
    const size_t rimu = list.body.find("9 Rimu Road");
    ASSERT_NE(rimu, std::string::npos) << list.body.substr(0, 400);
    std::string propertyID;
    const std::regex idRe("/app/properties/([0-9a-f-]{36})");
    for (auto it = std::sregex_iterator(list.body.begin(), list.body.begin() + static_cast<std::ptrdiff_t>(rimu), idRe);
         it != std::sregex_iterator(); ++it)
      propertyID = (*it)[1].str();
    ASSERT_TRUE(tokIsUUID(propertyID)) << list.body.substr(0, 400);
    TokPage transfer = cr.open(landlord, site + "/app/properties/" + propertyID + "/transfer");
    ASSERT_EQ(transfer.status, 200) << transfer.body.substr(0, 300);
    TokPage offered = cr.submit(landlord, transfer, "/app/properties/" + propertyID + "/transfer",
                                {{"to_email", "acct@example.nz"}, {"message", "Yours now"}});
    EXPECT_EQ(offered.url.find("flashErr"), std::string::npos) << offered.url;
    TokBrowser buyer;
    const std::string link = cr.awaitLink("/transfer/");
    cr.followed.insert(link);
    TokPage offer = cr.open(buyer, link);
    ASSERT_EQ(offer.status, 200) << offer.body.substr(0, 300);
    std::smatch signInLink;
    ASSERT_TRUE(std::regex_search(offer.body, signInLink, std::regex("href=\"(/login\\?next=[^\"]+)\"")))
        << offer.body.substr(0, 600);
    const std::string signInPath = tokUnescapeHTML(signInLink[1].str());
    cr.flush();
    TokPage login = cr.open(buyer, site + signInPath, TokCrawl::refererFrom(offer, site + signInPath));
    EXPECT_EQ(login.status, 200) << login.body.substr(0, 300);
    TokPage landed = cr.submit(buyer, login, "/auth/login", {{"email", "acct@example.nz"}}, kTokPassword);
    EXPECT_TRUE(buyer.jar.count("tb_session")) << landed.url << "\n" << landed.body.substr(0, 400);
    if (landed.url.find("/transfer/") == std::string::npos) landed = cr.open(buyer, link);
    TokPage accepted = cr.submit(buyer, landed, "/transfer/");
    EXPECT_LT(accepted.status, 400) << accepted.body.substr(0, 300);
  }

  // It asks a referee of its applicant's for a reference by mail; the referee answers from the link.
  {
    // The applicant's page (of those the list links to) offers the reference cards.
    TokPage list = cr.open(landlord, site + "/app/applicants");
    std::string applicantPath;
    const std::regex pageRe("/app/applicants/[0-9a-f-]{36}"),
        cardRe("(/app/applicants/[0-9a-f-]{36})/reference/new\\?type=");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(list.body.begin(), list.body.end(), pageRe);
         it != std::sregex_iterator() && applicantPath.empty(); ++it) {
      if (!seen.insert(it->str()).second) continue;
      TokPage page = cr.open(landlord, site + it->str());
      std::smatch card;
      if (std::regex_search(page.body, card, cardRe)) applicantPath = card[1].str();
    }
    ASSERT_FALSE(applicantPath.empty()) << list.body.substr(0, 400);
    TokPage cardForm = cr.open(landlord, site + applicantPath + "/reference/new?type=character");
    ASSERT_EQ(cardForm.status, 200) << cardForm.body.substr(0, 300);
    TokPage card = cr.submit(landlord, cardForm, applicantPath + "/reference",
                             {{"subject_name", "Ari Applicant"},
                              {"referee_name", "Rita Referee"},
                              {"referee_email", "rita@example.nz"}});
    ASSERT_NE(card.url.find("/app/reference/"), std::string::npos) << card.url << "\n" << card.body.substr(0, 300);
    TokPage sentCard = cr.submit(landlord, card, "/send-email");
    EXPECT_EQ(sentCard.url.find("ERR:"), std::string::npos) << sentCard.url;
    TokBrowser rita;
    TokPage answered = cr.follow(rita, cr.awaitLink("/reference/respond/", 12),
                                 {{"how_known", "Colleague"},
                                  {"how_long", "Five years"},
                                  {"reliability", "Very reliable"},
                                  {"recommend", "Yes"}});
    EXPECT_EQ(answered.status, 200) << answered.body.substr(0, 300);
  }

  // An applicant of its own registers, verifies, forgets the password and resets it.
  TokBrowser jane;
  cr.flush();
  TokPage areg = cr.open(jane, apply + "/apply/register");
  ASSERT_EQ(areg.status, 200) << areg.body.substr(0, 300);
  cr.submit(jane, areg, "/apply/auth/register", {{"full_name", "Jane Doe"}, {"email", "jane@example.nz"}});
  cr.follow(jane, cr.awaitLink("/apply/verify-email/"));
  cr.flush();
  TokPage aforgot = cr.open(jane, apply + "/apply/forgot-password");
  cr.submit(jane, aforgot, "/apply/forgot-password", {{"email", "jane@example.nz"}});
  cr.follow(jane, cr.awaitLink("/apply/reset-password/"), {}, kTokNewPassword);

  // Signed in, it shares its profile with a landlord who has no account; the landlord opens the
  // mailed link and asks for the full view.
  TokPage janeIn = cr.signIn(jane, "apply." + kTokDomain, "/apply/login", "jane@example.nz", kTokNewPassword);
  ASSERT_TRUE(jane.jar.count("tb_applicant")) << janeIn.body.substr(0, 400);
  TokPage shares = cr.open(jane, apply + "/apply/shares");
  cr.submit(jane, shares, "/apply/shares", {{"recipient_email", "ben@example.nz"}, {"recipient_name", "Ben Landlord"}});
  {
    TokBrowser ben;
    const std::string link = cr.awaitLink("/apply/share/");
    cr.followed.insert(link);
    TokPage view = cr.open(ben, link);
    EXPECT_EQ(view.status, 200) << view.body.substr(0, 300);
    cr.submit(ben, view, "/request-full-access", {{"email", "ben@example.nz"}, {"name", "Ben Landlord"}});
    cr.open(jane, apply + "/apply/shares");
    TokPage full = cr.open(ben, cr.awaitLink("/full/"));
    EXPECT_EQ(full.status, 200) << full.body.substr(0, 300);
  }

  // A property manager registers on its host and verifies; makes an agent, whose first sign-in
  // mails the verification link it follows; adds a landlord who opens the portal with the code.
  TokBrowser pm;
  cr.flush();
  TokPage preg = cr.open(pm, pmSite + "/register");
  ASSERT_EQ(preg.status, 200) << preg.body.substr(0, 300);
  cr.submit(pm, preg, "/register", {{"email", "pat@example.nz"}, {"full_name", "Pat Manager"}, {"agree_terms", "on"}});
  cr.follow(pm, cr.awaitLink(".test/verify-email/"));
  TokPage pmIn = cr.signIn(pm, kTokDomain, "/login", "pat@example.nz", kTokPassword);
  ASSERT_TRUE(pm.jar.count("tb_session")) << pmIn.body.substr(0, 400);
  TokPage teamPage = cr.open(pm, site + "/app/pm/team");
  cr.submit(pm, teamPage, "/app/pm/team/create", {{"full_name", "Ana Agent"}, {"email", "ana@example.nz"}});
  {
    TokBrowser agent;
    TokPage first = cr.signIn(agent, kTokDomain, "/login", "ana@example.nz", kTokPassword);
    EXPECT_NE(first.body.find("We sent a verification link to"), std::string::npos) << first.body.substr(0, 400);
    cr.follow(agent, cr.awaitLink(".test/verify-email/"));
  }
  TokPage contacts = cr.open(pm, site + "/app/pm/contacts/new");
  TokPage contact =
      cr.submit(pm, contacts, "/app/pm/contacts/new", {{"name", "Olive Owner"}, {"email", "olive@example.nz"}});
  std::smatch id;
  const std::regex idRe("/app/pm/contacts/([0-9a-f-]{36})");
  ASSERT_TRUE(std::regex_search(contact.url, id, idRe)) << contact.url;
  {
    TokBrowser olive;
    TokPage portal = cr.open(olive, site + "/owner/" + id[1].str());
    ASSERT_EQ(portal.status, 200) << portal.body.substr(0, 300);
    cr.submit(olive, portal, "/request-access", {{"email", "olive@example.nz"}});
    TokPage summary = cr.follow(olive, cr.awaitLink("/verify/"));
    EXPECT_NE(summary.body.find("Your property summary"), std::string::npos) << summary.url;
  }

  // Every kind of link went by.
  for (const std::string kind : {"/verify-email/{t}",
                                 "/reset-password/{t}",
                                 "/invite/{t}",
                                 "/register?",
                                 "/apply/i/{t}",
                                 "/apply/verify-email/{t}",
                                 "/apply/reset-password/{t}",
                                 "/apply/share/{t}",
                                 "/share/{t}",
                                 "/tradie/register?",
                                 "/unsub/{t}",
                                 "/apply/share/{t}/full/{t}",
                                 "/owner/{id}/verify/{t}",
                                 "/receipt-pref/{t}",
                                 "/payment-notifications/unsubscribe/{t}",
                                 "/i/{t}",
                                 "/confirm/{t}",
                                 "/bond-refund/{t}",
                                 "/transfer/{t}",
                                 "/reference/respond/{t}",
                                 "/esign/{t}"})
    EXPECT_TRUE(cr.kinds.count(kind)) << "no link of kind " << kind;
  ASSERT_FALSE(inviteToken.empty());
  EXPECT_TRUE(std::any_of(cr.tokens.begin(), cr.tokens.end(), [](const auto& t) {
    return t.second.starts_with("/receipt-pref/") && std::regex_match(t.first, std::regex("[0-9a-f]{32}"));
  })) << "the receipt link's own token is among those searched for";

  // Nothing keeps a token in the clear: not the log, not any table. The digests are there.
  EXPECT_EQ(node.in.Stop(), 0);
  const std::string log = node.in.Output();
  const std::string rows = dump();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(tokCountOf(rows, "page_views"), "0") << "the crawl's pages are counted";
  EXPECT_NE(tokCountOf(rows, "sent_emails"), "0") << "the mails are recorded";
  EXPECT_NE(log.find("/reset-password/[token]"), std::string::npos) << "the log has the requests";
  for (const auto& [token, kind] : cr.tokens) {
    EXPECT_EQ(log.find(token), std::string::npos)
        << kind << " token in the log:\n"
        << log.substr(log.find(token) - std::min<size_t>(log.find(token), 300), 400);
    const size_t at = rows.find(token);
    EXPECT_EQ(at, std::string::npos) << kind << " token in the database: "
                                     << (at == std::string::npos ? "" : rows.substr(rows.rfind('\n', at) + 1, 400));
  }
  EXPECT_NE(rows.find(auth::ShareTokenHash(inviteToken)), std::string::npos) << "the invitation's digest is kept";
  size_t digests = 0;
  for (const auto& [token, kind] : cr.tokens) digests += rows.find(auth::ShareTokenHash(token)) != std::string::npos;
  EXPECT_GE(digests, 2u);
}

}  // namespace

TEST(LinkTokens, CrawlLeavesNoTokenOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = TempDir("tb-linktokens");
  TokNode node("sqlite:" + dir + "/cloud.db", smtp.port());
  tokCrawlEveryAccount(node, smtp, [&] { return tokDumpSQLite(dir + "/cloud.db"); });
}

TEST(LinkTokens, CrawlLeavesNoTokenOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  const std::string db = pgtest::NewMigratedDatabase("linktokens");
  TokNode node(db, smtp.port());
  tokCrawlEveryAccount(node, smtp, [&] { return tokDumpPostgres(db); });
}
