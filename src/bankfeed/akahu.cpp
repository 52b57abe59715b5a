// Akahu client over libcurl.
#include "bankfeed/akahu.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "bankfeed/http.h"
#include "model/money.h"
#include "store/store.h"

namespace bankfeed {
namespace {

using json = nlohmann::json;

// A missing, null or non-string member reads as empty, so one odd field doesn't throw and lose the
// whole listing.
std::string str(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Trailing slashes go because get joins the base to paths that begin with one; "/v1/" plus
// "/accounts" would otherwise double it.
AkahuClient::AkahuClient(std::string appToken, std::string userToken, std::string baseURL)
    : appToken_(std::move(appToken)), userToken_(std::move(userToken)), baseURL_(std::move(baseURL)) {
  while (!baseURL_.empty() && baseURL_.back() == '/') baseURL_.pop_back();
}

std::optional<std::string> AkahuClient::get(const std::string& path) const {
  HttpRequest r;
  // A path with a leading slash is joined to the base URL; other text is taken as a full URL, as
  // cursor links may be. Both tokens go out with either form, so the origin of a link must be
  // checked before it gets here.
  r.url = !path.empty() && path.front() == '/' ? baseURL_ + path : path;
  r.timeout = timeout;
  r.headers = {{"Authorization", "Bearer " + userToken_}, {"X-Akahu-ID", appToken_}, {"Accept", "application/json"}};
  HttpResponse a = Send(ctx, r);
  // Status 0 stands for a request that got no HTTP answer, such as a timeout; the reason is then
  // in error.
  if (a.status == 0) throw Error("akahu: request: " + a.error);
  if (a.status == 200) return std::move(a.body);
  if (a.status == 204) return std::nullopt;
  if (a.status == 401 || a.status == 403) throw ErrUnauthorized();
  throw Error("akahu: unexpected status " + std::to_string(a.status) + " for " + r.url);
}

std::vector<AkahuAccount> AkahuClient::ListAccounts() const {
  std::vector<AkahuAccount> out;
  auto body = get("/accounts");
  if (!body) return out;
  json j;
  try {
    j = json::parse(*body);
  } catch (const std::exception& e) {
    throw Error(std::string("akahu: decode: ") + e.what());
  }
  if (!j.is_object()) throw Error("akahu: decode: not an object");
  auto items = j.find("items");
  // No items is an empty account list, but items of another type is an error.
  if (items == j.end() || items->is_null()) return out;
  if (!items->is_array()) throw Error("akahu: decode: items is not a list");
  for (const auto& a : *items) {
    if (!a.is_object()) continue;
    out.push_back({str(a, "_id"), str(a, "name"), str(a, "type"), str(a, "status")});
  }
  return out;
}

// Fetches the full list on every call and compares ids exactly. The failure message lists the ids
// that would have worked.
std::string AkahuClient::GetAccountName(const std::string& accountID) const {
  auto accounts = ListAccounts();
  for (const auto& a : accounts)
    if (a.ID == accountID) return a.Name;
  if (accounts.empty()) throw Error("no accounts found for this user token");
  std::string ids;
  for (const auto& a : accounts) ids += (ids.empty() ? "" : ", ") + a.ID;
  throw Error("account " + Quote(accountID) + " not found in this Akahu connection; available: " + ids);
}

// Collects lines page by page in the order received. An exception from a later page discards those
// already gathered, so a caller doesn't mistake part of a listing for all of it.
std::vector<AkahuTxn> AkahuClient::ListTransactions(const std::string& accountID, const std::string& startDate) const {
  std::vector<AkahuTxn> out;
  const std::string origin = Origin(baseURL_);
  std::string path = "/accounts/" + Escape(accountID) + "/transactions?start=" + Escape(startDate);
  for (int page = 0; !path.empty(); ++page) {
    // Checked before the request, so page 101 is not fetched; a cursor that circles back on itself
    // ends here too.
    if (page == kMaxPages) throw Error("akahu: more than " + std::to_string(kMaxPages) + " pages of transactions");
    auto body = get(path);
    path.clear();
    if (!body) break;
    json j;
    try {
      j = json::parse(*body);
    } catch (const std::exception& e) {
      throw Error(std::string("akahu: decode: ") + e.what());
    }
    if (!j.is_object()) throw Error("akahu: decode: not an object");
    // Unlike in ListAccounts, a page without an items list counts as empty and its cursor is still
    // followed.
    if (auto items = j.find("items"); items != j.end() && items->is_array()) {
      for (const auto& t : *items) {
        if (!t.is_object()) continue;
        AkahuTxn x;
        x.ID = str(t, "_id");
        x.AccountID = str(t, "_account");
        x.Hash = str(t, "hash");
        x.Date = str(t, "date");
        x.Description = str(t, "description");
        // A missing or non-numeric amount leaves the default of 0.
        if (auto a = t.find("amount"); a != t.end() && a->is_number()) x.Amount = a->get<double>();
        x.Type = str(t, "type");
        if (auto m = t.find("meta"); m != t.end() && m->is_object()) {
          x.Particulars = str(*m, "particulars");
          x.Code = str(*m, "code");
          x.Reference = str(*m, "reference");
        }
        out.push_back(std::move(x));
      }
    }
    auto cur = j.find("cursor");
    if (cur == j.end() || !cur->is_object()) break;
    std::string next = str(*cur, "next");
    if (next.empty()) break;
    // A next link elsewhere than the API itself would carry the user's token away from Akahu.
    if (next.front() != '/' && Origin(next) != origin)
      throw Error("akahu: cursor points outside " + origin + ": " + next);
    path = next;
  }
  return out;
}

// Goes through decimal text because 1.005 * 100 falls just below 100.5 in binary and would round
// to 100, while the text "1.005" reads as 101.
std::optional<std::int32_t> AkahuAmountCents(double amount, const std::string& type) {
  if (!std::isfinite(amount)) return std::nullopt;
  // Fixed notation writes out every place: 1e300 takes 301 digits, and the tiniest doubles need
  // over 320 characters.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  auto cents = model::ParseMoneyCents(std::string_view(buf, static_cast<size_t>(end - buf)));
  if (!cents) return std::nullopt;
  std::int64_t c = *cents;
  // Taking the absolute value first makes 12.5 and -12.5 both -1250 for a debit.
  if (type == "DEBIT" || type == "TAX") c = -std::llabs(c);
  if (c > std::numeric_limits<std::int32_t>::max() || c < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  return static_cast<std::int32_t>(c);
}

std::string parseAkahuDate(const std::string& text) {
  std::string s = text;
  // Drops a zero millisecond part before parsing; the fallback below still cuts the text as it was
  // given.
  if (auto p = s.find(".000Z"); p != std::string::npos) s.replace(p, 5, "Z");
  if (auto t = ParseRFC3339(s)) return NZDate(*t);
  return text.size() < 10 ? text : text.substr(0, 10);
}

}  // namespace bankfeed
