// Files carried inside the executable (see tb_embed in cmake/tb.cmake).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace embed {
struct File {
  std::string_view name;  // path relative to the embedded folder
  std::string_view data;  // the file's bytes
};

// A 64-bit fingerprint (FNV-1a) of a set of files' names and bytes: anything made from one set of
// files (a migrated template database) is told apart from what another set made.
inline std::uint64_t Fingerprint(std::span<const File> files) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xffu) * 1099511628211ull;
  };
  for (const auto& f : files) {
    mix(f.name);
    mix(f.data);
  }
  return h;
}
}  // namespace embed
