// Sessions over TLS, reading half, and their start.
#include "http/session_read.h"
#include "http/session_tls.h"

namespace http {
namespace detail {
// Compiles the deadline, handshake, request-reading and hand-off members of the TLS session, and
// starts such sessions. The members they call to answer or close, such as answerError and
// closeNow, have no body here and are linked from session_tls_write.cpp.
template void Session<TLSTransport>::expiresAfter(Clock::duration);
template void Session<TLSTransport>::armTimer(Clock::time_point);
template void Session<TLSTransport>::onTimer();
template void Session<TLSTransport>::waitFor(Wait, void (Session<TLSTransport>::*)());
template void Session<TLSTransport>::begin();
template void Session<TLSTransport>::handshake();
template void Session<TLSTransport>::waitNext(Next);
template void Session<TLSTransport>::pump();
template void Session<TLSTransport>::onHeader();
template void Session<TLSTransport>::failRead(beast::error_code);
template void Session<TLSTransport>::dispatch();
template bool Session<TLSTransport>::takeRequest(Request&);
template void Session<TLSTransport>::resetParser();
template void Session<TLSTransport>::prepareNext();
}  // namespace detail

std::shared_ptr<SessionBase> StartTLSSession(Server::Impl* srv, Socket&& sock) {
  using S = detail::Session<detail::TLSTransport>;
  auto s = std::make_shared<S>(srv, std::move(sock));
  // Start must follow make_shared: the waits it leads to take shared() or weak_from_this(), which
  // need a shared_ptr already owning the session.
  s->Start();
  return s;
}

}  // namespace http
