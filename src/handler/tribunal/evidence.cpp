// The evidence bundle: page, build (on its own small pool, progress in tribunal_evidence_builds),
// progress bar and download.
#include "handler/tribunal/evidence.h"
#include "kept/kept.h"
#include "templates/helpers.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "documents/images.h"
#include "handler/helpers.h"
#include "handler/tribunal/cases.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "pdf/bundle.h"
#include "pdf/letter.h"
#include "pdf/qpdf.h"
#include "pdf/tribunal.h"
#include "rent/periods.h"
#include "runtime/files.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/tribunal/tribunal.h"

namespace handler {
namespace {

// The case's document set: the tenancy's documents and the property's documents of no tenancy
// ($1 owner, $2 tenancy, $3 property).
constexpr std::string_view kDocSet =
    "d.owner_id = $1::uuid AND (d.tenancy_id = $2::uuid OR (d.property_id = $3::uuid AND d.tenancy_id IS NULL))";

// The result carries no query part, because callers append their own "?flash=" or "?build=" to it.
std::string evidenceURL(std::string_view caseID) { return "/app/tribunal/" + std::string(caseID) + "/evidence"; }

// ---- the build pool: two builds at a time, the rest wait their turn ----

class BuildPool {
 public:
  // The pool is built on first use, and C++ makes that first call thread-safe, so request threads
  // need no set-up step before submitting.
  static BuildPool& get() {
    static BuildPool p;
    return p;
  }
  // Queues a job and returns without waiting for it. Worker threads are not kept around: one is
  // started when fewer than two are counted. With five quick submits, the first two start workers
  // and the other three wait in the queue, to be taken in order of arrival.
  void submit(std::function<void()> fn) {
    std::lock_guard<std::mutex> l(mu_);
    queue_.push_back(std::move(fn));
    if (workers_ < kWorkers) {
      // The worker is counted here, under the lock and before its thread runs, so a second submit
      // cannot start one too many and waitIdle cannot mistake a worker that is still starting for
      // an idle pool.
      ++workers_;
      runtime::Go("tribunal: bundle builds", [this] { drain(); });
    }
  }
  // Blocks until no worker is counted and the queue is empty. With dropQueued, jobs not yet taken
  // are discarded while running ones still finish. The table row of a discarded build stays
  // 'running' until the stale rule treats it as failed.
  void waitIdle(bool dropQueued) {
    std::unique_lock<std::mutex> l(mu_);
    if (dropQueued) queue_.clear();
    idle_.wait(l, [&] { return workers_ == 0 && queue_.empty(); });
  }

 private:
  static constexpr int kWorkers = 2;
  // A worker's loop: take one job under the lock, run it without the lock, repeat until the queue
  // is empty.
  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> l(mu_);
        if (queue_.empty()) {
          // The count drops under the same lock that saw the queue empty. A concurrent submit
          // therefore either queues its job before this check, and this worker takes it, or sees
          // the lower count and starts a new worker. Splitting the two steps could strand a job in
          // the queue.
          --workers_;
          idle_.notify_all();
          return;
        }
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs unlocked, so a build lasting minutes blocks neither submit nor the other worker. An
      // exception leaving the job would skip the decrement of workers_ and waitIdle would then not
      // return, which is why Build::run turns exceptions into a failed build.
      fn();
    }
  }
  // Guards queue_ and workers_; idle_ is waited on with it.
  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  int workers_ = 0;
};

// ---- dates ----

// "3 Feb 2025" (and " 14:05") of a stored instant, read in New Zealand's zone (tribunal cases are
// New Zealand tenancies only).
std::string dayText(model::Instant t, bool withTime) {
  using namespace std::chrono;
  // The day is cut from local time, not from UTC. For example 2025-02-03 01:05 UTC is 14:05 in New
  // Zealand's summer time: 845 minutes after local midnight, printed as 845 / 60 = 14 and 845 % 60
  // = 05.
  const auto local = jurisdiction::GetByCode("NZ").Location().ToLocal(t);
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  std::string out =
      fmt::format("{} {} {}", unsigned(ymd.day()), html::monthShortName(unsigned(ymd.month())), int(ymd.year()));
  if (withTime) {
    const auto mins = duration_cast<minutes>(local - day).count();
    out += fmt::format(" {:02d}:{:02d}", mins / 60, mins % 60);
  }
  return out;
}

// ---- temp files ----

// A private folder (0700) whose files are created 0600; removed with the object.
struct WorkDir {
  std::string path;
  // Running number put in front of each file name, so repeated uses of the same word do not
  // collide: 1-cover.pdf, 2-statement.pdf, 3-contents.pdf, 4-doc.pdf, 5-doc.pdf.
  int n = 0;
  WorkDir() {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string and not a
    // constant.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tb-bundle-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("tribunal bundle: temp folder failed");
    path = tmpl;
  }
  ~WorkDir() {
    // The error_code overload keeps remove_all from throwing on file system errors. This
    // destructor also runs while a failed build unwinds, where a second exception would end the
    // process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // A new empty file of mode 0600.
  std::string file(std::string_view what) {
    std::string p = path + "/" + std::to_string(++n) + "-" + std::string(what) + ".pdf";
    // O_EXCL makes the call fail if the name already exists, and O_CLOEXEC keeps the descriptor
    // out of programs started by the process.
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("tribunal bundle: temp file failed");
    ::close(fd);
    return p;
  }
  // Creates the file, then fills it in a loop because write() may take fewer bytes than offered.
  // Success is judged by the offset reached: for 10,000 bytes, writes of 4,096 and 5,904 pass,
  // while a failed open or an early stop leaves the offset short and throws.
  std::string write(std::string_view what, std::string_view bytes) {
    std::string p = file(what);
    int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    size_t off = 0;
    while (fd >= 0 && off < bytes.size()) {
      ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    if (fd >= 0) ::close(fd);
    if (off != bytes.size()) throw std::runtime_error("tribunal bundle: temp write failed");
    return p;
  }
};

// A size that cannot be read counts as 0 instead of throwing.
long long fileSize(const std::string& p) {
  std::error_code ec;
  auto s = std::filesystem::file_size(p, ec);
  return ec ? 0 : static_cast<long long>(s);
}

// ---- reads ----

struct DocInfo {
  // Size is the value stored in the documents row. It allows a size check before anything is
  // fetched; the build later measures the real files.
  std::string ID, S3Key, Filename, DocType, ContentType;
  model::Instant Date{};
  long long Size = 0;
};

// Counts signature rows, not documents: one agreement signed by two people gives 2. The callers
// compare the result with 0 only. Documents held by the property without a tenancy do not count
// here, unlike in kDocSet.
long long signedAgreements(store::Querier& q, const std::string& tenancy) {
  long long n = 0;
  q.QueryRow(
       "SELECT COUNT(*) FROM documents d JOIN document_signatures s ON s.document_id = d.id AND s.owner_id = d.owner_id "
       "WHERE d.owner_id = $1::uuid AND d.tenancy_id = $2::uuid AND d.doc_type IN ('tenancy_agreement', "
       "'lease_agreement')",
       {q.OwnerID(), tenancy})
      .Scan(n);
  return n;
}

// Returns the whole document set, unfiltered, with the id as tie-breaker for equal times. choose()
// sorts stably, so that tie order carries through to the exhibits.
std::vector<DocInfo> candidates(store::Querier& q, const CaseRecord& r) {
  std::vector<DocInfo> out;
  auto rows = q.Query(
      "SELECT d.id::text, d.s3_key, d.filename, d.doc_type, d.content_type, d.created_at, d.size_bytes "
      "FROM documents d WHERE " +
          std::string(kDocSet) + " ORDER BY d.created_at, d.id",
      {q.OwnerID(), r.Case.TenancyID, r.PropertyID});
  while (rows.Next()) {
    DocInfo d;
    rows.Scan(d.ID, d.S3Key, d.Filename, d.DocType, d.ContentType, d.Date, d.Size);
    out.push_back(std::move(d));
  }
  return out;
}

// The chosen documents in exhibit order: agreements, the bond form, then the rest, each by date.
std::vector<DocInfo> choose(std::vector<DocInfo> all, const std::set<std::string>& picked, bool posted) {
  std::vector<DocInfo> out;
  for (auto& d : all) {
    const bool selectable = d.DocType == "photo" || d.DocType == "inspection_report";
    const bool pdf = d.ContentType == "application/pdf";
    const bool image = d.ContentType == "image/jpeg" || d.ContentType == "image/png";
    // Photos and inspection reports are the types a user can pick; other types go in whenever they
    // are PDFs. If no choice was sent, an inspection report as PDF is in and a JPEG photo is out.
    // If a choice naming only that photo was sent, the photo is in and the report is out.
    if (selectable ? (posted ? picked.count(d.ID) && (pdf || image) : pdf) : pdf) out.push_back(std::move(d));
  }
  auto rank = [](const DocInfo& d) {
    return d.DocType == "tenancy_agreement" || d.DocType == "lease_agreement" ? 0
           : d.DocType == "bond_lodgement"                                    ? 1
                                                                              : 2;
  };
  // Compares rank first and date second. A notice of 1 March, a bond form of 5 March and an
  // agreement of 9 March come out as agreement, bond form, notice. This order also fixes the
  // exhibit letters.
  std::stable_sort(out.begin(), out.end(), [&](const DocInfo& a, const DocInfo& b) {
    return std::make_pair(rank(a), a.Date) < std::make_pair(rank(b), b.Date);
  });
  return out;
}

// Gives nullopt when the row is gone, which happens normally: a later build of the same case
// deletes the earlier packages.
std::optional<html::EvidencePackage> packageByID(store::Querier& q, const std::string& id) {
  html::EvidencePackage p;
  model::Instant created{};
  try {
    q.QueryRow(
         "SELECT id::text, filename, size_bytes, included_docs, included_crm, created_at FROM "
         "tribunal_evidence_packages WHERE id = $1::uuid AND owner_id = $2::uuid",
         {id, q.OwnerID()})
        .Scan(p.ID, p.Filename, p.SizeBytes, p.IncludedDocs, p.IncludedCRM, created);
  } catch (const store::NotFound&) {
    return std::nullopt;
  }
  p.Created = dayText(created, true);
  return p;
}

// The build of the case (the newest when id is empty; then only a running one), stale ones failed.
std::optional<html::EvidenceBuild> loadBuild(Handler& h, store::Querier& q, const std::string& caseID,
                                             const std::string& id) {
  html::EvidenceBuild b;
  // Both columns can be NULL, for instance while a build is still running, so they are read into
  // optionals.
  std::optional<std::string> err, pkg;
  model::Instant updated{};
  try {
    if (id.empty())
      q.QueryRow(
           "SELECT id::text, case_id::text, status, step, done, total, error_key, package_id::text, included_docs, "
           "updated_at FROM tribunal_evidence_builds WHERE case_id = $1::uuid AND owner_id = $2::uuid AND "
           "status = 'running'",
           {caseID, q.OwnerID()})
          .Scan(b.ID, b.CaseID, b.Status, b.Step, b.Done, b.Total, err, pkg, b.IncludedDocs, updated);
    else
      q.QueryRow(
           "SELECT id::text, case_id::text, status, step, done, total, error_key, package_id::text, included_docs, "
           "updated_at FROM tribunal_evidence_builds WHERE id = $1::uuid AND case_id = $2::uuid AND "
           "owner_id = $3::uuid",
           {id, caseID, q.OwnerID()})
          .Scan(b.ID, b.CaseID, b.Status, b.Step, b.Done, b.Total, err, pkg, b.IncludedDocs, updated);
  } catch (const store::NotFound&) {
    return std::nullopt;
  }
  b.ErrorKey = err.value_or("");
  // The failure is set on the returned value alone and the row is left as it is, so this works in
  // a read transaction; UITribunalEvidenceCreate is what writes it to the table. Both sides of the
  // comparison come from the handler's clock. A build exactly kBuildStaleMinutes old still counts
  // as running.
  if (b.Status == "running" && updated < h.clock().Now() - std::chrono::minutes(kBuildStaleMinutes)) {
    b.Status = "failed";
    b.ErrorKey = "flash.tribunal_build_stalled";
  }
  if (b.Status == "done" && pkg) b.Package = packageByID(q, *pkg);
  return b;
}

// ---- the build ----

struct BuildJob {
  // Everything a worker needs after the request has ended, held by value except the Handler. That
  // pointer is not owned, so the Handler must outlive the build; waitForBundleBuilds and
  // stopBundleBuilds exist to wait for that. The document list is fixed at the start, so a later
  // upload does not enter a build under way.
  Handler* h = nullptr;
  std::string owner, caseID, buildID;
  std::vector<DocInfo> docs;
};

// Carries one job from 'running' to 'done' or 'failed'. assemble() does the work and writes 'done'
// itself; run() writes 'failed' for a returned error key or for a standard exception.
class Build {
 public:
  explicit Build(BuildJob j) : j_(std::move(j)), h_(*j_.h) {}
  void run() {
    try {
      const std::string err = assemble();
      if (!err.empty()) fail(err);
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: build failed", {{"err", e.what()}, {"build_id", j_.buildID}});
      fail("flash.pdf_merge_failed");
    }
  }

 private:
  // Writes in its own short transaction, so the progress bar can see the step while the build goes
  // on. The new updated_at is also the sign of life that the stale rule looks at: a gap between
  // two calls longer than kBuildStaleMinutes makes a working build look failed. An exception here
  // ends the build through run().
  void progress(std::string_view step, long long done, long long total) {
    h_.DB->WithOwner(j_.owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE tribunal_evidence_builds SET step = $3, done = $4, total = $5, updated_at = $6 WHERE id = $1::uuid "
          "AND owner_id = $2::uuid",
          {j_.buildID, q.OwnerID(), std::string(step), done, total, h_.clock().Now()});
    });
  }
  // Does not pass a standard exception on, since run() calls it from its own catch block and
  // nothing above would handle it. If the update fails, the row stays 'running' until the stale
  // rule applies.
  void fail(std::string_view key) {
    try {
      h_.DB->WithOwner(j_.owner, [&](store::Querier& q) {
        q.Exec(
            "UPDATE tribunal_evidence_builds SET status = 'failed', error_key = $3, updated_at = $4 WHERE "
            "id = $1::uuid AND owner_id = $2::uuid",
            {j_.buildID, q.OwnerID(), std::string(key), h_.clock().Now()});
      });
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: build state", {{"err", e.what()}, {"build_id", j_.buildID}});
    }
  }

  // The picture as a one-page exhibit file: upright, as large as fits 170 x 247 mm at the top,
  // its file name beneath.
  std::string picturePage(WorkDir& dir, const DocInfo& d, const std::string& bytes) {
    std::string jpeg;
    int w = 0, hgt = 0, comps = 3;
    std::optional<documents::JpegHeader> head;
    if (d.ContentType == "image/jpeg") head = documents::jpegHeader(bytes);
    // A JPEG that is already upright and has one or three colour channels is embedded without
    // another lossy compression. PNGs, turned photos and four-channel JPEGs go through uprightJpeg
    // first, and the size is then read from the new picture, because turning can swap width and
    // height.
    if (head && head->orientation <= 1 && (head->bands == 1 || head->bands == 3)) {
      jpeg = bytes;  // embedded as sent
      w = head->width;
      hgt = head->height;
      comps = head->bands;
    } else {
      auto upright = documents::uprightJpeg(bytes, d.ContentType, 90);
      if (!upright) throw std::runtime_error("decode image");
      auto h2 = documents::jpegHeader(*upright);
      if (!h2) throw std::runtime_error("decode image config");
      jpeg = std::move(*upright);
      w = h2->width;
      hgt = h2->height;
      comps = h2->bands == 1 ? 1 : 3;
    }
    if (w < 1 || hgt < 1) throw std::runtime_error("decode image config");
    // Scale in millimetres per pixel, from the width first and then from the height if the result
    // is too tall. 4000 x 3000 gives 0.0425, so 170 x 127.5 mm at x = 20. 1000 x 2000 gives 0.17
    // and 340 mm, too tall, so 0.1235, 123.5 x 247 mm and x = 43.25. Small pictures are enlarged
    // by the same rule.
    double s = 170.0 / w;
    if (hgt * s > 247) s = 247.0 / hgt;
    const double x = 20 + (170 - w * s) / 2, y = 20;
    // The caption sits 4 mm below the picture's lower edge, so it must be placed after the scale
    // is known: for a picture 247 mm high at 20 + 247 + 4 = 271 mm.
    const std::string caption = pdf::buildPictureCaptionPage(d.Filename, y + hgt * s + 4);
    const std::string out = dir.file("photo");
    pdf::jpegPageFile(caption, jpeg, w, hgt, comps, x, y, w * s, hgt * s, out);
    return out;
  }

  // Returns an empty string on success or the message key to store on the build. It reads the
  // records, gives out exhibit letters, writes each part to a temporary file, merges and stamps
  // them, uploads the result and then swaps the table rows. Errors it does not handle itself are
  // thrown to run().
  std::string assemble() {
    Handler& h = h_;
    std::optional<CaseRecord> rec;
    long long crmCount = 0;
    std::vector<pdf::CRMEntry> crm;
    struct Notice {
      std::string type, filename;
      model::Instant created{};
    };
    std::vector<Notice> notices;
    std::vector<model::Instant> crmTimes;
    std::string lastPayment;
    // Starts with New Zealand's rules so the pointer is valid even before the case has been read;
    // the property's own country and state replace them below.
    const auto* rules = &jurisdiction::ForProperty("NZ", "");
    h.DB->WithOwnerRead(j_.owner, [&](store::Querier& q) {
      rec = loadTribunalCase(q, j_.caseID);
      // Leaves rec empty, for example when the case was deleted while the build waited in the
      // queue. The check after the transaction turns that into an error key.
      if (!rec) return;
      rules = &jurisdiction::ForProperty(rec->Country, rec->State);
      auto n = q.Query(
          "SELECT doc_type, filename, created_at FROM documents WHERE owner_id = $1::uuid AND "
          "tenancy_id = $2::uuid AND doc_type IN ('notice', 'rent_increase_notice') ORDER BY created_at, id",
          {q.OwnerID(), rec->Case.TenancyID});
      while (n.Next()) {
        Notice x;
        n.Scan(x.type, x.filename, x.created);
        notices.push_back(std::move(x));
      }
      auto c = q.Query(
          "SELECT entry_type, body, logged_at FROM crm_log WHERE owner_id = $1::uuid AND tenancy_id = "
          "$2::uuid ORDER BY logged_at, id",
          {q.OwnerID(), rec->Case.TenancyID});
      while (c.Next()) {
        pdf::CRMEntry e;
        model::Instant at{};
        c.Scan(e.Type, e.Body, at);
        crm.push_back(std::move(e));
        // Kept in step with crm, one time for each entry at the same index, because the entry
        // itself holds the date as text.
        crmTimes.push_back(at);
      }
    });
    if (!rec) return "flash.pdf_merge_failed";
    crmCount = static_cast<long long>(crm.size());
    const jurisdiction::Zone zone = rules->Location();
    // Read once, so the stamp, the limit for the last payment, the working-day check and the file
    // name agree on the day even if the build runs past midnight.
    const runtime::TimePoint now = h.clock().Now();
    const std::string today = zone.DateText(now);
    for (size_t i = 0; i < crm.size(); ++i) {
      // The date is the day in the property's zone: an entry logged on 2 February at 23:30 UTC
      // shows as 03/02 for New Zealand.
      const auto ymd = zone.DateOf(crmTimes[i]);
      crm[i].Date = fmt::format("{:02d}/{:02d}/{:04d}", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()));
    }
    const auto local = zone.ToLocal(now);
    const auto mins =
        std::chrono::duration_cast<std::chrono::minutes>(local - std::chrono::floor<std::chrono::days>(local)).count();
    pdf::Stamp stamp{h.cfg().AppDomain.empty() ? "TallowBrook" : h.cfg().AppDomain, pdf::longDate(today),
                     fmt::format("{} {:02d}:{:02d} {}", pdf::shortDate(today), mins / 60, mins % 60, zone.Abbrev(now))};

    model::TribunalCase& c = rec->Case;
    const bool arrears = c.CaseType == "rent_arrears" || c.CaseType == "combined";
    LedgerView ledger = populateTribunalArrears(h, j_.owner, c);
    // A failed load does not stop the build. The last payment date then stays empty, and the
    // ledger exhibit depends on whether any periods are there.
    if (!ledger.Loaded) logging::Warn("UITribunalEvidenceCreate: rent summary load failed", {{"case_id", c.ID}});
    if (arrears && ledger.Loaded) {
      h.DB->WithOwnerRead(j_.owner, [&](store::Querier& q) {
        // MAX over no rows still returns one row, holding NULL, so having no payment shows up as
        // an empty optional and not as NotFound. Payments before arrears_from, when it is set, and
        // after today are left out.
        std::optional<std::string> last;
        q.QueryRow(
             "SELECT MAX(tx.txn_date)::text FROM transaction_matches tm CROSS JOIN transactions tx CROSS JOIN "
             "tenancies t WHERE tm.tenancy_id = $1::uuid AND tm.owner_id = $2::uuid AND" TB_KEPT_MATCHED_INCOME_RULE(
                 "tx", "tm", "t") "AND (t.arrears_from IS NULL OR tx.txn_date >= t.arrears_from) AND "
                                  "tx.txn_date <= $3::date",
             {c.TenancyID, q.OwnerID(), today})
            .Scan(last);
        if (last && !last->empty()) lastPayment = pdf::longDate(*last);
      });
    }

    // Exhibit references.
    std::vector<pdf::ExhibitRef> exhibits;
    // Letters follow the position in docs, and the document loop below derives them again from the
    // same index, so documents must come first here and none may be left out. With three
    // documents, a ledger and a log, the indexes are 0 to 2, then 3 and 4. A document that cannot
    // be read later does not shift the letters after it.
    int letter = 0;
    for (const auto& d : j_.docs) {
      std::string desc = d.DocType == "tenancy_agreement" || d.DocType == "lease_agreement" ? "Tenancy Agreement"
                         : d.DocType == "bond_lodgement"                                    ? "Bond Lodgement Form"
                                                                                            : d.Filename;
      exhibits.push_back(
          {pdf::exhibitLetter(letter++), desc, d.DocType == "photo" || d.DocType == "inspection_report"});
    }
    const bool withLedger = arrears && !ledger.Periods.empty();
    std::string ledgerLetter, crmLetter;
    // The letter is stored while the entry is built, because addPart needs the same one when the
    // ledger's pages are added. Without a ledger the log takes this index instead.
    if (withLedger) exhibits.push_back({ledgerLetter = pdf::exhibitLetter(letter++), "Rent Payment Ledger", false});
    if (!crm.empty()) exhibits.push_back({crmLetter = pdf::exhibitLetter(letter++), "Communications Log", false});

    // Claim data.
    pdf::TribunalClaimData cd;
    cd.CaseType = c.CaseType;
    cd.PropertyAddress = rec->AddressLine1 + ", " + rec->City;
    cd.TenantNames = c.TenantNames;
    cd.LandlordName = rec->OwnerName;
    cd.LandlordCompany = rec->OwnerCompany;
    cd.TenancyStartDate = pdf::longDate(c.TenancyStartDate);
    cd.TenancyType = rec->TenancyType;
    cd.BondAmountCents = rec->BondAmountCents;
    cd.BondLodged = rec->BondLodged;
    cd.RentCentsPerPeriod = ledger.RentCentsPerPeriod;
    cd.PaymentFrequency = ledger.PaymentFrequency;
    cd.ArrearsCase = arrears;
    if (arrears) {
      cd.Stats = c.Stats;
      cd.LastPaymentDate = lastPayment;
    }
    const auto todayDate = zone.DateOf(now);
    for (const auto& n : notices) {
      pdf::NoticeRecord r;
      const auto served = zone.DateOf(n.created);
      r.Date = pdf::longDate(zone.DateText(n.created));
      std::string lower = n.filename;
      for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // The label comes from the file name, lower-cased first, and the first match wins, so the
      // order of the tests matters. "S56-Arrears.pdf" becomes the s56 notice, "Overdue rent.pdf"
      // the s55 one, and a name with none of these words plain "Notice".
      r.Type = lower.find("s55") != std::string::npos || lower.find("overdue") != std::string::npos
                   ? "s55(1)(aa) Overdue Notice"
               : lower.find("s56") != std::string::npos || lower.find("arrears") != std::string::npos
                   ? "s56 Arrears Notice"
                   : "Notice";
      // Ties the notice to its exhibit by file name, which is the description of exhibits other
      // than agreements and bond forms. The first match is taken. A notice that was not chosen,
      // such as one that is not a PDF, gets no reference.
      for (size_t i = 0; i < j_.docs.size(); ++i)
        if (j_.docs[i].Filename == n.filename) {
          for (const auto& e : exhibits)
            if (e.Description == n.filename) {
              r.ExhibitRef = "Exhibit " + e.Letter;
              break;
            }
          break;
        }
      // The notice row's creation day stands as the day of service. The comparison is strict: if
      // the tenth working day after it is 17 March, the flag is false on the 17th and true from
      // the 18th.
      r.WorkingDaysElapsed =
          std::chrono::sys_days{todayDate} > std::chrono::sys_days{jurisdiction::nzWorkingDayAfter(served, 10)};
      cd.Notices.push_back(std::move(r));
    }
    cd.Exhibits = exhibits;

    // Must live until the finished file has been read back. Its destructor clears the temporary
    // files on the early returns and exceptions below as well.
    WorkDir dir;
    std::vector<std::string> parts;
    std::vector<pdf::ExhibitRange> ranges;
    long long bytes = 0;
    int page = 0;
    // Appends a part in merge order and notes which pages it will fill, counted from 1. With a
    // cover of 1 page and a statement of 3, the statement gets pages 2 to 4 and a one-page
    // contents list page 5. The cover passes two empty texts, so its pages count but it gets no
    // range for stamping.
    auto addPart = [&](const std::string& path, int pages, std::string letterText, std::string name) {
      parts.push_back(path);
      bytes += fileSize(path);
      if (!name.empty() || !letterText.empty())
        ranges.push_back({std::move(letterText), std::move(name), page + 1, page + pages});
      page += pages;
    };
    // A file whose pages cannot be counted is taken as one page, and the page ranges after it
    // build on that number.
    auto countOr1 = [&](const std::string& path, const std::string& id) {
      try {
        return pdf::pageCountFile(path);
      } catch (const std::exception& e) {
        logging::Warn("UITribunalEvidenceCreate: page count failed", {{"id", id}, {"err", e.what()}});
        return 1;
      }
    };
    auto built = [&](std::string_view what, const std::string& bytesOf) {
      // Empty output from a page builder is treated as a failure; the exception ends the build
      // through run() before a blank part can reach the merge.
      if (bytesOf.empty()) throw std::runtime_error("tribunal bundle: " + std::string(what) + " not drawn");
      return dir.write(what, bytesOf);
    };
    const std::string cover =
        built("cover", pdf::buildEvidenceCoverPage({c.CaseType, c.TTApplicationNumber, cd.PropertyAddress,
                                                    c.TenantNames, rec->OwnerName, static_cast<int>(j_.docs.size())},
                                                   stamp));
    addPart(cover, countOr1(cover, "cover"), "", "");
    const std::string statement = built("statement", pdf::buildStatementOfClaim(cd, stamp));
    addPart(statement, countOr1(statement, "statement"), "", "Statement of Claim");
    // Drawn from the exhibit list alone, before the documents have been read, so no page numbers
    // are known yet. Those go to the stamping step through ranges.
    const std::string contents = built("contents", pdf::buildTableOfContents(exhibits, stamp));
    addPart(contents, countOr1(contents, "contents"), "", "Table of Contents");

    const long long total = static_cast<long long>(j_.docs.size());
    for (size_t i = 0; i < j_.docs.size(); ++i) {
      // Reports the documents finished so far, 0 for the first, and keeps the build from going
      // stale during a long run of downloads. The call after the loop brings the bar to the full
      // count.
      progress("reading", static_cast<long long>(i), total);
      const DocInfo& d = j_.docs[i];
      std::string data;
      try {
        data = h.DocumentStore->GetObject(d.S3Key);
      } catch (const std::exception& e) {
        logging::Warn("UITribunalEvidenceCreate: skip doc", {{"id", d.ID}, {"err", e.what()}});
        // One document that cannot be fetched is logged and passed over, so it does not cost the
        // user the whole bundle. The same holds for a picture that cannot be decoded.
        continue;
      }
      std::string path;
      int pages = 1;
      if (d.ContentType == "image/jpeg" || d.ContentType == "image/png") {
        try {
          path = picturePage(dir, d, data);
        } catch (const std::exception& e) {
          logging::Warn("UITribunalEvidenceCreate: skip image", {{"id", d.ID}, {"err", e.what()}});
          continue;
        }
      } else {
        // What is not a JPEG or PNG here is a PDF, since choose() lets nothing else through.
        path = dir.write("doc", data);
        pages = countOr1(path, d.ID);
      }
      data.clear();
      data.shrink_to_fit();
      addPart(path, pages, pdf::exhibitLetter(static_cast<int>(i)), d.Filename);
      // Checked after each part, so an oversized bundle stops before the remaining documents are
      // fetched. The check at the start used stored sizes; this one measures the files actually
      // written, including the generated pages. Reaching a limit exactly is allowed.
      if (page > kBundleMaxPages || bytes > kBundleMaxBytes) return "flash.tribunal_bundle_too_large";
    }
    progress("reading", total, total);
    if (withLedger) {
      const std::string p = built("ledger", pdf::buildRentLedgerPDF(ledger.Periods, cd.PropertyAddress, c.TenantNames,
                                                                    c.Stats, ledger.Today, stamp));
      addPart(p, countOr1(p, "ledger"), ledgerLetter, "Rent Payment Ledger");
    }
    if (!crm.empty()) {
      const std::string p = built("crm", pdf::buildCRMLogPage(crm, stamp));
      addPart(p, countOr1(p, "crm"), crmLetter, "Communications Log");
    }
    // Repeated because the ledger and the log were added after the loop's last check.
    if (page > kBundleMaxPages || bytes > kBundleMaxBytes) return "flash.tribunal_bundle_too_large";

    progress("merging", total, total);
    const std::string merged = dir.file("merged");
    try {
      pdf::mergeFiles(parts, merged);
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: merge failed", {{"err", e.what()}});
      return "flash.pdf_merge_failed";
    }
    progress("stamping", total, total);
    std::string finalPath = dir.file("bundle");
    try {
      pdf::stampFile(merged, ranges, page, finalPath);
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: overlay failed, using unstamped version", {{"err", e.what()}});
      // Stamping is optional where merging is not: if it fails, the merged file without stamps is
      // stored as the bundle.
      finalPath = merged;
    }
    // The merged and stamped file can differ in size from the sum of its parts, so the limit is
    // applied to the final file too.
    if (fileSize(finalPath) > kBundleMaxBytes) return "flash.tribunal_bundle_too_large";

    progress("storing", total, total);
    // A fresh id goes into the object key, so the upload does not replace the current bundle,
    // which stays downloadable until the rows are swapped.
    const std::string pkgID = runtime::New();
    const std::string filename = bundleFileName(cd.PropertyAddress, today);
    const std::string key = store::ObjectKey(j_.owner, pkgID, filename);
    std::string out = runtime::readFile(finalPath);
    const std::string hash = runtime::Sha256Hex(out);
    const long long size = static_cast<long long>(out.size());
    try {
      // The upload comes before the table changes. If it fails, the earlier package and its object
      // are untouched, and no row points to an object that was not stored.
      h.DocumentStore->PutObject(key, "application/pdf", out);
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: S3 upload", {{"err", e.what()}});
      return "flash.tribunal_upload_failed";
    }
    // Gives the bundle's memory back before the database work; clear() alone would keep the
    // capacity.
    out.clear();
    out.shrink_to_fit();
    // The new row replaces the case's earlier ones in one transaction; their objects go after it.
    std::vector<std::string> oldKeys;
    try {
      h.DB->WithOwner(j_.owner, [&](store::Querier& q) {
        // The old keys must be read before the DELETE removes them, as the objects are deleted
        // from this list after the transaction.
        auto rows =
            q.Query("SELECT s3_key FROM tribunal_evidence_packages WHERE case_id = $1::uuid AND owner_id = $2::uuid",
                    {c.ID, q.OwnerID()});
        while (rows.Next()) rows.Scan(oldKeys.emplace_back());
        q.Exec("DELETE FROM tribunal_evidence_packages WHERE case_id = $1::uuid AND owner_id = $2::uuid",
               {c.ID, q.OwnerID()});
        q.Exec(
            "INSERT INTO tribunal_evidence_packages (id, owner_id, case_id, tenancy_id, s3_key, filename, size_bytes, "
            "sha256, included_docs, included_crm, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, "
            "$7, $8, $9, $10, NOW())",
            {pkgID, q.OwnerID(), c.ID, c.TenancyID, key, filename, size, hash, total, crmCount});
        // Marking the build done belongs to the same transaction as the new package, so a reader
        // who sees 'done' can also find the package it names.
        q.Exec(
            "UPDATE tribunal_evidence_builds SET status = 'done', step = 'storing', package_id = $3::uuid, "
            "included_docs = $4, updated_at = $5 WHERE id = $1::uuid AND owner_id = $2::uuid",
            {j_.buildID, q.OwnerID(), pkgID, total, h.clock().Now()});
      });
    } catch (const std::exception& e) {
      logging::Error("UITribunalEvidenceCreate: replace rows", {{"err", e.what()}});
      try {
        // The failed transaction left the old rows in place, so the object just uploaded belongs
        // to no row and is removed. If that fails too, it is logged and the build still reports
        // the upload error.
        h.DocumentStore->Delete(key);
      } catch (const std::exception& e2) {
        logging::Warn("UITribunalEvidenceCreate: remove new object", {{"err", e2.what()}});
      }
      return "flash.tribunal_upload_failed";
    }
    // Runs after the commit, when no package row names these objects any more. A failed delete is
    // logged and leaves an unused object behind, but the new bundle stands. The key comparison
    // guards the object just stored.
    for (const auto& k : oldKeys) {
      if (k == key) continue;
      try {
        h.DocumentStore->Delete(k);
      } catch (const std::exception& e) {
        logging::Warn("UITribunalEvidenceCreate: remove old bundle", {{"err", e.what()}});
      }
    }
    logging::Info("UITribunalEvidenceCreate: bundle created", {{"pkg_id", pkgID},
                                                               {"docs", std::to_string(total)},
                                                               {"crm", std::to_string(crmCount)},
                                                               {"size", std::to_string(size)}});
    return "";
  }

  BuildJob j_;
  Handler& h_;
};

}  // namespace

// Makes the address usable as a file name: slashes become hyphens, quotes and control characters
// are dropped. 2/14 O'Brien St gives "2-14 OBrien St". The loop uses unsigned char so that the
// bytes of accented UTF-8 letters are not negative, which would make them look like control
// characters and lose them.
std::string bundleFileName(const std::string& address, const std::string& today) {
  std::string clean;
  for (unsigned char ch : address) {
    if (ch == '/' || ch == '\\') clean += '-';
    else if (ch < 0x20 || ch == 0x7f || ch == '"' || ch == '\'') continue;
    else clean += static_cast<char>(ch);
  }
  return "Tribunal Bundle - " + clean + " - " + today + ".pdf";
}

// Lets queued builds run to their end as well, whereas stopBundleBuilds drops them and waits just
// for those already running. Both block the caller.
void waitForBundleBuilds() { BuildPool::get().waitIdle(false); }
void stopBundleBuilds() { BuildPool::get().waitIdle(true); }

void UITribunalEvidencePage(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  html::TribunalEvidenceData d;
  d.CaseID = id;
  d.Flash = req.Query("flash");
  bool found = false;
  std::string buildID = req.Query("build");
  // A malformed id is treated as if none was given, and loadBuild then looks for a running build
  // of the case.
  if (!buildID.empty() && !runtime::Valid(buildID)) buildID.clear();
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rec = loadTribunalCase(q, id);
      if (!rec) return;
      found = true;
      const model::TribunalCase& c = rec->Case;
      d.TenancyID = c.TenancyID;
      d.CaseType = c.CaseType;
      d.TTNumber = c.TTApplicationNumber;
      d.PropertyAddress = rec->AddressLine1 + ", " + rec->City;
      d.TenantNames = c.TenantNames;
      // In the order of kDocSet's three placeholders; the count and the list of selectable
      // documents share it.
      const std::vector<store::Arg> set{q.OwnerID(), c.TenancyID, rec->PropertyID};
      std::map<std::string, long long> counts;
      auto rows =
          q.Query("SELECT d.doc_type, COUNT(*) FROM documents d WHERE " + std::string(kDocSet) + " GROUP BY d.doc_type",
                  set);
      while (rows.Next()) {
        std::string type;
        long long n = 0;
        rows.Scan(type, n);
        counts[type] = n;
        // The total takes in types the checklist below does not name, so it can be higher than the
        // sum of the checklist.
        d.TotalDocs += n;
      }
      const struct {
        const char* key;
        const char* a;
        const char* b;
      } kList[] = {{"ll.tribunal.ev.tenancy_agreement", "tenancy_agreement", "lease_agreement"},
                   {"ll.tribunal.ev.bond_lodgement", "bond_lodgement", nullptr},
                   {"ll.tribunal.ev.correspondence", "correspondence", nullptr},
                   {"ll.tribunal.ev.inspection_reports", "inspection_report", nullptr},
                   {"ll.tribunal.ev.notices_served", "notice", "rent_increase_notice"},
                   {"ll.tribunal.ev.insurance_docs", "insurance", nullptr},
                   {"ll.tribunal.ev.photos", "photo", nullptr},
                   {"ll.tribunal.ev.other_docs", "other", nullptr}};
      for (const auto& item : kList) {
        // Some items combine two types: one tenancy agreement and one lease agreement show as 2. A
        // type without documents reads as 0, because the map creates the missing entry.
        long long n = counts[item.a] + (item.b ? counts[item.b] : 0);
        d.Checklist.push_back({i18n::T(req.ctx.locale, item.key), n > 0, n});
      }
      q.QueryRow("SELECT COUNT(*) FROM crm_log WHERE owner_id = $1::uuid AND tenancy_id = $2::uuid",
                 {q.OwnerID(), c.TenancyID})
          .Scan(d.CRMCount);
      q.QueryRow(
           "SELECT COUNT(*) FROM document_signatures s JOIN documents d ON d.id = s.document_id AND d.owner_id = "
           "s.owner_id WHERE d.owner_id = $1::uuid AND d.tenancy_id = $2::uuid",
           {q.OwnerID(), c.TenancyID})
          .Scan(d.SignatureCount);
      // The same test that makes UITribunalEvidenceCreate refuse to start, so the page can tell
      // the user beforehand.
      d.MissingTenancyAgreement = signedAgreements(q, c.TenancyID) == 0;
      if (rec->BondLodged && counts["bond_lodgement"] == 0)
        d.BondWarning = "Bond was lodged but no lodgement form uploaded";
      // The two types here must match the ones choose() calls selectable, or the page would offer
      // documents that the build does not treat as a choice.
      auto sel = q.Query("SELECT d.id::text, d.filename, d.doc_type, d.created_at FROM documents d WHERE " +
                             std::string(kDocSet) +
                             " AND d.doc_type IN ('photo', 'inspection_report') ORDER BY d.created_at, d.id",
                         set);
      while (sel.Next()) {
        html::EvidenceSelectableDoc s;
        model::Instant at{};
        sel.Scan(s.ID, s.Filename, s.DocType, at);
        s.CreatedDate = dayText(at, false);
        d.SelectableDocs.push_back(std::move(s));
      }
      auto pk = q.Query(
          "SELECT id::text, filename, size_bytes, included_docs, included_crm, created_at FROM "
          "tribunal_evidence_packages WHERE case_id = $1::uuid AND owner_id = $2::uuid ORDER BY created_at "
          "DESC, id LIMIT 10",
          {id, q.OwnerID()});
      while (pk.Next()) {
        html::EvidencePackage p;
        model::Instant at{};
        pk.Scan(p.ID, p.Filename, p.SizeBytes, p.IncludedDocs, p.IncludedCRM, at);
        p.Created = dayText(at, true);
        d.Packages.push_back(std::move(p));
      }
      // With a build id in the query, that build is shown in whatever state it is; without one, a
      // build shows up only while it runs.
      d.Build = loadBuild(h, q, id, buildID);
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalEvidencePage", {{"err", e.what()}, {"id", id}});
    // A database error gets the same answer as an unknown case; the difference is in the log.
    return res.Error(kNotFound, 404);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::TribunalEvidencePage(b, req.ctx, d); });
}

void UITribunalEvidenceCreate(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  const std::string back = evidenceURL(id);
  // Ids from the form and the query string together. They are normalised because choose() compares
  // them as text with the ids read from the database.
  std::set<std::string> picked;
  const auto posted = req.PostForm().All("doc_ids");
  const auto queried = req.QueryValues().All("doc_ids");
  for (const auto* list : {&posted, &queried})
    for (const auto& v : *list)
      if (runtime::Valid(v)) picked.insert(store::NormalizeID(v));
  // Looks at the raw values, including ones rejected as ids. Sending doc_ids with no valid id thus
  // means that no photo or report is wanted, while sending none at all falls back to the PDFs
  // among them.
  const bool anyPosted = !posted.empty() || !queried.empty();
  // Set inside the transaction and acted on after it, so no redirect is sent and no job queued for
  // a row that was not committed. The starting value stands when the case is not found.
  enum class Outcome { NotFound, NoAgreement, NoStorage, TooLarge, Started, Joined } outcome = Outcome::NotFound;
  std::vector<DocInfo> docs;
  std::string buildID;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      auto rec = loadTribunalCase(q, id);
      if (!rec) return;
      if (signedAgreements(q, rec->Case.TenancyID) == 0) return void(outcome = Outcome::NoAgreement);
      if (!h.DocumentStore) return void(outcome = Outcome::NoStorage);
      // A running build not updated for the stale time has failed; a live one is joined.
      q.Exec(
          "UPDATE tribunal_evidence_builds SET status = 'failed', error_key = 'flash.tribunal_build_stalled', "
          "updated_at = $4 WHERE case_id = $1::uuid AND owner_id = $2::uuid AND status = 'running' AND updated_at < $3",
          {id, q.OwnerID(), h.clock().Now() - std::chrono::minutes(kBuildStaleMinutes), h.clock().Now()});
      std::optional<std::string> running;
      q.QueryRow(
           "SELECT MAX(id::text) FROM tribunal_evidence_builds WHERE case_id = $1::uuid AND owner_id = $2::uuid AND "
           "status = 'running'",
           {id, q.OwnerID()})
          .Scan(running);
      if (running && !running->empty()) {
        buildID = *running;
        return void(outcome = Outcome::Joined);
      }
      docs = choose(candidates(q, *rec), picked, anyPosted);
      long long bytes = 0;
      for (const auto& d : docs) bytes += d.Size;
      // An early refusal from the stored sizes, before a build row exists. Each document fills at
      // least one page, so more documents than the page limit cannot fit either.
      if (bytes > kBundleMaxBytes || static_cast<long long>(docs.size()) > kBundleMaxPages)
        return void(outcome = Outcome::TooLarge);
      buildID = runtime::New();
      // Build times come from the handler's clock: the stale rule compares them with it.
      q.Exec(
          "INSERT INTO tribunal_evidence_builds (id, owner_id, case_id, status, step, done, total, included_docs, "
          "created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, 'running', 'reading', 0, $4, $4, $5, $5)",
          {buildID, q.OwnerID(), id, static_cast<long long>(docs.size()), h.clock().Now()});
      outcome = Outcome::Started;
    });
  } catch (const store::UniqueViolation&) {
    // Another start won the race: join its build.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::optional<std::string> running;
      q.QueryRow(
           "SELECT MAX(id::text) FROM tribunal_evidence_builds WHERE case_id = $1::uuid AND owner_id = $2::uuid AND "
           "status = 'running'",
           {id, q.OwnerID()})
          .Scan(running);
      buildID = running.value_or("");
    });
    outcome = Outcome::Joined;
  } catch (const std::exception& e) {
    logging::Error("UITribunalEvidenceCreate", {{"err", e.what()}, {"id", id}});
    return res.Error("database error", 500);
  }
  switch (outcome) {
    case Outcome::NotFound: return res.Error(kNotFound, 404);
    case Outcome::NoAgreement: return uiRedirect(res, req, back + "?flash=ERR:flash.tribunal_tenancy_required");
    case Outcome::NoStorage: return uiRedirect(res, req, back + "?flash=ERR:flash.doc_storage_not_configured");
    case Outcome::TooLarge: return uiRedirect(res, req, back + "?flash=ERR:flash.tribunal_bundle_too_large");
    case Outcome::Started: {
      // Copies the ids and moves the documents in, since the job runs after this request and its
      // objects are gone. The row was committed before this point, so the worker's first progress
      // update finds it.
      BuildJob job{&h, req.ctx.ownerID, id, buildID, std::move(docs)};
      BuildPool::get().submit([job = std::move(job)]() mutable { Build(std::move(job)).run(); });
      break;
    }
    case Outcome::Joined: break;
  }
  uiRedirect(res, req, back + (buildID.empty() ? "" : "?build=" + buildID));
}

void UITribunalEvidenceBuild(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  const std::string build = tribunalPathID(req, res, "build");
  if (build.empty()) return;
  std::optional<html::EvidenceBuild> b;
  try {
    // The build must belong to this case and this owner; an id from another case gives 404 like an
    // unknown one.
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) { b = loadBuild(h, q, id, build); });
  } catch (const std::exception& e) {
    logging::Error("UITribunalEvidenceBuild", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!b) return res.Error(kNotFound, 404);
  html::Html out;
  html::EvidenceBuildBar(out, req.ctx, *b);
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  // The same address is asked for repeatedly while the bar moves, and a cached answer would freeze
  // it at an old step.
  res.headers.Set("Cache-Control", "no-store");
  res.body = out.take();
}

void UITribunalEvidenceDownload(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  const std::string pkg = tribunalPathID(req, res, "pkg_id");
  if (pkg.empty()) return;
  std::string key, filename;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Caught inside the transaction so that a missing package ends it normally and gives 404
      // without an error in the log.
      try {
        q.QueryRow(
             "SELECT s3_key, filename FROM tribunal_evidence_packages WHERE id = $1::uuid AND case_id = $2::uuid "
             "AND owner_id = $3::uuid",
             {pkg, id, q.OwnerID()})
            .Scan(key, filename);
        found = true;
      } catch (const store::NotFound&) {
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalEvidenceDownload", {{"err", e.what()}});
    return res.Error(kNotFound, 404);
  }
  if (!found) return res.Error(kNotFound, 404);
  if (!h.DocumentStore) return res.Error("storage not configured", 503);
  std::string url;
  try {
    // The file does not pass through this process: the browser is sent to a signed address at the
    // store. Such addresses expire, so the redirect is a temporary one and a new address is made
    // for each download.
    url = h.DocumentStore->PresignGet(key, filename);
  } catch (const std::exception& e) {
    logging::Error("UITribunalEvidenceDownload: presign", {{"err", e.what()}});
    return res.Error("download error", 500);
  }
  res.Redirect(url, 302);
}

}  // namespace handler
