// A statement's lines end to end in blocks: each line is its amount and file line (four bytes
// each), then its eight texts, each after its length (one byte, or 255 and four bytes).
#include "csvimport/packed_rows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace csvimport {
namespace {

// Packs each added row into the tail of the newest block and keeps the address where it starts, so
// a look-up by index decodes its texts one after another from there. Writing and reading must go
// through the eight texts in the same order, because nothing in the bytes names a field. A block
// is not resized once allocated, so the kept addresses and the views handed out hold for as long
// as the block lives.
constexpr std::size_t kBlockBytes = 1 << 20;

std::size_t lengthBytes(std::size_t n) { return n < 255 ? 1 : 5; }

char* putLength(char* p, std::uint32_t n) {
  if (n < 255) {
    *p++ = static_cast<char>(n);
    return p;
  }
  *p++ = static_cast<char>(255);
  std::memcpy(p, &n, 4);
  return p + 4;
}

const char* getText(const char* p, std::string_view& out) {
  std::uint32_t n = static_cast<unsigned char>(*p++);
  if (n == 255) {
    std::memcpy(&n, p, 4);
    p += 4;
  }
  out = std::string_view(p, n);
  return p + n;
}

}  // namespace

void PackedRows::Add(const Row& r) {
  const std::string* texts[] = {&r.Date,        &r.Description, &r.TxnType,      &r.Reference,
                                &r.Particulars, &r.Code,        &r.OtherAccount, &r.ImportHash};
  std::size_t need = 8;
  for (const auto* t : texts) need += lengthBytes(t->size()) + t->size();
  // A line is not split over two blocks. One that needs more than 1 MiB gets a block of exactly
  // its own size, which it fills, so the next line opens a new one.
  if (blocks_.empty() || capacity_ - used_ < need) {
    capacity_ = std::max(kBlockBytes, need);
    blocks_.push_back(std::make_unique<char[]>(capacity_));
    used_ = 0;
  }
  char* start = blocks_.back().get() + used_;
  char* p = start;
  const std::int32_t line = r.Line;
  // Lines start at any byte offset, so the numbers are copied with memcpy; reading them through a
  // cast pointer could be misaligned.
  std::memcpy(p, &r.AmountCents, 4);
  std::memcpy(p + 4, &line, 4);
  p += 8;
  for (const auto* t : texts) {
    p = putLength(p, static_cast<std::uint32_t>(t->size()));
    std::memcpy(p, t->data(), t->size());
    p += t->size();
  }
  used_ += static_cast<std::size_t>(p - start);
  at_.push_back(start);
}

RowView PackedRows::operator[](std::size_t i) const {
  RowView v;
  const char* p = at_[i];
  std::int32_t line = 0;
  std::memcpy(&v.AmountCents, p, 4);
  std::memcpy(&line, p + 4, 4);
  v.Line = line;
  p += 8;
  for (std::string_view* t :
       {&v.Date, &v.Description, &v.TxnType, &v.Reference, &v.Particulars, &v.Code, &v.OtherAccount, &v.ImportHash})
    p = getText(p, *t);
  return v;
}

}  // namespace csvimport
