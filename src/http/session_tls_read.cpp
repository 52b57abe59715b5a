// Sessions over TLS, reading half, and their start.
#include "http/session_read.h"
#include "http/session_tls.h"

namespace http {
namespace detail {
template void Session<TLSStream>::begin();
template void Session<TLSStream>::waitNext();
template void Session<TLSStream>::readHeader();
template void Session<TLSStream>::onHeader(beast::error_code);
template void Session<TLSStream>::readBody();
template void Session<TLSStream>::failRead(beast::error_code);
template void Session<TLSStream>::dispatch();
}  // namespace detail

std::shared_ptr<SessionBase> StartTLSSession(Server::Impl* srv, boost::asio::ip::tcp::socket&& sock) {
  using S = detail::Session<detail::TLSStream>;
  auto s = std::make_shared<S>(srv, detail::TLSStream(std::move(sock), *srv->ssl));
  s->Start();
  return s;
}

}  // namespace http
