// The fake credit bureau as a process, for browser tests: prints its base address on one line,
// then serves until stdin closes. Argument: the API key it accepts.
#include <csignal>
#include <iostream>
#include <string>

#include "centrix/testing/fake_centrix.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  centrixfake::FakeCentrix f(argc > 1 ? argv[1] : "centrix-key");
  std::cout << f.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
