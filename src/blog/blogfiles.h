// The article texts carried in the executable (assets/blog/, see tb_embed).
#pragma once
#include <span>
#include <string_view>

#include "runtime/embed.h"

namespace blogfiles {
std::span<const embed::File> All();
const embed::File* Find(std::string_view name);
}  // namespace blogfiles
