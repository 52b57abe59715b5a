// ZIP archives written front to back (local headers with data descriptors, deflated entries).
#include "documents/zip_stream.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace documents {

namespace {

// Writes a ZIP archive through a callback without ever seeking back. The calls go Begin, any
// number of Writes, End for each entry, then Finish; calls out of turn throw logic_error. Data
// runs from Write through deflate to emit, which counts offset_, while entries_ collects the CRC,
// sizes and offset of each entry. Finish turns that record into the central directory, switching
// to ZIP64 fields where 32 or 16 bits do not suffice.
constexpr std::uint32_t k32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kVersion = 20, kVersion64 = 45;
// Bit 3: sizes and CRC in the descriptor after the data; bit 11: the name is UTF-8; bits 1-2 of a
// deflated entry: the option it was deflated with (2 = fast).
constexpr std::uint16_t kDescriptor = 1u << 3, kUTF8 = 1u << 11, kFastOption = 2u << 1;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kDosTime = 0, kDosDate = (1u << 5) | 1;  // 1980-01-01 00:00:00
constexpr size_t kOutBytes = 64 * 1024;

// Little-endian, low 16 bits only. The wider writers build on it, so 0x04034b50 comes out as 50 4B
// 03 04, "PK" and two marker bytes.
void le16(std::string& s, std::uint64_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}
void le32(std::string& s, std::uint64_t v) {
  le16(s, v & 0xffff);
  le16(s, (v >> 16) & 0xffff);
}
void le64(std::string& s, std::uint64_t v) {
  le32(s, v & 0xffffffffu);
  le32(s, v >> 32);
}

// Used for both the local and the central header, which must agree. Fast with a plain ASCII name
// gives 8 + 4 = 12; a byte of 0x80 or more in the name adds 2048.
std::uint16_t flagsOf(std::string_view name, ZipStream::Deflation deflation) {
  const std::uint16_t flags = deflation == ZipStream::Deflation::Fast ? kDescriptor | kFastOption : kDescriptor;
  for (unsigned char c : name)
    if (c >= 0x80) return flags | kUTF8;
  return flags;
}

}  // namespace

// live is true between a successful deflateInit2 and deflateEnd, so zlib's memory is also freed
// when the stream is destroyed in the middle of an entry.
struct ZipStream::Deflate {
  z_stream z{};
  bool live = false;
  ~Deflate() {
    if (live) deflateEnd(&z);
  }
};

ZipStream::ZipStream(std::function<void(std::string_view)> out, Deflation deflation)
    : out_(std::move(out)), deflation_(deflation), z_(std::make_unique<Deflate>()) {}

// Defined here because destroying z_ needs the complete Deflate type.
ZipStream::~ZipStream() = default;

// out_ gets a view of a buffer that is soon reused or destroyed, so it must use or copy the bytes
// before returning.
void ZipStream::emit(std::string_view bytes) {
  offset_ += bytes.size();
  out_(bytes);
}

void ZipStream::Begin(std::string_view name) {
  if (open_) throw std::logic_error("zip: an entry is already begun");
  Entry e;
  e.name = std::string(name);
  // Taken before the header is emitted, since the directory points at the header and not at the
  // data.
  e.offset = offset_;
  std::string h;
  le32(h, 0x04034b50);
  le16(h, kVersion);
  le16(h, flagsOf(name, deflation_));
  le16(h, kDeflated);
  le16(h, kDosTime);
  le16(h, kDosDate);
  le32(h, 0);  // CRC and sizes: in the descriptor
  le32(h, 0);
  le32(h, 0);
  le16(h, name.size());
  le16(h, 0);
  h.append(name);
  entries_.push_back(std::move(e));
  // Raw deflate (no zlib wrapper), at zlib's default level or its fastest.
  const int level = deflation_ == Deflation::Fast ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
  if (deflateInit2(&z_->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zip: deflate init failed");
  z_->live = true;
  open_ = true;
  emit(h);
}

// Feeds bytes to zlib and emits the output in pieces of up to 64 KiB, reusing piece_.
void ZipStream::deflate(std::string_view bytes, bool finish) {
  Entry& e = entries_.back();
  z_stream& z = z_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    if (piece_.size() != kOutBytes) piece_.resize(kOutBytes);
    z.next_out = reinterpret_cast<Bytef*>(piece_.data());
    z.avail_out = static_cast<uInt>(piece_.size());
    const int rc = ::deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR is not a failure here: it means no progress was possible, as when the last round
    // filled the buffer exactly and nothing is left.
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zip: deflate failed");
    const size_t made = piece_.size() - z.avail_out;
    if (made > 0) {
      e.compressed += made;
      emit(std::string_view(piece_.data(), made));
    }
    // Without finish, input used up is not enough: a full output buffer may mean zlib holds more,
    // so another round follows. With finish, the loop runs until the stream's end is written.
    if (finish ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
}

void ZipStream::Write(std::string_view bytes) {
  if (!open_) throw std::logic_error("zip: no entry is begun");
  Entry& e = entries_.back();
  e.size += bytes.size();
  // crc32 takes a uInt length: large pieces in parts.
  for (std::string_view rest = bytes; !rest.empty();) {
    // Pieces of at most 1 GiB also fit avail_in: 2.5 GiB goes through as 1, 1 and 0.5.
    const size_t n = std::min<size_t>(rest.size(), 1u << 30);
    e.crc = static_cast<std::uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(n)));
    deflate(rest.substr(0, n), false);
    rest.remove_prefix(n);
  }
}

void ZipStream::End() {
  if (!open_) throw std::logic_error("zip: no entry is begun");
  // Flushes what zlib still holds, so e.compressed is final only after this. An entry without data
  // still gets a short deflate stream.
  deflate({}, true);
  deflateEnd(&z_->z);
  z_->live = false;
  z_->z = z_stream{};
  open_ = false;
  const Entry& e = entries_.back();
  std::string d;
  le32(d, 0x08074b50);
  le32(d, e.crc);
  // 0xffffffff itself counts as too big because in the directory that value means "see the ZIP64
  // field". Both sizes widen together.
  if (e.compressed >= k32 || e.size >= k32) {
    le64(d, e.compressed);
    le64(d, e.size);
  } else {
    le32(d, e.compressed);
    le32(d, e.size);
  }
  emit(d);
}

void ZipStream::Finish() {
  if (open_) throw std::logic_error("zip: an entry is still begun");
  const std::uint64_t start = offset_;
  std::string c;
  for (const Entry& e : entries_) {
    const bool big = e.compressed >= k32 || e.size >= k32 || e.offset >= k32;
    std::string extra;
    if (big) {
      // ZIP64 extra field: its id, then 24 bytes for three 8-byte numbers. One large value moves
      // all three here, and their 32-bit fields below are filled with 0xffffffff.
      le16(extra, 0x0001);
      le16(extra, 24);
      le64(extra, e.size);
      le64(extra, e.compressed);
      le64(extra, e.offset);
    }
    le32(c, 0x02014b50);
    le16(c, (3u << 8) | (big ? kVersion64 : kVersion));  // made on Unix
    le16(c, big ? kVersion64 : kVersion);
    le16(c, flagsOf(e.name, deflation_));
    le16(c, kDeflated);
    le16(c, kDosTime);
    le16(c, kDosDate);
    le32(c, e.crc);
    le32(c, big ? k32 : e.compressed);
    le32(c, big ? k32 : e.size);
    le16(c, e.name.size());
    le16(c, extra.size());
    le16(c, 0);               // comment
    le16(c, 0);               // disk
    le16(c, 0);               // internal attributes
    le32(c, 0100644u << 16);  // external: a regular file, rw-r--r--
    le32(c, big ? k32 : e.offset);
    c.append(e.name).append(extra);
    // Sent in pieces so that a directory of many entries does not build up in memory.
    if (c.size() >= kOutBytes) {
      emit(c);
      c.clear();
    }
  }
  // offset_ covers the pieces already sent and c the rest: start 1,000, offset_ 66,600 and 200
  // bytes in c give 65,800. It must be computed before the end records are added to c.
  const std::uint64_t size = offset_ + c.size() - start, count = entries_.size();
  const bool big = count >= 0xffff || size >= k32 || start >= k32;
  if (big) {
    // The position of the ZIP64 record about to be appended, which the locator after it needs.
    const std::uint64_t at = offset_ + c.size();
    le32(c, 0x06064b50);  // ZIP64 end of central directory
    // Bytes after this field: 2 + 2 + 4 + 4 + 4 x 8 = 44.
    le64(c, 44);
    le16(c, (3u << 8) | kVersion64);
    le16(c, kVersion64);
    le32(c, 0);
    le32(c, 0);
    le64(c, count);
    le64(c, count);
    le64(c, size);
    le64(c, start);
    le32(c, 0x07064b50);  // its locator
    le32(c, 0);
    le64(c, at);
    le32(c, 1);
  }
  // The classic end record comes last in either case; with ZIP64 its full fields send readers to
  // the record above. An archive without entries is these 22 bytes alone.
  le32(c, 0x06054b50);
  le16(c, 0);
  le16(c, 0);
  le16(c, big ? 0xffff : count);
  le16(c, big ? 0xffff : count);
  le32(c, big ? k32 : size);
  le32(c, big ? k32 : start);
  le16(c, 0);
  emit(c);
}

}  // namespace documents
