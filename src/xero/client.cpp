// The accounting service's client: token grants, connections and the accounting API with its
// retry policy, over one transport.
#include "xero/client.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <thread>

#include "auth/token.h"
#include "http/url.h"

namespace xero {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Turns invoices, bills, contacts and OAuth steps into HTTP exchanges with the accounting service
// and reads the answers back. Client adds its token and tenant to each call and goes through
// API::Request, which retries and limits parallel calls per tenant; token and connection calls go
// straight to the transport and are sent once. A status of 0 stands for a call that got no HTTP
// answer. Failures surface as Error, except in RevokeConnections, which returns what it managed.
// The in-flight counts are shared between threads and guarded by mu_.
std::string str(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string base64(std::string_view in) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes form 24 bits, read as four 6-bit table indexes: "Man" becomes "TWFu".
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63], out += tbl[v & 63];
  }
  // One or two bytes may be left over; the missing ones count as zero bits and "=" fills the
  // group: "M" gives "TQ==", "Ma" gives "TWE=".
  if (i + 1 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63], out += '=';
  }
  return out;
}

// Dollars as a JSON number: an integer when whole, else the shortest double (450.5, 450.05).
ojson amount(std::int64_t cents) {
  // Staying with integers here makes 45000 cents print as 450, where a double would print as
  // 450.0.
  if (cents % 100 == 0) return ojson(cents / 100);
  return ojson(static_cast<double>(cents) / 100.0);
}

// Shared by the code exchange and the refresh. Only the access token is required: other missing
// strings come back empty, and expiresIn keeps its default unless the field is a number.
Tokens parseTokens(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) throw Error("parse response: not a JSON object");
  Tokens t;
  t.accessToken = str(j, "access_token");
  t.refreshToken = str(j, "refresh_token");
  t.tokenType = str(j, "token_type");
  t.idToken = str(j, "id_token");
  if (auto it = j.find("expires_in"); it != j.end() && it->is_number()) t.expiresIn = it->get<long long>();
  if (t.accessToken.empty()) throw Error("parse response: no access_token");
  return t;
}

// The first element's id of an Invoices or Contacts answer.
std::string firstID(const std::string& body, const char* list, const char* idKey, const std::string& what) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) throw Error("parse " + what + " response: not a JSON object");
  auto it = j.find(list);
  if (it == j.end() || !it->is_array()) throw Error("parse " + what + " response: no " + list);
  if (it->empty() || !(*it)[0].is_object()) throw Error("no " + what + " returned in response");
  // An element without a text id gives an empty string, not an Error.
  return str((*it)[0], idKey);
}

// Puts the step in front of the message, as in "create bill: xero returned 400: ...". Exceptions
// other than Error pass through unchanged.
std::string withStep(const std::string& step, const std::function<std::string()>& send) {
  try {
    return send();
  } catch (const Error& e) {
    throw Error(step + ": " + e.what());
  }
}

}  // namespace

std::string DollarsText(std::int64_t cents) { return amount(cents).dump(); }

std::chrono::seconds RetryAfter(const std::string& value) {
  // Nine digits at most keeps stoll in range. Zero means there is no usable value, and Request
  // then picks its own wait.
  if (value.empty() || value.size() > 9) return std::chrono::seconds(0);
  for (char c : value)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::chrono::seconds(0);
  long long n = std::stoll(value);
  if (n <= 0) return std::chrono::seconds(0);
  // The cap stops the server from stalling a caller for long: "120" waits 60 seconds.
  return std::chrono::seconds(std::min<long long>(n, 60));
}

std::string ContactWhereQuery(const std::string& name) {
  std::string lit;
  for (char c : name) {
    // Quotes and backslashes are escaped for the filter's string literal first, and the whole
    // expression is then escaped for the URL. Without the first step a quote in a name would end
    // the literal early.
    if (c == '"' || c == '\\') lit += '\\';
    lit += c;
  }
  return "where=" + http::QueryEscape("Name==\"" + lit + "\"");
}

// Returns "YYYY-MM-DD" for the "/Date(ms+zone)/" form, or "" if that form is malformed or not
// after 1970 began. Other text is cut to its first ten characters, so "2025-02-19T00:00:00" gives
// "2025-02-19".
std::string ParseXeroDate(const std::string& s) {
  if (s.empty()) return "";
  constexpr std::string_view kPrefix = "/Date(";
  if (s.rfind(kPrefix, 0) == 0) {
    // The digits end at the zone offset or the closing bracket, and the offset itself is ignored.
    // A negative time has its "-" right after the prefix, so it gives "".
    size_t end = s.find_first_of("+-)", kPrefix.size());
    if (end == std::string::npos || end == kPrefix.size()) return "";
    std::string digits = s.substr(kPrefix.size(), end - kPrefix.size());
    // The length limit keeps stoll from overflowing.
    if (digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return "";
    long long ms = std::stoll(digits);
    if (ms <= 0) return "";
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // Read as UTC, so the machine's time zone cannot move the day: 1740000000000 ms gives
    // 2025-02-19.
    gmtime_r(&secs, &tm);
    char buf[40];  // room for any three ints, so the compiler sees no truncation
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
  }
  return s.size() < 10 ? s : s.substr(0, 10);
}

std::string InvoiceJSON(const Invoice& inv) {
  // The ordered JSON type writes keys in the order they are set, so equal invoices give identical
  // text.
  ojson p;
  p["Type"] = "ACCREC";
  p["Contact"] = ojson{{"Name", inv.contactName}};
  p["Date"] = inv.date;
  p["DueDate"] = inv.dueDate;
  if (!inv.reference.empty()) p["Reference"] = inv.reference;
  p["Status"] = "AUTHORISED";
  p["LineAmountTypes"] = "Exclusive";
  ojson line;
  line["Description"] = inv.description;
  line["Quantity"] = 1;
  line["UnitAmount"] = amount(inv.cents);
  // An empty account code falls back to "200" for sales; bills use "400".
  line["AccountCode"] = inv.accountCode.empty() ? "200" : inv.accountCode;
  line["TaxType"] = "NONE";
  p["LineItems"] = ojson::array({line});
  ojson w;
  w["Invoices"] = ojson::array({p});
  return w.dump();
}

std::string BillJSON(const Bill& bill) {
  ojson p;
  p["Type"] = "ACCPAY";
  p["Contact"] = ojson{{"Name", bill.contactName}};
  p["Date"] = bill.date;
  // A bill has a single date, which also serves as its due date.
  p["DueDate"] = bill.date;
  if (!bill.reference.empty()) p["Reference"] = bill.reference;
  p["Status"] = "AUTHORISED";
  // gstInclusive decides both this and the line's tax type below; the two must change together, or
  // the amount would be read on the wrong tax basis.
  p["LineAmountTypes"] = bill.gstInclusive ? "Inclusive" : "Exclusive";
  ojson line;
  // The category has no field of its own in this document, so it leads the description: "[Fuel]
  // diesel".
  line["Description"] = bill.category.empty() ? bill.description : "[" + bill.category + "] " + bill.description;
  line["Quantity"] = 1;
  line["UnitAmount"] = amount(bill.cents);
  line["AccountCode"] = bill.accountCode.empty() ? "400" : bill.accountCode;
  line["TaxType"] = bill.gstInclusive ? "INPUT2" : "NONE";
  p["LineItems"] = ojson::array({line});
  ojson w;
  w["Invoices"] = ojson::array({p});
  return w.dump();
}

API::API(Settings s) : s_(std::move(s)) {
  if (!s_.transport) s_.transport = NewCurlTransport();
  // With a limit of 0 the wait in sendLimited could never end.
  if (s_.maxInFlight < 1) s_.maxInFlight = 1;
}

void API::sleep(std::chrono::milliseconds d) {
  // A sleep function in the settings replaces the real wait, so the retry pauses can be observed
  // or skipped.
  if (s_.sleep) s_.sleep(d);
  else std::this_thread::sleep_for(d);
}

std::string API::AuthorizeURL(const std::string& redirectURI, const std::string& scope, const std::string& state,
                              const std::string& codeChallenge) const {
  std::string url = s_.authorizeURL;
  // The configured address may already have a query, in which case the parameters are appended to
  // it.
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += "client_id=" + http::QueryEscape(s_.clientID) + "&code_challenge=" + http::QueryEscape(codeChallenge) +
         "&code_challenge_method=S256&redirect_uri=" + http::QueryEscape(redirectURI) +
         "&response_type=code&scope=" + http::QueryEscape(scope) + "&state=" + http::QueryEscape(state);
  return url;
}

// The redirect address must be the one given to AuthorizeURL, and the verifier the one its code
// challenge was made from. The request is not repeated on failure, since an authorization code is
// meant for a single use.
Tokens API::ExchangeCode(const std::string& code, const std::string& redirectURI, const std::string& verifier) {
  Exchange e;
  e.method = "POST";
  e.url = s_.tokenURL;
  e.timeout = s_.timeout;
  e.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
               {"Authorization", "Basic " + base64(s_.clientID + ":" + s_.clientSecret)},
               {"Accept", "application/json"}};
  e.body = "code=" + http::QueryEscape(code) + "&code_verifier=" + http::QueryEscape(verifier) +
           "&grant_type=authorization_code&redirect_uri=" + http::QueryEscape(redirectURI);
  Answer a = s_.transport->Send(e);
  if (a.status == 0) throw Error("http: " + a.error);
  if (a.status != 200) throw Error("Xero returned " + std::to_string(a.status) + ": " + a.body);
  return parseTokens(a.body);
}

// Sent once, with no retry. Nothing is stored here: the caller has to keep the returned tokens,
// including a refresh token if the answer brings a new one.
Tokens API::Refresh(const std::string& refreshToken) {
  Exchange e;
  e.method = "POST";
  e.url = s_.tokenURL;
  e.timeout = s_.timeout;
  e.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
               {"Authorization", "Basic " + base64(s_.clientID + ":" + s_.clientSecret)},
               {"Accept", "application/json"}};
  e.body = "grant_type=refresh_token&refresh_token=" + http::QueryEscape(refreshToken);
  Answer a = s_.transport->Send(e);
  if (a.status == 0) throw Error("http: " + a.error);
  if (a.status != 200) throw Error("Xero refresh returned " + std::to_string(a.status) + ": " + a.body);
  return parseTokens(a.body);
}

std::vector<Connection> API::Connections(const std::string& accessToken) {
  Exchange e;
  e.url = s_.connectionsURL;
  e.timeout = s_.timeout;
  e.headers = {{"Authorization", "Bearer " + accessToken}, {"Content-Type", "application/json"}};
  Answer a = s_.transport->Send(e);
  if (a.status == 0) throw Error("http: " + a.error);
  if (a.status != 200) throw Error("Xero connections returned " + std::to_string(a.status) + ": " + a.body);
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_array()) throw Error("parse connections: not a JSON array");
  std::vector<Connection> out;
  for (const auto& c : j) {
    // Entries that are not objects are skipped; fields that are missing or not text become empty
    // strings.
    if (!c.is_object()) continue;
    out.push_back({str(c, "id"), str(c, "tenantId"), str(c, "tenantType"), str(c, "tenantName")});
  }
  return out;
}

// Works through the connections as far as the overall deadline allows. Failures throw no Error but
// shorten the result, down to an empty list if the connections cannot be read.
std::vector<Connection> API::RevokeConnections(const std::string& accessToken) {
  using std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + s_.revokeDeadline;
  // The time left for the next request, capped by the per-request timeout; 0 once it is over.
  auto left = [&] {
    auto ms = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // With a 10 s timeout and 3 s left the request gets 3 s; a deadline already past gives 0
    // instead of a negative time.
    return std::clamp(ms, milliseconds(0), s_.timeout);
  };
  std::vector<Connection> revoked;
  Exchange list;
  list.url = s_.connectionsURL;
  list.headers = {{"Authorization", "Bearer " + accessToken}};
  // Zero means the time is up, so it ends the work here and is not passed on as a request timeout.
  if ((list.timeout = left()).count() == 0) return revoked;
  Answer a = s_.transport->Send(list);
  if (a.status == 0) return revoked;
  json j = json::parse(a.body, nullptr, false);
  if (!j.is_array()) return revoked;
  for (const auto& c : j) {
    if (!c.is_object()) continue;
    Exchange del;
    del.method = "DELETE";
    del.url = s_.connectionsURL + "/" + http::PathEscape(str(c, "id"));
    del.headers = list.headers;
    if ((del.timeout = left()).count() == 0) break;
    // An entry is listed once its DELETE gets an HTTP answer. One that got none is left out, and
    // the loop goes on to the next.
    if (s_.transport->Send(del).status != 0)
      revoked.push_back({str(c, "id"), str(c, "tenantId"), str(c, "tenantType"), str(c, "tenantName")});
  }
  return revoked;
}

Answer API::sendLimited(const std::string& tenantID, const Exchange& e) {
  {
    std::unique_lock lk(mu_);
    // Looking up a new tenant creates its count at 0. Test and increment happen under one lock, so
    // two threads cannot both take the last slot.
    cv_.wait(lk, [&] { return inFlight_[tenantID] < s_.maxInFlight; });
    ++inFlight_[tenantID];
  }
  // Sent without the lock, so calls for other tenants, and further ones within the limit, run in
  // parallel.
  Answer a = s_.transport->Send(e);
  {
    std::lock_guard lk(mu_);
    // Counts that reach 0 are removed, so the map holds only tenants with calls running or
    // waiting.
    if (--inFlight_[tenantID] == 0) inFlight_.erase(tenantID);
  }
  // Waiters for all tenants share one condition variable, so waking a single thread might pick one
  // whose tenant is still full.
  cv_.notify_all();
  return a;
}

std::string API::Request(const std::string& accessToken, const std::string& tenantID, const std::string& method,
                         const std::string& path, const std::string& body, const std::string& idempotencyKey) {
  Exchange e;
  e.method = method;
  e.url = s_.apiBase + path;
  e.body = body;
  e.timeout = s_.timeout;
  e.headers = {{"Authorization", "Bearer " + accessToken},
               {"Xero-Tenant-Id", tenantID},
               {"Content-Type", "application/json"},
               {"Accept", "application/json"}};
  // The headers are built once before the loop, so a repeated call carries the same key and the
  // service can recognise it as the same operation.
  if (!idempotencyKey.empty()) e.headers.emplace_back("Idempotency-Key", idempotencyKey);
  std::string last;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Answer a = sendLimited(tenantID, e);
    if (a.status == 0) {
      last = "http: " + a.error;
      // Without an answer it is unknown whether a write took effect, so only a GET is repeated.
      if (method != "GET" || attempt == 2) break;
      sleep(std::chrono::seconds(1LL << attempt));
      continue;
    }
    if (a.status >= 200 && a.status < 300) return a.body;
    last = "xero returned " + std::to_string(a.status) + ": " + a.body;
    // Both statuses are retried for any method. The last attempt leaves here, so no time is spent
    // sleeping before the throw.
    if ((a.status != 429 && a.status != 503) || attempt == 2) break;
    std::chrono::seconds wait = RetryAfter(a.headers.count("retry-after") ? a.headers["retry-after"] : "");
    // Without a usable Retry-After the waits are 1 and then 2 seconds. The tenant's slot is
    // already free again during the sleep.
    if (wait.count() == 0) wait = std::chrono::seconds(1LL << attempt);
    sleep(wait);
  }
  throw Error(last);
}

std::string Client::CreateInvoice(const Invoice& inv, const std::string& idempotencyKey) {
  std::string body = InvoiceJSON(inv);
  std::string answer = withStep("create invoice", [&] {
    return api_.Request(token_, tenant_, "POST", "Invoices", body, idempotencyKey);
  });
  // Outside withStep, so an answer that cannot be read is reported without the "create invoice"
  // prefix.
  return firstID(answer, "Invoices", "InvoiceID", "invoice");
}

// Bills go to the same Invoices path as sales invoices; the "ACCPAY" type in the body tells them
// apart.
std::string Client::CreateBill(const Bill& bill, const std::string& idempotencyKey) {
  std::string body = BillJSON(bill);
  std::string answer =
      withStep("create bill", [&] { return api_.Request(token_, tenant_, "POST", "Invoices", body, idempotencyKey); });
  return firstID(answer, "Invoices", "InvoiceID", "bill");
}

// Looks the name up first and returns that contact's id, so repeated calls do not pile up
// duplicates. The email is used only when a contact is created; a found one is not updated.
std::string Client::CreateContact(const std::string& name, const std::string& email,
                                  const std::string& idempotencyKey) {
  try {
    std::string found = api_.Request(token_, tenant_, "GET", "Contacts?" + ContactWhereQuery(name));
    json j = json::parse(found, nullptr, false);
    if (j.is_object()) {
      auto it = j.find("Contacts");
      if (it != j.end() && it->is_array() && !it->empty() && (*it)[0].is_object()) {
        std::string id = str((*it)[0], "ContactID");
        // A match without an id is no use to the caller, so it leads to creation too.
        if (!id.empty()) return id;
      }
    }
  } catch (const Error&) {
    // A failed lookup falls through to creation.
  }
  ojson c;
  c["Name"] = name;
  if (!email.empty()) c["EmailAddress"] = email;
  ojson w;
  w["Contacts"] = ojson::array({c});
  std::string body = w.dump();
  std::string answer = withStep("create contact", [&] {
    return api_.Request(token_, tenant_, "POST", "Contacts", body, idempotencyKey);
  });
  return firstID(answer, "Contacts", "ContactID", "contact");
}

// Returns nullopt when the answer has no usable first invoice. A refused or failed request, a 404
// included, throws the Error from Request instead.
std::optional<InvoiceDetails> Client::GetInvoice(const std::string& invoiceID) {
  std::string body = api_.Request(token_, tenant_, "GET", "Invoices/" + http::PathEscape(invoiceID));
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) throw Error("parse invoice: not a JSON object");
  auto it = j.find("Invoices");
  if (it == j.end() || !it->is_array() || it->empty() || !(*it)[0].is_object()) return std::nullopt;
  // Refers into j, which must outlive it; the details below are copies.
  const json& o = (*it)[0];
  InvoiceDetails d;
  d.invoiceID = str(o, "InvoiceID");
  d.invoiceNumber = str(o, "InvoiceNumber");
  d.status = str(o, "Status");
  d.type = str(o, "Type");
  d.reference = str(o, "Reference");
  d.dateString = str(o, "DateString");
  // Date fields are passed on as received; turning "/Date(...)/" into a day is left to
  // ParseXeroDate.
  d.date = str(o, "Date");
  d.dueDate = str(o, "DueDate");
  // A Total that is missing or not a number leaves the field at its default.
  if (auto t = o.find("Total"); t != o.end() && t->is_number()) d.total = t->get<double>();
  if (auto c = o.find("Contact"); c != o.end() && c->is_object()) {
    d.contactName = str(*c, "Name");
    d.contactNumber = str(*c, "ContactNumber");
    d.taxNumber = str(*c, "TaxNumber");
  }
  return d;
}

}  // namespace xero
