// ParseRawMessage on GMime 3, with the checks GMime itself forgives: the header block's size, unknown
// transfer encodings and charsets, and a bound on nesting.
#include "imap/parse.h"

#include <gmime/gmime.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>

#include "runtime/log.h"

namespace imap {
namespace {

// GMime has to be initialised before its other calls. call_once keeps that to a single run even
// when several threads parse their first message together.
void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference and drops it on every way out, exceptions included. Wrap only
// pointers that come with a reference of their own; those from GMime's plain getters are borrowed,
// and wrapping one would release it twice.
template <class T>
struct GObj {
  T* p;
  explicit GObj(T* x) : p(x) {}
  ~GObj() {
    if (p) g_object_unref(p);
  }
  GObj(const GObj&) = delete;
  GObj& operator=(const GObj&) = delete;
};

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes above 127 are where
  // char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// Cuts at max bytes or a little before. s[end] is the first byte to be dropped; while it is a
// continuation byte (10xxxxxx) the cut moves back to the start of that character. With three-byte
// characters and max 2000 it goes from 2000 to 1998.
std::string cutUTF8(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

// The header block's length: up to the first empty line, or the whole text without one.
size_t headerBlockLength(std::string_view raw) {
  // A search that finds nothing gives npos, the largest size_t, so min picks the separator that
  // was found, or the earlier of two.
  size_t a = raw.find("\r\n\r\n"), b = raw.find("\n\n");
  size_t end = std::min(a, b);
  return end == std::string_view::npos ? raw.size() : end;
}

std::string mediaType(GMimeObject* o) {
  GMimeContentType* ct = g_mime_object_get_content_type(o);
  if (!ct) return {};
  // This string is allocated for the caller, hence the g_free, which accepts null as well.
  char* t = g_mime_content_type_get_mime_type(ct);
  std::string out = t ? lower(t) : std::string();
  g_free(t);
  return out;
}

// A missing or blank header counts as known. Any name outside this list is refused, the uuencode
// forms included.
bool knownEncoding(GMimeObject* o) {
  const char* h = g_mime_object_get_header(o, "Content-Transfer-Encoding");
  if (!h) return true;
  std::string e = lower(trim(h));
  return e.empty() || e == "7bit" || e == "8bit" || e == "binary" || e == "base64" || e == "quoted-printable";
}

std::string charsetOf(GMimeObject* o) {
  GMimeContentType* ct = g_mime_object_get_content_type(o);
  const char* c = ct ? g_mime_content_type_get_parameter(ct, "charset") : nullptr;
  return c ? lower(trim(c)) : std::string();
}

bool knownCharset(const std::string& cs) {
  if (cs.empty() || cs == "utf-8" || cs == "us-ascii" || cs == "utf8" || cs == "ascii") return true;
  // Building a converter is the test: GMime returns null when no conversion from that charset
  // exists. The common names above skip the attempt.
  GMimeFilter* f = g_mime_filter_charset_new(cs.c_str(), "UTF-8");
  if (!f) return false;
  g_object_unref(f);
  return true;
}

// The part's content after transfer decoding and, when a charset is given, in UTF-8.
std::string decoded(GMimePart* part, const std::string& charset) {
  GMimeDataWrapper* w = g_mime_part_get_content(part);
  if (!w) return {};
  GObj<GMimeStream> mem(g_mime_stream_mem_new());
  GMimeStream* target = mem.p;
  GObj<GMimeStream> filtered(nullptr);
  // Text already in UTF-8 or ASCII is written straight to memory. Attachments pass an empty
  // charset and so keep their exact bytes.
  if (!charset.empty() && charset != "utf-8" && charset != "us-ascii" && charset != "utf8" && charset != "ascii") {
    if (GMimeFilter* f = g_mime_filter_charset_new(charset.c_str(), "UTF-8")) {
      filtered.p = g_mime_stream_filter_new(mem.p);
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.p), f);
      // The filter stream holds its own reference by now, so the local one is released.
      g_object_unref(f);
      target = filtered.p;
    }
  }
  g_mime_data_wrapper_write_to_stream(w, target);
  // A filter may still hold the end of the text. Flushing pushes it into the memory stream, and
  // has to happen before the bytes are read.
  g_mime_stream_flush(target);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
  // Copies the bytes, because the array belongs to the memory stream, which is released on return.
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

struct Walk {
  std::string text;
  std::vector<mailer::Attachment> attachments;
};

// Walks the parts depth first, adding to w in message order. A break ends only this level; the
// enclosing multipart carries on with its next part.
void extractMultipart(GMimeMultipart* mp, int depth, Walk& w) {
  // The outermost multipart has depth 1, so levels 1 to 32 are read and level 33 is skipped whole.
  if (depth > kMaxNesting) {
    logging::Warn("extractMultipart: nesting too deep, skipping", {{"depth", depth}});
    return;
  }
  const int n = g_mime_multipart_get_count(mp);
  for (int i = 0; i < n; ++i) {
    GMimeObject* part = g_mime_multipart_get_part(mp, i);
    if (!part) break;
    if (GMIME_IS_MULTIPART(part)) {
      // The nested walk starts empty and picks its own first text, which is kept only if this
      // level has none yet. Its attachments are always taken over.
      Walk inner;
      extractMultipart(GMIME_MULTIPART(part), depth + 1, inner);
      if (w.text.empty() && !inner.text.empty()) w.text = std::move(inner.text);
      for (auto& a : inner.attachments) w.attachments.push_back(std::move(a));
      continue;
    }
    if (!GMIME_IS_PART(part)) continue;  // an attached message is no text and no file of its own
    // A part the reader cannot decode ends this multipart's walk, keeping what came before.
    if (!knownEncoding(part)) break;
    GMimePart* p = GMIME_PART(part);
    const std::string type = mediaType(part);
    const char* fn = g_mime_part_get_filename(p);
    const char* disp = g_mime_object_get_disposition(part);
    const std::string disposition = disp ? lower(disp) : std::string();
    // A file name is enough to make an attachment unless the part is marked inline, so a named
    // text/plain part without a disposition is a file, not the body.
    if (fn && *fn && disposition != "inline") {
      std::string data = decoded(p, "");
      // The limit applies to the decoded size, not the longer base64 form. Only this file is
      // dropped; the walk goes on.
      if (data.size() > kMaxAttachment) {
        logging::Warn("extractMultipart: attachment too large, skipping",
                      {{"filename", std::string(fn)}, {"size", static_cast<long long>(data.size())}});
        continue;
      }
      w.attachments.push_back({fn, type.empty() ? "application/octet-stream" : type, std::move(data)});
      continue;
    }
    // Only the first text is decoded and has its charset checked. Later texts and unnamed parts of
    // other types fall through without effect.
    if ((type == "text/plain" || type.empty()) && w.text.empty()) {
      const std::string cs = charsetOf(part);
      if (!knownCharset(cs)) break;
      w.text = decoded(p, cs);
    }
  }
}

// The date as a time point; nothing for a date the clock cannot hold (nanoseconds of 64 bits reach
// the years 1678 to 2262), which then counts as unreadable.
std::optional<runtime::TimePoint> fromGDateTime(GDateTime* dt) {
  // The check comes before the conversion, which would overflow otherwise: 9e9 seconds are 9e18
  // nanoseconds, just under the 64-bit limit of about 9.22e18.
  const gint64 secs = g_date_time_to_unix(dt);
  if (secs < -9'000'000'000LL || secs > 9'000'000'000LL) return std::nullopt;
  return runtime::TimePoint(std::chrono::duration_cast<runtime::TimePoint::duration>(
      std::chrono::seconds(secs) + std::chrono::microseconds(g_date_time_get_microsecond(dt))));
}

}  // namespace

InboundEmail ParseRawMessage(std::string_view raw, const runtime::Clock& clock) {
  initOnce();
  InboundEmail e;
  e.RawMIME = std::string(raw);
  // Checked on the raw text, before GMime spends any work on the headers.
  if (headerBlockLength(raw) > kMaxHeaderBlock) throw ParseError("imap: parse raw: header block over 1 MiB");
  GObj<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  GObj<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  GObj<GMimeMessage> msg(g_mime_parser_construct_message(parser.p, nullptr));
  if (!msg.p) throw ParseError("imap: parse raw: no message could be read");
  // Borrowed from msg, so it is valid only as long as msg lives.
  GMimeObject* body = g_mime_message_get_mime_part(msg.p);

  // A single part the reader cannot decode fails the whole message.
  if (body && !GMIME_IS_MULTIPART(body)) {
    if (!knownEncoding(body)) throw ParseError("imap: parse raw: unknown transfer encoding");
    // Applies to every text type: a lone text/html part in an unknown charset fails too, although
    // it would give no body text.
    if (mediaType(body).starts_with("text/") && !knownCharset(charsetOf(body)))
      throw ParseError("imap: parse raw: unknown charset " + charsetOf(body));
  }

  if (const char* id = g_mime_message_get_message_id(msg.p)) e.MessageID = id;
  {
    // Every bracket at either end goes ("<<id>>" too).
    size_t a = e.MessageID.find_first_not_of("<>"), b = e.MessageID.find_last_not_of("<>");
    // An id made of nothing but brackets becomes empty and gets a made-up one below.
    e.MessageID = a == std::string::npos ? std::string() : e.MessageID.substr(a, b - a + 1);
  }
  if (const char* s = g_mime_message_get_subject(msg.p)) e.Subject = s;
  if (GMimeHeader* to = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(msg.p)), "To"))
    if (const char* v = g_mime_header_get_raw_value(to)) e.To = trim(v);

  const char* fromHeader = g_mime_object_get_header(GMIME_OBJECT(msg.p), "From");
  if (fromHeader && *fromHeader) {
    InternetAddressList* from = g_mime_message_get_from(msg.p);
    InternetAddress* ia =
        from && internet_address_list_length(from) == 1 ? internet_address_list_get_address(from, 0) : nullptr;
    // The parsed form is used only for exactly one mailbox. A group, a list of several or an
    // unreadable header leaves the address empty for the fallback.
    if (ia && INTERNET_ADDRESS_IS_MAILBOX(ia)) {
      if (const char* name = internet_address_get_name(ia)) e.From.Name = name;
      if (const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))) e.From.Address = addr;
    }
    if (e.From.Address.empty()) {
      // Not one address: the angle address when there is one, else the whole header.
      std::string v = trim(fromHeader);
      size_t lt = v.rfind('<'), gt = v.rfind('>');
      e.From.Name.clear();
      e.From.Address = lt != std::string::npos && gt > lt ? v.substr(lt + 1, gt - lt - 1) : v;
    }
  }

  GDateTime* date = g_mime_message_get_date(msg.p);
  std::optional<runtime::TimePoint> when = date ? fromGDateTime(date) : std::nullopt;
  e.Date = when ? *when : clock.Now();

  Walk w;
  if (body && GMIME_IS_MULTIPART(body)) {
    extractMultipart(GMIME_MULTIPART(body), 1, w);
  } else if (body && GMIME_IS_PART(body)) {
    const std::string type = mediaType(body);
    if (type == "text/plain" || type.empty()) w.text = decoded(GMIME_PART(body), charsetOf(body));
  }
  e.TextBody = cutUTF8(w.text, 2000);
  e.Attachments = std::move(w.attachments);

  // Has to follow the Date step, since the id is built from it. With a readable Date header the
  // same message gets the same id on every parse.
  if (e.MessageID.empty())
    e.MessageID =
        "no-msgid-" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(e.Date.time_since_epoch()).count());
  return e;
}

}  // namespace imap
