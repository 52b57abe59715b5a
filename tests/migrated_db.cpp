// Writes a database migrated to the newest version at the path given (a copy of the test
// databases' template, made once per build tree), for the browser tests' servers: migrating a
// database from nothing is most of a server's start.
#include <cstdio>
#include <exception>

#include "store/testing/testdb.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: migrated_db FILE\n");
    return 2;
  }
  try {
    storetest::CopyMigratedDatabase(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "migrated_db: %s\n", e.what());
    return 1;
  }
  return 0;
}
