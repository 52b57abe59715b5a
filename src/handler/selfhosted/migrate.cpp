// Moving an instance's account to the cloud.
#include "handler/selfhosted/migrate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "handler/json.h"
#include "jurisdiction/config.h"
#include "migration/zip_export.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "store/sqlite/sqlite_store.h"

namespace handler {

namespace {

namespace fs = std::filesystem;

// A private temporary folder, removed with everything in it.
struct WorkDir {
  fs::path path;
  WorkDir() {
    std::string tmpl = (fs::temp_directory_path() / "tb-export-cloud-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("temp dir: ") + std::strerror(errno));
    path = tmpl;
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

void UIExportToCloud(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().IsSelfHosted()) return res.Error("404 page not found", 404);
  if (!dynamic_cast<store::SQLiteStore*>(h.DB))
    return writeJSONError(res, 501, "Export to cloud is only available in self-hosted mode");
  const runtime::TimePoint now = h.clock().Now();
  std::shared_ptr<http::FileBody> body;
  try {
    WorkDir work;
    const std::string zipPath = (work.path / "export.zip").string();
    migration::WriteZipExport(*h.DB, h.DocumentStore, work.path.string(), zipPath, now, buildinfo::kVersion);
    int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error(std::string("open archive: ") + std::strerror(errno));
    }
    body = std::make_shared<http::FileBody>(fd, static_cast<std::uint64_t>(st.st_size));
  } catch (const std::exception& e) {
    logging::Warn("export to cloud failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "export failed");
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  res.headers.Set("Content-Disposition", "attachment; filename=\"tallowbrook-export-" +
                                             jurisdiction::Zone::Named("Pacific/Auckland").DateText(now) + ".zip\"");
  res.headers.Set("X-Content-Type-Options", "nosniff");
  res.headers.Set("Cache-Control", "no-store");
  res.fileBody = std::move(body);
}

}  // namespace handler
