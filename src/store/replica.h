// A store with an optional read replica (the cloud edition's): the health endpoint reports it.
#pragma once
#include <chrono>

namespace store {

class ReadPool {
 public:
  // A read replica is configured.
  virtual bool HasReadPool() const = 0;
  // Pings the replica; succeeds when there is none. Throws store::Error on failure.
  virtual void PingRead() = 0;
  // How long after a write the writer's reads must still go to the primary to see it: the
  // replica's lag as last measured, with a margin; zero without a replica.
  virtual std::chrono::milliseconds ReadYourWritesWindow() const = 0;

 protected:
  ~ReadPool() = default;
};

}  // namespace store
