// The account download: one ZIP with a readable summary of the account (index.html), every row of
// each table that moves with the account as data/<table>.json, and the stored documents under
// documents/. Entries are written to 0600 temporary files and zipped from disk, and the archive is
// sent from its file, so no part of it is held whole in memory.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <optional>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/json.h"
#include "jurisdiction/config.h"
#include "migration/importer.h"
#include "migration/rows.h"
#include "migration/zip_export.h"
#include "money/text.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/html.h"

namespace handler {

namespace {

namespace fs = std::filesystem;

struct OwnerRow {
  std::string Name, Email, Company;
  runtime::TimePoint Created{};
};

std::string money(long long cents) { return money::dollarsText(cents); }


std::string dayMonthYear(std::chrono::year_month_day ymd) {
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), html::monthShortName(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(ymd.year()));
}
// The day of an instant in the owner's zone, as the export's "Generated" reads it.
std::string dayMonthYear(runtime::TimePoint t, const jurisdiction::Zone& zone) { return dayMonthYear(zone.DateOf(t)); }

// The owner's local date and time of an instant: "18 Dec 2026 14:05 NZDT".
std::string generatedAt(const jurisdiction::ZonedTime& t) {
  const auto local = t.Local();
  const auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::hh_mm_ss<std::chrono::minutes> hm{std::chrono::floor<std::chrono::minutes>(local - day)};
  return fmt::format("{} {:02}:{:02} {}", dayMonthYear(t.Date()), hm.hours().count(), hm.minutes().count(),
                     t.Zone.Abbrev(t.Instant));
}

// A section: its heading, then "None." or a table of the rows, written as each row is read (a
// large account's rows held as cells until the page was written took tens of megabytes).
class Section {
 public:
  using Cell = std::pair<std::string_view, std::string_view>;  // text, class
  Section(std::string title, std::vector<std::string> headers) : title_(std::move(title)), headers_(std::move(headers)) {
    out_.Markup("<h2>").Text(title_).Markup("</h2>");
  }
  const std::string& title() const { return title_; }
  void row(std::initializer_list<Cell> cells) {
    if (!rows_++) {
      out_.Markup("<table><thead><tr>");
      for (const auto& head : headers_) out_.Markup("<th>").Text(head).Markup("</th>");
      out_.Markup("</tr></thead><tbody>");
    }
    out_.Markup("<tr>");
    for (const auto& [text, cls] : cells) {
      out_.Markup("<td");
      if (!cls.empty()) out_.Attr("class", cls);
      out_.Markup(">").Text(text).Markup("</td>");
    }
    out_.Markup("</tr>");
  }
  // The section's markup, ended; the section is spent.
  html::SafeHtml take() {
    out_.Markup(rows_ ? "</tbody></table>" : "<p>None.</p>");
    return html::SafeHtml::Trusted(out_.take());
  }

 private:
  std::string title_;
  std::vector<std::string> headers_;
  long rows_ = 0;
  html::Html out_;
};

struct DocRow {
  std::string ID, Filename, DocType, S3Key, Description, SHA256;
  runtime::TimePoint CreatedAt{};
  std::string entryName() const { return "documents/" + ID.substr(0, 8) + "_" + exportSafeFilename(Filename); }
};

// A temporary folder of mode 0700 whose files are 0600; removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tb-export-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("export: temp dir");
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, std::string_view data) const {
    fs::path p = path / name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("export: create file");
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::write(fd, data.data() + off, data.size() - off);
      if (n <= 0) {
        ::close(fd);
        throw std::runtime_error("export: write file");
      }
      off += static_cast<size_t>(n);
    }
    ::close(fd);
    return p;
  }
};

bool addFile(zip_t* z, const std::string& entry, const fs::path& file) {
  zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
  if (!src) return false;
  zip_int64_t idx = zip_file_add(z, entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(src);
    return false;
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  return true;
}

}  // namespace

std::string exportSafeFilename(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= name.size();
    for (size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (valid && len == 2 && c < 0xC2) valid = false;  // overlong
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1) {
      if (c < 0x20 || c == 0x7f) {
        ++i;
        continue;
      }
      out += std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos ? '_'
                                                                                                   : static_cast<char>(c);
    } else {
      out.append(name.substr(i, len));
    }
    i += len;
  }
  return out;
}

void UIDownloadAccount(Handler& h, http::Request& req, http::Response& res) {
  OwnerRow owner;
  std::vector<DocRow> docs;
  std::vector<html::SafeHtml> sections;
  // The archive's parts, written to a private folder as they are read.
  std::optional<TempDir> tmp;
  std::vector<std::pair<std::string, fs::path>> dataFiles;  // entry name, file of the JSON rows
  // The owner's local date and time: the file's name and its "Generated" line.
  const jurisdiction::ZonedTime now = ownerJurisdiction(h, req.ctx.ownerID).Now(h.clock());
  const std::string today = now.DateText();
  try {
    tmp.emplace();
    const store::DownloadReads download;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      const std::string& o = q.OwnerID();
      q.QueryRow("SELECT full_name, email, COALESCE(company_name, ''), created_at FROM owners WHERE id = $1::uuid", {o})
          .Scan(owner.Name, owner.Email, owner.Company, owner.Created);
      // The first six reads are required; a failure ends the download.
      Section props{"Properties", {"Address", "City", "Postcode", "Type", "Beds"}};
      auto pr = q.Query("SELECT address_line1, city, COALESCE(postcode, ''), COALESCE(property_type, ''), "
                        "COALESCE(bedrooms, 0) FROM properties WHERE owner_id = $1::uuid ORDER BY address_line1",
                        {o});
      while (pr.Next()) {
        std::string a, c, p, t;
        long long beds = 0;
        pr.Scan(a, c, p, t, beds);
        props.row({{a, ""}, {c, ""}, {p, ""}, {t, ""}, {std::to_string(beds), ""}});
      }
      Section tenants{"Tenants", {"Name", "Email", "Phone"}};
      auto tr = q.Query("SELECT full_name, COALESCE(email, ''), COALESCE(phone, '') FROM tenants "
                        "WHERE owner_id = $1::uuid ORDER BY full_name",
                        {o});
      while (tr.Next()) {
        std::string n, e, p;
        tr.Scan(n, e, p);
        tenants.row({{n, ""}, {e, ""}, {p, ""}});
      }
      Section tenancies{"Tenancy History", {"Property", "Tenant", "Start", "End", "Weekly Rent"}};
      auto tc = q.Query(
          "SELECT p.address_line1, tn.full_name, tc.start_date::text, COALESCE(tc.end_date::text, 'current'), "
          "COALESCE((SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.property_id = tc.property_id "
          "AND rs.owner_id = tc.owner_id AND rs.effective_date <= COALESCE(tc.end_date, $2::date) "
          "ORDER BY rs.effective_date DESC LIMIT 1), 0) "
          "FROM tenancies tc JOIN properties p ON p.id = tc.property_id AND p.owner_id = tc.owner_id "
          "JOIN tenants tn ON tn.id = tc.tenant_id AND tn.owner_id = tc.owner_id "
          "WHERE tc.owner_id = $1::uuid ORDER BY tc.start_date DESC",
          {o, today});
      while (tc.Next()) {
        std::string p, t, s, e;
        long long rent = 0;
        tc.Scan(p, t, s, e, rent);
        tenancies.row({{p, ""}, {t, ""}, {s, ""}, {e, ""}, {money(rent), ""}});
      }
      Section txns{"Transactions", {"Date", "Amount", "Description", "Status"}};
      auto xr = q.Query("SELECT txn_date::text, amount_cents, COALESCE(description, ''), match_status FROM transactions "
                        "WHERE owner_id = $1::uuid ORDER BY txn_date DESC LIMIT 2000",
                        {o});
      while (xr.Next()) {
        std::string d, desc, st;
        long long amt = 0;
        xr.Scan(d, amt, desc, st);
        txns.row({{d, ""}, {money(amt), amt >= 0 ? "credit" : "debit"}, {desc, ""}, {st, "status-" + st}});
      }
      auto dr = q.Query("SELECT id::text, filename, doc_type, s3_key, COALESCE(description, ''), COALESCE(sha256, ''), "
                        "created_at FROM documents WHERE owner_id = $1::uuid ORDER BY created_at DESC",
                        {o});
      while (dr.Next()) {
        auto& d = docs.emplace_back();
        dr.Scan(d.ID, d.Filename, d.DocType, d.S3Key, d.Description, d.SHA256, d.CreatedAt);
      }
      // The rest are best effort: a failed read leaves its section empty.
      auto bestEffort = [&](Section s, const char* sql, const std::function<void(store::Rows&, Section&)>& read) {
        try {
          auto rows = q.Query(sql, {o});
          while (rows.Next()) {
            try {
              read(rows, s);
            } catch (const store::ScanError&) {
            }
          }
        } catch (const std::exception& e) {
          logging::Warn("UIDownloadAccount: section skipped", {{"section", s.title()}, {"err", e.what()}});
        }
        return s;
      };
      Section expenses = bestEffort(
          {"Expenses", {"Date", "Property", "Category", "Amount", "Description"}},
          "SELECT e.expense_date::text, COALESCE(p.address_line1, ''), e.category, e.amount_cents, "
          "COALESCE(e.description, '') FROM expenses e LEFT JOIN properties p ON p.id = e.property_id "
          "AND p.owner_id = e.owner_id WHERE e.owner_id = $1::uuid ORDER BY e.expense_date DESC",
          [](store::Rows& r, Section& s) {
            std::string d, p, c, desc;
            long long amt = 0;
            r.Scan(d, p, c, amt, desc);
            s.row({{d, ""}, {p, ""}, {c, ""}, {money(amt), "debit"}, {desc, ""}});
          });
      Section maint = bestEffort(
          {"Maintenance Requests", {"Date", "Property", "Title", "Priority", "Status"}},
          "SELECT TO_CHAR(m.created_at, 'YYYY-MM-DD'), COALESCE(p.address_line1, ''), m.title, m.priority, m.status "
          "FROM maintenance_requests m LEFT JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
          "WHERE m.owner_id = $1::uuid ORDER BY m.created_at DESC",
          [](store::Rows& r, Section& s) {
            std::string d, p, t, pr, st;
            r.Scan(d, p, t, pr, st);
            s.row({{d, ""}, {p, ""}, {t, ""}, {pr, ""}, {st, ""}});
          });
      Section tradies = bestEffort(
          {"Tradies / Contacts", {"Type", "Name", "Company", "Phone", "GST"}},
          "SELECT contact_type, full_name, COALESCE(company_name, ''), COALESCE(phone, ''), gst_registered "
          "FROM tradies WHERE owner_id = $1::uuid ORDER BY full_name",
          [](store::Rows& r, Section& s) {
            std::string t, n, c, p;
            bool gst = false;
            r.Scan(t, n, c, p, gst);
            s.row({{t, ""}, {n, ""}, {c, ""}, {p, ""}, {gst ? "Yes" : "No", ""}});
          });
      Section reminders = bestEffort(
          {"Reminders", {"Due", "Title", "Status"}},
          "SELECT due_date::text, title, completed FROM reminders WHERE owner_id = $1::uuid ORDER BY due_date DESC",
          [](store::Rows& r, Section& s) {
            std::string d, t;
            bool done = false;
            r.Scan(d, t, done);
            s.row({{d, ""}, {t, ""}, {done ? "Done" : "Pending", ""}});
          });
      Section crm = bestEffort(
          {"CRM / Communications Log", {"Date", "Type", "Details"}},
          "SELECT TO_CHAR(created_at, 'YYYY-MM-DD'), entry_type, body FROM crm_log WHERE owner_id = $1::uuid "
          "ORDER BY created_at DESC LIMIT 2000",
          [](store::Rows& r, Section& s) {
            std::string d, t, b;
            r.Scan(d, t, b);
            s.row({{d, ""}, {t, ""}, {b, ""}});
          });
      Section sigs = bestEffort(
          {"Digital Signatures", {"Date", "Signer", "Email", "Role", "Document"}},
          "SELECT TO_CHAR(s.signed_at, 'YYYY-MM-DD'), s.signer_name, s.signer_email, COALESCE(s.signer_role, 'owner'), "
          "COALESCE(d.filename, '(deleted)') FROM document_signatures s LEFT JOIN documents d ON d.id = s.document_id "
          "AND d.owner_id = s.owner_id WHERE s.owner_id = $1::uuid ORDER BY s.signed_at DESC",
          [](store::Rows& r, Section& s) {
            std::string d, n, e, role, doc;
            r.Scan(d, n, e, role, doc);
            s.row({{d, ""}, {n, ""}, {e, ""}, {role, ""}, {doc, ""}});
          });
      Section docSection{"Documents", {"Filename", "Type", "Description", "Date", "SHA-256", "ZIP path"}};
      for (const auto& d : docs) {
        std::string sha = d.SHA256.size() > 16 ? d.SHA256.substr(0, 16) + "…" : d.SHA256;
        docSection.row({{d.Filename, ""},
                                   {d.DocType, ""},
                                   {d.Description, ""},
                                   {dayMonthYear(d.CreatedAt, now.Zone), ""},
                                   {sha, "code"},
                                   {d.entryName(), "code"}});
      }
      Section landlords = bestEffort(
          {"Landlords", {"Name", "Company", "Email", "Phone", "Trust balance"}},
          ("SELECT lc.name, COALESCE(lc.company_name, ''), COALESCE(lc.email, ''), COALESCE(lc.phone, ''), " +
           statements::trustBalanceSQL("lc.id", 1) + " FROM landlord_contacts lc WHERE lc.owner_id = $1::uuid ORDER BY lc.name")
              .c_str(),
          [](store::Rows& r, Section& s) {
            std::string n, c, e, p;
            long long balance = 0;
            r.Scan(n, c, e, p, balance);
            s.row({{n, ""}, {c, ""}, {e, ""}, {p, ""}, {money(balance), balance >= 0 ? "credit" : "debit"}});
          });
      Section statementsSection = bestEffort(
          {"Owner Statements", {"Landlord", "From", "To", "Status", "Gross rent", "Net payout"}},
          "SELECT COALESCE(lc.name, ''), s.period_start::text, s.period_end::text, s.status, s.gross_rent_cents, "
          "s.net_payout_cents FROM owner_statements s LEFT JOIN landlord_contacts lc ON lc.id = s.landlord_contact_id "
          "AND lc.owner_id = s.owner_id WHERE s.owner_id = $1::uuid ORDER BY s.period_start DESC, lc.name",
          [](store::Rows& r, Section& s) {
            std::string n, from, to, st;
            long long gross = 0, net = 0;
            r.Scan(n, from, to, st, gross, net);
            s.row({{n, ""}, {from, ""}, {to, ""}, {st, ""}, {money(gross), ""}, {money(net), ""}});
          });
      Section trust = bestEffort(
          {"Trust Ledger", {"Date", "Landlord", "Type", "Amount", "Description"}},
          ("SELECT e.entry_date::text, COALESCE(lc.name, ''), e.entry_type, " + statements::trustSignedAmountSQL("e") +
           ", e.description FROM trust_ledger_entries e LEFT JOIN landlord_contacts lc ON lc.id = e.landlord_contact_id "
           "AND lc.owner_id = e.owner_id WHERE e.owner_id = $1::uuid ORDER BY e.entry_date DESC, e.created_at DESC")
              .c_str(),
          [](store::Rows& r, Section& s) {
            std::string d, n, t, desc;
            long long amt = 0;
            r.Scan(d, n, t, amt, desc);
            s.row({{d, ""}, {n, ""}, {t, ""}, {money(amt), amt >= 0 ? "credit" : "debit"}, {desc, ""}});
          });
      // Every row of each table that moves with the account, as the migration carries it.
      for (auto table : migration::ImportOrder()) {
        // Table names are the fixed identifiers of the list.
        auto rows = q.QueryInBatches("SELECT * FROM " + std::string(table) + " WHERE owner_id = $1::uuid", {o});
        fs::path file = tmp->path / ("t" + std::to_string(dataFiles.size()));
        migration::WriteTableFile(rows, table, file.string());
        dataFiles.emplace_back("data/" + std::string(table) + ".json", std::move(file));
      }
      for (Section* sec : {&props, &tenants, &tenancies, &txns, &expenses, &maint, &tradies, &landlords,
                           &statementsSection, &trust, &reminders, &crm, &sigs, &docSection})
        sections.push_back(sec->take());
    });
  } catch (const std::exception& e) {
    logging::Error("UIDownloadAccount: read", {{"err", e.what()}});
    return writeJSONError(res, 500, "failed to load account data");
  }

  html::Html page;
  page.Markup("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>TallowBrook - Account Export</title>"
              "<style>body{font-family:sans-serif;margin:2em;color:#111}table{border-collapse:collapse;margin-bottom:1.5em}"
              "th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;font-size:13px}th{background:#f3f4f6}"
              ".credit{color:#047857}.debit{color:#b91c1c}.code{font-family:monospace}</style></head><body>");
  page.Markup("<h1>TallowBrook - Account Export</h1><p>Generated <strong>").Text(generatedAt(now));
  page.Markup("</strong>&nbsp;·&nbsp;").Text(owner.Email).Markup("</p><h2>Account Details</h2><table>");
  page.Markup("<tr><th>Name</th><td>").Text(owner.Name).Markup("</td></tr><tr><th>Email</th><td>").Text(owner.Email);
  page.Markup("</td></tr>");
  if (!owner.Company.empty()) page.Markup("<tr><th>Company</th><td>").Text(owner.Company).Markup("</td></tr>");
  page.Markup("<tr><th>Member since</th><td>").Text(dayMonthYear(owner.Created, now.Zone)).Markup("</td></tr></table>");
  for (auto& s : sections) {
    page.Raw(s);
    s = html::SafeHtml();
  }
  std::string site = html::settings().PublicSiteDomain;
  if (site.empty()) site = h.cfg().AppDomain;
  if (site.empty()) site = "tallowbrook.nz";
  page.Markup("<footer><p>Exported from <a").Attr("href", "https://" + site).Markup(">").Text(site);
  page.Markup("</a>. Contains personal information - store securely and dispose of responsibly.</p></footer>");
  page.Markup("</body></html>");

  std::shared_ptr<http::FileBody> archive;
  try {
    fs::path zipPath = tmp->path / "export.zip";
    int err = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) throw std::runtime_error("export: open archive");
    int n = 0;
    if (!addFile(z, "index.html", tmp->write("e" + std::to_string(n++), page.take())))
      logging::Warn("UIDownloadAccount: index.html not added", {});
    for (const auto& [entry, file] : dataFiles)
      if (!addFile(z, entry, file)) throw std::runtime_error("export: add " + entry);
    if (auto* store = s3Client(h)) {
      for (const auto& d : docs) {
        if (d.S3Key.empty()) continue;
        std::string bytes;
        try {
          bytes = store->GetObject(d.S3Key);
        } catch (const std::exception&) {
          continue;  // listed in index.html, absent from the archive
        }
        addFile(z, d.entryName(), tmp->write("e" + std::to_string(n++), bytes));
      }
    }
    if (zip_close(z) != 0) {
      zip_discard(z);
      throw std::runtime_error("export: close archive");
    }
    ::chmod(zipPath.c_str(), 0600);
    // The archive is sent from its file, read as it goes out: the folder and the name go with this
    // handler, the open file with the answer.
    const int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("export: read archive");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
      ::close(fd);
      throw std::runtime_error("export: read archive");
    }
    archive = std::make_shared<http::FileBody>(fd, static_cast<std::uint64_t>(st.st_size));
  } catch (const std::exception& e) {
    logging::Error("UIDownloadAccount: archive", {{"err", e.what()}});
    return writeJSONError(res, 500, "failed to build export archive");
  }
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  res.headers.Set("Content-Disposition", "attachment; filename=\"tallowbrook-export-" + today + ".zip\"");
  res.headers.Set("Content-Length", std::to_string(archive->size));
  res.body.clear();
  res.fileBody = std::move(archive);
}

}  // namespace handler
