// Small file-system helpers for the data directory: whole-file reads, private atomic writes,
// private folders. Failures throw std::system_error carrying the errno value.
#pragma once
#include <sys/types.h>
#include <string>
#include <string_view>

namespace runtime {

// The whole content of the file. Throws std::system_error (code() tells a missing file,
// std::errc::no_such_file_or_directory, from other failures).
std::string readFile(const std::string& path);

// Replaces the file with data: written to a temporary file beside it, flushed to disk and renamed,
// so a reader never sees half a file. The file gets exactly the given mode.
void writeFile(const std::string& path, std::string_view data, mode_t mode = 0600);

// Creates the folder and any missing parents, each new one with the given mode. An existing
// folder is left as it is.
void makeDirs(const std::string& path, mode_t mode = 0700);

bool fileExists(const std::string& path);

// path joined with name by one '/'.
std::string joinPath(const std::string& dir, std::string_view name);

}  // namespace runtime
