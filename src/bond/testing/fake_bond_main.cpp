// The fake of the bond API and its identity provider as a process, for browser tests: prints its
// origin on one line, then serves until stdin closes. Arguments: client id, client secret,
// subscription key.
#include <csignal>
#include <iostream>
#include <string>

#include "bond/testing/fake_bond.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bondfake::FakeBond f(argc > 1 ? argv[1] : "bond-client", argc > 2 ? argv[2] : "bond-secret",
                       argc > 3 ? argv[3] : "bond-key");
  std::cout << f.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
