// Page and redirect helpers.
#include "handler/helpers.h"

#include <algorithm>

#include "handler/csv_download.h"
#include "http/url.h"
#include "ledger/ledger.h"
#include "money/csv.h"
#include "templates/list_pages.h"
#include "templates/pm/statements.h"

namespace handler {
namespace {

bool controlOrEncodedControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // A percent-encoded control character ("%0d%0a") would become one at the next decode.
    if (c == '%' && i + 1 < s.size()) {
      const char a = s[i + 1], b = i + 2 < s.size() ? s[i + 2] : '\0';
      if (a == '0' || a == '1' || (a == '7' && (b == 'f' || b == 'F'))) return true;
    }
  }
  return false;
}

}  // namespace

void render(http::Response& res, const http::Request& req, const html::Component& page) {
  // Room for the size of the last page this thread wrote: a page grew its buffer a dozen times
  // or more, copying what it held each time.
  thread_local size_t lastPage = 0;
  html::Html buf;
  buf.Reserve(lastPage + lastPage / 8);
  try {
    page(buf);
  } catch (const std::exception&) {
    res.Error("render error", 500);
    return;
  }
  lastPage = buf.str().size();
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = buf.take();
}

void uiRedirect(http::Response& res, const http::Request& req, std::string_view url) {
  // A line break would end the header early; the HTTP library does not check header values.
  if (url.find_first_of("\r\n") != std::string_view::npos) return res.Error("invalid redirect target", 400);
  if (req.headers.Get("HX-Request") == "true") {
    res.headers.Set("HX-Redirect", url);
    res.status = 200;
    res.body.clear();
    return;
  }
  res.Redirect(url, 303);
}

std::string heldByPaidStatementFlash(const ledger::PaidStatement& s) {
  // The landlord's name is text of the manager's: a bar in it would split the arguments.
  std::string name = s.LandlordName;
  std::replace(name.begin(), name.end(), '|', '/');
  return http::QueryEscape("ERR:pm.statements.err_held_by_paid|" + name + "|" + html::stmtMonthLong(s.PeriodStart));
}

std::string periodCountSQL(std::string_view rows, std::string_view columns) {
  return "SELECT " + std::string(columns) + " FROM (" + std::string(rows) + " LIMIT " +
         std::to_string(html::kPeriodCountMax + 1) + ") n";
}

std::string appReturnTarget(std::string_view ret, std::string_view fallback, std::string_view flashKey) {
  const bool ok = ret.starts_with("/app/") && ret.find("//") == std::string_view::npos &&
                  ret.find('\\') == std::string_view::npos && !controlOrEncodedControl(ret);
  std::string target(ok ? ret : fallback);
  target += target.find('?') == std::string::npos ? "?flash=" : "&flash=";
  target += flashKey;
  return target;
}

void sendCSV(http::Response& res, std::string_view filename, std::string_view records) {
  res.status = 200;
  res.headers.Set("Content-Type", "text/csv; charset=utf-8");
  res.headers.Set("Content-Disposition", "attachment; filename=\"" + std::string(filename) + "\"");
  res.body = money::csvDocument(records);
}

namespace {
// The records a download holds before its answer begins.
constexpr size_t kCSVPendingBytes = 64 * 1024;
}  // namespace

CSVDownload::CSVDownload(http::Response& res, std::string filename)
    : res_(res), filename_(std::move(filename)), body_(res) {
  pending_ = money::kUTF8BOM;
}

void CSVDownload::begin() {
  begun_ = true;
  res_.status = 200;
  res_.headers.Set("Content-Type", "text/csv; charset=utf-8");
  res_.headers.Set("Content-Disposition", "attachment; filename=\"" + filename_ + "\"");
  body_.Append(pending_);
  std::string().swap(pending_);
}

void CSVDownload::Add(std::string_view records) {
  if (begun_) return body_.Append(records);
  pending_.append(records);
  if (pending_.size() >= kCSVPendingBytes) begin();
}

void CSVDownload::Send() {
  if (!begun_) begin();
  body_.Finish();
}

}  // namespace handler
