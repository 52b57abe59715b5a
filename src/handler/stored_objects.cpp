// Pending records of stored objects, and the sweep of objects a crash left without a row.
#include "handler/stored_objects.h"

#include <string>
#include <vector>

#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {

void putPendingObject(Handler& h, std::string_view ownerID, std::string_view key, std::string_view contentType,
                      std::string_view data) {
  if (!h.DocumentStore) throw store::DocumentError("stored objects: no document store");
  // Committed before the object exists, so no crash can leave an object nobody knows of.
  h.DB->WithOwner(std::string(ownerID), [&](store::Querier& q) {
    // A key that is already pending keeps its first created_at, so its age runs from the first
    // attempt.
    q.Exec(
        "INSERT INTO pending_objects (s3_key, owner_id, created_at) VALUES ($1, $2::uuid, $3) "
        "ON CONFLICT (s3_key) DO NOTHING",
        {std::string(key), q.OwnerID(), h.clock().Now()});
  });
  h.DocumentStore->PutObject(key, contentType, data);
}

void keepObjectTx(store::Querier& q, std::string_view key) {
  // Runs in the caller's transaction: a rollback brings the record back, and the sweep can still
  // find the object.
  q.Exec("DELETE FROM pending_objects WHERE s3_key = $1 AND owner_id = $2::uuid", {std::string(key), q.OwnerID()});
}

int sweepPendingObjects(Handler& h, runtime::TimePoint before) {
  if (!h.DocumentStore) return 0;
  std::vector<std::string> keys;
  h.DB->WithAdmin([&](store::Querier& q) {
    auto rows =
        q.Query("SELECT s3_key FROM pending_objects WHERE created_at < $1 ORDER BY created_at LIMIT 10000", {before});
    while (rows.Next()) {
      std::string k;
      rows.Scan(k);
      keys.push_back(std::move(k));
    }
  });
  int cleared = 0, failed = 0;
  for (const auto& key : keys) {
    try {
      // The object goes before its record. After a crash between the two, the next sweep finds no
      // object, takes that as deleted and clears the record.
      h.DocumentStore->Delete(key);
    } catch (const store::DocumentNotFound&) {
    } catch (const std::exception& e) {
      // Only the first failure is logged with its key; the rest appear in the final count.
      if (failed++ == 0) logging::Warn("stored objects: sweep delete", {{"key", key}, {"err", e.what()}});
      continue;
    }
    h.DB->WithAdmin([&](store::Querier& q) {
      // The age is tested again, so a record made anew since the query stays.
      q.Exec("DELETE FROM pending_objects WHERE s3_key = $1 AND created_at < $2", {key, before});
    });
    ++cleared;
  }
  const int partial = h.DocumentStore->RemovePartialWrites(before);
  if (cleared > 0 || partial > 0 || failed > 0)
    logging::Info("stored objects: orphans swept",
                  {{"count", cleared}, {"partial_writes", partial}, {"failed", failed}});
  // Two records and one partial file give 3; failed deletes are left out.
  return cleared + partial;
}

}  // namespace handler
