// Identifiers and random bytes.
#include "runtime/ids.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace runtime {
namespace {

// Small draws (a nonce, a token per request) come from a per-thread block of the generator's
// output: OpenSSL's RAND_bytes costs about 2 µs a call and its calls do not run side by side
// (eight threads get no more calls a second than one), and requests make one or two such draws
// each. Bytes handed out are wiped from the block; a child of fork() discards its copy of the
// block, so parent and child never hand out the same bytes.
constexpr size_t kBlockBytes = 512;
constexpr size_t kLargestPooledDraw = 64;

struct Block {
  unsigned char bytes[kBlockBytes];
  size_t used = kBlockBytes;
};
thread_local Block block;

void discardBlockInChild() {
  OPENSSL_cleanse(block.bytes, kBlockBytes);
  block.used = kBlockBytes;
}

void fill(unsigned char* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("runtime: random source failed");
}

}  // namespace

void RandomBytes(void* buf, size_t n) {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, discardBlockInChild); });
  auto* out = static_cast<unsigned char*>(buf);
  if (n > kLargestPooledDraw) return fill(out, n);
  while (n > 0) {
    if (block.used == kBlockBytes) {
      fill(block.bytes, kBlockBytes);
      block.used = 0;
    }
    size_t take = std::min(n, kBlockBytes - block.used);
    std::memcpy(out, block.bytes + block.used, take);
    OPENSSL_cleanse(block.bytes + block.used, take);
    block.used += take;
    out += take;
    n -= take;
  }
}

std::string newResponseToken() {
  char b[24];
  RandomBytes(b, sizeof b);
  return Hex(std::string_view(b, sizeof b));
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

namespace {

std::string uuidText(unsigned char (&b)[16], unsigned char version) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | (version << 4));
  b[8] = (b[8] & 0x3f) | 0x80;
  std::string hex = Hex(std::string_view(reinterpret_cast<char*>(b), sizeof b));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace

std::string New() {
  unsigned char b[16];
  RandomBytes(b, sizeof b);
  return uuidText(b, 4);
}

namespace {

// The newest time-ordered id this process made, as its millisecond and its 74 bits after it (12,
// then 62): the next id of the same millisecond, or of a clock set back, is this one plus a random
// step, so ids made one after another sort in the order they were made (a statement's lines of one
// day are listed in the order they were stored, not in the order of their random bits). A child of
// fork() starts afresh at its next id.
struct LastTimeOrdered {
  std::mutex mu;
  std::uint64_t ms = 0;
  std::uint64_t high = 0;  // 12 bits
  std::uint64_t low = 0;   // 62 bits
};
LastTimeOrdered& lastTimeOrdered() {
  static LastTimeOrdered last;
  return last;
}

constexpr std::uint64_t kLowBits = 62, kHighBits = 12;

std::uint64_t random64() {
  std::uint64_t v = 0;
  RandomBytes(&v, sizeof v);
  return v;
}

std::string timeOrderedText(std::uint64_t ms, std::uint64_t high, std::uint64_t low) {
  unsigned char b[16];
  for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
  b[6] = static_cast<unsigned char>(high >> 8);
  b[7] = static_cast<unsigned char>(high);
  for (int i = 8; i < 16; ++i) b[i] = static_cast<unsigned char>(low >> (8 * (15 - i)));
  return uuidText(b, 7);
}

}  // namespace

std::string NewTimeOrdered() {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, [] {
    pthread_atfork([] { lastTimeOrdered().mu.lock(); }, [] { lastTimeOrdered().mu.unlock(); },
                   [] {
                     lastTimeOrdered().ms = 0;
                     lastTimeOrdered().mu.unlock();
                   });
  });
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  // Drawn before the lock: a fresh millisecond's bits, or the step (1 to 2^32).
  const std::uint64_t first = random64(), second = random64();
  LastTimeOrdered& last = lastTimeOrdered();
  std::lock_guard<std::mutex> lock(last.mu);
  if (now > last.ms) {
    last.ms = now;
    last.high = second >> (64 - kHighBits);
    last.low = first >> (64 - kLowBits);
  } else {
    last.low += 1 + (second & 0xffffffffu);
    if (last.low >> kLowBits) {
      last.low &= (std::uint64_t{1} << kLowBits) - 1;
      if (++last.high >> kHighBits) {
        last.high = 0;
        ++last.ms;
      }
    }
  }
  return timeOrderedText(last.ms, last.high, last.low);
}

std::string NewTimeOrdered(std::chrono::system_clock::time_point now) {
  unsigned char b[16];
  RandomBytes(b, sizeof b);
  const auto ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
  return uuidText(b, 7);
}

bool Valid(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace runtime
