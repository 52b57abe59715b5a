// The fake card-payment service as a process, for browser tests: prints its base address on one
// line, then serves until stdin closes. Arguments: the secret key, the product id, and the base
// ("http://host:port") that replaces "https://host" of the return URLs.
#include <csignal>
#include <iostream>
#include <string>

#include "stripe/testing/fake_stripe.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  stripefake::FakeStripe f(argc > 1 ? argv[1] : "sk_test_fake", argc > 2 ? argv[2] : "prod_apply_verified");
  if (argc > 3) f.setReturnBase(argv[3]);
  std::cout << f.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
