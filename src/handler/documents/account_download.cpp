// The account download: one ZIP with a readable summary of the account (index.html), every row of
// each table that moves with the account as data/<table>.json, and the stored documents under
// documents/. The archive is written front to back and sent as it is made: each table's rows as they
// are read, each document in pieces as the store gives it, so no part of it is held whole in memory.
#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <optional>

#include "documents/zip_stream.h"
#include "handler/activity.h"
#include "handler/documents/documents.h"
#include "handler/json.h"
#include "http/streamed_body.h"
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

struct OwnerRow {
  std::string Name, Email, Company;
  runtime::TimePoint Created{};
};

std::string money(long long cents) { return money::dollarsText(cents); }

std::string dayMonthYear(std::chrono::year_month_day ymd) {
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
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

// A section of the summary: its heading, then "None." or a table of the rows, written to the
// summary's entry as each row is read, a piece of some 64 KiB at a time (a large account's rows
// held until the page was written took tens of megabytes per download).
class Section {
 public:
  using Cell = std::pair<std::string_view, std::string_view>;  // text, class
  using Out = std::function<void(std::string_view)>;
  Section(const Out& write, std::string title, std::vector<std::string> headers)
      : write_(write), title_(std::move(title)), headers_(std::move(headers)) {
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
    if (out_.str().size() >= kPieceBytes) flush();
  }
  // Ends the section's markup and writes the rest of it; the section is spent.
  void end() {
    out_.Markup(rows_ ? "</tbody></table>" : "<p>None.</p>");
    flush();
  }

 private:
  static constexpr size_t kPieceBytes = 64 * 1024;
  void flush() {
    const std::string piece = out_.take();
    write_(piece);
    out_ = html::Html();
  }

  const Out& write_;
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

}  // namespace

std::string exportSafeFilename(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= name.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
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
      out += std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos
                 ? '_'
                 : static_cast<char>(c);
    } else {
      out.append(name.substr(i, len));
    }
    i += len;
  }
  return out;
}

namespace {

// The readable summary of the account (index.html): its head and account details, then the
// sections, then summaryEnd.
std::string summaryStart(const OwnerRow& owner, const jurisdiction::ZonedTime& now) {
  html::Html page;
  page.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>TallowBrook - Account Export</title>"
      "<style>body{font-family:sans-serif;margin:2em;color:#111}table{border-collapse:collapse;margin-bottom:1.5em}"
      "th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;font-size:13px}th{background:#f3f4f6}"
      ".credit{color:#047857}.debit{color:#b91c1c}.code{font-family:monospace}</style></head><body>");
  page.Markup("<h1>TallowBrook - Account Export</h1><p>Generated <strong>").Text(generatedAt(now));
  page.Markup("</strong>&nbsp;·&nbsp;").Text(owner.Email).Markup("</p><h2>Account Details</h2><table>");
  page.Markup("<tr><th>Name</th><td>").Text(owner.Name).Markup("</td></tr><tr><th>Email</th><td>").Text(owner.Email);
  page.Markup("</td></tr>");
  if (!owner.Company.empty()) page.Markup("<tr><th>Company</th><td>").Text(owner.Company).Markup("</td></tr>");
  page.Markup("<tr><th>Member since</th><td>").Text(dayMonthYear(owner.Created, now.Zone)).Markup("</td></tr></table>");
  return page.take();
}

std::string summaryEnd(Handler& h) {
  html::Html page;
  std::string site = html::settings().PublicSiteDomain;
  if (site.empty()) site = h.cfg().AppDomain;
  if (site.empty()) site = "tallowbrook.nz";
  page.Markup("<footer><p>Exported from <a").Attr("href", "https://" + site).Markup(">").Text(site);
  page.Markup("</a>. Contains personal information - store securely and dispose of responsibly.</p></footer>");
  page.Markup("</body></html>");
  return page.take();
}

}  // namespace

// Ordered by the qualified column: a bare txn_date would name the date's text in the select list,
// and PostgreSQL would sort every line of the owner to keep the latest 2,000, where the date index
// reads just those.
std::string accountArchiveLinesSQL() {
  return "SELECT t.txn_date::text, t.amount_cents, COALESCE(t.description, ''), t.match_status FROM transactions t "
         "WHERE t.owner_id = $1::uuid ORDER BY t.txn_date DESC, t.created_at DESC, t.id DESC LIMIT 2000";
}

std::string accountArchiveCommunicationsSQL() {
  return "SELECT TO_CHAR(c.created_at, 'YYYY-MM-DD'), c.entry_type, c.body FROM crm_log c WHERE c.owner_id = $1::uuid "
         "ORDER BY c.created_at DESC, c.id DESC LIMIT 2000";
}

void UIDownloadAccount(Handler& h, http::Request& req, http::Response& res) {
  OwnerRow owner;
  std::vector<DocRow> docs;
  // The owner's local date and time: the file's name and its "Generated" line.
  const jurisdiction::ZonedTime now = ownerJurisdiction(h, req.ctx.ownerID).Now(h.clock());
  const std::string today = now.DateText();
  res.status = 200;
  res.headers.Set("Content-Type", "application/zip");
  res.headers.Set("Content-Disposition", "attachment; filename=\"tallowbrook-export-" + today + ".zip\"");
  // The archive is sent as it is made: the summary, each table's rows as they are read, then each
  // document as the store gives it.
  http::StreamedBody body(res);
  // Deflated at zlib's fastest level: the tables' text is most of what the archive costs to make,
  // and the default level spent twice the time on it for a quarter fewer bytes.
  documents::ZipStream zip([&](std::string_view bytes) { body.Append(bytes); }, documents::ZipStream::Deflation::Fast);
  const auto failed = [&](std::string_view message) {
    res.headers.Del("Content-Disposition");
    writeJSONError(res, 500, message);
  };
  try {
    const store::DownloadReads download;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      const std::string& o = q.OwnerID();
      q.QueryRow("SELECT full_name, email, COALESCE(company_name, ''), created_at FROM owners WHERE id = $1::uuid", {o})
          .Scan(owner.Name, owner.Email, owner.Company, owner.Created);
      // The first six reads are required; a failure ends the download (before its first bytes when
      // it is one of the first two).
      auto dr = q.Query(
          "SELECT id::text, filename, doc_type, s3_key, COALESCE(description, ''), COALESCE(sha256, ''), "
          "created_at FROM documents WHERE owner_id = $1::uuid ORDER BY created_at DESC",
          {o});
      while (dr.Next()) {
        auto& d = docs.emplace_back();
        dr.Scan(d.ID, d.Filename, d.DocType, d.S3Key, d.Description, d.SHA256, d.CreatedAt);
      }
      // The summary first, written as its rows are read.
      zip.Begin("index.html");
      const Section::Out write = [&](std::string_view bytes) { zip.Write(bytes); };
      write(summaryStart(owner, now));
      Section props{write, "Properties", {"Address", "City", "Postcode", "Type", "Beds"}};
      auto pr = q.QueryInBatches(
          "SELECT address_line1, city, COALESCE(postcode, ''), COALESCE(property_type, ''), "
          "COALESCE(bedrooms, 0) FROM properties WHERE owner_id = $1::uuid ORDER BY address_line1",
          {o});
      while (pr.Next()) {
        std::string a, c, p, t;
        long long beds = 0;
        pr.Scan(a, c, p, t, beds);
        props.row({{a, ""}, {c, ""}, {p, ""}, {t, ""}, {std::to_string(beds), ""}});
      }
      props.end();
      Section tenants{write, "Tenants", {"Name", "Email", "Phone"}};
      auto tr = q.QueryInBatches(
          "SELECT full_name, COALESCE(email, ''), COALESCE(phone, '') FROM tenants "
          "WHERE owner_id = $1::uuid ORDER BY full_name",
          {o});
      while (tr.Next()) {
        std::string n, e, p;
        tr.Scan(n, e, p);
        tenants.row({{n, ""}, {e, ""}, {p, ""}});
      }
      tenants.end();
      Section tenancies{write, "Tenancy History", {"Property", "Tenant", "Start", "End", "Weekly Rent"}};
      auto tc = q.QueryInBatches(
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
      tenancies.end();
      Section txns{write, "Transactions", {"Date", "Amount", "Description", "Status"}};
      auto xr = q.QueryInBatches(accountArchiveLinesSQL(), {o});
      while (xr.Next()) {
        std::string d, desc, st;
        long long amt = 0;
        xr.Scan(d, amt, desc, st);
        txns.row({{d, ""}, {money(amt), amt >= 0 ? "credit" : "debit"}, {desc, ""}, {st, "status-" + st}});
      }
      txns.end();
      // The rest are best effort: a failed read ends its section where it failed (empty when the
      // read cannot begin).
      auto bestEffort = [&](std::string title, std::vector<std::string> headers, const char* sql,
                            const std::function<void(store::Rows&, Section&)>& read) {
        Section s{write, std::move(title), std::move(headers)};
        try {
          auto rows = q.QueryInBatches(sql, {o});
          while (rows.Next()) {
            try {
              read(rows, s);
            } catch (const store::ScanError&) {
            }
          }
        } catch (const http::StreamClosed&) {
          throw;
        } catch (const std::exception& e) {
          logging::Warn("UIDownloadAccount: section skipped", {{"section", s.title()}, {"err", e.what()}});
        }
        s.end();
      };
      bestEffort("Expenses", {"Date", "Property", "Category", "Amount", "Description"},
                 "SELECT e.expense_date::text, COALESCE(p.address_line1, ''), e.category, e.amount_cents, "
                 "COALESCE(e.description, '') FROM expenses e LEFT JOIN properties p ON p.id = e.property_id "
                 "AND p.owner_id = e.owner_id WHERE e.owner_id = $1::uuid ORDER BY e.expense_date DESC",
                 [](store::Rows& r, Section& s) {
                   std::string d, p, c, desc;
                   long long amt = 0;
                   r.Scan(d, p, c, amt, desc);
                   s.row({{d, ""}, {p, ""}, {c, ""}, {money(amt), "debit"}, {desc, ""}});
                 });
      bestEffort(
          "Maintenance Requests", {"Date", "Property", "Title", "Priority", "Status"},
          "SELECT TO_CHAR(m.created_at, 'YYYY-MM-DD'), COALESCE(p.address_line1, ''), m.title, m.priority, m.status "
          "FROM maintenance_requests m LEFT JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
          "WHERE m.owner_id = $1::uuid ORDER BY m.created_at DESC, m.id DESC",
          [](store::Rows& r, Section& s) {
            std::string d, p, t, pr, st;
            r.Scan(d, p, t, pr, st);
            s.row({{d, ""}, {p, ""}, {t, ""}, {pr, ""}, {st, ""}});
          });
      bestEffort("Tradies / Contacts", {"Type", "Name", "Company", "Phone", "GST"},
                 "SELECT contact_type, full_name, COALESCE(company_name, ''), COALESCE(phone, ''), gst_registered "
                 "FROM tradies WHERE owner_id = $1::uuid ORDER BY full_name",
                 [](store::Rows& r, Section& s) {
                   std::string t, n, c, p;
                   bool gst = false;
                   r.Scan(t, n, c, p, gst);
                   s.row({{t, ""}, {n, ""}, {c, ""}, {p, ""}, {gst ? "Yes" : "No", ""}});
                 });
      bestEffort("Landlords", {"Name", "Company", "Email", "Phone", "Trust balance"},
                 ("SELECT lc.name, COALESCE(lc.company_name, ''), COALESCE(lc.email, ''), COALESCE(lc.phone, ''), " +
                  statements::trustBalanceSQL("lc.id", 1) +
                  " FROM landlord_contacts lc WHERE lc.owner_id = $1::uuid ORDER BY lc.name")
                     .c_str(),
                 [](store::Rows& r, Section& s) {
                   std::string n, c, e, p;
                   long long balance = 0;
                   r.Scan(n, c, e, p, balance);
                   s.row({{n, ""}, {c, ""}, {e, ""}, {p, ""}, {money(balance), balance >= 0 ? "credit" : "debit"}});
                 });
      bestEffort(
          "Owner Statements", {"Landlord", "From", "To", "Status", "Gross rent", "Net payout"},
          "SELECT COALESCE(lc.name, ''), s.period_start::text, s.period_end::text, s.status, s.gross_rent_cents, "
          "s.net_payout_cents FROM owner_statements s LEFT JOIN landlord_contacts lc ON lc.id = s.landlord_contact_id "
          "AND lc.owner_id = s.owner_id WHERE s.owner_id = $1::uuid ORDER BY s.period_start DESC, lc.name",
          [](store::Rows& r, Section& s) {
            std::string n, from, to, st;
            long long gross = 0, net = 0;
            r.Scan(n, from, to, st, gross, net);
            s.row({{n, ""}, {from, ""}, {to, ""}, {st, ""}, {money(gross), ""}, {money(net), ""}});
          });
      bestEffort(
          "Trust Ledger", {"Date", "Landlord", "Type", "Amount", "Description"},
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
      bestEffort("Reminders", {"Due", "Title", "Status"},
                 "SELECT r.due_date::text, r.title, r.completed FROM reminders r WHERE r.owner_id = $1::uuid "
                 "ORDER BY r.due_date DESC",
                 [](store::Rows& r, Section& s) {
                   std::string d, t;
                   bool done = false;
                   r.Scan(d, t, done);
                   s.row({{d, ""}, {t, ""}, {done ? "Done" : "Pending", ""}});
                 });
      bestEffort("CRM / Communications Log", {"Date", "Type", "Details"}, accountArchiveCommunicationsSQL().c_str(),
                 [](store::Rows& r, Section& s) {
                   std::string d, t, b;
                   r.Scan(d, t, b);
                   s.row({{d, ""}, {t, ""}, {b, ""}});
                 });
      bestEffort(
          "Digital Signatures", {"Date", "Signer", "Email", "Role", "Document"},
          "SELECT TO_CHAR(s.signed_at, 'YYYY-MM-DD'), s.signer_name, s.signer_email, COALESCE(s.signer_role, 'owner'), "
          "COALESCE(d.filename, '(deleted)') FROM document_signatures s LEFT JOIN documents d ON d.id = s.document_id "
          "AND d.owner_id = s.owner_id WHERE s.owner_id = $1::uuid ORDER BY s.signed_at DESC, s.id DESC",
          [](store::Rows& r, Section& s) {
            std::string d, n, e, role, doc;
            r.Scan(d, n, e, role, doc);
            s.row({{d, ""}, {n, ""}, {e, ""}, {role, ""}, {doc, ""}});
          });
      Section docSection{write, "Documents", {"Filename", "Type", "Description", "Date", "SHA-256", "ZIP path"}};
      for (const auto& d : docs) {
        std::string sha = d.SHA256.size() > 16 ? d.SHA256.substr(0, 16) + "…" : d.SHA256;
        docSection.row({{d.Filename, ""},
                        {d.DocType, ""},
                        {d.Description, ""},
                        {dayMonthYear(d.CreatedAt, now.Zone), ""},
                        {sha, "code"},
                        {d.entryName(), "code"}});
      }
      docSection.end();
      zip.Write(summaryEnd(h));
      zip.End();
      // Every row of each table that moves with the account, as the migration carries it.
      for (auto table : migration::ImportOrder()) {
        // Table names are the fixed identifiers of the list.
        auto rows = q.QueryInBatches("SELECT * FROM " + std::string(table) + " WHERE owner_id = $1::uuid", {o});
        zip.Begin("data/" + std::string(table) + ".json");
        migration::WriteTableJSON(
            rows, table, [&](std::string_view bytes) { zip.Write(bytes); }, 64 * 1024);
        zip.End();
      }
    });
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIDownloadAccount: read", {{"err", e.what()}});
    return failed("failed to load account data");
  }

  try {
    if (auto* store = s3Client(h)) {
      for (const auto& d : docs) {
        if (d.S3Key.empty()) continue;
        // The entry begins with the document's first piece: one the store cannot give is listed in
        // index.html and absent from the archive.
        bool begun = false;
        try {
          store->ReadObject(d.S3Key, [&](std::string_view piece) {
            if (!begun) zip.Begin(d.entryName());
            begun = true;
            zip.Write(piece);
          });
        } catch (const http::StreamClosed&) {
          throw;
        } catch (const std::exception& e) {
          if (begun) throw std::runtime_error("export: document cut short: " + std::string(e.what()));
          continue;
        }
        if (!begun) zip.Begin(d.entryName());
        zip.End();
      }
    }
    zip.Finish();
    body.Finish();
  } catch (const http::StreamClosed&) {
    throw;
  } catch (const std::exception& e) {
    logging::Error("UIDownloadAccount: archive", {{"err", e.what()}});
    return failed("failed to build export archive");
  }
  // Gathered (no server to send it as it is made): its length, as the server would send.
  if (!res.sink) res.headers.Set("Content-Length", std::to_string(body.Size()));
}

}  // namespace handler
