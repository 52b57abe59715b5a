// MIME composition of outgoing mail: the header block, the four layouts and the text forms of HTML.
#include "mailer/compose.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/month_names.h"

namespace mailer {
namespace {

// Builds complete MIME messages as strings from an envelope, bodies, a logo and attachments. The
// build functions start with headerBlock and then nest their parts: mixed holds related, related
// holds alternative, and simpler messages leave out the outer levels. Bodies and files go through
// base64Lines, while envelope values are flattened to one line so that a line break in them cannot
// start a new header. The text side of an HTML mail comes from plainPartFor, which either converts
// the HTML with htmlToPlain or adds the links that a given text lacks. Nothing is kept between
// calls; the clock and random bytes supply the date, Message-ID and boundaries.
std::string oneLine(std::string_view s) {
  std::string out(s);
  // CR and LF are replaced one for one, so a CRLF leaves two blanks and the length is unchanged.
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

bool isASCII(std::string_view s) {
  // The loop variable must be unsigned: where char is signed, bytes from 0x80 up are negative and
  // would pass the test.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Two digits a byte, high half first: 0xA5 gives "a5".
std::string hex(const unsigned char* p, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

std::string rfc5322Date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // UTC matches the fixed "+0000" below. Day and month names come from tables and not from
  // strftime, whose names change with the locale.
  gmtime_r(&now, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char buf[64];
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. "%.3s" reads at most three
  // characters, so the month name needs no terminator after them.
  std::snprintf(buf, sizeof buf, "%s, %02d %.3s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                runtime::monthShortName(static_cast<unsigned>(tm.tm_mon + 1)).data(), tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

// From as a header: a non-ASCII display name becomes encoded words, the address stays as it is.
std::string fromHeader(std::string_view from) {
  std::string f = oneLine(from);
  if (isASCII(f)) return f;
  // The last "<" opens the address, so one inside the display name stays part of the name.
  size_t lt = f.rfind('<');
  if (lt == std::string::npos) return encodeHeaderText(f);
  std::string name = f.substr(0, lt);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Quotes are only syntax around the name, and an encoded word may not stand inside a quoted
  // string, so they come off before encoding.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return encodeHeaderText(name) + " " + f.substr(lt);
}

// Ends with the empty line that closes the headers, so callers append the body directly.
// contentType may carry further header lines after its own CRLF, as buildMessage does with the
// transfer encoding.
std::string headerBlock(const Envelope& e, std::string_view contentType) {
  std::string m;
  m += "Message-ID: " + generateMessageID(e.From) + "\r\n";
  m += "From: " + fromHeader(e.From) + "\r\n";
  m += "To: " + oneLine(e.To) + "\r\n";
  if (!e.Cc.empty()) m += "Cc: " + oneLine(e.Cc) + "\r\n";
  if (!e.ReplyTo.empty()) m += "Reply-To: " + oneLine(e.ReplyTo) + "\r\n";
  m += "Subject: " + encodeHeaderText(e.Subject) + "\r\n";
  m += "Date: " + rfc5322Date() + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  if (!e.ListUnsubscribe.empty()) {
    m += "List-Unsubscribe: <" + oneLine(e.ListUnsubscribe) + ">\r\n";
    // One-click unsubscribing needs both headers, so they are written under the same condition.
    m += "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n";
  }
  m += "Content-Type: ";
  m += contentType;
  m += "\r\n\r\n";
  return m;
}

// Base64 keeps any body in short ASCII lines. Its alphabet has no "-", so no body line can be
// mistaken for a boundary.
std::string textPart(std::string_view mediaType, std::string_view body) {
  return "Content-Type: " + std::string(mediaType) + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64Lines(body);
}

// The parts of a multipart/alternative under boundary b, closing line included.
std::string alternativeParts(std::string_view b, std::string_view html, std::string_view text) {
  std::string m;
  // The order matters: in multipart/alternative the last part a reader can show is the preferred
  // one, so the HTML must follow the plain text.
  m += "--" + std::string(b) + "\r\n" + textPart("text/plain", plainPartFor(html, text));
  m += "--" + std::string(b) + "\r\n" + textPart("text/html", html);
  m += "--" + std::string(b) + "--\r\n";
  return m;
}

std::string multipartType(std::string_view sub, std::string_view boundary) {
  // The boundary must be quoted because the ones built here contain "=", which a bare parameter
  // value may not.
  return "multipart/" + std::string(sub) + "; boundary=\"" + std::string(boundary) + "\"";
}

// The Content-ID is what HTML refers to as "cid:logo"; changing it here breaks such images.
std::string logoPart(std::string_view logo) {
  return "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <logo>\r\n"
         "Content-Disposition: inline; filename=\"logo.png\"\r\n\r\n" +
         base64Lines(logo);
}

void appendUTF8(std::string& out, unsigned long cp) {
  // NUL, surrogates and values past the Unicode range have no valid character to write, so U+FFFD
  // takes their place.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example 0x20AC, the euro sign, becomes E2 82 AC: the top 4 bits, then 6, then 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Character references: decimal, hexadecimal and the named ones mail HTML uses.
std::string decodeReferences(std::string_view s) {
  static constexpr std::pair<std::string_view, unsigned long> kNamed[] = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
      {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
      {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"bull", 0x2022},  {"middot", 0xB7},
      {"euro", 0x20AC},  {"pound", 0xA3},   {"laquo", 0xAB},   {"raquo", 0xBB},    {"times", 0xD7},   {"divide", 0xF7},
      {"deg", 0xB0},     {"cent", 0xA2},    {"sect", 0xA7},    {"para", 0xB6},     {"shy", 0xAD},     {"zwnj", 0x200C},
      {"eacute", 0xE9},  {"Eacute", 0xC9},  {"aacute", 0xE1},  {"amacr", 0x101},   {"emacr", 0x113},  {"imacr", 0x12B},
      {"omacr", 0x14D},  {"umacr", 0x16B}};
  std::string out;
  // One pass only: decoded output is not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i + 1);
    // A reference has at most 11 characters between "&" and ";". A semicolon further away belongs
    // to ordinary text, and the "&" is kept.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name.size() >= 2 && name[0] == '#') {
      bool hexForm = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hexForm ? 2 : 1);
      unsigned long cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : hexForm && std::isxdigit(static_cast<unsigned char>(c))
                    ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                    : -1;
        // Testing cp before it is multiplied keeps it from overflowing on long digit runs. A value
        // that passes the limit with its last digit, such as 1114112, still reaches appendUTF8 and
        // becomes U+FFFD; with more digits the reference stays as written.
        if (v < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        // "x41" runs 4, then 4 * 16 + 1 = 65, the letter A.
        cp = cp * (hexForm ? 16 : 10) + static_cast<unsigned long>(v);
      }
      if (ok) {
        appendUTF8(out, cp);
        done = true;
      }
    } else {
      // Names match by exact case, since "eacute" and "Eacute" are different letters.
      for (auto [n, cp] : kNamed)
        if (n == name) {
          appendUTF8(out, cp);
          done = true;
          break;
        }
    }
    // An unknown reference loses nothing: only the "&" is written here, and the loop copies the
    // rest, so "&foo;" comes out unchanged.
    if (done) i = semi;
    else out += '&';
  }
  return out;
}

// Works byte by byte and keeps the length. hrefOf, linksOf and htmlToPlain rely on that when they
// search the lowered copy and cut the original at the same offsets.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string base64Lines(std::string_view data) {
  std::string b = runtime::base64Encode(data), out;
  // Two bytes of CRLF for each 76 characters is size / 38, plus 2 for a short last line. 100 bytes
  // encode to 136 characters: lines of 76 and 60, 140 bytes in all, with 141 reserved. Empty data
  // gives no line at all.
  out.reserve(b.size() + b.size() / 38 + 2);
  for (size_t i = 0; i < b.size(); i += 76) {
    out.append(b, i, 76);
    out += "\r\n";
  }
  return out;
}

std::string encodeHeaderText(std::string_view in) {
  std::string s = oneLine(in);
  // Mail lines may not exceed 998 characters, so a long ASCII value also goes through the encoded
  // words below, which fold it.
  if (isASCII(s) && s.size() <= 900) return s;
  // Encoded words of at most 45 input bytes (60 base64 characters), cut between characters.
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    // The cut steps back while it would land on a continuation byte. With 44 ASCII letters and
    // then a two-byte character, it moves from 45 to 44 and the character opens the next word.
    // Stopping at i + 1 guarantees progress even on a run of stray continuation bytes.
    size_t end = std::min(s.size(), i + 45);
    while (end < s.size() && end > i + 1 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    // The line break with a blank folds the header. Readers drop white space between neighbouring
    // encoded words, so no gap appears in the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + runtime::base64Encode(std::string_view(s).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string generateMessageID(std::string_view from) {
  unsigned char raw[16];
  runtime::RandomBytes(raw, sizeof raw);
  std::string domain(kFallbackMailDomain);
  // The last "@" is taken, so one in the display name does no harm, and a closing ">" is cut off.
  // With no "@", or nothing after it, the fallback domain stays.
  if (size_t at = from.rfind('@'); at != std::string_view::npos) {
    std::string_view d = from.substr(at + 1);
    if (size_t gt = d.find('>'); gt != std::string_view::npos) d = d.substr(0, gt);
    if (!d.empty()) domain = oneLine(d);
  }
  return "<" + hex(raw, sizeof raw) + "@" + domain + ">";
}

// Gives 16 hex digits. With the longest prefix used below, 14 characters, a boundary has 30, well
// within the 70 that MIME allows.
std::string randomBoundaryID() {
  unsigned char raw[8];
  runtime::RandomBytes(raw, sizeof raw);
  return hex(raw, sizeof raw);
}

std::string attachmentContentDisposition(std::string_view name) {
  std::string ascii;
  bool extended = false;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = 1;
    if (c >= 0x80) {
      // One character of UTF-8 (an invalid byte counts as one).
      size_t want = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      size_t n = 1;
      while (n < want && i + n < name.size() && (static_cast<unsigned char>(name[i + n]) & 0xC0) == 0x80) ++n;
      // A complete sequence is replaced by a single "_". If its continuation bytes are cut short,
      // only the first byte is consumed and the rest are judged one by one.
      len = n == want ? want : 1;
      ascii += '_';
      extended = true;
    } else if (c < 32 || c == 127 || c == '"' || c == '\\') {
      ascii += '_';
      extended = true;
    } else {
      ascii += static_cast<char>(c);
    }
    i += len;
  }
  std::string line = "Content-Disposition: attachment; filename=\"" + ascii + "\"";
  if (extended) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    line += "; filename*=UTF-8''";
    for (unsigned char c : name) {
      if (std::isalnum(c) || std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos) {
        line += static_cast<char>(c);
      } else {
        line += '%';
        line += kHex[c >> 4];
        line += kHex[c & 15];
      }
    }
  }
  return line + "\r\n";
}

std::string buildMessage(const Envelope& e, std::string_view body) {
  return headerBlock(e, "text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64") + base64Lines(body);
}

std::string buildHTMLMessage(const Envelope& e, std::string_view htmlBody, std::string_view textBody) {
  const std::string b = "----=_TBalt_" + randomBoundaryID();
  return headerBlock(e, multipartType("alternative", b)) + alternativeParts(b, htmlBody, textBody);
}

std::string buildHTMLWithLogo(const Envelope& e, std::string_view htmlBody, std::string_view textBody,
                              std::string_view logoPNG) {
  // The levels need different boundaries, or an inner closing line would end the outer part. The
  // prefixes already differ, whatever the random digits.
  const std::string r = "----=_TBrel_" + randomBoundaryID(), a = "----=_TBalt_" + randomBoundaryID();
  std::string m = headerBlock(e, multipartType("related", r));
  m += "--" + r + "\r\nContent-Type: " + multipartType("alternative", a) + "\r\n\r\n";
  // The alternative comes first because a related part takes its first child as the main document
  // and the others as its resources.
  m += alternativeParts(a, htmlBody, textBody);
  m += "--" + r + "\r\n" + logoPart(logoPNG);
  m += "--" + r + "--\r\n";
  return m;
}

std::string buildMixed(const Envelope& e, std::string_view htmlBody, std::string_view textBody,
                       std::string_view logoPNG, const std::vector<Attachment>& attachments) {
  const std::string mx = "----=_TBmixed_" + randomBoundaryID(), r = "----=_TBrel_" + randomBoundaryID(),
                    a = "----=_TBalt_" + randomBoundaryID();
  std::string m = headerBlock(e, multipartType("mixed", mx));
  m += "--" + mx + "\r\nContent-Type: " + multipartType("related", r) + "\r\n\r\n";
  m += "--" + r + "\r\nContent-Type: " + multipartType("alternative", a) + "\r\n\r\n";
  m += alternativeParts(a, htmlBody, textBody);
  // Without a logo the related level remains, holding just the alternative.
  if (!logoPNG.empty()) m += "--" + r + "\r\n" + logoPart(logoPNG);
  m += "--" + r + "--\r\n";
  for (const Attachment& at : attachments) {
    m += "--" + mx + "\r\nContent-Type: " + oneLine(at.ContentType) + "\r\nContent-Transfer-Encoding: base64\r\n";
    // The disposition line brings its own CRLF; the second one is the empty line that ends the
    // part's headers.
    m += attachmentContentDisposition(at.Filename) + "\r\n";
    m += base64Lines(at.Data);
  }
  m += "--" + mx + "--\r\n";
  return m;
}

bool looksHTML(std::string_view body) {
  size_t i = body.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos || body[i] != '<') return false;
  // Nine characters are enough for the longest opener, "<!doctype".
  const std::string head = lower(body.substr(i, 9));
  // "<p>" and "<p " are listed apart so that "<pre>" does not match.
  for (std::string_view open : {"<!doctype", "<html", "<body", "<p>", "<p ", "<div", "<table"})
    if (head.starts_with(open)) return true;
  return false;
}

namespace {

// The href of one start tag, as written (character references kept); empty for any address that
// is not http, https or mailto (a fragment, a cid: image, a script).
std::string hrefOf(std::string_view tag) {
  const std::string low = lower(tag);
  for (size_t p = low.find("href"); p != std::string::npos; p = low.find("href", p + 4)) {
    // White space must come before the name, so "data-href" is passed over.
    if (p == 0 || !(low[p - 1] == ' ' || low[p - 1] == '\t' || low[p - 1] == '\n')) continue;
    size_t q = low.find_first_not_of(" \t\n", p + 4);
    if (q == std::string::npos || low[q] != '=') continue;
    q = low.find_first_not_of(" \t\n", q + 1);
    if (q == std::string::npos) return {};
    std::string value;
    // The value is cut from tag and not from the lowered copy, because paths and queries may
    // depend on case. A missing closing quote takes the rest of the tag.
    if (tag[q] == '"' || tag[q] == '\'') {
      size_t end = tag.find(tag[q], q + 1);
      value = std::string(tag.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1));
    } else {
      size_t end = tag.find_first_of(" \t\n>", q);
      value = std::string(tag.substr(q, end == std::string::npos ? std::string::npos : end - q));
    }
    const std::string v = lower(value);
    // The first real href decides; one with another scheme ends the search with an empty result.
    if (v.starts_with("http://") || v.starts_with("https://") || v.starts_with("mailto:")) return value;
    return {};
  }
  return {};
}

}  // namespace

namespace {

struct Link {
  std::string url;    // decoded
  std::string words;  // the link's words as plain text, on one line
};

// Each http, https and mailto link of the HTML once, in order, with its words.
std::vector<Link> linksOf(std::string_view html) {
  std::vector<Link> out;
  const std::string low = lower(html);
  for (size_t p = low.find("<a"); p != std::string::npos; p = low.find("<a", p + 2)) {
    // White space must follow "<a", or "<abbr>" and "<article>" would count as links.
    if (p + 2 >= low.size() || !(low[p + 2] == ' ' || low[p + 2] == '\t' || low[p + 2] == '\n')) continue;
    size_t gt = low.find('>', p);
    if (gt == std::string::npos) break;
    std::string href = hrefOf(html.substr(p, gt - p + 1));
    if (href.empty()) continue;
    // Decoding comes before the duplicate test, so an address written once with "&amp;" and once
    // with "&" is listed once, with the words of its first link.
    href = decodeReferences(href);
    if (std::find_if(out.begin(), out.end(), [&](const Link& l) { return l.url == href; }) != out.end()) continue;
    size_t close = low.find("</a", gt);
    std::string words;
    bool inTag = false;
    // Drops tags nested in the link, such as <b>. A link that is never closed gets empty words.
    for (char c : html.substr(gt + 1, close == std::string::npos ? 0 : close - gt - 1)) {
      if (c == '<') inTag = true;
      else if (c == '>') inTag = false;
      else if (!inTag) words += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    // Decoded only after the tags are gone; otherwise "&lt;b&gt;" in the words would be removed as
    // a tag.
    words = decodeReferences(words);
    size_t a = words.find_first_not_of(' '), b = words.find_last_not_of(' ');
    words = a == std::string::npos ? std::string() : words.substr(a, b - a + 1);
    out.push_back({std::move(href), std::move(words)});
  }
  return out;
}

// A text normally shows a mail address without its scheme, so comparison and output use this form.
std::string_view bareAddress(std::string_view url) { return url.starts_with("mailto:") ? url.substr(7) : url; }

}  // namespace

std::vector<std::string> htmlLinks(std::string_view html) {
  std::vector<std::string> out;
  for (Link& l : linksOf(html)) out.push_back(std::move(l.url));
  return out;
}

std::string plainPartFor(std::string_view html, std::string_view text) {
  // A blank text counts as none, and the whole part is derived from the HTML.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return htmlToPlain(html);
  std::string out(text);
  bool first = true;
  for (const Link& l : linksOf(html)) {
    const std::string_view bare = bareAddress(l.url);
    // out grows as links are added, so this also finds addresses appended in earlier rounds.
    if (out.find(bare) != std::string::npos) continue;
    out += first ? "\n\n" : "\n";
    first = false;
    // Gives "Pay now: " and the address, or the address alone when the words are empty or repeat
    // it.
    out += l.words.empty() || l.words == bare ? std::string(bare) : l.words + ": " + std::string(bare);
  }
  return out;
}

// The order of the stages matters. Unwanted elements go first, then line breaks are put in while
// the block tags still exist, then tags are stripped, references decoded, and blank lines tidied
// last.
std::string htmlToPlain(std::string_view html) {
  // The document head, styles and scripts are no text of the mail.
  std::string s;
  {
    const std::string low = lower(html);
    size_t i = 0;
    while (i < html.size()) {
      size_t next = std::string::npos;
      std::string_view closer;
      for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"<head", "</head>"},
                                 {"<style", "</style>"},
                                 {"<script", "</script>"}}) {
        size_t p = low.find(open, i);
        // The character after the name must end it, so "<header>" is not taken for "<head>".
        while (p != std::string::npos && p + open.size() < low.size() && low[p + open.size()] != '>' &&
               low[p + open.size()] != ' ' && low[p + open.size()] != '\t' && low[p + open.size()] != '\n')
          p = low.find(open, p + 1);
        // npos is the largest value, so an element that is not found never wins, and the nearest
        // opener is cut first.
        if (p < next) {
          next = p;
          closer = close;
        }
      }
      if (next == std::string::npos) {
        s.append(html.substr(i));
        break;
      }
      s.append(html.substr(i, next - i));
      size_t end = low.find(closer, next);
      // An element that is never closed drops everything after it.
      i = end == std::string::npos ? html.size() : end + closer.size();
    }
  }
  // Block ends become line breaks, table cells end with a blank: the lower-case spellings, then
  // the upper-case ones.
  for (std::string_view tag : {"</td>", "</th>"}) {
    std::string upper(tag);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& t : {std::string(tag), upper}) {
      // The extra 1 steps over the blank just inserted.
      for (size_t p = s.find(t); p != std::string::npos; p = s.find(t, p + t.size() + 1)) s.insert(p + t.size(), " ");
    }
  }
  for (std::string_view tag : {"<br>", "<br/>", "<br />", "</p>", "</div>", "</li>", "</tr>", "</h1>", "</h2>", "</h3>",
                               "</h4>", "</table>"}) {
    std::string upper(tag);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& t : {std::string(tag), upper}) {
      for (size_t p = s.find(t); p != std::string::npos; p = s.find(t, p + t.size() + 1)) s.insert(p + t.size(), "\n");
    }
  }
  // Tags: "<", one or more characters other than ">", then ">". A link keeps its address after
  // its words ("Pay now (https://...)"), unless the words are the address already.
  std::string text;
  std::string href;      // the open link's address, still with its character references
  size_t linkStart = 0;  // where the open link's words begin in text
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' && i + 1 < s.size() && s[i + 1] != '>') {
      size_t gt = s.find('>', i + 1);
      if (gt != std::string::npos) {
        const std::string tag = lower(s.substr(i, gt - i + 1));
        if (tag.starts_with("<a ") || tag.starts_with("<a\t") || tag.starts_with("<a\n")) {
          // Stays empty for addresses hrefOf rejects, and the closing tag then adds nothing.
          href = hrefOf(s.substr(i, gt - i + 1));
          linkStart = text.size();
        } else if (tag.starts_with("</a") && !href.empty()) {
          // Decoded copies serve only the comparison. The raw href goes into text, because the
          // whole text is decoded once after the loop and a decoded address would be decoded
          // twice.
          const std::string url = decodeReferences(href);
          const std::string words = decodeReferences(std::string_view(text).substr(linkStart));
          const std::string bare = url.starts_with("mailto:") ? url.substr(7) : url;
          if (words.find_first_not_of(" \t\r\n") == std::string::npos) text += " " + href;  // an image or empty link
          else if (words.find(bare) == std::string::npos) text += " (" + href + ")";
          href.clear();
        }
        i = gt;
        continue;
      }
    }
    text += s[i];
  }
  // Must follow the tag loop: a "<" written as "&lt;" is text and has to survive it.
  text = decodeReferences(text);
  // Each line trimmed; at most one empty line in a row; the whole trimmed.
  std::string out;
  size_t blank = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line = std::string_view(text).substr(start, nl - start);
    size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
    line = a == std::string_view::npos ? std::string_view() : line.substr(a, b - a + 1);
    if (line.empty()) {
      ++blank;
    } else {
      // Separators are written only before a non-empty line that has another before it, so blank
      // lines at either end vanish. "a", two empty lines and "b" give blank = 2 and a single empty
      // line between them.
      if (!out.empty()) out += blank > 0 ? "\n\n" : "\n";
      out += line;
      blank = 0;
    }
    start = nl + 1;
  }
  return out;
}

}  // namespace mailer
