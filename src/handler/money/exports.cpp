// The accounting downloads of a tax year: the Xero bank-statement CSV, the OFX statement and the
// accountant CSV. Each file is made in one read scope of the owner, line by line as the rows are
// read, and sent as it is made; its status and fields go out with its first 64 KiB, so a failure
// before then still answers a clean 500.
#include <openssl/sha.h>

#include <chrono>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/money/accounting.h"
#include "handler/money/tax_summary.h"
#include "http/streamed_body.h"
#include "jurisdiction/context.h"
#include "money/csv.h"
#include "money/text.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace handler {
namespace {

using money::csvAmount;
using money::csvField;
using money::csvRecord;
using money::CSVSource;

// The owner's local time now as "YYYYMMDDHHMMSS" (OFX dates).
std::string ofxNow(const jurisdiction::ZonedTime& now) {
  const auto local = std::chrono::floor<std::chrono::seconds>(now.Local());
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> t{local - day};
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), t.hours().count(), t.minutes().count(), t.seconds().count());
}

void attachment(http::Response& res, std::string_view type, const std::string& name) {
  res.headers.Set("Content-Type", std::string(type));
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

// "TB" and the first 24 hex digits of the SHA-256 of the line's source: the same line keeps its id
// in every file, whatever lines are added before it.
std::string fitID(const std::string& source) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(source, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "TB";
  for (int i = 0; i < 12; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string compact(const std::string& isoDate) {
  std::string out;
  for (char c : isoDate)
    if (c != '-') out += c;
  return out;
}

// The label of a category key on the accountant's file; exact, case-sensitive keys.
std::string accountantCategoryLabel(const std::string& key) {
  static const std::map<std::string, std::string, std::less<>> kLabels = {
      {"rental_income", "Gross rents"},
      {"management_fee_income", "Management fees received"},
      {"mortgage_interest", "Interest"},
      {"rates", "Rates"},
      {"insurance", "Insurance"},
      {"repairs", "Repairs and maintenance"},
      {"maintenance", "Repairs and maintenance"},  // billed repairs
      {"body_corporate", "Body corporate fees"},
      {"agent_fees", "Agent / management fees"},
      {"legal", "Legal fees"},
      {"accounting", "Accountancy fees"},
      {"travel", "Travel"},
      {"cleaning", "Cleaning"},
      {"advertising", "Advertising"},
      {"healthy_homes", "Healthy homes compliance"},
  };
  auto it = kLabels.find(key);
  return it == kLabels.end() ? "Other deductible expenses" : it->second;
}

constexpr const char* kSummaryOrder[] = {
    "Gross rents",
    "Management fees received",
    "Interest",
    "Rates",
    "Insurance",
    "Repairs and maintenance",
    "Body corporate fees",
    "Agent / management fees",
    "Legal fees",
    "Accountancy fees",
    "Travel",
    "Cleaning",
    "Advertising",
    "Healthy homes compliance",
    "Other deductible expenses",
};

}  // namespace

void UIExportXeroCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const TaxYearSelection year = taxYearFromRequest(req, ownerJurisdiction(h, owner), h.clock());
  CSVDownload out(res, "tallowbrook-xero-" + std::to_string(year.Year) + ".csv");
  try {
    out += csvRecord({"Date", "Amount", "Payee", "Description", "Reference"});
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      forEachAccountingRow(q, year, [&](const accountingRow& l) {
        out += csvRecord({money::ddmmyyyy(l.Date), csvAmount(l.Amount),
                          csvField(l.Reference.empty() ? l.Property : l.Reference, CSVSource::Outside),
                          csvField(l.Description, CSVSource::Outside), csvField(l.Property, CSVSource::Outside)});
      });
    });
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIExportXeroCSV", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  out.Send();
}

void UIExportMyobOFX(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // The owner's jurisdiction gives the currency, the tax year and the server time alike.
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const TaxYearSelection year = taxYearFromRequest(req, rules, h.clock());
  const std::string end = compact(year.Last) + "235959";
  const store::DownloadReads download;
  // Sent as it is written (the fields go out with the first 64 KiB).
  res.status = 200;
  attachment(res, "application/x-ofx", "tallowbrook-myob-" + std::to_string(year.Year) + ".ofx");
  http::StreamedBody o(res);
  std::string line;
  line.reserve(1 << 10);
  try {
    o += "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\n"
         "OLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
    o += "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<DTSERVER>" +
         ofxNow(rules.Now(h.clock())) + "\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n";
    o += "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>0\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>" +
         (rules.CurrencyCode.empty() ? std::string("NZD") : rules.CurrencyCode) +
         "\n<BANKACCTFROM>\n<BANKID>TALLOWBROOK\n<ACCTID>RENTAL\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
         "<DTSTART>" +
         compact(year.First) + "000000\n<DTEND>" + end + "\n";
    // Each line is written as it is read: the year is never held in memory.
    std::string memo;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      forEachAccountingRow(q, year, [&](const accountingRow& l) {
        const std::string& name = l.Reference.empty() ? l.Description : l.Reference;
        memo.clear();
        if (!l.Property.empty()) memo.append(l.Property).append(" - ");
        memo += l.Description;
        line.assign("<STMTTRN>\n<TRNTYPE>").append(l.Amount < 0 ? "DEBIT" : "CREDIT");
        line.append("\n<DTPOSTED>").append(compact(l.Date)).append("120000\n<TRNAMT>").append(csvAmount(l.Amount));
        line.append("\n<FITID>")
            .append(fitID(l.Source))
            .append("\n<NAME>")
            .append(money::ofxEscape(money::toWindows1252(name, 32)));
        line.append("\n<MEMO>").append(money::ofxEscape(money::toWindows1252(memo, 255))).append("\n</STMTTRN>\n");
        o += line;
      });
    });
    o += "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>0.00\n<DTASOF>" + end +
         "\n</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    o.Finish();
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIExportMyobOFX", {{"err", e.what()}});
    res.headers.Del("Content-Disposition");
    return res.Error("Database error", 500);
  }
}

void UIExportAccountantCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const TaxYearSelection year = taxYearFromRequest(req, rules, h.clock());
  const std::string currency = rules.CurrencyCode.empty() ? "NZD" : rules.CurrencyCode;
  const bool au = rules.Country == "AU";
  CSVDownload o(res, "tallowbrook-accountant-" + std::to_string(year.Year) + ".csv");
  std::map<std::string, std::int64_t, std::less<>> totals;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      std::string name;
      try {
        q.QueryRow("SELECT COALESCE(full_name, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()}).Scan(name);
      } catch (const std::exception&) {
        name.clear();  // the file is still written, without the name
      }
      // Comment records begin with "#", so no formula guard applies; a comma in the name quotes the record.
      o += csvRecord({"# TallowBrook - Accounting Export"});
      o += csvRecord(
          {csvField("# Tax year: " + money::dayMonthYear(year.First) + " - " + money::dayMonthYear(year.Last))});
      o += csvRecord({csvField("# Landlord: " + name)});
      o += csvRecord({csvField("# Generated: " + money::dayMonthYear(rules.Now(h.clock()).DateText()))});
      o += "\n# Property occupancy\n";
      o += csvRecord({"Property", "Months Occupied", "Months Vacant"});
      for (const auto& v : queryPropertyVacancy(q, year))
        o += csvRecord({csvField(v.Address, CSVSource::Outside), std::to_string(v.OccupiedMonths),
                        std::to_string(v.VacantMonths)});
      o += "\n# Transaction detail\n";
      o += csvRecord({"Date", "Property", au ? "Tax Category" : "IR3R Category", "Description", "Payee/Tenant",
                      "Amount (" + currency + ")"});
      forEachAccountingRow(q, year, [&](const accountingRow& l) {
        const std::string label = accountantCategoryLabel(l.Category);
        totals[label] += l.Amount;
        o += csvRecord({l.Date, csvField(l.Property, CSVSource::Outside), label,
                        csvField(l.Description, CSVSource::Outside), csvField(l.Reference, CSVSource::Outside),
                        csvAmount(l.Amount)});
      });
    });
    o += au ? "\n# Summary by tax category\n" : "\n# Summary by IR3R category\n";
    o += csvRecord({"Category", "Total (" + currency + ")"});
    for (const char* label : kSummaryOrder)
      if (auto it = totals.find(label); it != totals.end()) o += csvRecord({label, csvAmount(it->second)});
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIExportAccountantCSV", {{"err", e.what()}});
    return res.Error("Database error", 500);
  }
  o.Send();
}

}  // namespace handler
