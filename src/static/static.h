// The files served under /static/ and the service worker script, carried in the executable.
#pragma once
#include <span>
#include <string_view>

#include "runtime/embed.h"

namespace staticfiles {

// Every file, by its name under /static/ (no folders).
std::span<const embed::File> All();
// The file of that name, or nullptr.
const embed::File* Find(std::string_view name);

// The service worker script as built, with every "{{VERSION}}" still to be replaced.
std::string_view ServiceWorkerTemplate();

}  // namespace staticfiles

// The same files compressed at build time, by name plus ".gz" or ".br" (text files only).
namespace staticfiles_gz {
std::span<const embed::File> All();
const embed::File* Find(std::string_view name);
}  // namespace staticfiles_gz
namespace staticfiles_br {
std::span<const embed::File> All();
const embed::File* Find(std::string_view name);
}  // namespace staticfiles_br

namespace staticfiles_sw {
std::span<const embed::File> All();
const embed::File* Find(std::string_view name);
}  // namespace staticfiles_sw
