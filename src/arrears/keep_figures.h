// The job that keeps the arrears figures of the kept arrears rows (tenancy_arrears_watch.kept_*,
// and the bound settled_until the lists skip a row by): each figure worked out with
// arrears::keptArrearsFigure from what the row holds and written back while the row still holds it.
// The scheduler runs it every 15 seconds as "arrears figures" on every node; two nodes keeping one
// owner's rows come to no harm, as each writes the same figure and only while the row holds what it
// was worked out from.
#pragma once
#include <cstddef>
#include <string_view>

#include "runtime/clock.h"
#include "store/store.h"

namespace arrears {

// Works out and keeps the figures of every owner's kept arrears rows that have none for today's
// dates (changed since, or their run ended), as of now: each owner's rows read kFiguresPerRead at a
// time, each read a short scope of its own, their figures written in short write scopes of at most
// kFiguresPerScope rows, a figure written only
// while the row still holds what it was worked out from. The rows of readOnlyOwner (the shared
// demonstration account) are left as they are. Returns the rows kept; an owner's error is logged
// and the next owner taken.
int KeepFigures(store::Store& db, runtime::TimePoint now, std::string_view readOnlyOwner = {});

// The figures one write scope of KeepFigures keeps at most.
inline constexpr std::size_t kFiguresPerScope = 200;
// The rows lacking a figure one read of KeepFigures takes at most.
inline constexpr std::size_t kFiguresPerRead = 1000;

}  // namespace arrears
