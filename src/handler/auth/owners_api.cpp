// The owner JSON API.
#include "handler/auth/owners_api.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "handler/auth/passwords.h"
#include "handler/auth/register.h"
#include "handler/input.h"
#include "handler/json.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// A stored time as RFC 3339 in UTC, with a fraction only when it is not zero.
std::string ownersApiRfc3339(std::string_view stored) {
  auto t = store::ParseTime(stored);
  // A value that cannot be parsed is passed through unchanged instead of failing the whole
  // response.
  if (!t) return std::string(stored);
  // floor rounds down even before 1970, so micros stays within 0 to 999999: a quarter second
  // before the epoch gives -1 second and 750000 microseconds.
  auto secs = std::chrono::floor<std::chrono::seconds>(*t);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*t - secs).count();
  std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (micros) {
    // Adding 1000000 and dropping the leading 1 keeps the zeros in front: 45000 becomes 1045000,
    // then 045000, and after trimming .045.
    std::string frac = std::to_string(1000000 + micros).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out + "Z";
}

// scanOwner reads these by position, so a change in order or number here needs the same change in
// its Scan call.
constexpr std::string_view kOwnerColumns =
    "id::text, email, full_name, phone, nzbn, created_at::text, updated_at::text";

// The record as the API writes it: the columns read, and the fixed empty values of the rest.
nlohmann::ordered_json scanOwner(store::Row& row) {
  std::string id, email, name, created, updated;
  // These two may be null in the table; a null leaves the key out of the reply rather than writing
  // an empty value.
  std::optional<std::string> phone, nzbn;
  row.Scan(id, email, name, phone, nzbn, created, updated);
  // ordered_json keeps insertion order, so the assignments below fix the order of keys in the
  // reply.
  nlohmann::ordered_json j;
  j["id"] = id;
  j["email"] = email;
  j["full_name"] = name;
  if (phone) j["phone"] = *phone;
  if (nzbn) j["nzbn"] = *nzbn;
  j["country"] = "";
  j["tax_type"] = "";
  j["tax_rate_pct"] = 0;
  j["totp_enabled"] = false;
  j["email_alias"] = "";
  j["created_at"] = ownersApiRfc3339(created);
  j["updated_at"] = ownersApiRfc3339(updated);
  j["account_type"] = "";
  j["pm_directory_listed"] = false;
  return j;
}

// The body's object, with its keys found by exact name first, then without regard to case.
struct Body {
  nlohmann::json j;
  // Returns a pointer into j, so the result must not outlive this Body. j iterates in key order,
  // which decides between several inexact matches: a search for email in a body with Email and
  // EMAIL takes EMAIL, as capitals sort first.
  const nlohmann::json* find(std::string_view key) const {
    if (auto it = j.find(key); it != j.end()) return &*it;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      // std::equal is given only the start of key, so the equal sizes must be checked first to
      // keep it in bounds.
      if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(),
                                               [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return &*it;
    }
    return nullptr;
  }
  // Throws on a value of the wrong type; absent and null are nothing.
  std::optional<std::string> text(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) throw std::invalid_argument("not a string");
    return v->get<std::string>();
  }
};

std::optional<Body> readBody(const http::Request& req) {
  try {
    auto j = nlohmann::json::parse(req.body);
    if (!j.is_object() && !j.is_null()) return std::nullopt;
    // A body of null counts as an empty object, so it reaches the missing-field answer (422) and
    // not the invalid JSON one (400).
    return Body{j.is_null() ? nlohmann::json::object() : std::move(j)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The account's phone and business number as the reader bounds them.
std::optional<input::Refusal> checkContact(const std::optional<std::string>& phone,
                                           const std::optional<std::string>& nzbn) {
  return input::Check{}.Text({"phone", "Phone", input::kPhoneChars}, phone).Text({"nzbn", "NZBN", 20}, nzbn).refusal();
}

}  // namespace

void RegisterOwner(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().RegistrationsEnabled || h.cfg().IsSelfHosted()) {
    writeJSONError(res, 403, "registrations are currently closed");
    return;
  }
  auto body = readBody(req);
  std::optional<std::string> email, name, password, phone, nzbn;
  try {
    // A body that could not be read joins the wrong-type case, so both get the same 400.
    if (!body) throw std::invalid_argument("json");
    email = body->text("email"), name = body->text("full_name"), password = body->text("password");
    phone = body->text("phone"), nzbn = body->text("nzbn");
  } catch (const std::exception&) {
    writeJSONError(res, 400, "invalid JSON");
    return;
  }
  NewAccount a;
  a.email = auth::normalizeEmail(email.value_or(""));
  a.fullName = std::string(auth::trimSpace(name.value_or("")));
  // This also guarantees that password holds a value, which the dereferences further down rely on.
  // The password is not trimmed, unlike the name.
  if (a.email.empty() || a.fullName.empty() || password.value_or("").empty()) {
    writeJSONError(res, 422, "email, full_name, and password required");
    return;
  }
  if (!auth::isValidEmail(a.email)) {
    writeJSONError(res, 422, "Please enter a valid email address");
    return;
  }
  // size() counts bytes, so an accented letter in UTF-8 uses up two or more of the limit.
  if (a.fullName.size() > auth::kMaxNameBytes) {
    writeJSONError(res, 422, auth::kNameTooLong);
    return;
  }
  if (auto r = checkContact(phone, nzbn)) return input::writeRefusal(res, *r);
  if (auto msg = auth::validatePassword(*password)) {
    writeJSONError(res, 422, *msg);
    return;
  }
  std::string token;
  try {
    a.passwordHash = hashPassword(*password);
    token = auth::randomToken();
  } catch (const std::exception&) {
    writeJSONError(res, 500, "could not hash password");
    return;
  }
  // The record gets only the hash; the token itself is kept for the verification email at the end.
  a.tokenHash = auth::sha256Hex(token);
  a.termsAgreed = false;
  a.phone = phone;
  a.nzbn = nzbn;
  // An address held in another letter case is taken too (the unique key alone compares exactly).
  bool held = false;
  try {
    int one = 0;
    held = h.DB->QueryRowNoRLS("SELECT 1 FROM owners WHERE lower(email) = $1", {a.email}).TryScan(one);
  } catch (const std::exception&) {
    // A failed lookup is not treated as taken; insertNewOwner can still report EmailTaken itself,
    // and both ways end in the same 409.
    held = false;
  }
  InsertResult r = held ? InsertResult{Inserted::EmailTaken, ""} : insertNewOwner(*h.DB, h.clock(), a);
  if (r.outcome == Inserted::EmailTaken) {
    writeJSONError(res, 409, "Email already registered");
    return;
  }
  nlohmann::ordered_json owner;
  try {
    // Any other outcome is thrown so that it shares the log entry and 500 of a failed read.
    if (r.outcome != Inserted::Created) throw std::runtime_error("insert failed");
    h.DB->WithOwnerRead(r.ownerID, [&](store::Querier& q) {
      auto row = q.QueryRow("SELECT " + std::string(kOwnerColumns) + " FROM owners WHERE id = $1::uuid", {r.ownerID});
      owner = scanOwner(row);
    });
  } catch (const std::exception& e) {
    logging::Error("RegisterOwner: insert", {{"err", e.what()}});
    writeJSONError(res, 500, "Database error");
    return;
  }
  startVerificationEmail(h, a.email, token);
  writeOrderedJSON(res, 201, owner);
}

void GetMe(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.ctx.ownerID;
  nlohmann::ordered_json owner;
  try {
    h.DB->WithOwnerRead(id, [&](store::Querier& q) {
      auto row = q.QueryRow("SELECT " + std::string(kOwnerColumns) + " FROM owners WHERE id = $1::uuid", {id});
      owner = scanOwner(row);
    });
  } catch (const store::NotFound&) {
    // Handlers are tried in order, so this one has to precede the std::exception handler, or a
    // missing owner would be answered with 500.
    writeJSONError(res, 404, "owner not found");
    return;
  } catch (const std::exception& e) {
    logging::Error("GetMe: read", {{"owner", id}, {"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  writeOrderedJSON(res, 200, owner);
}

void UpdateMe(Handler& h, http::Request& req, http::Response& res) {
  auto body = readBody(req);
  std::optional<std::string> name, phone, nzbn;
  try {
    if (!body) throw std::invalid_argument("json");
    name = body->text("full_name"), phone = body->text("phone"), nzbn = body->text("nzbn");
  } catch (const std::exception&) {
    writeJSONError(res, 400, "invalid JSON");
    return;
  }
  // A name of spaces only trims to empty and is refused like an absent one.
  const std::string fullName(auth::trimSpace(name.value_or("")));
  if (fullName.empty()) {
    writeJSONError(res, 422, "full_name required");
    return;
  }
  if (fullName.size() > auth::kMaxNameBytes) {
    writeJSONError(res, 422, auth::kNameTooLong);
    return;
  }
  if (auto r = checkContact(phone, nzbn)) return input::writeRefusal(res, *r);
  const std::string id = req.ctx.ownerID;
  nlohmann::ordered_json owner;
  try {
    h.DB->WithOwner(id, [&](store::Querier& q) {
      // One statement writes and reads back, RETURNING the same columns scanOwner expects. phone
      // and nzbn are set even when absent from the body, so a request with full_name alone clears
      // both; the email is left as it is.
      auto row = q.QueryRow(
          "UPDATE owners SET full_name = $2, phone = $3, nzbn = $4, updated_at = $5 WHERE id = $1::uuid "
          "RETURNING " +
              std::string(kOwnerColumns),
          {id, fullName, phone, nzbn, store::FormatTime(h.clock().Now())});
      owner = scanOwner(row);
    });
  } catch (const store::NotFound&) {
    writeJSONError(res, 404, "owner not found");
    return;
  } catch (const std::exception& e) {
    logging::Error("UpdateMe: update", {{"owner", id}, {"err", e.what()}});
    writeJSONError(res, 500, "database error");
    return;
  }
  writeOrderedJSON(res, 200, owner);
}

}  // namespace handler
