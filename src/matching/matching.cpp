// Rent matching.
#include "matching/matching.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/savepoint.h"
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

// A byte that continues a word: ASCII letters and digits, and every byte of a multi-byte character
// (letters of other scripts).
bool wordByte(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

size_t letterCount(std::string_view s) {
  size_t n = 0;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t k = utf8proc_iterate(p, left, &cp);
    if (k <= 0) k = 1;
    else {
      auto cat = utf8proc_category(cp);
      if (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ++n;
    }
    p += k;
    left -= k;
  }
  return n;
}

// The lower-cased name (of three letters or more) as whole words of the lower-cased text.
bool lowerNameInText(std::string_view lowerText, std::string_view n) {
  for (size_t at = lowerText.find(n); at != std::string_view::npos; at = lowerText.find(n, at + 1)) {
    const size_t end = at + n.size();
    const bool startOK = at == 0 || !wordByte(static_cast<unsigned char>(lowerText[at - 1])) ||
                         !wordByte(static_cast<unsigned char>(n.front()));
    const bool endOK = end == lowerText.size() || !wordByte(static_cast<unsigned char>(lowerText[end])) ||
                       !wordByte(static_cast<unsigned char>(n.back()));
    if (startOK && endOK) return true;
  }
  return false;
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

// A pattern as it is tested: its text lower-cased, an amount pattern's amount read.
struct PreparedPattern {
  enum Kind : std::uint8_t { kText, kAmountText, kNever } kind = kNever;
  std::int64_t amount = 0;
  std::string lowerText;
  std::string tenancyID;
  int confidence = 90;
};

// A candidate as it is tested: its lower-cased name when that counts (three letters or more), the
// amounts it is paid by (one week, two weeks, one period as set).
struct PreparedCandidate {
  std::string tenancyID;
  std::string lowerName;  // empty: the name never counts
  std::int64_t amounts[3] = {0, 0, 0};
};

struct Decider::Prepared {
  std::vector<PreparedPattern> patterns;  // in hit-count order
  std::vector<PreparedCandidate> candidates;
  // Each amount a candidate is paid by -> the candidates paid by it, in candidate order, each once.
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byAmount;
};

Decider::Decider(std::vector<LearnedPattern> patterns, std::vector<Candidate> candidates) {
  auto made = std::make_unique<Prepared>();
  Prepared& prep = *made;
  prep.patterns.reserve(patterns.size());
  for (auto& lp : patterns) {
    PreparedPattern& pp = prep.patterns.emplace_back();
    pp.tenancyID = std::move(lp.tenancyID);
    pp.confidence = lp.hitCount >= 3 ? 95 : 90;
    if (lp.type == "account" || lp.type == "keyword") {
      pp.kind = PreparedPattern::kText;
      pp.lowerText = LowerText(lp.value);
    } else if (lp.type == "amount_keyword") {
      const size_t bar = lp.value.find('|');
      if (bar == std::string::npos) continue;
      pp.kind = PreparedPattern::kAmountText;
      pp.amount = parseLeadingInt(std::string_view(lp.value).substr(0, bar));
      pp.lowerText = LowerText(std::string_view(lp.value).substr(bar + 1));
    }
  }
  prep.candidates.reserve(candidates.size());
  prep.byAmount.reserve(candidates.size() * 3);
  for (auto& c : candidates) {
    const auto i = static_cast<std::uint32_t>(prep.candidates.size());
    PreparedCandidate& pc = prep.candidates.emplace_back();
    pc.tenancyID = std::move(c.tenancyID);
    std::string name = LowerText(c.tenantName);
    if (letterCount(name) >= 3) pc.lowerName = std::move(name);
    const std::int64_t week = c.weeklyRentCents;
    pc.amounts[0] = week;
    pc.amounts[1] = 2 * week;
    pc.amounts[2] = c.rentCentsPerPeriod > 0 ? c.rentCentsPerPeriod : week;
    for (std::int64_t a : pc.amounts) {
      auto& of = prep.byAmount[a];
      if (of.empty() || of.back() != i) of.push_back(i);
    }
  }
  p_ = std::move(made);
}

Decider::~Decider() = default;

MatchResult Decider::Decide(std::int32_t amountCents, std::string_view text) const {
  if (amountCents <= 0) return {};
  const std::string lower = LowerText(text);
  for (const auto& p : p_->patterns) {
    bool hit = false;
    if (p.kind == PreparedPattern::kText) hit = lower.find(p.lowerText) != std::string::npos;
    else if (p.kind == PreparedPattern::kAmountText)
      hit = withinCent(amountCents, p.amount) && lower.find(p.lowerText) != std::string::npos;
    if (hit) return {p.tenancyID, "learned", p.confidence, true};
  }
  // The candidates paid within a cent of the amount, each once.
  std::uint32_t near[8];
  std::vector<std::uint32_t> more;
  size_t count = 0;
  auto add = [&](std::uint32_t i) {
    for (size_t k = 0; k < std::min(count, std::size(near)); ++k)
      if (near[k] == i) return;
    if (count >= std::size(near) && std::find(more.begin(), more.end(), i) != more.end()) return;
    if (count < std::size(near)) near[count] = i;
    else more.push_back(i);
    ++count;
  };
  for (std::int64_t a = std::int64_t(amountCents) - 1; a <= std::int64_t(amountCents) + 1; ++a) {
    const auto it = p_->byAmount.find(a);
    if (it == p_->byAmount.end()) continue;
    for (std::uint32_t i : it->second) add(i);
  }
  if (count == 0) return {};
  const PreparedCandidate* exact = nullptr;
  int exactCount = 0;
  for (size_t k = 0; k < count; ++k) {
    const PreparedCandidate& c = p_->candidates[k < std::size(near) ? near[k] : more[k - std::size(near)]];
    const bool paidBy = c.amounts[0] == amountCents || c.amounts[1] == amountCents || c.amounts[2] == amountCents;
    if (paidBy && !c.lowerName.empty() && lowerNameInText(lower, c.lowerName) && ++exactCount == 1) exact = &c;
  }
  if (exactCount == 1) return {exact->tenancyID, "exact", 95, true};
  if (exactCount == 0 && count == 1) return {p_->candidates[near[0]].tenancyID, "amount_only", 70, true};
  return {};
}

MatchResult Decide(std::int32_t amountCents, std::string_view text, const std::vector<LearnedPattern>& patterns,
                   const std::vector<Candidate>& candidates) {
  if (amountCents <= 0) return {};
  return Decider(patterns, candidates).Decide(amountCents, text);
}

std::vector<LearnedPattern> LoadPatterns(store::Querier& q, const jurisdiction::Todays& todays) {
  static const std::string sql =
      "SELECT lp.tenancy_id::text, lp.pattern_type, lp.pattern_value, lp.hit_count FROM learned_match_patterns lp "
      "JOIN tenancies t ON t.id = lp.tenancy_id AND t.owner_id = lp.owner_id "
      "LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "WHERE lp.owner_id = $1::uuid AND lp.hit_count >= 2 AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 2) + " ORDER BY lp.hit_count DESC, lp.id";
  std::vector<LearnedPattern> out;
  try {
    std::vector<store::Arg> args{q.OwnerID()};
    jurisdiction::AppendTodayArgs(args, todays);
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      LearnedPattern& p = out.emplace_back();
      rows.Scan(p.tenancyID, p.type, p.value, p.hitCount);
    }
  } catch (const std::exception& e) {
    throw store::Error(std::string("matching: learned patterns: ") + e.what());
  }
  return out;
}

namespace {

// The scope owner's candidates, of the tenancies that meet `where` (a condition on t, over the
// parameters after the today ones: extra) when it is given, in the order (or to the limit) tail says.
std::vector<Candidate> loadCandidates(store::Querier& q, const jurisdiction::Todays& todays, std::string_view where,
                                      const std::vector<store::Arg>& extra,
                                      std::string_view tail = " ORDER BY t.created_at, t.id") {
  // Each tenancy on its property's today ($2 on, TodayArgs); the rent in force that day.
  static const std::string today = jurisdiction::TodaySQL("p", 2);
  static const std::string from =
      "SELECT t.id::text, COALESCE(tn.full_name, ''), rs.weekly_rent_cents, COALESCE(rs.rent_cents_per_period, 0), "
      "COALESCE(rs.payment_frequency, 'weekly') FROM tenancies t "
      "LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
      "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.rent_cents_per_period, r.payment_frequency "
      "FROM rent_schedule r WHERE r.property_id = t.property_id "
      "AND r.owner_id = t.owner_id AND r.effective_date <= " +
      today +
      " ORDER BY r.effective_date DESC LIMIT 1) rs ON true "
      "WHERE t.owner_id = $1::uuid AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 2) + " AND rs.weekly_rent_cents IS NOT NULL ";
  static const std::string all = from + "ORDER BY t.created_at, t.id";
  std::vector<store::Arg> args{q.OwnerID()};
  jurisdiction::AppendTodayArgs(args, todays);
  std::string some;
  if (!where.empty()) {
    // $N in where counts from 1 after the today parameters.
    const int first = static_cast<int>(args.size());
    std::string w(where);
    for (size_t at = w.find("$N"); at != std::string::npos; at = w.find("$N", at)) {
      const size_t digits = w.find_first_not_of("0123456789", at + 2);
      const int n = std::stoi(w.substr(at + 2, digits - at - 2));
      const std::string param = "$" + std::to_string(first + n);
      w.replace(at, digits - at, param);
      at += param.size();
    }
    args.insert(args.end(), extra.begin(), extra.end());
    some = from + "AND " + w + std::string(tail);
  }
  store::Rows rows;
  try {
    rows = q.Query(some.empty() ? all : some, args);
  } catch (const std::exception& e) {
    throw store::Error(std::string("matching: query tenancies: ") + e.what());
  }
  std::vector<Candidate> out;
  while (rows.Next()) {
    Candidate c;
    try {
      rent::RentChange in;
      rows.Scan(c.tenancyID, c.tenantName, in.weeklyCents, in.periodCents, in.frequency);
      c.weeklyRentCents = static_cast<std::int32_t>(in.weeklyCents);
      c.rentCentsPerPeriod = static_cast<std::int32_t>(rent::rentPerPeriod(in, in.frequency));
    } catch (const std::exception& e) {
      throw store::Error(std::string("matching: scan: ") + e.what());
    }
    out.push_back(std::move(c));
  }
  return out;
}

// A list of numbers written into the text (worked out here, never read from a request): SQLite
// seeks an index by such a list, where by a list parameter it walks the index's other rows.
std::string numberList(const std::set<std::int64_t>& numbers) {
  std::string out;
  for (std::int64_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
  return out;
}

// The amounts each candidate is paid by: a week's rent, two weeks', one period's when set.
std::vector<std::int64_t> amountsOf(const std::vector<Candidate>& candidates) {
  std::vector<std::int64_t> out;
  for (const Candidate& c : candidates) {
    out.push_back(c.weeklyRentCents);
    out.push_back(2 * std::int64_t(c.weeklyRentCents));
    if (c.rentCentsPerPeriod > 0) out.push_back(c.rentCentsPerPeriod);
  }
  return out;
}

// The candidates that can be paid within a cent of one of the amounts, and maybe others: those
// of properties with a rent row (of any date) whose week, two weeks or period as set is one of
// the amounts or a cent off, or whose period is worked out from its week by another frequency
// than a week or a fortnight. A decision reads only the candidates within a cent of its amount,
// so over these it is the one it is over all of them. The properties are read first, then their
// tenancies: as one statement, PostgreSQL read every current tenancy of the owner and kept those
// of the properties (at 2,000 properties, 2,000 tenancies for some 60; a rent change's pass took
// 4.8-5.3 ms, 2.7-3.1 so).
std::vector<Candidate> candidatesNear(store::Querier& q, const jurisdiction::Todays& todays,
                                      const std::set<std::int64_t>& amounts) {
  std::set<std::int64_t> near;
  for (std::int64_t a : amounts)
    for (std::int64_t d = -1; d <= 1; ++d) near.insert(a + d);
  const std::string list = numberList(near);
  std::vector<std::string> properties;
  auto rows = q.Query(
      "SELECT DISTINCT r2.property_id::text FROM rent_schedule r2 WHERE r2.owner_id = $1::uuid AND "
      "(r2.weekly_rent_cents IN (" +
          list + ") OR 2 * r2.weekly_rent_cents IN (" + list + ") OR r2.rent_cents_per_period IN (" + list +
          ") OR (COALESCE(r2.rent_cents_per_period, 0) <= 0 AND "
          "COALESCE(r2.payment_frequency, 'weekly') NOT IN ('weekly', 'fortnightly')))",
      {q.OwnerID()});
  while (rows.Next()) rows.Scan(properties.emplace_back());
  rows.Close();
  if (properties.empty()) return {};
  return loadCandidates(q, todays, "t.property_id = ANY($N1::uuid[])", {std::move(properties)});
}

}  // namespace

std::vector<Candidate> LoadCandidates(store::Querier& q, const jurisdiction::Todays& todays) {
  return loadCandidates(q, todays, {}, {});
}

std::vector<Candidate> LoadCandidates(store::Querier& q, const jurisdiction::Todays& todays,
                                      std::string_view propertyID) {
  if (propertyID.empty()) return LoadCandidates(q, todays);
  return loadCandidates(q, todays, "t.property_id = $N1::uuid", {store::NormalizeID(propertyID)});
}

MatchResult Match(store::Querier& q, std::int32_t amountCents, std::string_view text,
                  const jurisdiction::Todays& todays) {
  if (amountCents <= 0) return {};
  return Decide(amountCents, text, LoadPatterns(q, todays), LoadCandidates(q, todays));
}

namespace {

// An unmatched credit a pass decides.
struct Work {
  std::string id;
  std::int32_t amount = 0;
  std::string text, date;
};

// The text a credit is decided on: its description, particulars, code and reference.
const std::string& textSQL() {
  static const std::string sql =
      "concat_ws(' ', NULLIF(description, ''), NULLIF(meta_particulars, ''), NULLIF(meta_code, ''), "
      "NULLIF(meta_reference, ''))";
  return sql;
}

// The columns of a pass's work, of the owner's unmatched lines (a pass adds which, credits only).
const std::string& workSQL() {
  static const std::string sql =
      "SELECT id::text, amount_cents, " + textSQL() +
      ", txn_date::text FROM transactions WHERE owner_id = $1::uuid AND match_status = 'unmatched' ";
  return sql;
}

}  // namespace

const std::string& unmatchedCreditsOfAmountSQL() {
  static const std::string sql = workSQL() + "AND amount_cents > 0 AND amount_cents = $2 ORDER BY id";
  return sql;
}

namespace {
// The weekly amounts a probe of other properties takes: those within a cent of an amount and the
// halves of the even ones, at most five (the first repeated when fewer), so that every amount's
// probe is one text.
constexpr size_t kProbeWeeks = 5;
}  // namespace

const std::string& otherPropertiesPaidNearSQL() {
  static const std::string sql = [] {
    const std::string today = jurisdiction::TodaySQL("p", 2);
    // After the owner and each place's today (TodayArgs): the property, the weeks, the limit.
    const size_t first = 2 + jurisdiction::kRecordCount + 1;
    std::string list;
    for (size_t i = 0; i < kProbeWeeks; ++i) list += (i ? ", $" : "$") + std::to_string(first + 1 + i);
    return "SELECT r2.property_id::text FROM rent_schedule r2 JOIN properties p ON p.id = r2.property_id AND "
           "p.owner_id = r2.owner_id WHERE r2.owner_id = $1::uuid AND r2.weekly_rent_cents IN (" +
           list + ") AND r2.property_id <> $" + std::to_string(first) + "::uuid AND r2.effective_date <= " + today +
           " AND NOT EXISTS (SELECT 1 FROM rent_schedule r3 WHERE r3.property_id = r2.property_id AND "
           "r3.owner_id = r2.owner_id AND r3.effective_date > r2.effective_date AND r3.effective_date <= " +
           today +
           ") AND EXISTS (SELECT 1 FROM tenancies t WHERE t.property_id = r2.property_id AND t.owner_id = "
           "r2.owner_id AND " +
           tenancy::CurrentOnPropertyTodaySQL("t", "p", 2) + ") LIMIT $" + std::to_string(first + 1 + kProbeWeeks);
  }();
  return sql;
}

namespace {

// The unmatched credits a batch at a time, by amount and id (the unmatched-credit index's order):
// after a statement import of 100,000 lines, all of them at once held some 20 MB. A payment is
// decided alone, against patterns and candidates read once, so the batches give the same matches.
constexpr std::int64_t kBatch = 5000;
// Up to this many amounts, a pass reads only the candidates near them.
constexpr size_t kFewAmounts = 64;

void readWork(store::Rows rows, std::vector<Work>& work) {
  while (rows.Next()) {
    Work w;
    rows.Scan(w.id, w.amount, w.text, w.date);
    work.push_back(std::move(w));
  }
}

// The unmatched credits of the amounts, an amount at a time, by amount and id: each a search of
// the unmatched-credit index at its amount. By a list of amounts SQLite walked every unmatched
// credit of the owner instead (its sampled statistics rate them at a few hundred; at 2,000
// properties they are 96,000), so the read cost the owner's ledger rather than the amounts' credits.
void readWorkAt(store::Querier& q, const std::set<std::int64_t>& amounts, std::vector<Work>& work) {
  for (std::int64_t a : amounts)
    if (a > 0) readWork(q.Query(unmatchedCreditsOfAmountSQL(), {q.OwnerID(), a}), work);
}

// A pass over the work next gives, a batch at a time (next fills an empty batch; false when none
// is left after it): patterns and candidates read once, at the first batch that has work.
std::vector<NewMatch> pass(store::Querier& q, const jurisdiction::Todays& todays,
                           const std::function<bool(std::vector<Work>&)>& next) {
  std::vector<NewMatch> made;
  std::optional<Decider> decider;
  for (bool more = true; more;) {
    std::vector<Work> work;
    more = next(work);
    if (work.empty()) continue;
    if (!decider) {
      // A pass of a few amounts (a line entered by hand, a rent change's credits) reads only the
      // candidates that can be paid them: on a large portfolio, all of them cost more than the rest.
      std::set<std::int64_t> amounts;
      for (const auto& w : work) amounts.insert(w.amount);
      const bool few = !more && amounts.size() <= kFewAmounts;
      decider.emplace(LoadPatterns(q, todays), few ? candidatesNear(q, todays, amounts) : LoadCandidates(q, todays));
    }
    // The batch's decisions written together; should that fail, line by line, each in a savepoint
    // of its own, so that one line that cannot be recorded leaves the others.
    std::vector<std::pair<std::string, ledger::MatchTo>> decided;
    std::vector<const Work*> of;
    for (const auto& w : work) {
      MatchResult m = decider->Decide(w.amount, w.text);
      if (!m.Matched) continue;
      decided.emplace_back(w.id, ledger::MatchTo{m.TenancyID, m.MatchType, m.Confidence, ""});
      of.push_back(&w);
    }
    if (decided.empty()) continue;
    auto record = [&](const Work& w, const std::string& tenancyID) {
      made.push_back({w.id, tenancyID, w.amount, w.date});
    };
    std::optional<std::vector<std::string>> written;
    try {
      store::Savepoint(q, [&](store::Querier& q) { written = ledger::MatchUnmatched(q, q.OwnerID(), decided); });
    } catch (const std::exception& e) {
      logging::Warn("matching: record matches, line by line", {{"err", e.what()}});
      written.reset();
    }
    if (written) {
      const std::set<std::string> done(written->begin(), written->end());
      for (size_t i = 0; i < decided.size(); ++i)
        if (done.count(store::NormalizeID(decided[i].first))) record(*of[i], decided[i].second.TenancyID);
      continue;
    }
    for (size_t i = 0; i < decided.size(); ++i) {
      try {
        bool fresh = false;
        store::Savepoint(q, [&](store::Querier& q) {
          fresh = ledger::Match(q, q.OwnerID(), decided[i].first, decided[i].second, ledger::Rematch::OnlyUnmatched);
        });
        if (fresh) record(*of[i], decided[i].second.TenancyID);
      } catch (const std::exception& e) {
        logging::Warn("matching: record match", {{"err", e.what()}});
      }
    }
  }
  return made;
}

}  // namespace

std::vector<NewMatch> runMatchingTx(store::Querier& q, const jurisdiction::Todays& todays) {
  static const std::string sql = workSQL() +
                                 "AND amount_cents > 0 AND (amount_cents, id) > ($2, $3::uuid) "
                                 "ORDER BY amount_cents, id LIMIT $4";
  std::int64_t afterAmount = 0;
  std::string afterID = "00000000-0000-0000-0000-000000000000";
  return pass(q, todays, [&](std::vector<Work>& work) {
    readWork(q.Query(sql, {q.OwnerID(), afterAmount, afterID, kBatch}), work);
    if (work.empty()) return false;
    afterAmount = work.back().amount;
    afterID = work.back().id;
    return static_cast<std::int64_t>(work.size()) == kBatch;
  });
}

std::vector<NewMatch> runMatchingOnLinesTx(store::Querier& q, const jurisdiction::Todays& todays,
                                           const std::vector<std::string>& lineIDs) {
  // The lines are found by their ids: `amount_cents + 0` keeps SQLite from walking the owner's
  // unmatched credits by the partial index (which their condition would otherwise match) instead.
  static const std::string sql =
      workSQL() + "AND amount_cents + 0 > 0 AND id = ANY($2::uuid[]) ORDER BY amount_cents, id";
  size_t at = 0;
  return pass(q, todays, [&](std::vector<Work>& work) {
    const size_t end = std::min(lineIDs.size(), at + static_cast<size_t>(kBatch));
    if (at < end)
      readWork(q.Query(sql, {q.OwnerID(),
                             std::vector<std::string>(lineIDs.begin() + long(at), lineIDs.begin() + long(end))}),
               work);
    at = end;
    return at < lineIDs.size();
  });
}

namespace {

// Whether the candidate is paid within a cent of the amount (as Decide counts it): a week's rent,
// two weeks', one period's.
bool paidNear(const Candidate& c, std::int64_t amount) {
  const std::int64_t week = c.weeklyRentCents;
  return withinCent(week, amount) || withinCent(2 * week, amount) ||
         withinCent(c.rentCentsPerPeriod > 0 ? c.rentCentsPerPeriod : week, amount);
}

// How many other properties than propertyID have a current tenancy and are paid a week's or two
// weeks' rent within a cent of the amount today, up to limit: each such tenancy is a candidate a
// decision of the amount holds (those paid within a cent by a period as set alone are not
// counted, so the count is never more than the candidates). The rent rows of those weekly amounts
// are walked by the owner's weekly-rent index and the walk stops at the limit, where the candidates
// of a common rent are hundreds at 2,000 properties and the rows of it, past and present, more.
size_t othersPaidNear(store::Querier& q, const jurisdiction::Todays& todays, const std::string& propertyID,
                      std::int64_t amount, size_t limit) {
  std::vector<std::int64_t> weeks;
  for (std::int64_t a = amount - 1; a <= amount + 1; ++a) {
    if (a <= 0) continue;
    weeks.push_back(a);
    if (a % 2 == 0) weeks.push_back(a / 2);
  }
  if (weeks.empty() || limit == 0) return 0;
  const std::string& sql = otherPropertiesPaidNearSQL();
  std::vector<store::Arg> args{q.OwnerID()};
  jurisdiction::AppendTodayArgs(args, todays);
  if (args.size() != 2 + jurisdiction::kRecordCount) throw store::Error("matching: candidates near: today arguments");
  args.emplace_back(propertyID);
  for (size_t i = 0; i < kProbeWeeks; ++i) args.emplace_back(weeks[i < weeks.size() ? i : 0]);
  args.emplace_back(static_cast<std::int64_t>(limit));
  size_t n = 0;
  try {
    auto rows = q.Query(sql, args);
    while (rows.Next()) ++n;
  } catch (const std::exception& e) {
    throw store::Error(std::string("matching: candidates near: ") + e.what());
  }
  return n;
}

bool sameCandidate(const Candidate& a, const Candidate& b) {
  return a.tenancyID == b.tenancyID && a.weeklyRentCents == b.weeklyRentCents &&
         a.rentCentsPerPeriod == b.rentCentsPerPeriod;
}

// Which of the amounts an unmatched credit is of: a search of the unmatched-credit index at each,
// a few amounts a statement. The statements have as many parameters whatever the amounts (the last
// repeated), so that PostgreSQL plans each once.
std::set<std::int64_t> amountsOfUnmatchedCredits(store::Querier& q, const std::set<std::int64_t>& amounts) {
  constexpr size_t kAmounts = 8;
  static const std::string sql = [] {
    std::string values;
    for (size_t i = 0; i < kAmounts; ++i) values += (i ? ", ($" : "($") + std::to_string(i + 2) + "::bigint)";
    return "SELECT v.column1 FROM (VALUES " + values +
           ") AS v WHERE EXISTS (SELECT 1 FROM transactions x WHERE x.owner_id = $1::uuid AND "
           "x.match_status = 'unmatched' AND x.amount_cents > 0 AND x.amount_cents = v.column1)";
  }();
  std::set<std::int64_t> out;
  const std::vector<std::int64_t> all(amounts.begin(), amounts.end());
  for (size_t from = 0; from < all.size(); from += kAmounts) {
    std::vector<store::Arg> args{q.OwnerID()};
    for (size_t i = 0; i < kAmounts; ++i) args.emplace_back(all[std::min(from + i, all.size() - 1)]);
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      std::int64_t a = 0;
      rows.Scan(a);
      out.insert(a);
    }
  }
  return out;
}

// A LIKE pattern (escaped by '!') that every lower-cased text holding the lower-cased name
// matches: its ASCII characters as they are, each run of other characters as any text (the
// database's lower case of a letter of another script need not be this one's, nor of its length).
std::string namePattern(std::string_view lowerName) {
  std::string out = "%";
  bool open = true;  // out ends in a % that is not escaped
  for (unsigned char c : lowerName) {
    if (c >= 0x80) {
      if (!open) out += '%';
      open = true;
      continue;
    }
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += static_cast<char>(c);
    open = false;
  }
  if (!open) out += '%';
  return out;
}

// The unmatched credits of the amount whose text may hold one of the names (LIKE patterns,
// namePattern), by id: a search of the unmatched-credit index at the amount, the texts tested
// by the database.
void readNamedWorkAt(store::Querier& q, std::int64_t amount, const std::vector<std::string>& patterns,
                     std::vector<Work>& work) {
  std::string sql = workSQL() + "AND amount_cents > 0 AND amount_cents = $2 AND (";
  std::vector<store::Arg> args{q.OwnerID(), amount};
  for (size_t i = 0; i < patterns.size(); ++i) {
    sql += (i ? " OR lower(" : "lower(") + textSQL() + ") LIKE $" + std::to_string(args.size() + 1) + " ESCAPE '!'";
    args.emplace_back(patterns[i]);
  }
  sql += ") ORDER BY id";
  readWork(q.Query(sql, args), work);
}

// A pass over the work given.
std::vector<NewMatch> passOver(store::Querier& q, const jurisdiction::Todays& todays, std::vector<Work> work) {
  return pass(q, todays, [&](std::vector<Work>& out) {
    out = std::move(work);
    work.clear();
    return false;
  });
}

}  // namespace

std::vector<NewMatch> runMatchingForPropertyTx(store::Querier& q, const jurisdiction::Todays& todays,
                                               std::string_view propertyIDIn, std::vector<Candidate> before) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  const std::vector<Candidate> now = LoadCandidates(q, todays, propertyID);
  // The same candidates paid as before (a change from a later date, a correction that keeps the
  // rent): every decision is the one it was.
  if (before.size() == now.size() && std::all_of(before.begin(), before.end(), [&](const Candidate& b) {
        return std::any_of(now.begin(), now.end(), [&](const Candidate& n) { return sameCandidate(b, n); });
      }))
    return {};
  // The amounts the property's tenancies were or are paid by, and the names of those that count.
  std::set<std::int64_t> exact;
  std::set<std::string> names;
  for (const std::vector<Candidate>* of : {static_cast<const std::vector<Candidate>*>(&before), &now}) {
    for (std::int64_t a : amountsOf(*of))
      if (a > 0) exact.insert(a);
    for (const Candidate& c : *of) {
      std::string name = LowerText(c.tenantName);
      if (letterCount(name) >= 3) names.insert(namePattern(name));
    }
  }
  std::set<std::int64_t> near;
  for (std::int64_t a : exact)
    for (std::int64_t d = -1; d <= 1; ++d)
      if (a + d > 0) near.insert(a + d);
  // Only this property's candidates are paid otherwise, and on a settled ledger every unmatched
  // credit was decided as no match. A credit of an amount with two candidates or more within a cent
  // of it now is matched only by one exact candidate: when its text names none of this property's
  // tenants, its exact candidates are the ones it had before (none, or two or more), and when its
  // amount is none this property's tenancies were or are paid exactly, this property added or took
  // none of them either; so such a credit is decided as it was. Every other credit near the amounts
  // is tried.
  std::vector<Work> work;
  const std::vector<std::string> patterns(names.begin(), names.end());
  const std::set<std::int64_t> credited = amountsOfUnmatchedCredits(q, near);
  for (std::int64_t a : credited) {
    size_t candidates =
        static_cast<size_t>(std::count_if(now.begin(), now.end(), [&](const Candidate& c) { return paidNear(c, a); }));
    if (candidates < 2) candidates += othersPaidNear(q, todays, propertyID, a, 2 - candidates);
    if (candidates < 2) readWorkAt(q, {a}, work);
    else if (exact.count(a) && !patterns.empty()) readNamedWorkAt(q, a, patterns, work);
  }
  if (work.empty()) return {};
  return passOver(q, todays, std::move(work));
}

std::vector<NewMatch> runMatchingForLetTx(store::Querier& q, const jurisdiction::Todays& todays,
                                          std::string_view propertyIDIn, std::vector<Candidate> before) {
  const std::string propertyID = store::NormalizeID(propertyIDIn);
  std::vector<Candidate> now = LoadCandidates(q, todays, propertyID);
  for (const Candidate& b : before)
    if (std::none_of(now.begin(), now.end(), [&](const Candidate& n) { return sameCandidate(b, n); }))
      return runMatchingForPropertyTx(q, todays, propertyID, std::move(before));
  std::vector<Candidate> added;
  for (Candidate& n : now)
    if (std::none_of(before.begin(), before.end(), [&](const Candidate& b) { return sameCandidate(b, n); }))
      added.push_back(std::move(n));
  std::set<std::int64_t> near;
  for (std::int64_t a : amountsOf(added))
    for (std::int64_t d = -1; d <= 1; ++d)
      if (a + d > 0) near.insert(a + d);
  if (near.empty()) return {};
  std::vector<Work> work;
  readWorkAt(q, near, work);
  // A credit no candidate decided before, decided by the added ones alone: named in its text at an
  // amount one is paid by (tried: another candidate may be named too), or within a cent of one
  // alone (tried only when no other current tenancy is paid within a cent of it either).
  const Decider byAdded({}, added);
  std::unordered_map<std::int64_t, bool> othersNear;
  std::vector<Work> tried;
  for (Work& w : work) {
    const MatchResult m = byAdded.Decide(w.amount, w.text);
    if (!m.Matched) continue;
    if (m.MatchType != "exact") {
      auto it = othersNear.find(w.amount);
      if (it == othersNear.end())
        it = othersNear.emplace(w.amount, othersPaidNear(q, todays, propertyID, w.amount, 1) > 0).first;
      if (it->second) continue;
    }
    tried.push_back(std::move(w));
  }
  return passOver(q, todays, std::move(tried));
}

void LearnFromManualMatch(store::Querier& q, std::string_view tenancyID, std::string_view txnID) {
  std::optional<std::string> particulars, reference, account;
  std::int64_t amount = 0;
  q.QueryRow(
       "SELECT meta_particulars, meta_reference, other_party_account, amount_cents FROM transactions "
       "WHERE id = $1::uuid AND owner_id = $2::uuid",
       {txnID, q.OwnerID()})
      .Scan(particulars, reference, account, amount);
  const std::string part = particulars.value_or(""), ref = reference.value_or(""), acct = account.value_or("");
  std::vector<std::pair<const char*, std::string>> patterns;
  if (acct.size() > 2) patterns.emplace_back("account", LowerText(acct));
  if (part.size() > 2) patterns.emplace_back("keyword", LowerText(part));
  const bool ownReference = !ref.empty() && ref != part;
  if (ownReference && ref.size() > 2) patterns.emplace_back("keyword", LowerText(ref));
  if (!part.empty()) patterns.emplace_back("amount_keyword", std::to_string(amount) + "|" + LowerText(part));
  if (ownReference) patterns.emplace_back("amount_keyword", std::to_string(amount) + "|" + LowerText(ref));
  for (const auto& [type, value] : patterns) {
    try {
      store::Savepoint(q, [&](store::Querier& q) {
        q.Exec(
            "INSERT INTO learned_match_patterns (owner_id, tenancy_id, pattern_type, pattern_value) "
            "VALUES ($1::uuid, $2::uuid, $3, $4) ON CONFLICT (owner_id, tenancy_id, pattern_type, pattern_value) "
            "DO UPDATE SET hit_count = learned_match_patterns.hit_count + 1, updated_at = NOW()",
            {q.OwnerID(), tenancyID, type, value});
      });
    } catch (const std::exception& e) {
      logging::Warn("matching: learn", {{"err", e.what()}});
    }
  }
}

}  // namespace matching
