// The fake of the listing site as a process, for browser tests: prints its base address on one
// line, then serves until stdin closes. Arguments: consumer key, consumer secret, the callback the
// request token must name, and the base ("http://host:port") that replaces the callback's
// "https://host" in the authorisation's 302.
#include <csignal>
#include <iostream>
#include <string>

#include "trademe/testing/fake_trademe.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  trademefake::FakeTradeMe t(argc > 1 ? argv[1] : "ck", argc > 2 ? argv[2] : "cs",
                             argc > 3 ? argv[3] : "https://tallowbrook.test/callback/trademe");
  if (argc > 4) t.setCallbackBase(argv[4]);
  std::cout << t.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
