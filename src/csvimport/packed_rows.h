// A statement's lines held compactly while it is previewed and stored: each line's texts end to
// end in large blocks, instead of a Row of eight strings each (a 100,000-line statement took some
// 40 MB as Rows, about 11 MB here).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "csvimport/csvimport.h"

namespace csvimport {

// One line as kept: its texts are views into the PackedRows that gave it.
struct RowView {
  std::string_view Date, Description, TxnType, Reference, Particulars, Code, OtherAccount, ImportHash;
  std::int32_t AmountCents = 0;
  int Line = 0;
};

class PackedRows {
 public:
  void Add(const Row& r);
  std::size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  // The i-th line added.
  RowView operator[](std::size_t i) const;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0, capacity_ = 0;  // of the last block
  std::vector<const char*> at_;          // where each line starts
};

}  // namespace csvimport
