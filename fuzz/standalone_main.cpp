// Runs a libFuzzer harness without libFuzzer (and without clang): every seed of a corpus folder,
// then a fixed number of random mutations of them from a fixed seed, so a failure replays.
// Usage: <runner> <corpus dir> <mutations>. A harness failure aborts the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Bytes that matter to text parsers: separators, quotes, line ends, comment marks, NUL, a BOM's
// first byte and bytes that are not UTF-8.
constexpr char kInteresting[] = {',',    '"', '\n', '\r', '#', '\0', '\xEF', '\x80',
                                 '\xFF', ' ', '/',  '-',  '.', '$',  '|',    '='};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <corpus dir> <mutations>\n", argv[0]);
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    seeds.push_back(ss.str());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 1;
  }
  for (const auto& s : seeds) run(s);
  const long n = std::atol(argv[2]);
  std::mt19937 rng(1);
  auto pick = [&](size_t bound) { return bound ? std::uniform_int_distribution<size_t>(0, bound - 1)(rng) : 0; };
  for (long i = 0; i < n; ++i) {
    std::string s = seeds[pick(seeds.size())];
    for (int k = 0, edits = 1 + static_cast<int>(pick(4)); k < edits; ++k) {
      switch (pick(5)) {
        case 0:  // replace a byte
          if (!s.empty())
            s[pick(s.size())] = pick(2) ? kInteresting[pick(sizeof kInteresting)] : static_cast<char>(pick(256));
          break;
        case 1:  // insert a byte
          s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), kInteresting[pick(sizeof kInteresting)]);
          break;
        case 2:  // delete a run
          if (!s.empty()) {
            size_t at = pick(s.size());
            s.erase(at, 1 + pick(8));
          }
          break;
        case 3:  // repeat a run
          if (!s.empty()) {
            size_t at = pick(s.size()), len = 1 + pick(32);
            s.insert(pick(s.size() + 1), s.substr(at, len));
          }
          break;
        default: {  // splice with another seed
          const std::string& o = seeds[pick(seeds.size())];
          s = s.substr(0, pick(s.size() + 1)) + o.substr(pick(o.size() + 1));
        }
      }
    }
    run(s);
  }
  std::printf("%zu seeds and %ld mutations, no failure\n", seeds.size(), n);
  return 0;
}
