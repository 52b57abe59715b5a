// The fake of a New Zealand open-banking bank as a process, for browser tests: makes the client's
// RSA key and writes its private half to a file (the application's key setting), prints its base
// address on one line, then serves until stdin closes. GET /_test/problems lists what it found
// wrong in the client's requests (a JSON array, empty when all held).
// Arguments: client id, the private key file to write, and optionally a JSON file holding the
// accounts' transaction pages (an array of arrays of v2.3 transactions).
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bankfeed/testing/fakes.h"
#include "http/request.h"
#include "http/response.h"

namespace {

class ProcessBank : public bankfake::FakeBank {
 public:
  using FakeBank::FakeBank;

 protected:
  void handle(http::Request& req, http::Response& res) override {
    if (req.path == "/_test/problems") {
      res.headers.Set("Content-Type", "application/json");
      res.body = bankfake::json(problems()).dump();
      return;
    }
    FakeBank::handle(req, res);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 3) {
    std::cerr << "usage: fake_bank CLIENT_ID PRIVATE_KEY_FILE [PAGES_JSON_FILE]\n";
    return 2;
  }
  const auto key = bankfake::NewRSAKey();
  {
    std::ofstream out(argv[2], std::ios::trunc);
    out << key.first;
    if (!out) {
      std::cerr << "fake_bank: cannot write " << argv[2] << "\n";
      return 1;
    }
  }
  ::chmod(argv[2], 0600);
  ProcessBank bank(argv[1], key.second);
  if (argc > 3) {
    std::ifstream in(argv[3]);
    std::stringstream s;
    s << in.rdbuf();
    bankfake::json pages = bankfake::json::parse(s.str(), nullptr, false);
    if (!pages.is_array()) {
      std::cerr << "fake_bank: " << argv[3] << " is not a JSON array\n";
      return 1;
    }
    bank.pages = pages.get<std::vector<bankfake::json>>();
  }
  std::cout << bank.origin() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
