// Writes the generated upkeep of the kept figures for one database: kept_upkeep_sql sqlite|postgres FILE.
#include <cstdio>
#include <fstream>
#include <string>

#include "kept/upkeep.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "sqlite" && std::string(argv[1]) != "postgres")) {
    std::fprintf(stderr, "usage: kept_upkeep_sql sqlite|postgres FILE\n");
    return 2;
  }
  try {
    const std::string text =
        kept::UpkeepScript(std::string(argv[1]) == "sqlite" ? kept::Dialect::SQLite : kept::Dialect::Postgres);
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kept_upkeep_sql: %s\n", e.what());
    return 1;
  }
  return 0;
}
