// The encrypted backup of a self-hosted instance and its restore. The archive, the sealed file and
// the opened archive live in 0600 files of a private temporary folder, never whole in memory; the
// download is sent from the open file after its name is gone from the disk.
#include "handler/selfhosted/backup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "crypto/crypto.h"
#include "handler/helpers.h"
#include "jurisdiction/config.h"
#include "migration/zip_export.h"
#include "runtime/encoding.h"
#include "runtime/log.h"
#include "store/sqlite/sqlite_store.h"

namespace handler {

namespace {

namespace fs = std::filesystem;

// These lines and the salt line between them make up the head of a backup file. RestoreBackup
// compares them as whole text and never parses the scrypt settings, so changing one character here
// makes it refuse files written before.
constexpr std::string_view kLine1 = "TALLOWBROOK-BACKUP v1";
constexpr std::string_view kLine2 = "scrypt N=32768 r=8 p=1 keylen=32";
constexpr std::string_view kLine4 = "cipher=aes-256-gcm";
constexpr std::string_view kLine5 = "---";
// The instance's keys: without them encrypted fields, the instance's identity and its document
// signatures could not be restored.
constexpr const char* kKeyFiles[] = {"secret.key", "machine.key", "signing.key"};

// A private temporary folder ("<prefix>XXXXXX", mode 0700), removed with everything in it.
struct WorkDir {
  fs::path path;
  explicit WorkDir(const char* prefix) {
    // mkdtemp writes the folder's real name over the six X's in place, so it needs a string it can
    // change. The path is kept once that has worked.
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("temp dir: ") + std::strerror(errno));
    path = tmpl;
  }
  ~WorkDir() {
    // Taking an error code keeps remove_all from throwing out of a destructor, which could end the
    // process while another exception is on its way.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // With a copy, two objects would own one folder and the first to go would delete it under the
  // other.
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
};

// Closes without looking at the result, which suits files being read and the error paths. A
// finished output file goes through closeChecked instead.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A new file of mode 0600 (never an existing one).
File createPrivate(const std::string& path, const char* step) {
  // O_EXCL also refuses a symbolic link at the path, and passing the mode to open leaves no moment
  // in which the file exists with wider permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(fmt::format("{}: {}", step, std::strerror(errno)));
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    throw std::runtime_error(fmt::format("{}: {}", step, std::strerror(errno)));
  }
  return File(f);
}

// Finishes a written file and reports errors that show up late, such as a full disk. Ownership is
// released first so that FileCloser can't close the stream a second time; afterwards the handle is
// empty. The flush has to come before fsync, which knows nothing of bytes still in the stdio
// buffer.
void closeChecked(File& f, const char* step) {
  std::FILE* raw = f.release();
  if (std::fflush(raw) != 0 || ::fsync(::fileno(raw)) != 0) {
    std::fclose(raw);
    throw std::runtime_error(fmt::format("{}: {}", step, std::strerror(errno)));
  }
  if (std::fclose(raw) != 0) throw std::runtime_error(fmt::format("{}: {}", step, std::strerror(errno)));
}

std::string zipError(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

// Adds a file read from disk when the archive closes; false when libzip refused it.
bool addFromDisk(zip_t* z, const std::string& name, const std::string& path) {
  // From offset 0 to the end of the file. The contents are read during zip_close, so the file must
  // stay on disk until then.
  zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
  if (!src) return false;
  zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    // libzip takes over the source when the add succeeds; after a failed add it still belongs to
    // the caller.
    zip_source_free(src);
    return false;
  }
  auto i = static_cast<zip_uint64_t>(idx);
  return zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0) == 0 && zip_file_set_dostime(z, i, 0, 0, 0) == 0;
}

// Tells by really opening it whether a path leads to a regular file this process may read. Asking
// beforehand matters because a file that can't be read would otherwise fail zip_close and the
// whole archive with it. O_NONBLOCK keeps the open from waiting for a writer when the path is a
// named pipe.
bool readable(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

// Depth first, each folder's entries by name; folders that cannot be listed are passed over.
void walk(const fs::path& dir, std::vector<fs::path>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // A missing folder sets the error code and yields no entries, so an instance without documents
  // gives an empty list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // The directory iterator promises no order; sorting gives the same entry order for the same
  // files.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    std::error_code tec;
    // Links to folders are not followed, so a link to a parent can't cause endless recursion. Such
    // a link lands in the list as a plain entry, fails readable() and ends up among the skipped
    // documents.
    if (e.is_directory(tec) && !e.is_symlink(tec)) {
      walk(e.path(), out);
    } else {
      out.push_back(e.path());
    }
  }
}

std::string rfc3339(runtime::TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A safe relative path inside the data directory for an archive entry; "" for an entry to pass over.
fs::path restoreTarget(std::string_view name) {
  auto bad = [&] {
    throw std::runtime_error("restore: the backup holds an entry with an unsafe name: " + std::string(name));
  };
  // Joining an absolute path to the data directory would replace the directory altogether, hence
  // the check for a leading slash.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    bad();
  fs::path rel(name);
  // Whole path components are compared: "documents/../secret.key" is refused, while
  // "documents/a..b.pdf" passes.
  for (const auto& part : rel)
    if (part == ".." || part == ".") bad();
  if (name == "tallowbrook.db") return rel;
  // The note written for people has no place in the data directory; the empty path tells
  // RestoreBackup to leave it out.
  if (name == "BACKUP-INFO.txt") return {};
  // The prefix is 10 characters long, so something must follow it. "documents/a.pdf" passes;
  // "documents/" alone and names ending in a slash fall through to bad().
  if (name.starts_with("documents/") && name.size() > 10 && name.back() != '/') return rel;
  // Keys lie at the top of the data directory, so "keys/secret.key" is restored as "secret.key". A
  // name not listed in kKeyFiles is refused.
  if (name.starts_with("keys/")) {
    for (const char* k : kKeyFiles)
      if (name.substr(5) == k) return fs::path(k);
  }
  bad();
  return {};
}

}  // namespace

// Packs a database snapshot, the documents, the key files and an information note into a new
// archive at zipPath, and returns the documents it had to leave out. An unreadable document is
// skipped and listed, but an unreadable key file stops the backup. workDir belongs to the caller,
// who also clears away what a failure leaves there.
BackupZip buildBackupZip(store::SQLiteStore& db, const std::string& dataDir, const std::string& workDir,
                         const std::string& zipPath, runtime::TimePoint now) {
  BackupZip out;
  out.path = zipPath;
  const std::string snapshot = (fs::path(workDir) / "snapshot.db").string();
  try {
    // The archive is built from this copy because the live database may change while zip_close is
    // reading.
    db.VacuumInto(snapshot);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("backup: vacuum into: ") + e.what());
  }
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z)
    throw std::runtime_error("backup: zip db: cannot create the archive (libzip error " + std::to_string(err) + ")");
  std::string info;  // must outlive zip_close, which reads it
  // The archive handle is a raw pointer, so every failure must reach the catch below to be
  // discarded. A failed zip_close leaves the handle valid for that; a successful one frees it, and
  // nothing after it in this block can throw.
  try {
    if (!addFromDisk(z, "tallowbrook.db", snapshot)) throw std::runtime_error("backup: zip db: " + zipError(z));
    if (!dataDir.empty()) {
      const fs::path docs = fs::path(dataDir) / "documents";
      std::vector<fs::path> files;
      walk(docs, files);
      for (const auto& f : files) {
        const std::string rel = f.lexically_relative(docs).string();
        std::string name = "documents/" + rel;
        // restoreTarget refuses any name with a backslash, so one left here would stop the whole
        // restore.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!readable(f) || !addFromDisk(z, name, f.string())) out.skipped.push_back(rel);
      }
      for (const char* k : kKeyFiles) {
        const fs::path p = fs::path(dataDir) / k;
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;  // a key given by the environment instead of a file
        if (!readable(p) || !addFromDisk(z, std::string("keys/") + k, p.string()))
          throw std::runtime_error(std::string("backup: zip keys: cannot read ") + k);
      }
    }
    // Built after the document loop, since it needs the final list of skipped files.
    info = fmt::format("TallowBrook self-hosted backup\nCreated: {}\nSkipped (unreadable) documents: {}\n",
                       rfc3339(now), out.skipped.size());
    for (const auto& s : out.skipped) info += s + "\n";
    // libzip keeps a pointer to this text and makes no copy, so it must not grow or move from here
    // until zip_close.
    zip_source_t* src = zip_source_buffer(z, info.data(), info.size(), 0);
    if (!src) throw std::runtime_error("backup: zip info: " + zipError(z));
    zip_int64_t idx = zip_file_add(z, "BACKUP-INFO.txt", src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      throw std::runtime_error("backup: zip info: " + zipError(z));
    }
    auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(z, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_dostime(z, i, 0, 0, 0) != 0)
      throw std::runtime_error("backup: write info: " + zipError(z));
    // The files are read, compressed and written here, so most disk errors appear at this call and
    // not when entries are added.
    if (zip_close(z) != 0) throw std::runtime_error("backup: close zip: " + zipError(z));
  } catch (...) {
    zip_discard(z);
    throw;
  }
  ::chmod(zipPath.c_str(), 0600);
  std::error_code ec;
  // Possible only now that zip_close has read the snapshot. A failure is ignored because the
  // caller's folder is removed later anyway.
  fs::remove(snapshot, ec);
  try {
    migration::ZeroEntryTimes(zipPath);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("backup: close zip: ") + e.what());
  }
  return out;
}

// The head stays unencrypted because the salt is needed to derive the key. Its five lines must
// keep the order in which RestoreBackup reads them.
std::string backupFileHead(std::string_view salt) {
  return fmt::format("{}\n{}\nsalt={}\n{}\n{}\n", kLine1, kLine2, runtime::base64Encode(salt), kLine4, kLine5);
}

// Dated by the New Zealand calendar: a backup made at 13:00 UTC on 30 June carries 1 July, since
// it is already 01:00 there.
std::string backupFileName(runtime::TimePoint now) {
  return "tallowbrook-backup-" + jurisdiction::Zone::Named("Pacific/Auckland").DateText(now) + ".tbbak";
}

// Builds the plain archive in workDir, then seals it into outPath, which must not exist yet. A new
// salt each time means the same pass phrase gives a different key for each backup.
void writeBackupFile(store::SQLiteStore& db, const std::string& dataDir, const std::string& workDir,
                     std::string_view passphrase, const std::string& outPath, runtime::TimePoint now) {
  const std::string zipPath = (fs::path(workDir) / "backup.zip").string();
  buildBackupZip(db, dataDir, workDir, zipPath, now);
  const std::string salt = crypto::NewSalt();
  const std::string key = crypto::DeriveScryptKey(passphrase, salt);
  File in(std::fopen(zipPath.c_str(), "rbe"));
  if (!in) throw std::runtime_error("backup: read archive: " + std::string(std::strerror(errno)));
  File out = createPrivate(outPath, "backup: write file");
  const std::string head = backupFileHead(salt);
  if (std::fwrite(head.data(), 1, head.size(), out.get()) != head.size())
    throw std::runtime_error("backup: write file: short write");
  crypto::EncryptStream(in.get(), out.get(), key);
  // RestoreBackup hands everything after the head to DecryptStream, this closing newline included,
  // so it is part of the file format.
  if (std::fputc('\n', out.get()) == EOF) throw std::runtime_error("backup: write file: short write");
  closeChecked(out, "backup: write file");
  // The unencrypted archive is closed and deleted as soon as the sealed file is on disk.
  in.reset();
  std::error_code ec;
  fs::remove(zipPath, ec);
}

void SHBackupExport(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().IsSelfHosted()) return res.Error("404 page not found", 404);
  const std::string ctype = req.Header("Content-Type");
  // Cuts off parameters: "multipart/form-data; boundary=x" becomes "multipart/form-data". Without
  // a semicolon, find returns npos and the whole value is kept.
  const std::string media = ctype.substr(0, ctype.find(';'));
  if (media != "application/x-www-form-urlencoded" && media != "multipart/form-data")
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.invalid_form");
  // The pass phrase exactly as typed: no trimming, no normalisation; its length in bytes.
  const std::string passphrase = req.PostForm().Get("passphrase");
  // Bytes are not letters: "ā" counts as two in UTF-8.
  if (passphrase.size() < kBackupMinPassphraseBytes)
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.shbackup_weak_passphrase#data");
  // The snapshot needs SQLite, so any other store gives null here and the request ends with the
  // failure message.
  auto* sqlite = dynamic_cast<store::SQLiteStore*>(h.DB);
  if (!sqlite) return uiRedirect(res, req, "/app/settings?flash=ERR:flash.shbackup_failed#data");
  const runtime::TimePoint now = h.clock().Now();
  // Declared outside the try block so that the open file outlives the working folder, which is
  // deleted at the block's end.
  std::shared_ptr<http::FileBody> body;
  try {
    WorkDir work("tb-backup-");
    const std::string outPath = (work.path / "backup.tbbak").string();
    writeBackupFile(*sqlite, h.DataDir, work.path.string(), passphrase, outPath, now);
    int fd = ::open(outPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("backup: open file: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      throw std::runtime_error(std::string("backup: open file: ") + std::strerror(errno));
    }
    body = std::make_shared<http::FileBody>(fd, static_cast<std::uint64_t>(st.st_size));
    // The folder and the file's name go now; the open file is read while the answer is sent.
  } catch (const std::exception& e) {
    // The message never carries the pass phrase.
    logging::Warn("backup failed", {{"err", e.what()}});
    return uiRedirect(res, req, "/app/settings?flash=ERR:flash.shbackup_failed#data");
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/octet-stream");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + backupFileName(now) + "\"");
  res.headers.Set("X-Content-Type-Options", "nosniff");
  res.headers.Set("Cache-Control", "no-store");
  res.body.clear();
  res.fileBody = std::move(body);
}

// Works in stages: check the folder, read the head, decrypt into a temporary file, check every
// entry name, then write. The data directory is untouched until the first four have passed. An
// error during the writing stage leaves the files written so far, and the next attempt again needs
// an empty folder.
void RestoreBackup(const std::string& backupPath, const std::string& dataDir, std::string_view passphrase) {
  std::error_code ec;
  if (fs::exists(dataDir, ec)) {
    if (!fs::is_directory(dataDir, ec)) throw std::runtime_error("restore: not a folder: " + dataDir);
    // is_empty returns false on an error, so a folder that can't be listed is refused too.
    if (!fs::is_empty(dataDir, ec) || ec)
      throw std::runtime_error("restore: the data directory is not empty: " + dataDir +
                               " (restore into a new, empty folder)");
  }
  File in(std::fopen(backupPath.c_str(), "rbe"));
  if (!in) throw std::runtime_error("restore: cannot open " + backupPath + ": " + std::strerror(errno));
  auto line = [&]() {
    std::string s;
    int c;
    while ((c = std::fgetc(in.get())) != EOF && c != '\n' && s.size() < 256) s += char(c);
    return s;
  };
  // Declarators are initialised from left to right, so the reads follow the file's order.
  // Afterwards the stream stands at the first encrypted byte.
  const std::string l1 = line(), l2 = line(), l3 = line(), l4 = line(), l5 = line();
  if (l1 != kLine1) throw std::runtime_error("restore: " + backupPath + " is not a TallowBrook backup file");
  if (l2 != kLine2 || l4 != kLine4 || l5 != kLine5 || !l3.starts_with("salt="))
    throw std::runtime_error("restore: the backup file's header is damaged or of an unknown kind");
  auto salt = runtime::base64Decode(std::string_view(l3).substr(5));
  if (!salt || salt->size() != crypto::kSaltSize)
    throw std::runtime_error("restore: the backup file's salt is damaged");
  if (passphrase.empty()) throw std::runtime_error("restore: no passphrase given");
  const std::string key = crypto::DeriveScryptKey(passphrase, *salt);

  WorkDir work("tb-restore-");
  const std::string zipPath = (work.path / "backup.zip").string();
  {
    File out = createPrivate(zipPath, "restore: temp file");
    try {
      crypto::DecryptStream(in.get(), out.get(), key);
    } catch (const crypto::Error&) {
      // Authenticated decryption fails in the same way for a wrong key and for altered data, so
      // one message covers both.
      throw std::runtime_error("restore: wrong passphrase or damaged backup file; nothing was written");
    }
    closeChecked(out, "restore: temp file");
  }
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) throw std::runtime_error("restore: the archive inside the backup cannot be read");
  std::unique_ptr<zip_t, decltype(&zip_discard)> zguard(z, &zip_discard);
  const zip_int64_t n = zip_get_num_entries(z, 0);
  // All names are checked and collected before the first write, so one refused entry leaves the
  // data directory as it was.
  std::vector<std::pair<zip_uint64_t, fs::path>> plan;
  bool haveDB = false;
  for (zip_int64_t i = 0; i < n; ++i) {
    // The raw flag returns the stored bytes without converting them, so the name that is checked
    // is the one in the archive.
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) throw std::runtime_error("restore: the archive inside the backup cannot be read");
    fs::path target = restoreTarget(name);
    if (target.empty()) continue;
    haveDB = haveDB || target == "tallowbrook.db";
    plan.emplace_back(static_cast<zip_uint64_t>(i), target);
  }
  if (!haveDB) throw std::runtime_error("restore: the backup holds no database");

  fs::create_directories(dataDir, ec);
  if (ec) throw std::runtime_error("restore: cannot create " + dataDir + ": " + ec.message());
  ::chmod(dataDir.c_str(), 0700);
  // One 65,536-byte buffer serves every entry, so size doesn't matter to memory: a 150,000-byte
  // document takes at least three reads.
  std::string buf(1 << 16, '\0');
  for (const auto& [idx, rel] : plan) {
    const fs::path dest = fs::path(dataDir) / rel;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) throw std::runtime_error("restore: cannot create " + dest.parent_path().string() + ": " + ec.message());
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen_index(z, idx, 0), &zip_fclose);
    if (!zf) throw std::runtime_error("restore: cannot read " + rel.string() + " from the backup");
    // Refuses an existing file, so two entries with the same target stop the restore instead of
    // one overwriting the other.
    File out = createPrivate(dest.string(), "restore: write");
    for (;;) {
      zip_int64_t got = zip_fread(zf.get(), buf.data(), buf.size());
      if (got < 0) throw std::runtime_error("restore: cannot read " + rel.string() + " from the backup");
      if (got == 0) break;
      if (std::fwrite(buf.data(), 1, size_t(got), out.get()) != size_t(got))
        throw std::runtime_error("restore: write " + dest.string() + ": short write");
    }
    closeChecked(out, "restore: write");
  }
}

}  // namespace handler
