// The catalogue files carried in the executable (assets/i18n/<area>.<lang>.json).
#pragma once
#include <span>
#include <string_view>

#include "runtime/embed.h"

namespace i18n_assets {
std::span<const embed::File> All();
const embed::File* Find(std::string_view name);
}  // namespace i18n_assets
