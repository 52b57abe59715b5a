// Where a layout's reader puts the lines it reads: the result's list, or the caller's sink
// (csvimport::RowSink). Shared by the layouts and the template reader.
#pragma once
#include <cstddef>
#include <utility>

#include "csvimport/csvimport.h"

namespace csvimport {

class RowsOut {
 public:
  // `records`: how many records the file has, the most lines it can give.
  RowsOut(Result& res, const RowSink& sink, std::size_t records) : res_(res), sink_(sink) {
    if (!sink_) res_.Rows.reserve(records);
  }
  void Add(Row&& row) {
    ++res_.RowCount;
    if (sink_) sink_(std::move(row));
    else res_.Rows.push_back(std::move(row));
  }

 private:
  Result& res_;
  const RowSink& sink_;
};

}  // namespace csvimport
