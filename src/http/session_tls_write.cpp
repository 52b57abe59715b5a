// Sessions over TLS, writing half.
#include "http/session_tls.h"
#include "http/session_write.h"

namespace http::detail {
// Compiles the answering, sending and closing members of the TLS session. They call back into
// pump, waitNext and expiresAfter, whose bodies come from session_tls_read.cpp, so a member used
// across the halves needs its line in one of them.
template void Session<TLSTransport>::sendContinue(unsigned);
template void Session<TLSTransport>::answerError(int);
template void Session<TLSTransport>::write(const Request&, Response&);
template void Session<TLSTransport>::closeNow();
template void Session<TLSTransport>::drain();
template void Session<TLSTransport>::finalClose();
template void Session<TLSTransport>::send(std::unique_ptr<Wire>, AfterWrite);
template void Session<TLSTransport>::flush();
template bool Session<TLSTransport>::answerOnWorker(const Request&, Response&, Request&, Stream&);
// Naming the class instantiates its members together, Write and Finish included; dispatch, in the
// reading half, makes the Stream.
template class Session<TLSTransport>::Stream;
template void Session<TLSTransport>::backFromWorker(std::unique_ptr<Wire>, WriteProgress, AfterWrite);
template std::unique_ptr<Wire> Session<TLSTransport>::wireFor(const Request&, Response&, bool);
template WriteProgress Session<TLSTransport>::writeNow(Wire&);
template void Session<TLSTransport>::spillRest(Wire&);
template void Session<TLSTransport>::afterWrite(beast::error_code, AfterWrite);
}  // namespace http::detail
