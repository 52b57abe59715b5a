// The memory of a started server's process, as the kernel counts it.
#pragma once
#include <cstdio>
#include <string>

// The largest resident set of the process since the last reset (kB); 0 when unread.
inline long peakResidentKB(int pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// Starts the largest resident set again from the present one; false when it could not.
inline bool resetPeakResident(int pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
  if (!f) return false;
  std::fputs("5", f);
  return std::fclose(f) == 0;
}
