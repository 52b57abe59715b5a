// The fake of Google's OpenID Connect service as a process, for browser tests: prints its base
// address on one line, then serves until stdin closes or a signal ends it.
// Arguments: client id, client secret.
#include <csignal>
#include <iostream>
#include <string>

#include "oidc/testing/fake_google.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  oidcfake::FakeGoogle g(argc > 1 ? argv[1] : "test-client.apps.googleusercontent.com",
                         argc > 2 ? argv[2] : "test-secret");
  std::cout << g.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
