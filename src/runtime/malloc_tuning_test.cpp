#include "runtime/malloc_tuning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long residentFileKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("RssFile:")) return std::stol(line.substr(8));
  return -1;
}

// Data of each kind the loader lays out: written, relocated (pointers, made read-only after
// loading), read-only.
int written = 1;
const char* const relocated[] = {"first", "second", "third"};
const char kReadOnly[] = "read-only text of the program";

int viaPointer(int (*f)(int), int x) { return f(x); }
int twice(int x) { return 2 * x; }

}  // namespace

// The program's code and read-only pages leave the resident set, and everything the process holds
// reads the same afterwards: what it wrote, what the loader relocated, its code and constants.
TEST(DropProgramPages, GivesUpTheProgramsPagesAndKeepsItsData) {
  written = 41;
  ++written;
  const long before = residentFileKB();
  ASSERT_GT(before, 0);
  EXPECT_GT(runtime::DropProgramPages(), 0u);
  const long after = residentFileKB();
  EXPECT_LT(after, before) << "resident file pages: " << before << " kB, then " << after << " kB";
  EXPECT_EQ(written, 42);
  EXPECT_STREQ(relocated[0], "first");
  EXPECT_STREQ(relocated[2], "third");
  EXPECT_EQ(std::strlen(kReadOnly), sizeof kReadOnly - 1);
  EXPECT_EQ(viaPointer(&twice, 21), 42);
  // Libraries keep working: the C library's formatting, and the drop again.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%s", written, relocated[1]);
  EXPECT_STREQ(buf, "42-second");
  EXPECT_GT(runtime::DropProgramPages(), 0u);
  EXPECT_STREQ(relocated[1], "second");
}
