// Beacon checks, the visitor hash and the batched writer of blog_reads.
#include "blog/reads.h"

#include <openssl/sha.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "jurisdiction/config.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace blog {

int ParseBlogMilestone(std::string_view n) {
  if (n.empty()) return 0;
  int v = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return 0;
    // The check after this step also prevents overflow: v is at most 5 before it, so it cannot
    // pass 59. "05" gives 0, then 5; "10" gives 1, then 10, and is refused.
    v = v * 10 + (c - '0');
    if (v > 5) return 0;  // stays small: leading zeros add nothing, anything larger is out of range
  }
  return v >= 1 ? v : 0;
}

std::string BlogReadAddress(std::string_view a) {
  if (!a.empty() && a.front() == '[') {
    size_t close = a.find(']');
    // The count close - 1 leaves out both brackets: "[2001:db8::1]:443" gives "2001:db8::1".
    // Without a closing bracket, everything after the first character is kept.
    return std::string(close == std::string_view::npos ? a.substr(1) : a.substr(1, close - 1));
  }
  size_t colon = a.find(':');
  // Exactly one colon means a port follows; an IPv6 address has at least two.
  if (colon != std::string_view::npos && a.find(':', colon + 1) == std::string_view::npos)
    return std::string(a.substr(0, colon));  // IPv4 with its port
  return std::string(a);                     // bare IPv4, or IPv6 kept whole
}

std::string BlogReadHash(std::string_view address, std::string_view day, std::string_view slug) {
  std::string in;
  in.reserve(address.size() + day.size() + slug.size());
  in.append(address).append(day).append(slug);
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(in, d);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Eight digest bytes make the 16 characters, high half first: a byte of 0xf9 becomes "f9".
  for (size_t i = 0; i < 8; ++i) {
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 15];
  }
  return out;
}

std::string NZDay(runtime::TimePoint t) {
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  return nz.DateText(t);
}

// Shared by the callers and the writer thread; mu guards the fields that change. Rows go from
// queue into the writer's own vector, and inFlight counts them until their statements have run.
struct BlogReadsWriter::State {
  store::Store& db;
  size_t capacity;
  std::mutex mu;
  std::condition_variable wake, done;
  std::vector<Read> queue;
  size_t inFlight = 0;
  int flushing = 0;
  bool stop = false, exited = false, warned = false;
  std::uint64_t dropped = 0;

  State(store::Store& d, size_t cap) : db(d), capacity(cap) {}

  bool push(Read r) {
    std::lock_guard<std::mutex> lock(mu);
    // Rows being written count as well, so a slow database cannot let the total held grow past the
    // capacity.
    if (queue.size() + inFlight >= capacity) {
      ++dropped;
      if (!warned) {
        warned = true;  // once per full spell: the writer clears it when it has caught up
        logging::Warn("blog-milestone: queue full, reads dropped",
                      {{"capacity", static_cast<unsigned long>(capacity)}});
      }
      return false;
    }
    queue.push_back(std::move(r));
    // The first row wakes an idle writer and a full batch ends its gathering pause; the rows
    // between need no signal.
    if (queue.size() == 1 || queue.size() >= kBatch) wake.notify_one();
    return true;
  }

  void write(const std::vector<Read>& rows) {
    // 450 rows become three statements of 200, 200 and 50. Each has its own try, so a failed one
    // is logged and the next still runs.
    for (size_t from = 0; from < rows.size(); from += kBatch) {
      const size_t n = std::min(kBatch, rows.size() - from);
      std::string sql = "INSERT INTO blog_reads (slug, milestone, ip_hash, created_at) VALUES ";
      std::vector<store::Arg> args;
      args.reserve(n * 4);
      for (size_t i = 0; i < n; ++i) {
        const Read& r = rows[from + i];
        // Four placeholders a row: the second row has b = 4 and uses $5 to $8, matching the order
        // in which args is filled.
        const size_t b = i * 4;
        sql += (i ? ", ($" : "($") + std::to_string(b + 1) + ", $" + std::to_string(b + 2) + ", $" +
               std::to_string(b + 3) + ", $" + std::to_string(b + 4) + ")";
        args.emplace_back(r.slug);
        args.emplace_back(r.milestone);
        args.emplace_back(r.ipHash);
        args.emplace_back(r.at);
      }
      try {
        db.ExecNoRLS(sql, args);
      } catch (const std::exception& e) {
        logging::Warn("blog-milestone: record",
                      {{"slug", rows[from].slug}, {"rows", static_cast<unsigned long>(n)}, {"err", e.what()}});
      }
    }
  }

  void run() {
    std::vector<Read> taken;
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      wake.wait(lock, [&] { return stop || !queue.empty(); });
      if (!queue.empty()) {
        // Let a burst gather a little, unless a batch is full or someone waits.
        wake.wait_for(lock, std::chrono::milliseconds(50),
                      [&] { return stop || flushing > 0 || queue.size() >= kBatch; });
        // The swap hands over the whole queue at once and leaves an empty vector behind; the lock
        // is then released so that Enqueue does not wait for the database.
        taken.swap(queue);
        inFlight = taken.size();
        lock.unlock();
        write(taken);
        taken.clear();
        lock.lock();
        inFlight = 0;
        if (queue.empty()) warned = false;
        done.notify_all();
        // Going round again looks at the queue before stop, so rows queued before the shutdown are
        // still written.
        continue;
      }
      if (stop) break;
    }
    exited = true;
    done.notify_all();
  }
};

BlogReadsWriter::BlogReadsWriter(store::Store& db, size_t capacity) : s_(std::make_shared<State>(db, capacity)) {
  // The thread holds its own reference to the state, so the mutex it releases last still exists
  // after the destructor has returned.
  runtime::GoLongLived("blog:reads-writer", [s = s_] { s->run(); });
}

BlogReadsWriter::~BlogReadsWriter() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->stop = true;
  s_->wake.notify_all();
  s_->done.wait(lock, [&] { return s_->exited; });
}

bool BlogReadsWriter::Enqueue(Read r) { return s_->push(std::move(r)); }

void BlogReadsWriter::Flush() {
  std::unique_lock<std::mutex> lock(s_->mu);
  ++s_->flushing;
  s_->wake.notify_all();
  // Rows that other threads add meanwhile extend the wait, since the queue must be empty and
  // nothing in flight at the same moment.
  s_->done.wait(lock, [&] { return (s_->queue.empty() && s_->inFlight == 0) || s_->exited; });
  --s_->flushing;
}

std::uint64_t BlogReadsWriter::Dropped() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->dropped;
}

}  // namespace blog
