// Address look-up endpoints and the postcode back-fill worker's interface.
#include "handler/properties/address.h"

#include <openssl/crypto.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "council/council.h"
#include "handler/helpers.h"
#include "handler/json.h"
#include "handler/properties/property_data.h"
#include "jurisdiction/context.h"
#include "nzpost/client.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "shclient/client.h"
#include "store/store.h"
#include "templates/properties/property_data.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Answers address look-ups as JSON, or as an HTML panel for property data, and hands address rows
// to an outside worker that sends back postcodes. A suggestion request goes to the Australian
// table, or to the local New Zealand table with the remote client as fallback, and local hits get
// missing postcodes filled in under a time budget. Postcodes learned while answering are written
// to linz_addresses by background tasks, so a response doesn't wait for them. The worker endpoints
// share one token check and use claimed_at and dpid on those rows to track what is handed out and
// what is done.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
  // With only whitespace both searches give npos, so that case is answered before the length is
  // worked out. For " ab " b is 1 and e is 2, which gives substr(1, 2), "ab".
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

void answerRaw(http::Response& res, std::string body) {
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.body = std::move(body);
}

// The trailing newline is added here and by the other list answers; the empty "[]" answers go
// without it.
void answerSuggestions(http::Response& res, const std::vector<linz::AddressSuggestion>& list) {
  answerRaw(res, linz::SuggestionsJSON(list) + "\n");
}

// Australian suggestions from the national address file.
void suggestGNAF(Handler& h, http::Response& res, const std::string& q) {
  // The array is built in a string and sent only at the end, so a query that fails halfway is
  // answered with "[]" and not with a cut-off list.
  std::string out = "[";
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT gnaf_pid, COALESCE(number_first, '') || ' ' || street_name || ' ' || COALESCE(street_type, '') || ', ' || "
        "locality_name || ' ' || state || ' ' || COALESCE(postcode, ''), "
        "COALESCE(number_first, '') || ' ' || street_name || ' ' || COALESCE(street_type, ''), locality_name, state, "
        "COALESCE(postcode, ''), COALESCE(CAST(latitude AS TEXT), ''), COALESCE(CAST(longitude AS TEXT), '') "
        "FROM gnaf_addresses WHERE (COALESCE(number_first, '') || ' ' || street_name || ' ' || COALESCE(street_type, '') "
        "|| ' ' || locality_name) ILIKE '%' || $1 || '%' LIMIT 10",
        {q});
    bool first = true;
    while (rows.Next()) {
      std::string pid, full, line1, suburb, state, postcode, lat, lng;
      try {
        rows.Scan(pid, full, line1, suburb, state, postcode, lat, lng);
      } catch (const store::ScanError&) {
        // One unreadable row is dropped and the rest are still listed. As first changes only once
        // an object has been added, a dropped first row leaves no stray comma.
        continue;
      }
      nlohmann::ordered_json o;
      o["gnaf_pid"] = pid;
      o["full_address"] = full;
      o["address_line1"] = line1;
      o["suburb"] = suburb;
      o["state"] = state;
      o["postcode"] = postcode;
      // The query turns a NULL coordinate into an empty string, and the member is then left out.
      // Coordinates that are present go out as JSON strings, because the query casts them to text.
      if (!lat.empty()) o["latitude"] = lat;
      if (!lng.empty()) o["longitude"] = lng;
      // Compact output; the replace handler swaps invalid UTF-8 for the replacement character,
      // where the default handler would throw and lose the whole answer.
      out += (first ? "" : ",") + o.dump(-1, ' ', false, json::error_handler_t::replace);
      first = false;
    }
  } catch (const std::exception& e) {
    logging::Warn("gnaf suggest: query error", {{"q", q}, {"err", e.what()}});
    return answerRaw(res, "[]");
  }
  answerRaw(res, out + "]\n");
}

}  // namespace

// For Australia one row in gnaf_addresses is enough. Otherwise any of three sources will do, tried
// from cheapest to dearest: a configured Linz client, a linked enrichment client, or rows in the
// local table. A failing check is logged and counts as no data, so callers need not catch
// anything.
bool addressDataAvailable(Handler& h, bool australian) {
  try {
    if (australian) {
      bool any = false;
      h.DB->QueryRowNoRLS("SELECT EXISTS (SELECT 1 FROM gnaf_addresses)", {}).Scan(any);
      return any;
    }
    if (h.Linz) return true;
    // IsLinked is tested for being set before it is called; a client without an address, a key or
    // a confirmed link doesn't count as a source.
    if (h.EnrichClient && !h.EnrichClient->BaseURL.empty() && !h.EnrichClient->MachineKey.empty() &&
        h.EnrichClient->IsLinked && h.EnrichClient->IsLinked())
      return true;
    return linz::HasLocalAddresses(*h.DB);
  } catch (const std::exception& e) {
    logging::Warn("address suggest: address data check", {{"err", e.what()}});
    return false;
  }
}

void UIAddressSuggest(Handler& h, http::Request& req, http::Response& res) {
  const std::string q = trim(req.Query("q"));
  // Without address data there is nothing to suggest: the form says so instead of staying silent.
  if (!addressDataAvailable(h, jurisdiction::IsAU(req.ctx))) {
    res.headers.Set(std::string(kAddressDataHeader), "none");
    return answerRaw(res, "[]");
  }
  // The length is counted in bytes after trimming, so "12 " is too short while "12 A" is searched.
  // This comes after the data check, so even an empty query learns that there is no address data.
  if (q.size() < 3) return answerRaw(res, "[]");
  if (jurisdiction::IsAU(req.ctx)) return suggestGNAF(h, res, q);
  if (!h.Linz) {
    if (h.EnrichClient) return answerSuggestions(res, h.EnrichClient->SuggestAndCache(*h.DB, q));
    return answerRaw(res, "[]");
  }
  if (linz::HasLocalAddresses(*h.DB)) {
    try {
      auto list = linz::SearchLocal(*h.DB, q);
      // An empty local result is not the final answer: control falls through to the remote search
      // below, just as it does after an exception.
      if (!list.empty()) {
        // Only local hits are enriched; results of the remote search are sent as they come.
        enrichSuggestionsWithPostcodes(h, list);
        return answerSuggestions(res, list);
      }
    } catch (const std::exception& e) {
      logging::Warn("address suggest: local search error, falling back to API", {{"q", q}, {"err", e.what()}});
    }
  }
  try {
    answerSuggestions(res, h.Linz->Search(q));
  } catch (const std::exception& e) {
    logging::Warn("address suggest: LINZ error", {{"q", q}, {"err", e.what()}});
    answerRaw(res, "[]");
  }
}

// Fills postcodes into list in place and blocks until the workers are done or the budget has run
// out, whichever is first. Entries whose look-up failed or came too late keep what they had.
void enrichSuggestionsWithPostcodes(Handler& h, std::vector<linz::AddressSuggestion>& list,
                                    std::chrono::milliseconds budget) {
  if (!h.NZPost) return;
  std::vector<size_t> candidates;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Postcode.empty()) candidates.push_back(i);
  // When every entry has a postcode, a short list is still looked up for entries without a DPID,
  // so that their stored rows can gain one. Two complete hits with DPID 0 give two look-ups; four
  // such hits give none.
  if (candidates.empty() && list.size() <= 3)
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].DPID == 0) candidates.push_back(i);
  if (candidates.empty()) return;

  // Shared with the lookup tasks, which may outlive this call when the budget runs out.
  struct State {
    // Guards queue, postcodes and running once the workers have started; addresses is filled
    // before that and not changed afterwards.
    std::mutex mu;
    std::condition_variable cv;
    std::deque<size_t> queue;
    std::vector<std::string> addresses;
    std::vector<std::string> postcodes;  // "" until found
    int running = 0;
  };
  auto st = std::make_shared<State>();
  st->queue.assign(candidates.begin(), candidates.end());
  st->addresses.resize(list.size());
  st->postcodes.resize(list.size());
  for (size_t i : candidates) st->addresses[i] = list[i].FullAddress;
  // The ids are copied because a worker may still run after the caller's list is gone. For the
  // same reason the workers hold no reference to list.
  std::vector<std::int64_t> ids(list.size());
  for (size_t i = 0; i < list.size(); ++i) ids[i] = list[i].AddressID;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  auto postal = h.NZPost;
  store::Store* db = h.DB;
  // At most three workers and never more than there are entries: two candidates start two workers,
  // ten start three that share the queue.
  const int workers = static_cast<int>(std::min<size_t>(3, candidates.size()));
  // Set before the first worker starts. Otherwise a quick worker could count down first, or the
  // wait below could see 0 and return at once.
  st->running = workers;
  for (int w = 0; w < workers; ++w) {
    runtime::Go("handler/address:postcode", [st, postal, db, deadline, ids] {
      for (;;) {
        size_t i;
        std::string address;
        {
          std::lock_guard lock(st->mu);
          // Leaving the loop here also ends the scope of this lock, which must be free before the
          // worker locks mu again to sign off. The deadline is checked before each entry, so no
          // new look-up begins after it.
          if (st->queue.empty() || std::chrono::steady_clock::now() >= deadline) break;
          i = st->queue.front();
          st->queue.pop_front();
          address = st->addresses[i];
        }
        try {
          auto found = postal->Suggest(address, 1, deadline);
          // No match, or a match without a postcode, moves on to the next queued entry; this one
          // stays blank.
          if (found.empty()) continue;
          auto d = postal->Details(found[0].DPID, deadline);
          if (d.Postcode.empty()) continue;
          {
            std::lock_guard lock(st->mu);
            st->postcodes[i] = d.Postcode;
          }
          // Only a positive id can name a stored row. The write runs as a task of its own, so a
          // slow database doesn't use up the time left for look-ups.
          if (ids[i] > 0) {
            runtime::Go("handler/address:postcode-backfill", [db, id = ids[i], d] {
              try {
                db->ExecNoRLS(
                    "UPDATE linz_addresses SET postcode = $2, dpid = $3, meshblock = $4 WHERE address_id = $1",
                    {id, d.Postcode, d.DPID, d.Meshblock});
              } catch (const std::exception&) {
              }
            });
          }
        } catch (const std::exception&) {
          // This suggestion stays as it was.
        }
      }
      std::lock_guard lock(st->mu);
      --st->running;
      st->cv.notify_all();
    });
  }
  std::unique_lock lock(st->mu);
  // Wakes when the last worker signs off or at the deadline. The lock is held again on return, so
  // the copying below can't collide with a worker that is still storing a postcode.
  st->cv.wait_until(lock, deadline, [&] { return st->running == 0; });
  for (size_t i = 0; i < list.size(); ++i)
    if (!st->postcodes[i].empty()) list[i].Postcode = st->postcodes[i];
}

void UIAddressNZPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string q = trim(req.Query("q"));
  // Too short a query, an Australian request and a missing postal client all give an empty list
  // with status 200, so the form needs no error case.
  if (q.size() < 3 || jurisdiction::IsAU(req.ctx) || !h.NZPost) return answerRaw(res, "[]");
  std::vector<nzpost::SuggestResult> found;
  try {
    found = h.NZPost->Suggest(q, 10);
  } catch (const std::exception& e) {
    logging::Warn("nzpost suggest: error", {{"q", q}, {"err", e.what()}});
    return answerRaw(res, "[]");
  }
  std::string out = "[";
  for (size_t i = 0; i < found.size(); ++i) {
    nlohmann::ordered_json o;
    o["dpid"] = found[i].DPID;
    o["full_address"] = found[i].FullAddress;
    o["source_desc"] = found[i].SourceDesc;
    out += (i ? "," : "") + o.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  answerRaw(res, out + "]\n");
}

// Unlike the suggestion list, this reports failures by status: 400 for a bad DPID, 503 without a
// postal client and 502 when the look-up fails.
void UIAddressNZPostDetails(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Query("dpid");
  std::int64_t dpid = 0;
  // Eighteen digits always fit a signed 64-bit number, so stoll below can't overflow. The digit
  // test refuses signs and spaces, and "0" passes it but is refused by the check for dpid <= 0.
  bool ok = !raw.empty() && raw.size() <= 18;
  for (char c : raw) ok = ok && c >= '0' && c <= '9';
  if (ok) dpid = std::stoll(raw);
  if (!ok || dpid <= 0) return writeJSONError(res, 400, "Invalid DPID");
  if (!h.NZPost) return writeJSONError(res, 503, "Postal lookup is not configured");
  nzpost::AddressDetail d;
  try {
    d = h.NZPost->Details(dpid);
  } catch (const std::exception& e) {
    logging::Warn("nzpost details: error", {{"dpid", raw}, {"err", e.what()}});
    return writeJSONError(res, 502, "NZ Post lookup failed");
  }
  if (!d.Postcode.empty()) {
    // The task works on its own copy of d, since the handler may have returned by the time it
    // runs.
    runtime::Go("handler/address:219", [db = h.DB, d] {
      try {
        // First fills rows already known by this DPID, touching only those whose postcode is
        // missing, empty or 'NONE', so a stored postcode is not overwritten.
        if (d.DPID > 0)
          db->ExecNoRLS(
              "UPDATE linz_addresses SET postcode = $2, dpid = $1 WHERE dpid = $1 AND "
              "(postcode IS NULL OR postcode = '' OR postcode = 'NONE')",
              {d.DPID, d.Postcode});
      } catch (const std::exception&) {
      }
      // Then looks for one row by the start of its address and its town, which reaches rows that
      // have no DPID yet. It has its own try, so a failure of the first update doesn't prevent it.
      try {
        if (!d.AddressLine1.empty() && !d.CityTown.empty())
          db->ExecNoRLS(
              "UPDATE linz_addresses SET postcode = $3, dpid = $4 WHERE address_id = (SELECT address_id FROM "
              "linz_addresses WHERE full_address ILIKE $1 || '%' AND town_city = $2 AND "
              "(postcode IS NULL OR postcode = '' OR postcode = 'NONE') LIMIT 1)",
              {d.AddressLine1, d.CityTown, d.Postcode, d.DPID});
      } catch (const std::exception&) {
      }
    });
  }
  json o = json::object();  // members in alphabetical order
  o["address_line1"] = d.AddressLine1;
  o["city"] = d.CityTown;
  o["deliverable"] = d.Deliverable == "Y";
  o["dpid"] = d.DPID;
  o["full_address"] = d.AddressLine1 + ", " + d.Suburb + ", " + d.CityTown + " " + d.Postcode;
  o["latitude"] = d.Latitude();
  o["longitude"] = d.Longitude();
  o["meshblock"] = d.Meshblock;
  o["parcel_id"] = d.ParcelID;
  o["postcode"] = d.Postcode;
  o["road_name"] = d.RoadName;
  o["road_suffix"] = d.RoadSuffixName;
  o["road_type"] = d.RoadTypeName;
  o["street_alpha"] = d.StreetAlpha;
  o["street_number"] = d.StreetNumber;
  o["suburb"] = d.Suburb;
  o["unit_type"] = d.UnitType;
  o["unit_value"] = d.UnitValue;
  writeJSON(res, 200, o);
}

void UIAddressEnrich(Handler& h, http::Request& req, http::Response& res) {
  const std::string address = trim(req.Query("address")), suburb = trim(req.Query("suburb")),
                    city = trim(req.Query("city"));
  res.status = 200;
  // A suburb alone is not enough for a look-up; an address or a city must be given.
  if (address.empty() && city.empty()) return answerRaw(res, "{}");
  logging::Debug("address-enrich: lookup", {{"address", address}, {"suburb", suburb}, {"city", city}});
  std::optional<council::PropertyData> d;
  if (h.Council)
    d = h.Council->Enrich(address, suburb, city, std::chrono::steady_clock::now() + std::chrono::seconds(6));
  // The Accept header picks the form: an HTML panel when it names text/html, JSON otherwise.
  // Without data the panel's body is empty and the JSON is "{}", both with status 200.
  if (req.Header("Accept").find("text/html") != std::string::npos) {
    res.headers.Set("Content-Type", "text/html; charset=utf-8");
    res.body.clear();
    if (!d) return;
    html::Html b;
    html::PropertyEnrichPanel(b, req.ctx, toPanelData(*d));
    res.body = b.str();
    return;
  }
  if (!d) return answerRaw(res, "{}");
  answerRaw(res, council::ToJSON(*d) + "\n");
}

// ---- the postcode back-fill worker ----

std::string postcodeWorkerToken(const Handler& h) {
  // The token is computed from the server's secret key and a fixed label, so it is stored nowhere.
  // Changing either one changes the token the worker has to send.
  return runtime::Hex(auth::HmacSHA256(h.cfg().SecretKey, "postcode-api"));
}

namespace {

bool internalAPIAuth(const Handler& h, std::string_view token) {
  // An empty secret key refuses every token, because a token made from an empty key could be
  // worked out by anyone.
  if (token.empty() || h.cfg().SecretKey.empty()) return false;
  const std::string want = postcodeWorkerToken(h);
  // The sizes are compared first because CRYPTO_memcmp reads want.size() bytes from both sides.
  // Its running time doesn't depend on where the bytes differ.
  return token.size() == want.size() && CRYPTO_memcmp(token.data(), want.data(), want.size()) == 0;
}

std::string bearer(const http::Request& req) {
  const std::string a = req.Header("Authorization");
  // The scheme is matched exactly, with its capital and its space; 7 is the length of that prefix.
  // Any other header gives an empty token, and the callers then try their second source.
  return a.rfind("Bearer ", 0) == 0 ? a.substr(7) : std::string();
}

void plain(http::Response& res, int status, std::string_view text) {
  res.status = status;
  res.headers.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(text);
}

}  // namespace

// Hands out the next batch of addresses without a DPID and marks them as claimed in the same
// statement.
void UIPostcodeNext(Handler& h, http::Request& req, http::Response& res) {
  std::string token = bearer(req);
  if (token.empty()) token = req.Query("secret");
  if (!internalAPIAuth(h, token)) return plain(res, 403, "Forbidden");
  int n = 5;
  const std::string raw = req.Query("n");
  // At most two digits, so stoi can't overflow. A value outside 1 to 20 is not clamped but falls
  // back to 5: "20" gives 20, while "25", "0" and "007" give 5.
  if (!raw.empty() && raw.size() <= 2 && raw.find_first_not_of("0123456789") == std::string::npos) {
    int v = std::stoi(raw);
    if (v >= 1 && v <= 20) n = v;
  }
  const auto now = h.clock().Now();
  std::string out = "[";
  try {
    // A claim lasts five minutes: a row claimed at 12:00 and never reported on is offered again
    // just after 12:05. SKIP LOCKED lets workers asking at the same moment take different rows
    // instead of waiting for each other.
    auto rows = h.DB->QueryNoRLS(
        "UPDATE linz_addresses SET claimed_at = $2 WHERE address_id IN (SELECT address_id FROM linz_addresses "
        "WHERE dpid IS NULL AND (claimed_at IS NULL OR claimed_at < $3) ORDER BY address_id LIMIT $1 "
        "FOR UPDATE SKIP LOCKED) RETURNING address_id, full_address",
        {n, now, now - std::chrono::minutes(5)});
    bool first = true;
    while (rows.Next()) {
      std::int64_t id = 0;
      std::string full;
      try {
        rows.Scan(id, full);
      } catch (const store::ScanError&) {
        // A row that can't be read is left out of the answer but stays claimed, so it comes up
        // again when its claim runs out.
        continue;
      }
      nlohmann::ordered_json o;
      o["address_id"] = id;
      o["full_address"] = full;
      out += (first ? "" : ",") + o.dump(-1, ' ', false, json::error_handler_t::replace);
      first = false;
    }
  } catch (const std::exception& e) {
    logging::Error("UIPostcodeNext: query failed", {{"err", e.what()}});
    return plain(res, 500, "Database error");
  }
  answerRaw(res, out + "]\n");
}

void UIPostcodeResult(Handler& h, http::Request& req, http::Response& res) {
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
  // and so gets the 400 below. A null "results" is accepted and means no results, but "secret"
  // must be a string, as body.value would throw on another type.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || (body.contains("results") && !body["results"].is_array() && !body["results"].is_null()) ||
      (body.contains("secret") && !body["secret"].is_string()))
    return plain(res, 400, "Bad request");
  std::string token = bearer(req);
  if (token.empty()) token = body.value("secret", std::string());
  if (!internalAPIAuth(h, token)) return plain(res, 403, "Forbidden");
  const auto now = h.clock().Now();
  int updated = 0, failed = 0;
  if (body.contains("results") && body["results"].is_array()) {
    for (const auto& r : body["results"]) {
      if (!r.is_object()) continue;
      // A missing or non-integer id becomes 0 and the entry is skipped, counting neither as
      // updated nor as failed.
      std::int64_t id =
          r.contains("address_id") && r["address_id"].is_number_integer() ? r["address_id"].get<std::int64_t>() : 0;
      if (id <= 0) continue;
      std::string postcode =
          r.contains("postcode") && r["postcode"].is_string() ? r["postcode"].get<std::string>() : "";
      // A missing dpid is stored as 0, not NULL. UIPostcodeNext picks only rows where dpid is
      // NULL, so an address reported without a match is not handed out again.
      std::int64_t dpid = r.contains("dpid") && r["dpid"].is_number_integer() ? r["dpid"].get<std::int64_t>() : 0;
      // Each entry has its own try, so one failure doesn't stop the rest. Of three entries, one
      // without an id, one whose update throws and one that goes through, the answer is failed 1
      // and updated 1.
      try {
        h.DB->ExecNoRLS(
            "UPDATE linz_addresses SET postcode = $2, dpid = $3, claimed_at = NULL, updated_at = $4 "
            "WHERE address_id = $1",
            {id, postcode, dpid, now});
        ++updated;
      } catch (const std::exception& e) {
        logging::Error("UIPostcodeResult: update failed", {{"address_id", std::to_string(id)}, {"err", e.what()}});
        ++failed;
      }
    }
  }
  json o = json::object();
  o["failed"] = failed;
  o["updated"] = updated;
  writeJSON(res, 200, o);
}

}  // namespace handler
