// The fake address and council data services as a process, for browser tests: prints its origin
// on one line, then serves until stdin closes. Fixtures: a few Wellington and Auckland addresses,
// the Wellington City layer's record of 12 Queen Street, Kelburn.
#include <csignal>
#include <iostream>
#include <string>

#include "council/testing/fake_sources.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  addrfake::FakeSources f;
  f.addAddress({1001, "12", "Queen Street", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  f.addAddress({1002, "120", "Queen Street", "Kelburn", "Wellington", "Wellington City", 174.78, -41.28});
  f.addBuilding("Kelburn", "Wellington", "Wellington City");
  f.addFeature(
      "wellington_city", "Address",
      R"({"Address":"12 Queen Street\nKelburn\nWellington 6012","CapitalValue":"$1,250,000","LandValue":800000,)"
      R"("ImprovementsValue":450000,"LandArea":650,"LegalDescription":"LOT 1 DP 1234","Title":"WN1/23",)"
      R"("EffectiveRatingDate":"01/09/2023"})");
  std::cout << f.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
