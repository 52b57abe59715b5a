// Stored objects and the rows that name them: an object is recorded as pending (committed) before
// it is written, and the record goes in the transaction that writes its row. A crash between the
// write and the commit leaves a record, and the sweep deletes such objects once they are an hour
// old, on local files and object storage alike.
#pragma once
#include <chrono>
#include <string_view>

#include "handler/handler.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

// Records key as pending for the owner, then stores the object. Throws when either fails (the
// record then stays, and the sweep removes whatever was written).
void putPendingObject(Handler& h, std::string_view ownerID, std::string_view key, std::string_view contentType,
                      std::string_view data);

// Inside the transaction that writes the row naming key: the object is kept.
void keepObjectTx(store::Querier& q, std::string_view key);

// How old a pending record must be before the sweep takes its object: an upload in progress is
// never swept.
inline constexpr std::chrono::hours kPendingObjectAge{1};

// Deletes every object recorded as pending before `before` (no row committed for it) and its
// record; an object already gone counts as deleted. Returns the number of records cleared; logs
// the count when there were any. A failing delete keeps its record for the next sweep.
int sweepPendingObjects(Handler& h, runtime::TimePoint before);

}  // namespace handler
