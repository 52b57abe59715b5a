// For the browser tests: reads mails as JSON lines ({"subject", "html", "text"}) on standard
// input (with "nameless": true for a mail to an address given without a name) and writes, for each, a JSON array of
// what reads wrong in it (mailer::mailFaults) or what a mail to a person lacks (mailer::readerFaults: a greeting by
// name, dates and durations as people write them).
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "mailer/wording.h"

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    const auto mail = nlohmann::json::parse(line);
    const std::string subject = mail.value("subject", ""), html = mail.value("html", ""), text = mail.value("text", "");
    auto faults = mailer::mailFaults(subject, html, text);
    const auto reader = mail.value("nameless", false) ? mailer::Reader::Nameless : mailer::Reader::Named;
    for (auto& f : mailer::readerFaults(subject, html, text, reader)) faults.push_back(std::move(f));
    std::cout << nlohmann::json(faults) << "\n";
  }
  return 0;
}
