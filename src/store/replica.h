// A store with an optional read replica (the cloud edition's): the health endpoint reports it.
#pragma once

namespace store {

class ReadPool {
 public:
  // A read replica is configured.
  virtual bool HasReadPool() const = 0;
  // Pings the replica; succeeds when there is none. Throws store::Error on failure.
  virtual void PingRead() = 0;

 protected:
  ~ReadPool() = default;
};

}  // namespace store
