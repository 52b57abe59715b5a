// Files carried inside the executable (see tb_embed in cmake/tb.cmake).
#pragma once
#include <span>
#include <string_view>

namespace embed {
struct File {
  std::string_view name;  // path relative to the embedded folder
  std::string_view data;  // the file's bytes
};
}  // namespace embed
