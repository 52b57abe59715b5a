// Rent matching.
#include "matching/matching.h"

#include <utf8proc.h>

#include <cstdlib>
#include <stdexcept>

#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace matching {
namespace {

bool withinCent(std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= 1; }

std::int64_t parseLeadingInt(std::string_view s) {
  // A decimal integer, optionally signed; unreadable text reads as 0.
  if (s.empty()) return 0;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return 0;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9' || v > (INT64_MAX - 9) / 10) return 0;
    v = v * 10 + (s[i] - '0');
  }
  return neg ? -v : v;
}

}  // namespace

std::string LowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += static_cast<char>(*p);
      ++p;
      --left;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

MatchResult Decide(std::int32_t amountCents, std::string_view text, const std::vector<LearnedPattern>& patterns,
                   const std::vector<Candidate>& candidates) {
  if (amountCents <= 0) return {};
  const std::string lower = LowerText(text);
  for (const auto& p : patterns) {
    bool hit = false;
    if (p.type == "account" || p.type == "keyword") {
      hit = lower.find(LowerText(p.value)) != std::string::npos;
    } else if (p.type == "amount_keyword") {
      size_t bar = p.value.find('|');
      if (bar == std::string::npos) continue;
      std::int64_t amount = parseLeadingInt(std::string_view(p.value).substr(0, bar));
      hit = withinCent(amountCents, amount) && lower.find(LowerText(p.value.substr(bar + 1))) != std::string::npos;
    }
    if (hit) return {p.tenancyID, "learned", p.hitCount >= 3 ? 95 : 90, true};
  }
  const Candidate* amountOnly = nullptr;
  for (const auto& c : candidates) {
    const std::int64_t week = c.weeklyRentCents, twoWeeks = 2 * week;
    bool named = lower.find(LowerText(c.tenantName)) != std::string::npos;
    if (named && (amountCents == week || amountCents == twoWeeks)) return {c.tenancyID, "exact", 95, true};
    if (!amountOnly && (withinCent(amountCents, week) || withinCent(amountCents, twoWeeks))) amountOnly = &c;
  }
  if (amountOnly) return {amountOnly->tenancyID, "amount_only", 70, true};
  return {};
}

std::vector<LearnedPattern> LoadPatterns(store::Querier& q) {
  std::vector<LearnedPattern> out;
  try {
    auto rows = q.Query(
        "SELECT tenancy_id::text, pattern_type, pattern_value, hit_count FROM learned_match_patterns "
        "WHERE owner_id = $1::uuid AND hit_count >= 2 ORDER BY hit_count DESC, id",
        {q.OwnerID()});
    while (rows.Next()) {
      LearnedPattern& p = out.emplace_back();
      rows.Scan(p.tenancyID, p.type, p.value, p.hitCount);
    }
  } catch (const std::exception& e) {
    throw store::Error(std::string("matching: learned patterns: ") + e.what());
  }
  return out;
}

std::vector<Candidate> LoadCandidates(store::Querier& q, std::string_view today) {
  store::Rows rows;
  try {
    rows = q.Query(
        "SELECT t.id::text, COALESCE(tn.full_name, ''), rs.weekly_rent_cents "
        "FROM tenancies t "
        "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
        "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.property_id = t.property_id "
        "AND r.owner_id = t.owner_id AND r.effective_date <= $2::date ORDER BY r.effective_date DESC LIMIT 1) rs ON true "
        "WHERE t.owner_id = $1::uuid AND " + tenancy::CurrentTenancySQL("t", 2) + " "
        "AND rs.weekly_rent_cents IS NOT NULL ORDER BY t.created_at, t.id",
        {q.OwnerID(), today});
  } catch (const std::exception& e) {
    throw store::Error(std::string("matching: query tenancies: ") + e.what());
  }
  std::vector<Candidate> out;
  while (rows.Next()) {
    Candidate c;
    try {
      rows.Scan(c.tenancyID, c.tenantName, c.weeklyRentCents);
    } catch (const std::exception& e) {
      throw store::Error(std::string("matching: scan: ") + e.what());
    }
    out.push_back(std::move(c));
  }
  return out;
}

MatchResult Match(store::Querier& q, std::int32_t amountCents, std::string_view text, std::string_view today) {
  if (amountCents <= 0) return {};
  return Decide(amountCents, text, LoadPatterns(q), LoadCandidates(q, today));
}

void runMatchingTx(store::Querier& q, std::string_view today) {
  struct Work {
    std::string id;
    std::int32_t amount = 0;
    std::string text;
  };
  std::vector<Work> work;
  {
    auto rows = q.Query(
        "SELECT id::text, amount_cents, concat_ws(' ', NULLIF(description, ''), NULLIF(meta_particulars, ''), "
        "NULLIF(meta_code, ''), NULLIF(meta_reference, '')) FROM transactions "
        "WHERE owner_id = $1::uuid AND match_status = 'unmatched' AND amount_cents > 0",
        {q.OwnerID()});
    while (rows.Next()) {
      Work w;
      rows.Scan(w.id, w.amount, w.text);
      work.push_back(std::move(w));
    }
  }
  if (work.empty()) return;
  // Without the whole of either list a pass would match on part of what it knows: it stops.
  std::vector<LearnedPattern> patterns = LoadPatterns(q);
  std::vector<Candidate> candidates = LoadCandidates(q, today);
  for (const auto& w : work) {
    MatchResult m = Decide(w.amount, w.text, patterns, candidates);
    if (!m.Matched) continue;
    try {
      q.Exec(
          "INSERT INTO transaction_matches (owner_id, transaction_id, tenancy_id, match_type, confidence) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5) ON CONFLICT (transaction_id) DO NOTHING",
          {q.OwnerID(), w.id, m.TenancyID, m.MatchType, m.Confidence});
      q.Exec("UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
             {w.id, q.OwnerID()});
    } catch (const std::exception& e) {
      logging::Warn("matching: record match", {{"err", e.what()}});
    }
  }
}

}  // namespace matching
