// Read-depth milestones of blog articles (cloud edition): the checks of a beacon request, the
// visitor's daily hash, and the bounded queue that writes blog_reads rows in batches, so a
// request never waits on the database and a flood of beacons cannot pile up work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace store {
class Store;
}

namespace blog {

// The milestone of a beacon's last path segment: ASCII digits only (leading zeros allowed), 1 to
// 5; 0 for anything else (a sign, a point, a non-ASCII digit, a number too large).
int ParseBlogMilestone(std::string_view n);

// The client address as hashed: an "ip:port" or "[ipv6]:port" loses its port (and brackets); a
// bare IPv6 address is kept whole.
std::string BlogReadAddress(std::string_view clientAddress);

// The first 16 lower-case hex characters of SHA-256 over address, day ("YYYY-MM-DD") and slug.
std::string BlogReadHash(std::string_view address, std::string_view day, std::string_view slug);

// The New Zealand date of an instant, "YYYY-MM-DD".
std::string NZDay(runtime::TimePoint t);

class BlogReadsWriter {
 public:
  static constexpr size_t kDefaultCapacity = 2000;
  static constexpr size_t kBatch = 200;  // rows per INSERT statement
  explicit BlogReadsWriter(store::Store& db, size_t capacity = kDefaultCapacity);
  // Stops the writer after it has written what is queued.
  ~BlogReadsWriter();
  BlogReadsWriter(const BlogReadsWriter&) = delete;
  BlogReadsWriter& operator=(const BlogReadsWriter&) = delete;

  struct Read {
    std::string slug;
    int milestone = 0;
    std::string ipHash;
    runtime::TimePoint at;
  };
  // False when the queue is full and the row was dropped (one warning per full spell).
  bool Enqueue(Read r);
  // Waits until every queued row has been written (tests, shutdown).
  void Flush();
  std::uint64_t Dropped() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace blog
