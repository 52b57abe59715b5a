// The fake of the accounting service as a process, for browser tests: prints its base address on
// one line, then serves until stdin closes. Arguments: client id, client secret, and the base
// ("http://host:port") that replaces the redirect URI's "https://host" in the authorisation's 302.
#include <csignal>
#include <iostream>
#include <string>

#include "xero/testing/fake_xero.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  xerofake::FakeXero x(argc > 1 ? argv[1] : "xero-client", argc > 2 ? argv[2] : "xero-secret");
  if (argc > 3) x.setCallbackBase(argv[3]);
  std::cout << x.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
