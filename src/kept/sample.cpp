// The sample check of the kept figures: the owners in turn, their figures checked and repaired,
// each run kept for the operator.
#include "kept/sample.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <string_view>

#include "kept/kept.h"
#include "runtime/log.h"
#include "store/store.h"

namespace kept {
namespace {

namespace chr = std::chrono;

// Runs are kept for 90 days, as the scheduler's claims are.
constexpr auto kRunsKept = chr::days(90);

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t from = 0;
  while (true) {
    const size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// The owners after `last` in id order, then from the first again, at most n in all.
std::vector<std::string> nextOwners(store::Store& db, const std::string& last, int n) {
  std::vector<std::string> out;
  db.WithAdminRead([&](store::Querier& q) {
    auto read = [&](store::Rows rows) {
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        out.push_back(std::move(id));
      }
    };
    if (last.empty()) return read(q.Query("SELECT id FROM owners ORDER BY id LIMIT $1", {n}));
    read(q.Query("SELECT id FROM owners WHERE id > $1::uuid ORDER BY id LIMIT $2", {last, n}));
    const int more = n - static_cast<int>(out.size());
    if (more > 0) read(q.Query("SELECT id FROM owners WHERE id <= $1::uuid ORDER BY id LIMIT $2", {last, more}));
  });
  return out;
}

std::string lastOwner(store::Store& db) {
  std::string last;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query("SELECT last_owner FROM kept_check_runs ORDER BY checked_at DESC, run_key DESC LIMIT 1");
    if (rows.Next()) rows.Scan(last);
  });
  return last;
}

void logDifference(const Difference& d) {
  logging::Warn("kept: figure differs from its definition",
                {{"table", d.table},
                 {"owner", d.ownerID},
                 {"key", LoggedParts(d.key)},
                 {"kept", d.kept.empty() ? "(no row)" : LoggedParts(d.kept)},
                 {"worked", d.worked.empty() ? "(no row)" : LoggedParts(d.worked)}});
}

// The owner's figures that have a definition, by their place in the registry.
bool checked(const Figure& f) { return !f.mark && !f.scheduled && f.scope == Scope::Owner; }

// The steps of a run: each asks `between` first (which may wait, on the job's own thread), and
// none is taken once it has answered that the run should stop.
struct Steps {
  const std::function<bool()>& between;
  int taken = 0;
  bool stop = false;
  bool next() {
    if (stop || (between && between())) return !(stop = true);
    ++taken;
    return true;
  }
};

// Checks each of the owner's figures, a slice of its rows at a time (each slice its own short
// read-only transaction, so the check of a large owner never holds the database for long); when
// any differ, logs them, rebuilds the differing slices in the registry's order (each in its own
// write) and checks every figure again. A rebuild's delete and insert move the figures kept from
// it, so a figure that was right may differ after its feeder's rebuild: what differs then is
// rebuilt in a second pass. Counts into run what differed before any rebuild, and of that what
// equals its definition at the end; a figure still differing, or whose check or rebuild failed,
// is logged and counted as failed. False, with nothing counted, when the run was stopped before
// the owner's last step.
bool checkOwner(store::Store& db, const std::string& owner, SampleRun& run, std::vector<bool>& differing, Steps& steps,
                int idsPerSlice) {
  const std::vector<Figure>& reg = Registry();
  const std::vector<Slice> slices = OwnerSlices(db, owner, idsPerSlice);
  auto sliceOf = [&](const Figure& f, size_t j) { return TakenInSlices(f) ? slices[j] : Slice{}; };
  std::vector<size_t> found(reg.size(), 0);
  std::vector<bool> failed(reg.size(), false);
  std::vector<std::vector<bool>> rebuild(reg.size());  // by slice
  for (size_t i = 0; i < reg.size(); ++i) rebuild[i].assign(TakenInSlices(reg[i]) ? slices.size() : 1, false);
  auto differs = [&](size_t i) { return std::find(rebuild[i].begin(), rebuild[i].end(), true) != rebuild[i].end(); };
  // A slice of a figure checked, each step asked first (a Parted figure's parts, or a Ranged one's
  // ranges, are its steps, in one transaction); none when the run stopped.
  auto check = [&](size_t i, size_t j) -> std::optional<std::vector<Difference>> {
    if (Parted(reg[i]) || Ranged(reg[i])) return CheckInParts(db, reg[i], owner, slices, [&] { return !steps.next(); });
    if (!steps.next()) return std::nullopt;
    return Check(db, reg[i], owner, sliceOf(reg[i], j));
  };
  bool any = false;
  for (size_t i = 0; i < reg.size(); ++i) {
    if (!checked(reg[i])) continue;
    for (size_t j = 0; j < rebuild[i].size() && !failed[i]; ++j) {
      try {
        const std::optional<std::vector<Difference>> d = check(i, j);
        if (!d) return false;
        for (const auto& x : *d) logDifference(x);
        found[i] += d->size();
        rebuild[i][j] = !d->empty();
        any = any || !d->empty();
      } catch (const std::exception& e) {
        if (steps.stop) return false;
        failed[i] = true;
        logging::Error("kept: figure not checked", {{"table", reg[i].table}, {"owner", owner}, {"err", e.what()}});
      }
    }
  }
  for (int pass = 0; any && pass < 2; ++pass) {
    for (size_t i = 0; i < reg.size(); ++i) {
      for (size_t j = 0; j < rebuild[i].size() && !failed[i]; ++j) {
        if (!rebuild[i][j]) continue;
        if (!steps.next()) return false;
        try {
          Rebuild(db, reg[i], owner, sliceOf(reg[i], j));
        } catch (const std::exception& e) {
          failed[i] = true;
          logging::Error("kept: figure not rebuilt", {{"table", reg[i].table}, {"owner", owner}, {"err", e.what()}});
        }
      }
    }
    any = false;
    for (size_t i = 0; i < reg.size(); ++i) {
      if (!checked(reg[i])) continue;
      for (size_t j = 0; j < rebuild[i].size() && !failed[i]; ++j) {
        try {
          const std::optional<std::vector<Difference>> d = check(i, j);
          if (!d) return false;
          rebuild[i][j] = !d->empty();
        } catch (const std::exception& e) {
          if (steps.stop) return false;
          failed[i] = true;
          logging::Error("kept: figure not checked", {{"table", reg[i].table}, {"owner", owner}, {"err", e.what()}});
        }
        any = any || rebuild[i][j];
      }
    }
  }
  for (size_t i = 0; i < reg.size(); ++i) {
    if (found[i] > 0) differing[i] = true;
    if (differs(i) && !failed[i]) {
      failed[i] = true;
      logging::Error("kept: figure still differs after its rebuild", {{"table", reg[i].table}, {"owner", owner}});
    }
    if (failed[i]) ++run.failed;
    else run.repaired += static_cast<int>(found[i]);
    run.found += static_cast<int>(found[i]);
  }
  return true;
}
}  // namespace

std::string LoggedParts(const std::string& joinedParts) {
  static const std::regex kShown(
      "-?[0-9]+(\\.[0-9]+)?"                                                        // a number
      "|[0-9]{4}-[0-9]{2}(-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]+)?)?"  // a month, date or time
      "(Z|[+-][0-9]{2}(:?[0-9]{2})?)?)?)?"                                          // and its offset
      "|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",              // an id
      std::regex::ECMAScript | std::regex::optimize);
  std::string out;
  bool first = true;
  for (const auto& part : split(joinedParts, '|')) {
    if (!first) out += '|';
    first = false;
    out += part.empty() || std::regex_match(part, kShown) ? part : "[text]";
  }
  return out;
}

SampleRun SampleCheck(store::Store& db, int owners, const std::string& runKey, chr::system_clock::time_point now,
                      const std::function<bool()>& between, int idsPerSlice) {
  SampleRun run;
  run.runKey = runKey;
  run.checkedAt = now;
  std::string last = lastOwner(db);
  std::vector<bool> differing(Registry().size(), false);
  Steps steps{between};
  for (const std::string& owner : nextOwners(db, last, owners)) {
    if (!checkOwner(db, owner, run, differing, steps, idsPerSlice)) break;
    ++run.owners;
    last = owner;
  }
  run.steps = steps.taken;
  for (size_t i = 0; i < Registry().size(); ++i)
    if (differing[i]) run.tables.push_back(Registry()[i].table);

  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM kept_check_runs WHERE checked_at < $1", {now - kRunsKept});
    q.Exec(
        "INSERT INTO kept_check_runs (run_key, checked_at, owners_checked, last_owner, differences_found, "
        "differences_repaired, checks_failed, tables_differing) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
        "ON CONFLICT (run_key) DO UPDATE SET checked_at = excluded.checked_at, owners_checked = "
        "excluded.owners_checked, last_owner = excluded.last_owner, differences_found = excluded.differences_found, "
        "differences_repaired = excluded.differences_repaired, checks_failed = excluded.checks_failed, "
        "tables_differing = excluded.tables_differing",
        {runKey, now, run.owners, last, run.found, run.repaired, run.failed, joined(run.tables)});
  });
  logging::Info("kept: sample check", {{"run", runKey},
                                       {"owners", run.owners},
                                       {"differences", run.found},
                                       {"repaired", run.repaired},
                                       {"failed", run.failed},
                                       {"steps", run.steps},
                                       {"tables", joined(run.tables)}});
  return run;
}

bool TakenInSlices(const Figure& f) { return Sliced(f) && !Parted(f); }

std::vector<Slice> OwnerSlices(store::Store& db, const std::string& ownerID, int idsPerSlice) {
  // Each table's ids of the owner read by its own statement (a few milliseconds each at 2,000
  // properties), each id with its weight: what the figures keyed by it cost to work out.
  std::vector<std::pair<std::string, int>> ids;
  const auto read = [&](const std::string& sql, int weight) {
    db.WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(sql, {ownerID});
      const int columns = static_cast<int>(rows.Columns().size());
      while (rows.Next())
        for (int c = 0; c < columns; ++c) {
          const store::Cell cell = rows.Get(c);
          if (cell.kind == store::Cell::Kind::Null) continue;
          ids.emplace_back(store::NormalizeID(std::string(cell.s)), weight);
        }
    });
  };
  read("SELECT id::text FROM properties WHERE owner_id = $1::uuid", 1);
  read("SELECT id::text, property_id::text FROM tenancies WHERE owner_id = $1::uuid", 1);
  for (const char* table : {"tenants", "landlord_contacts", "tradies"})
    read(std::string("SELECT id::text FROM ") + table + " WHERE owner_id = $1::uuid", kTextWeight);
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> bounds;
  const int per = std::max(idsPerSlice, 1);
  int held = 0;
  for (size_t i = 0; i < ids.size();) {
    // An id's weights summed (a property once for itself and once for each of its tenancies).
    int weight = 0;
    size_t j = i;
    for (; j < ids.size() && ids[j].first == ids[i].first; ++j) weight += ids[j].second;
    if (held + weight > per && held > 0) {
      bounds.push_back(ids[i].first);
      held = 0;
    }
    held += weight;
    i = j;
  }
  return Slices(bounds);
}

std::optional<SampleRun> LastSampleCheck(store::Store& db) {
  std::optional<SampleRun> out;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT run_key, checked_at, owners_checked, differences_found, differences_repaired, "
        "checks_failed, tables_differing FROM kept_check_runs ORDER BY checked_at DESC, run_key DESC "
        "LIMIT 1");
    if (!rows.Next()) return;
    SampleRun r;
    long long owners = 0, found = 0, repaired = 0, failed = 0;
    std::string tables;
    rows.Scan(r.runKey, r.checkedAt, owners, found, repaired, failed, tables);
    r.owners = static_cast<int>(owners);
    r.found = static_cast<int>(found);
    r.repaired = static_cast<int>(repaired);
    r.failed = static_cast<int>(failed);
    r.tables = split(tables, ',');
    out = std::move(r);
  });
  return out;
}

}  // namespace kept
