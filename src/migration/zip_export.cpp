// The ZIP account export.
#include "migration/zip_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <openssl/evp.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>

#include "migration/importer.h"
#include "migration/rows.h"
#include "store/documents.h"
#include "store/store.h"

namespace migration {
namespace {

namespace fs = std::filesystem;

// A new 0600 file written in pieces; close() reports the last write's failure.
class ChunkedFile {
 public:
  // O_EXCL makes the open fail when the path already exists, so every part needs a fresh name. If
  // the constructor throws, no object exists and the destructor does not run.
  explicit ChunkedFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
    if (fd_ < 0) throw std::runtime_error(std::string("create file: ") + std::strerror(errno));
  }
  // The object owns its descriptor; a copy would close the same number twice.
  ChunkedFile(const ChunkedFile&) = delete;
  ChunkedFile& operator=(const ChunkedFile&) = delete;
  ~ChunkedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // One ::write may take only part of the data, so off advances by what was accepted until nothing
  // is left. An interrupted call is repeated, and a result of zero counts as a failure, which
  // keeps the loop from spinning. Empty data writes nothing.
  void write(std::string_view data) {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::write(fd_, data.data() + off, data.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error(std::string("write file: ") + std::strerror(errno));
      off += size_t(n);
    }
  }
  // fd_ is cleared before ::close, so the destructor does not close the number again, even when
  // this throws. Call it once, after the last write; the destructor alone would drop a close error
  // silently.
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw std::runtime_error(std::string("write file: ") + std::strerror(errno));
  }

 private:
  int fd_;
};

// The source only names the file: libzip reads it during zip_close, so path must stay in place and
// unchanged until then. The archive owns the source once zip_file_add succeeds; before that a
// failure leaves it to be freed here. step becomes the start of the error text.
void addFile(zip_t* z, const std::string& name, const std::string& path, const std::string& step) {
  zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
  zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
  if (idx < 0) {
    if (src) zip_source_free(src);
    throw std::runtime_error(step + ": " + zip_strerror(z));
  }
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_dostime(z, i, 0, 0, 0) != 0)
    throw std::runtime_error(step + ": " + zip_strerror(z));
}

// gmtime_r gives UTC, which the literal Z states, and fractions of a second are not written. With
// a four-digit year the text is 20 characters, well within buf.
std::string zipExportRfc3339(runtime::TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Reads n bytes as a little-endian number, last byte first, with n at most 8. The bytes 50 4B 05
// 06 become 0x06, 0x0605, 0x06054B and finally 0x06054B50.
std::uint64_t le(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Finds the end record, follows it to the central directory, then walks the entries and overwrites
// four bytes in each central entry and in its local header. Lengths and offsets stay as they are,
// so the file is edited in place. It must be closed by libzip first.
void ZeroEntryTimes(const std::string& zipPath) {
  int fd = ::open(zipPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("zip times: open: ") + std::strerror(errno));
  // Every throw below leaves through this destructor, so the descriptor is closed on all paths.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // pread and pwrite take explicit offsets, so the jumps between directory and local headers need
  // no seeking. Fewer bytes than asked for is an error, which also catches offsets that point past
  // the end.
  auto readAt = [&](std::uint64_t off, unsigned char* buf, size_t n) {
    if (::pread(fd, buf, n, off_t(off)) != ssize_t(n)) throw std::runtime_error("zip times: short read");
  };
  const unsigned char zeros[4] = {0, 0, 0, 0};
  auto zeroAt = [&](std::uint64_t off) {
    if (::pwrite(fd, zeros, 4, off_t(off)) != 4) throw std::runtime_error("zip times: write failed");
  };
  struct stat st {};
  // 22 bytes is the size of an end record without a comment, hence the smallest possible archive.
  // The check also keeps tailLen - 22 below from wrapping.
  if (::fstat(fd, &st) != 0 || st.st_size < 22) throw std::runtime_error("zip times: not an archive");
  const std::uint64_t size = std::uint64_t(st.st_size);
  // The end-of-central-directory record: within the last 64 KiB + 22 bytes (its comment).
  const std::uint64_t tailLen = std::min<std::uint64_t>(size, 65535 + 22);
  std::string tail(tailLen, '\0');
  readAt(size - tailLen, reinterpret_cast<unsigned char*>(tail.data()), tailLen);
  std::uint64_t eocd = std::string::npos;
  // Searches backwards from the last place where a whole record still fits. The test reads i and
  // then lowers it, so the body sees tailLen - 22 down to 0; with a 22-byte file it runs once, for
  // i = 0.
  for (std::uint64_t i = tailLen - 22 + 1; i-- > 0;)
    if (tail.compare(i, 4, "PK\x05\x06") == 0) {
      eocd = size - tailLen + i;
      break;
    }
  if (eocd == std::string::npos) throw std::runtime_error("zip times: no central directory");
  unsigned char e[22];
  readAt(eocd, e, 22);
  // Offset 10 holds the total entry count and offset 16 the start of the central directory.
  std::uint64_t entries = le(e + 10, 2), cdOffset = le(e + 16, 4);
  // All bits set in either field means the real value is in the ZIP64 record. A 20-byte locator
  // directly before the end record gives that record's offset at its byte 8, and the 64-bit count
  // and directory offset are then read from bytes 32 and 48.
  if (entries == 0xFFFF || cdOffset == 0xFFFFFFFF) {
    unsigned char loc[20];
    if (eocd < 20) throw std::runtime_error("zip times: no ZIP64 locator");
    readAt(eocd - 20, loc, 20);
    if (le(loc, 4) != 0x07064b50) throw std::runtime_error("zip times: no ZIP64 locator");
    unsigned char z[56];
    readAt(le(loc + 8, 8), z, 56);
    if (le(z, 4) != 0x06064b50) throw std::runtime_error("zip times: bad ZIP64 record");
    entries = le(z + 32, 8);
    cdOffset = le(z + 48, 8);
  }
  std::uint64_t at = cdOffset;
  for (std::uint64_t n = 0; n < entries; ++n) {
    unsigned char c[46];
    readAt(at, c, 46);
    if (le(c, 4) != 0x02014b50) throw std::runtime_error("zip times: bad central directory entry");
    // These three lengths follow the 46 fixed bytes and give the step to the next entry. An entry
    // named manifest.json with no extra field or comment takes 46 + 13 = 59 bytes.
    const std::uint64_t nameLen = le(c + 28, 2), extraLen = le(c + 30, 2), commentLen = le(c + 32, 2);
    std::uint64_t local = le(c + 42, 4);
    if (local == 0xFFFFFFFF) {
      // The ZIP64 extra field holds, in this order, the sizes that overflowed and then the offset.
      std::string extra(extraLen, '\0');
      readAt(at + 46 + nameLen, reinterpret_cast<unsigned char*>(extra.data()), extraLen);
      const auto* x = reinterpret_cast<const unsigned char*>(extra.data());
      // Each extra field is a 2-byte id, a 2-byte length and then its data, so the walk moves on
      // by 4 + len. Id 1 is the ZIP64 field.
      for (std::uint64_t i = 0; i + 4 <= extraLen;) {
        const std::uint64_t id = le(x + i, 2), len = le(x + i + 2, 2);
        if (id == 1) {
          std::uint64_t off = i + 4;
          // A size is present in the field only if its 32-bit slot is all ones, and each one takes
          // 8 bytes. With both present the offset starts at i + 20, so len must be at least 24;
          // with neither it starts at i + 4 and 8 is enough.
          if (le(c + 24, 4) == 0xFFFFFFFF) off += 8;
          if (le(c + 20, 4) == 0xFFFFFFFF) off += 8;
          if (off + 8 > i + 4 + len) throw std::runtime_error("zip times: bad ZIP64 field");
          local = le(x + off, 8);
          break;
        }
        i += 4 + len;
      }
    }
    // Time and date are two adjacent 2-byte fields, so one four-byte write clears both.
    zeroAt(at + 12);  // central entry: time, date
    unsigned char l[4];
    readAt(local, l, 4);
    // The signature is checked before the local header is written, so a wrong offset does not
    // overwrite other data.
    if (le(l, 4) != 0x04034b50) throw std::runtime_error("zip times: bad local header");
    zeroAt(local + 10);  // local header: time, date
    at += 46 + nameLen + extraLen + commentLen;
  }
}

// Exporter and importer both walk this one list, so the tables written and the tables accepted,
// and their order, stay the same.
const std::vector<std::string_view>& ExportTables() { return ImportOrder(); }

long WriteTableJSON(store::Rows& rows, std::string_view table, const std::function<void(std::string_view)>& out,
                    size_t pieceBytes) {
  const auto columns = rows.Columns();
  // One flag per column, in the order of columns, worked out once rather than for each row.
  std::vector<bool> leave;
  leave.reserve(columns.size());
  for (const auto& c : columns) leave.push_back(IsColumnLeftBehind(table, c));
  const RowWriter writer(columns, leave);
  std::string buf = "[";
  // The extra 64 KiB leaves room for the row that takes the buffer past pieceBytes, so it seldom
  // has to grow.
  buf.reserve(pieceBytes + 64 * 1024);
  long n = 0;
  while (rows.Next()) {
    // The comma goes before every row except the first, so no trailing comma has to be removed.
    // Three rows give "[a,b,c]"; no rows give "[]" and a count of 0.
    if (n++) buf += ',';
    writer.Append(buf, rows);
    // The size is tested after a whole row, so a piece may be longer than pieceBytes. clear() then
    // drops the bytes just handed over, so out must use or copy them before it returns.
    if (buf.size() >= pieceBytes) {
      out(buf);
      buf.clear();
    }
  }
  buf += ']';
  out(buf);
  return n;
}

long WriteTableFile(store::Rows& rows, std::string_view table, const std::string& path) {
  ChunkedFile file(path);
  const long n = WriteTableJSON(
      rows, table, [&](std::string_view bytes) { file.write(bytes); }, 1 << 20);
  // Closing explicitly turns a late write error into an exception, so a count is returned only for
  // a file that closed without error. On an exception the partial file stays on disk.
  file.close();
  return n;
}

ZipExportResult WriteZipExport(store::Store& db, store::DocumentStore* docs, const std::string& workDir,
                               const std::string& zipPath, runtime::TimePoint now, std::string_view appVersion) {
  ZipExportResult res;
  std::string ownerID, ownerEmail, ownerName;
  try {
    // The missing-row error is thrown inside the try on purpose: it gets the same prefix and reads
    // "cloudmigration: read owner: no account".
    if (!db.QueryRowNoRLS("SELECT id, email, full_name FROM owners LIMIT 1").TryScan(ownerID, ownerEmail, ownerName))
      throw std::runtime_error("no account");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cloudmigration: read owner: ") + e.what());
  }
  int err = 0;
  // ZIP_EXCL makes an existing zipPath an error instead of adding to that archive.
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) throw std::runtime_error("cloudmigration: zip open: libzip error " + std::to_string(err));
  // Declared outside the try because libzip keeps a pointer to these bytes and does not copy them;
  // the string must outlive both zip_close and zip_discard.
  std::string manifestText;  // read by zip_close
  try {
    // Tables and documents share this counter, so no two parts in workDir get the same name. It
    // also advances for tables that end up left out.
    int part = 0;
    for (auto table : ExportTables()) {
      const std::string path = (fs::path(workDir) / ("part" + std::to_string(part++))).string();
      std::optional<store::Rows> rows;
      try {
        // Table names are fixed identifiers of the list above.
        rows.emplace(db.QueryNoRLS("SELECT * FROM " + std::string(table)));
      } catch (const std::exception&) {
        continue;  // a table this database lacks
      }
      long n = 0;
      try {
        n = WriteTableFile(*rows, table, path);
      } catch (const FormatError& e) {
        throw std::runtime_error("cloudmigration: marshal " + std::string(table) + ": " + e.what());
      } catch (const std::exception& e) {
        throw std::runtime_error("cloudmigration: zip write " + std::string(table) + ": " + e.what());
      }
      // Ends this result before the next table's query is made on the same store.
      rows.reset();
      // An empty table gets no entry, and the importer passes over tables it does not find. The
      // part holding just "[]" is deleted, with any error in doing so ignored.
      if (n == 0) {
        std::error_code ec;
        fs::remove(path, ec);
        continue;
      }
      addFile(z, "data/" + std::string(table) + ".json", path, "cloudmigration: zip create " + std::string(table));
    }
    std::map<std::string, nlohmann::ordered_json> hashes;
    if (docs) {
      std::vector<std::string> keys;
      try {
        // The stored objects the moving rows name: documents, property photos, inspection photos.
        auto rows = db.QueryNoRLS(
            "SELECT k FROM (SELECT s3_key AS k, id FROM documents UNION ALL SELECT s3_key, id FROM property_photos "
            "UNION ALL SELECT photo_key, id FROM inspection_items) keyed WHERE k IS NOT NULL AND k <> '' ORDER BY id, k");
        // Several rows may name the same object; only its first mention is kept, so each key gives
        // one entry and counts once in docExpected.
        std::set<std::string> seen;
        while (rows.Next()) {
          std::string k;
          rows.Scan(k);
          if (!k.empty() && seen.insert(k).second) keys.push_back(std::move(k));
        }
      } catch (const std::exception&) {
        // A failed query counts as no documents: keys gathered so far are dropped and docExpected
        // becomes 0.
        keys.clear();
      }
      res.docExpected = int(keys.size());
      for (const auto& key : keys) {
        // The object goes to its file a piece at a time as the store reads it, its digest made
        // on the way: none is held whole. One the store cannot give (whole) is missing.
        const std::string path = (fs::path(workDir) / ("part" + std::to_string(part++))).string();
        std::optional<ChunkedFile> file;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
          throw std::runtime_error("cloudmigration: zip doc " + key + ": digest");
        std::uint64_t size = 0;
        std::string writeError;  // the file's failure, which ends the export (the store's does not)
        // Failures of the local file and of the store arrive at the same catch below. Recording
        // the message here tells them apart: a file error ends the export, a store error only
        // marks this document missing.
        const auto toFile = [&](std::string_view piece, bool last) {
          try {
            if (!file) file.emplace(path);
            file->write(piece);
            if (last) file->close();
          } catch (const std::exception& e) {
            writeError = e.what();
            throw;
          }
        };
        try {
          docs->ReadObject(key, [&](std::string_view piece) {
            toFile(piece, false);
            EVP_DigestUpdate(digest.get(), piece.data(), piece.size());
            size += piece.size();
          });
          // The empty last piece creates the file if no piece came, so a zero-byte object still
          // has a part to add. It also closes the file before the archive refers to it.
          toFile({}, true);
        } catch (const std::exception&) {
          if (!writeError.empty()) throw std::runtime_error("cloudmigration: zip write doc " + key + ": " + writeError);
          // The descriptor is released before the partial file is removed. remove gets an
          // error_code because the file may never have been created.
          file.reset();
          std::error_code gone;
          fs::remove(path, gone);
          res.docMissing.push_back(key);
          continue;
        }
        addFile(z, "docs/" + key, path, "cloudmigration: zip doc " + key);
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(digest.get(), d, &n);
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        // The high half of each byte comes first, so 0xAF gives "af"; SHA-256's 32 bytes become 64
        // lowercase characters.
        for (unsigned i = 0; i < n; ++i) hex += {kHex[d[i] >> 4], kHex[d[i] & 15]};
        nlohmann::ordered_json meta;
        meta["sha256"] = hex;
        meta["size"] = size;
        hashes[key] = std::move(meta);
        // Each key ends either here or in docMissing, so once the loop finishes docCount plus the
        // length of docMissing equals docExpected.
        ++res.docCount;
      }
    }
    // ordered_json writes members in the order they are set here, while doc_hashes follows the key
    // order of the std::map. doc_missing and doc_hashes are absent when empty.
    nlohmann::ordered_json m;
    m["version"] = 1;
    m["app_version"] = std::string(appVersion);
    m["exported_at"] = zipExportRfc3339(now);
    m["owner_id"] = ownerID;
    m["owner_email"] = ownerEmail;
    m["owner_name"] = ownerName;
    m["doc_count"] = res.docCount;
    m["doc_expected"] = res.docExpected;
    if (!res.docMissing.empty()) m["doc_missing"] = res.docMissing;
    if (!hashes.empty()) {
      nlohmann::ordered_json h = nlohmann::ordered_json::object();
      for (auto& [k, v] : hashes) h[k] = std::move(v);
      m["doc_hashes"] = std::move(h);
    }
    manifestText = m.dump(2) + "\n";
    zip_source_t* src = zip_source_buffer(z, manifestText.data(), manifestText.size(), 0);
    zip_int64_t idx = src ? zip_file_add(z, "manifest.json", src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      throw std::runtime_error(std::string("cloudmigration: zip manifest: ") + zip_strerror(z));
    }
    auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_dostime(z, i, 0, 0, 0) != 0)
      throw std::runtime_error(std::string("cloudmigration: write manifest: ") + zip_strerror(z));
    // This is where libzip reads the parts and the manifest and writes the file. If it fails, the
    // handle is still open and the handler below discards it.
    if (zip_close(z) != 0) throw std::runtime_error(std::string("cloudmigration: close zip: ") + zip_strerror(z));
  } catch (...) {
    zip_discard(z);
    throw;
  }
  ::chmod(zipPath.c_str(), 0600);
  // The offsets it follows exist only after zip_close has written the archive. It runs outside the
  // try because z is already gone by then.
  ZeroEntryTimes(zipPath);
  return res;
}

}  // namespace migration
