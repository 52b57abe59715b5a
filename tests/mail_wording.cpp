// For the browser tests: reads mails as JSON lines ({"subject", "html", "text"}) on standard
// input and writes, for each, a JSON array of what reads wrong in it (mailer::mailFaults).
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "mailer/wording.h"

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    const auto mail = nlohmann::json::parse(line);
    std::cout << nlohmann::json(mailer::mailFaults(mail.value("subject", ""), mail.value("html", ""), mail.value("text", "")))
              << "\n";
  }
  return 0;
}
