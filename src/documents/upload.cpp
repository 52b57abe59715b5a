// Upload type sniffing.
#include "documents/upload.h"

#include <algorithm>
#include <array>

namespace documents {
namespace {

// Names an upload's type from its first bytes and decides whether it is accepted. sniffContentType
// tries text markup, then fixed signatures, then looks for binary bytes; detectUploadContentType
// refines a ZIP by its file name and looks the result up in kAllowed. The functions keep no state,
// and the strings in the list must match what sniffing returns.
constexpr std::string_view kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr std::string_view kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// An entry with a parameter matches just that full type: UTF-8 plain text is listed, so UTF-16
// text is refused.
constexpr std::string_view kAllowed[] = {
    "application/pdf",
    "image/jpeg",
    "image/png",
    "image/webp",
    "image/gif",
    "image/heic",
    "image/heif",
    "application/msword",
    kDocx,
    "application/vnd.ms-excel",
    kXlsx,
    "text/plain; charset=utf-8",
    "text/csv",
};

bool isWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

bool startsWith(std::string_view d, std::string_view sig) { return d.substr(0, sig.size()) == sig; }

// An HTML signature: the text (any case of its letters) after leading white space, followed by a
// blank or ">".
bool htmlSig(std::string_view d, std::string_view sig) {
  size_t i = 0;
  while (i < d.size() && isWS(static_cast<unsigned char>(d[i]))) ++i;
  d.remove_prefix(i);
  // Room is needed for the signature and the character that ends it, so data stopping right after
  // "<HTML" does not match.
  if (d.size() < sig.size() + 1) return false;
  for (size_t k = 0; k < sig.size(); ++k) {
    char a = d[k], b = sig[k];
    if (b >= 'A' && b <= 'Z') a = static_cast<char>(std::toupper(static_cast<unsigned char>(a)));
    if (a != b) return false;
  }
  // The closing character keeps short tags from matching longer ones: "<PRE>" fails against "<P"
  // because "R" follows.
  char end = d[sig.size()];
  return end == ' ' || end == '>';
}

// Only s is folded, so suffix must be given in lower case.
bool endsWithFold(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

std::span<const std::string_view> allowedContentTypes() { return kAllowed; }

std::string sniffContentType(std::string_view data) {
  std::string_view d = data.substr(0, 512);
  static constexpr std::array<std::string_view, 17> kHTML = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (auto sig : kHTML)
    if (htmlSig(d, sig)) return "text/html; charset=utf-8";
  {
    // White space may come before the XML mark, whose case must match; the signatures below have
    // to start at the first byte.
    size_t i = 0;
    while (i < d.size() && isWS(static_cast<unsigned char>(d[i]))) ++i;
    if (startsWith(d.substr(i), "<?xml")) return "text/xml; charset=utf-8";
  }
  if (startsWith(d, "%PDF-")) return "application/pdf";
  if (startsWith(d, "%!PS-Adobe-")) return "application/postscript";
  // Byte-order marks come before the binary scan, since the zero bytes of UTF-16 text would make
  // it octet-stream.
  if (startsWith(d, "\xFE\xFF")) return "text/plain; charset=utf-16be";
  if (startsWith(d, "\xFF\xFE")) return "text/plain; charset=utf-16le";
  if (startsWith(d, "\xEF\xBB\xBF")) return "text/plain; charset=utf-8";
  if (startsWith(d, "GIF87a") || startsWith(d, "GIF89a")) return "image/gif";
  if (startsWith(d, "\x89PNG\x0D\x0A\x1A\x0A")) return "image/png";
  if (startsWith(d, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(d, "BM")) return "image/bmp";
  // Bytes 4 to 7 hold the RIFF length and are skipped. The size test must come first, as substr(8,
  // 6) throws on data shorter than 8 bytes.
  if (d.size() >= 14 && startsWith(d, "RIFF") && d.substr(8, 6) == "WEBPVP") return "image/webp";
  if (startsWith(d, std::string_view("\x00\x00\x01\x00", 4)) || startsWith(d, std::string_view("\x00\x00\x02\x00", 4)))
    return "image/x-icon";
  if (startsWith(d, "PK\x03\x04")) return "application/zip";
  if (startsWith(d, "\x1F\x8B\x08")) return "application/x-gzip";
  // Tab, line feed, form feed, carriage return and escape (0x1B) count as text. Empty data has no
  // binary byte and ends as plain text.
  for (unsigned char c : d) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

UploadType detectUploadContentType(std::string_view data, std::string_view fileName) {
  UploadType t;
  t.contentType = sniffContentType(data);
  // The name matters for a ZIP alone: a PDF called x.docx stays application/pdf, and a ZIP with
  // another ending keeps a type that is not in the list.
  if (t.contentType == "application/zip") {
    if (endsWithFold(fileName, ".docx")) t.contentType = kDocx;
    else if (endsWithFold(fileName, ".xlsx")) t.contentType = kXlsx;
  }
  // base points into t.contentType, so that string must not change until the loop is done.
  std::string_view base = std::string_view(t.contentType).substr(0, t.contentType.find(';'));
  for (auto a : kAllowed)
    if (a == t.contentType || a == base) t.accepted = true;
  return t;
}

}  // namespace documents
