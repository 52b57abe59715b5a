// The bank statement import: the import page and template download, the upload that recognises
// the layout (or a saved column mapping, or asks for one) and keeps the read lines on the server
// against an import id, the mapping post, the paged preview that marks lines already in the
// ledger, the ticks and the cancel, and the confirm that stores the ticked lines once each
// (a large statement in the background, with a progress page any node shows, resumed by any node
// when the one running it stops) and runs the rent matcher.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "csvimport/csvimport.h"
#include "csvimport/duplicates.h"
#include "csvimport/packed_rows.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

// The largest statement file an upload takes.
inline constexpr std::size_t kCSVUploadMaxBytes = 10u << 20;

// GET /app/transactions/import and /app/transactions/import/template.csv.
void UICSVImportPage(Handler& h, http::Request& req, http::Response& res);
void UICSVTemplate(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import (multipart, field csv_file).
void UICSVImportPreview(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/mapping/preview.
void UICSVImportMappingPreview(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/confirm (import_id, and the shown page's ticks: from, to, keep).
void UICSVImportConfirm(Handler& h, http::Request& req, http::Response& res);
// GET /app/transactions/import/{id}?page=N: the preview, 200 lines a page.
void UICSVImportStaged(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/{id}/lines: keeps a page's ticks (from, to, keep); answers the
// selected count to a partial-page request, else goes to the posted page.
void UICSVImportLines(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/import/{id}/cancel.
void UICSVImportCancel(Handler& h, http::Request& req, http::Response& res);
// GET /app/transactions/import/{id}/progress: the page, or its status block alone to htmx.
void UICSVImportProgress(Handler& h, http::Request& req, http::Response& res);

// Preview lines a page.
inline constexpr int kImportPageLines = 200;
// A confirm of more lines than this runs in the background behind the progress page.
inline constexpr long kImportInlineLines = 2000;

// Reads a statement's lines (at least one; `result` gives its bank and the lines it could not read)
// against the owner's ledger, keeps them as a waiting import with the uploaded file's bytes
// (removing the owner's waiting imports older than a day) and answers the redirect to its preview. The file is stored
// as a document only if the import is confirmed and stores lines.
void csvImportShowPreview(Handler& h, http::Request& req, http::Response& res, const std::string& ownerID,
                          const csvimport::Result& result, csvimport::PackedRows lines, const std::string& filename,
                          std::string_view upload);

// What a large confirmed import calls before it shows as done (on the import's task) so that
// every pooled connection plans with fresh statistics: the SQLite store's refresh; none for
// PostgreSQL, whose autovacuum keeps them. It must not throw. Set once at start-up.
void SetStatisticsRefreshAfterImport(std::function<void()> refresh);

// Removes every import made before `before` that was not confirmed and finished (waiting, failed
// or cut short), of every owner, with its lines and kept upload; the count. Finished imports stay
// as the record of what was imported and of the file kept for it.
int removeStaleStatementImports(Handler& h, runtime::TimePoint before);

// Confirmed imports are work any node can finish: an import's lines are stored in slices, each
// committed with its progress, under a lease on the import (renewed by each slice) that one node
// holds at a time. The runner takes the lease of every import left unfinished (a node stopped or
// died under it, or its lease ran out) and finishes it; when the process stops it lets each running
// import end its slice and give its lease back, so another node goes on at once.
class StatementImportRunner {
  struct State;

 public:
  // Looks for unfinished imports at once and then every interval, on a thread of its own.
  explicit StatementImportRunner(Handler& h, std::chrono::milliseconds interval = std::chrono::seconds(3));
  ~StatementImportRunner();
  StatementImportRunner(const StatementImportRunner&) = delete;
  StatementImportRunner& operator=(const StatementImportRunner&) = delete;
  // Takes no more work and waits, up to timeout, for the imports running here to end their slice
  // and give their lease back; false when some still ran.
  bool Stop(std::chrono::milliseconds timeout);
  bool Stopping() const;

  // An import running in this process, for as long as it lives (Stop waits for it).
  class Running {
   public:
    explicit Running(StatementImportRunner* r);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    std::shared_ptr<State> state_;  // outlives the runner when a stop timed out
  };

 private:
  std::shared_ptr<State> state_;
  std::thread loop_;
};

// One look for unfinished imports whose lease is free, each finished in turn; how many this node
// took. The runner calls it; tests call it for a node that comes after one that died.
int resumeStatementImports(Handler& h);

// The lease a node holds on an import it works on, renewed by every slice it stores.
inline constexpr std::chrono::seconds kImportLease{20};

// Every transaction of the scope's owner as the duplicate rule sees it. Throws the store's errors.
csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q);
// As loadDuplicateIndex, holding only the transactions the lines of keys can reach: the same answers
// for those lines, in a fraction of the memory on a long ledger (read in batches, never held whole).
csvimport::DuplicateIndex loadDuplicateIndex(store::Querier& q, const csvimport::DuplicateKeys& keys);

// One line of a confirm.
struct ImportLine {
  std::string Hash, Date, Description;
  std::int32_t AmountCents = 0;
  std::string TxnType, Reference, Particulars, Code, OtherAccount;
};
struct ImportCounts {
  long imported = 0, skipped = 0;
};
// The confirm's write inside the caller's owner transaction: each line that the rows stored
// before it make a duplicate is skipped; the rest are inserted unmatched from "csv_import", a line
// of the same date and amount as an open manual entry flagged "likely_duplicate_of_manual" to it,
// and a hash the ledger already holds skipped by the insert's conflict rule. Throws on any failure
// of the store (the caller's transaction then stores none).
// progress, when set, is told the number of lines handled so far after each batch.
ImportCounts importStatementLines(store::Querier& q, const std::vector<ImportLine>& lines,
                                  const std::function<void(long)>& progress = {});

}  // namespace handler
