// Moving an instance's account to the cloud.
#include "handler/selfhosted/migrate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "handler/documents/documents.h"
#include "handler/json.h"
#include "jurisdiction/config.h"
#include "migration/importer.h"
#include "migration/zip_export.h"
#include "migration/zip_import.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {

namespace {

namespace migrateFs = std::filesystem;

// A private temporary folder, removed with everything in it.
struct MigrateWorkDir {
  // Filled in once the folder exists; the destructor deletes whatever it names.
  migrateFs::path path;
  // mkdtemp replaces the six X characters in place, hence the writable string, and creates the
  // folder with mode 0700. If it fails, the constructor throws and the destructor never runs, so
  // there is nothing to remove.
  MigrateWorkDir() {
    std::string tmpl = (migrateFs::temp_directory_path() / "tb-export-cloud-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error(std::string("temp dir: ") + std::strerror(errno));
    path = tmpl;
  }
  // Uses the error_code overload so that a file that cannot be removed does not throw out of a
  // destructor, which would end the process, above all while an export failure is already
  // unwinding.
  ~MigrateWorkDir() {
    std::error_code ec;
    migrateFs::remove_all(path, ec);
  }
};

}  // namespace

// Writes the export archive into a temporary folder, opens it and hands the open file to the
// response. Everything that can fail during the export happens before the status and headers are
// set, so a failure is answered with a plain JSON error.
void UIExportToCloud(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().IsSelfHosted()) return res.Error("404 page not found", 404);
  // The cast also gives null when h.DB itself is null, so a handler without a database ends here
  // too and h.DB can be dereferenced below.
  if (!dynamic_cast<store::SQLiteStore*>(h.DB))
    return writeJSONError(res, 501, "Export to cloud is only available in self-hosted mode");
  // Read once, so that the archive and the date in its file name refer to the same instant.
  const runtime::TimePoint now = h.clock().Now();
  // Declared outside the try block because it has to outlive the work folder. The folder and
  // export.zip are deleted when the block ends, but on POSIX systems an unlinked file stays
  // readable through a descriptor that is already open.
  std::shared_ptr<http::FileBody> body;
  try {
    MigrateWorkDir work;
    const std::string zipPath = (work.path / "export.zip").string();
    // Every table read once, front to back: beside other downloads through a small page cache.
    const store::DownloadReads download;
    migration::WriteZipExport(*h.DB, h.DocumentStore, work.path.string(), zipPath, now, buildinfo::kVersion);
    // Must be opened while work is still in scope, since the path is gone afterwards. O_CLOEXEC
    // keeps the descriptor out of programs the process may start.
    int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error(std::string("open archive: ") + std::strerror(errno));
    }
    body = std::make_shared<http::FileBody>(fd, static_cast<std::uint64_t>(st.st_size));
  } catch (const std::exception& e) {
    // The cause goes to the log, while the browser gets a fixed text without paths or database
    // messages.
    logging::Warn("export to cloud failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "export failed");
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  // The date is New Zealand's, not UTC's: an export at 12:30 UTC on 30 June is named for 1 July,
  // because it is already 00:30 there.
  res.headers.Set("Content-Disposition", "attachment; filename=\"tallowbrook-export-" +
                                             jurisdiction::Zone::Named("Pacific/Auckland").DateText(now) + ".zip\"");
  res.headers.Set("X-Content-Type-Options", "nosniff");
  res.headers.Set("Cache-Control", "no-store");
  res.fileBody = std::move(body);
}

namespace {

// The upload page's script: sends the file with the CSRF token and shows the summary or the error.
constexpr std::string_view kImportScript = R"JS(
(function () {
  var form = document.getElementById('import-form');
  var button = document.getElementById('import-button');
  var result = document.getElementById('import-result');
  var error = document.getElementById('import-error');
  function csrf() {
    var m = document.cookie.match(/(?:^|; )tb_csrf=([^;]*)/);
    return m ? decodeURIComponent(m[1]) : '';
  }
  function showError(text) {
    error.textContent = text;
    error.hidden = false;
  }
  form.addEventListener('submit', function (ev) {
    ev.preventDefault();
    result.hidden = true;
    error.hidden = true;
    var data = new FormData();
    data.append('archive', document.getElementById('archive').files[0]);
    button.disabled = true;
    button.textContent = 'Importing\u2026';
    fetch('/app/account/import-self-hosted', {method: 'POST', body: data, headers: {'X-CSRF-Token': csrf()}, credentials: 'same-origin'})
      .then(function (r) { return r.json().then(function (j) { return {ok: r.ok, j: j}; }); })
      .then(function (a) {
        if (!a.ok) { showError(a.j && a.j.error ? a.j.error : 'Import failed'); return; }
        result.textContent = '';
        var b = document.createElement('strong');
        b.textContent = 'Import complete!';
        result.appendChild(b);
        result.appendChild(document.createElement('br'));
        result.appendChild(document.createTextNode('Tables: ' + a.j.tables_imported + ' | Documents: ' +
          a.j.docs_uploaded + ' uploaded, ' + a.j.docs_skipped + ' skipped'));
        result.appendChild(document.createElement('br'));
        var link = document.createElement('a');
        link.href = '/app/properties';
        link.textContent = 'Go to Properties \u2192';
        result.appendChild(link);
        result.hidden = false;
      })
      .catch(function (e) { showError('Network error: ' + e.message); })
      .then(function () { button.disabled = false; button.textContent = 'Import'; });
  });
})();
)JS";

}  // namespace

// Assembles the upload page from a fixed head, this request's nonce and kImportScript. The script
// posts the chosen file under the field name "archive", the name UIImportFromSelfHosted looks up,
// and shows the JSON answer on the page, so the field and the summary's names must change on both
// sides together.
void UIImportFromSelfHostedPage(Handler& h, http::Request& req, http::Response& res) {
  // The instance has no import of its own: its data tab holds the backup and the export.
  if (h.cfg().IsSelfHosted()) return res.Redirect("/app/settings#data", 302);
  // The literal stops in the middle of the script tag, right after the opening quote of the nonce
  // attribute. The appends below have to follow in this order to complete the tag.
  std::string page = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Import from Self-Hosted - TallowBrook</title>
<style>
body{font-family:system-ui,sans-serif;max-width:40rem;margin:2rem auto;padding:0 1rem;color:#1f2937}
label{display:block;font-weight:600;margin:1rem 0 .5rem}
button{margin-top:1rem;padding:.5rem 1.25rem;background:#1d4ed8;color:#fff;border:0;border-radius:.375rem;font-size:1rem}
button:disabled{background:#6b7280}
.box{margin-top:1.5rem;padding:1rem;border-radius:.375rem}
#import-result{background:#ecfdf5;border:1px solid #047857}
#import-result a{color:#065f46}
#import-error{background:#fef2f2;border:1px solid #b91c1c;color:#7f1d1d}
</style></head>
<body><main>
<h1>Import from Self-Hosted</h1>
<p>Upload your self-hosted export archive (.zip) to migrate all data into your cloud account.</p>
<p>Existing records with the same ID will be skipped (safe to re-run).</p>
<form id="import-form" method="post" action="/app/account/import-self-hosted" enctype="multipart/form-data">
<label for="archive">Export archive (.zip)</label>
<input type="file" id="archive" name="archive" accept=".zip" required>
<div><button type="submit" id="import-button">Import</button></div>
</form>
<div id="import-result" class="box" role="status" hidden></div>
<div id="import-error" class="box" role="alert" hidden></div>
</main>
<script nonce=")";
  // Under a nonce-based content security policy the browser runs an inline script only if this
  // value matches the one in the response's policy header.
  page += html::Escape(req.ctx.cspNonce);
  page += "\">";
  page += kImportScript;
  page += "</script>\n</body></html>\n";
  res.status = 200;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  // The page carries the nonce of one request, so a stored copy would be out of date.
  res.headers.Set("Cache-Control", "no-store");
  res.body = std::move(page);
}

// Finds the archive in the request, imports it for the signed-in account and answers with the
// summary as JSON. Each refusal is JSON with an error field, which the page's script displays.
void UIImportFromSelfHosted(Handler& h, http::Request& req, http::Response& res) {
  if (h.cfg().IsSelfHosted())
    return writeJSONError(res, 501, "Import from self-hosted is only available in cloud mode");
  // The owner comes from the request's context, never from a form field, so the caller cannot name
  // another account.
  const std::string owner = req.ctx.ownerID;
  // Measures the whole body, form framing included, and a body of exactly the limit still passes.
  if (req.BodySize() > migration::kZipImportMaxBody) return writeJSONError(res, 413, "archive too large");
  // The archive: the body, or the form's file; a large upload is read where the server left it, on disk.
  migration::ArchiveSource archive{req.body};
  // The fields are in-memory data, descriptor, offset and length; here the spooled body is the
  // archive from its first byte to its last.
  if (req.bodyFile) archive = {{}, req.bodyFile->Fd(), 0, req.bodyFile->Size()};
  const std::string ctype = req.Header("Content-Type");
  // "multipart/form-data" is 19 characters long, so the header must carry something after it, such
  // as a boundary, to be treated as a form. Any other type leaves the whole body as the archive.
  if (ctype.size() > 19 && ctype.starts_with("multipart/form-data")) {
    if (ctype.find("boundary=") == std::string::npos) return writeJSONError(res, 400, "invalid multipart form");
    const http::FilePart* f = req.File("archive");
    if (!f) return writeJSONError(res, 400, "missing archive field");
    // Replaces the whole-body source chosen above. A file part left on disk is a slice of a larger
    // file, so it is read from f->offset for f->size bytes; a small one comes from memory.
    archive =
        f->file ? migration::ArchiveSource{{}, f->file->Fd(), f->offset, f->size} : migration::ArchiveSource{f->data};
  }
  std::string summary;
  try {
    // The summary must carry tables_imported, docs_uploaded and docs_skipped, which the page's
    // script reads.
    summary = migration::ZipImportSummary(migration::ImportZip(*h.DB, s3Client(h), archive, owner));
  } catch (const migration::ImportError& e) {
    // Handlers are tried in order, so this one stays ahead of the general one: its message is
    // shown to the user, while other exceptions get a fixed text.
    return writeJSONError(res, 422, std::string("import failed: ") + e.what());
  } catch (const std::exception& e) {
    // A database failure: its text stays in the log.
    logging::Warn("import from self-hosted failed", {{"err", e.what()}});
    return writeJSONError(res, 422, "import failed: the rows could not be written");
  }
  writeJSONText(res, 200, std::move(summary));
}

}  // namespace handler
