// The self-hosted instance's encrypted backup: one file holding the database, the documents folder
// and the instance's keys, sealed under a pass phrase, and the restore that unpacks such a file into
// an empty data directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class SQLiteStore;
}

namespace handler {

// The shortest pass phrase a backup takes, in UTF-8 bytes.
inline constexpr size_t kBackupMinPassphraseBytes = 12;

// What buildBackupZip wrote.
struct BackupZip {
  std::string path;                  // the archive, a new file of mode 0600
  std::vector<std::string> skipped;  // documents that could not be read, as met
};

// Writes the backup archive to zipPath (a file that must not exist yet): `tallowbrook.db` (a
// VACUUM INTO copy, made as snapshot.db in workDir), then "documents/<path>" for every readable
// file under dataDir/documents (depth first, each folder's entries by name), then "keys/secret.key",
// "keys/machine.key" and "keys/signing.key" where those files exist, then `BACKUP-INFO.txt`. Entries are deflated,
// carry DOS time 0 and are read from disk when the archive closes. An empty dataDir: no documents
// and no keys. Throws std::runtime_error "backup: <step>: ...".
BackupZip buildBackupZip(store::SQLiteStore& db, const std::string& dataDir, const std::string& workDir,
                         const std::string& zipPath, runtime::TimePoint now);

// Lines 1 to 5 of a backup file for a salt (each ended by LF); line 6 is the sealed archive's hex
// text and its LF.
std::string backupFileHead(std::string_view salt);

// "tallowbrook-backup-YYYY-MM-DD.tbbak" with New Zealand's date of the instant.
std::string backupFileName(runtime::TimePoint now);

// Writes the whole backup file for a pass phrase to outPath (a new file, mode 0600), building the
// archive in workDir. Throws on any failure.
void writeBackupFile(store::SQLiteStore& db, const std::string& dataDir, const std::string& workDir,
                     std::string_view passphrase, const std::string& outPath, runtime::TimePoint now);

// POST /app/settings/sh-backup: the backup file as a download (self-hosted edition only).
void SHBackupExport(Handler& h, http::Request& req, http::Response& res);

// Opens a backup file with its pass phrase and unpacks it into dataDir, which must be missing or
// empty: the database, the documents folder and the keys where the instance reads them. Nothing is
// written into dataDir unless the file opens whole. Throws std::runtime_error with a message for
// the person restoring ("restore: wrong passphrase or damaged backup file", …).
void RestoreBackup(const std::string& backupPath, const std::string& dataDir, std::string_view passphrase);

}  // namespace handler
