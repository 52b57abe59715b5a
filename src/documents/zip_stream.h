// A ZIP archive written front to back as its entries are made, for a download sent while it is
// built: each entry's header, then its bytes deflated as they come, then a data descriptor with
// its CRC and sizes; the central directory at the end. Nothing is sought back, so no entry and no
// archive is held whole. Entries are dated 1980-01-01 00:00 (the earliest DOS date), have no
// folder entries, and sizes or offsets past 4 GiB (or more than 65,535 entries) take the ZIP64
// records.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace documents {

class ZipStream {
 public:
  // How hard each entry is deflated: zlib's default level, or its fastest, which costs about half as
  // much per byte put in (an archive of large tables, whose text deflates to a few percent either
  // way, is then made in time with its bytes rather than its rows) for some 30% more bytes out.
  enum class Deflation { Default, Fast };
  // out takes the archive's bytes in order (pieces of up to about 64 KiB).
  explicit ZipStream(std::function<void(std::string_view)> out, Deflation deflation = Deflation::Default);
  ~ZipStream();
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  // Starts an entry named name (a path with "/" between folders, UTF-8); the one before must be
  // ended. Throws std::logic_error on a call out of turn.
  void Begin(std::string_view name);
  // Bytes of the entry begun. Throws std::runtime_error when deflate fails.
  void Write(std::string_view bytes);
  // Ends the entry begun.
  void End();
  // Begin, Write, End.
  void Add(std::string_view name, std::string_view bytes) {
    Begin(name);
    Write(bytes);
    End();
  }
  // Writes the central directory: the archive is whole. Throws std::logic_error with an entry begun.
  void Finish();
  // The bytes written so far.
  std::uint64_t Size() const { return offset_; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
  };
  struct Deflate;
  void emit(std::string_view bytes);
  void deflate(std::string_view bytes, bool finish);

  std::function<void(std::string_view)> out_;
  Deflation deflation_;
  std::vector<Entry> entries_;
  std::unique_ptr<Deflate> z_;
  std::string piece_;
  std::uint64_t offset_ = 0;
  bool open_ = false;
};

}  // namespace documents
