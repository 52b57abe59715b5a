// Sessions over plain TCP (the cloud edition behind its load balancer, and tests).
#include "http/session_read.h"
#include "http/session_write.h"

namespace http {

template class detail::Session<detail::PlainTransport>;

std::shared_ptr<SessionBase> StartPlainSession(Server::Impl* srv, Socket&& sock) {
  using S = detail::Session<detail::PlainTransport>;
  auto s = std::make_shared<S>(srv, std::move(sock));
  s->Start();
  return s;
}

}  // namespace http
