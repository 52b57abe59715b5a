// The fake of RealMe's OpenID Connect service as a process, for browser tests: prints its base
// address on one line, then serves until stdin closes. Arguments: client id, client secret.
#include <csignal>
#include <iostream>
#include <string>

#include "oidc/testing/fake_realme.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  oidcfake::FakeRealMe f(argc > 1 ? argv[1] : "realme-client", argc > 2 ? argv[2] : "realme-secret");
  std::cout << f.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
