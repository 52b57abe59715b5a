// Sessions over plain TCP (the cloud edition behind its load balancer, and tests).
#include "http/session_read.h"
#include "http/session_write.h"

namespace http {

template class detail::Session<boost::beast::tcp_stream>;

std::shared_ptr<SessionBase> StartPlainSession(Server::Impl* srv, boost::asio::ip::tcp::socket&& sock) {
  using S = detail::Session<boost::beast::tcp_stream>;
  auto s = std::make_shared<S>(srv, boost::beast::tcp_stream(std::move(sock)));
  s->Start();
  return s;
}

}  // namespace http
