// The job that keeps the arrears figures of the kept arrears rows (tenancy_arrears_watch.kept_*,
// and the bound settled_until the lists skip a row by): each figure worked out with
// arrears::keptArrearsFigure from what the row holds and written back in the scope that read it, the
// row locked meanwhile. The scheduler runs it every 15 seconds as "arrears figures" on every node;
// two nodes keeping one owner's rows come to no harm, as each writes the same figure, each row's
// from what it holds (a write of what the row is worked from puts it back without a figure, and the
// next run works it again).
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

#include "runtime/clock.h"
#include "store/store.h"

namespace arrears {

// Works out and keeps the figures of every owner's kept arrears rows that have none for today's
// dates (changed since, or their run ended), as of now: each owner's rows found kFiguresPerRead at a
// time, each search a short scope of its own, their figures worked out and written in short write
// scopes of at most kFiguresPerScope rows, each reading its rows (locked; a row a write holds is left
// to the next run) with their schedules, so that a figure is written from what its row holds and
// only a figure that changed is written. The rows of readOnlyOwner (the shared
// demonstration account) are left as they are. Returns the rows kept; an owner's error is logged
// and the next owner taken. Each read and each write is a step of a few milliseconds at 2,000
// properties on either database; `between`, asked before each step but the first, may wait there
// (on the caller's thread) and answers whether to stop: the rows not reached are kept by a later
// run.
int KeepFigures(store::Store& db, runtime::TimePoint now, std::string_view readOnlyOwner = {},
                const std::function<bool()>& between = {});

// The figures one write scope of KeepFigures keeps at most. At 2,000 properties a scope of 50 took
// 6.7 ms (median) on PostgreSQL, where the pages beside it felt each step; 20 take 3.2 ms there and
// 1.0 ms on SQLite, for about a quarter more time in all.
inline constexpr std::size_t kFiguresPerScope = 20;
// The rows lacking a figure one search of KeepFigures finds at most.
inline constexpr std::size_t kFiguresPerRead = 250;

}  // namespace arrears
