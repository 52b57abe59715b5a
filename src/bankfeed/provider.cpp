// The bank-provider registry, typed errors and the self-hosted placeholder.
#include "bankfeed/provider.h"

#include <algorithm>

#include "jurisdiction/config.h"
#include "store/store.h"

namespace bankfeed {
namespace {

// Keeps the name-to-provider map that bank clients are looked up in, and holds the error and date
// helpers they share. The map is a function-local static, built on first use, so registration from
// another static initialiser would also find it ready. Register adds to it, ResetRegistry empties
// it, and Get and ForCountry hand out shared pointers that keep a provider alive after it is
// replaced. No lock is taken, so writes must be finished before threads read.
std::map<std::string, std::shared_ptr<const Provider>, std::less<>>& registry() {
  static std::map<std::string, std::shared_ptr<const Provider>, std::less<>> r;
  return r;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

Error ErrUnauthorized() { return Error(std::string(kAkahuUnauthorized), ErrorCode::Unauthorized); }

bool IsUnauthorized(const std::exception& e) {
  // A dynamic_cast on the pointer gives null for exceptions of other types, so those count as not
  // unauthorized; the message text plays no part.
  auto* b = dynamic_cast<const Error*>(&e);
  return b && b->code() == ErrorCode::Unauthorized;
}

Error Wrap(std::string_view prefix, const std::exception& cause) {
  auto* b = dynamic_cast<const Error*>(&cause);
  return Error(std::string(prefix) + cause.what(), b ? b->code() : ErrorCode::Other);
}

void Register(std::shared_ptr<const Provider> p) {
  if (!p) return;
  // std::move only casts here: p is emptied inside the assignment, after Name() has supplied the
  // key.
  registry()[p->Name()] = std::move(p);
}

std::shared_ptr<const Provider> Get(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<const Provider>> ForCountry(std::string_view code) {
  std::vector<std::shared_ptr<const Provider>> out;
  for (const auto& [name, p] : registry()) {  // map order: by name
    const auto countries = p->Countries();
    if (std::find(countries.begin(), countries.end(), code) != countries.end()) out.push_back(p);
  }
  return out;
}

void ResetRegistry() { registry().clear(); }

std::vector<BankTxn> Stub::FetchTransactions(const Context&, const std::string&, const std::string&, TimePoint) const {
  throw Error("bankprovider " + Quote(name_) +
              " is proxy-only: call /api/license/proxy/cdr/sync instead of the provider directly");
}

AccountInfo Stub::VerifyAndGetAccount(const Context&, const std::string&, const std::string&) const {
  throw Error("bankprovider " + Quote(name_) + " is proxy-only");
}

void RegisterSelfHostedPlaceholders() {
  Register(std::make_shared<Stub>("cdr", "NZ Open Banking (CDR)", std::vector<std::string>{"NZ"}));
  Register(std::make_shared<Stub>("asb", "ASB", std::vector<std::string>{"NZ"}));
}

std::string RFC3339(TimePoint t) {
  // Floor rather than truncation keeps instants before 1970 right: half a second before the epoch
  // becomes 1969-12-31T23:59:59Z.
  auto s = std::chrono::floor<std::chrono::seconds>(t);
  auto day = std::chrono::floor<std::chrono::days>(s);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{s - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), long(hms.hours().count()), long(hms.minutes().count()),
                long(hms.seconds().count()));
  return buf;
}

std::optional<TimePoint> ParseRFC3339(std::string_view s) {
  // 20 is the length of the shortest accepted form, such as 2024-02-01T00:00:00Z.
  if (s.size() < 20 || s[10] != 'T') return std::nullopt;
  // A numeric offset takes the last six characters: in "+13:00" the sign is sixth from the end and
  // the colon third, which makes at least 25 characters in all.
  const bool zoned = s.back() == 'Z' || s.back() == 'z' ||
                     (s.size() >= 25 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-') && s[s.size() - 3] == ':');
  if (!zoned) return std::nullopt;
  return store::ParseTime(s);
}

std::string NZDate(TimePoint t) {
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  return nz.DateText(t);
}

}  // namespace bankfeed
