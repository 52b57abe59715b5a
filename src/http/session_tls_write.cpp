// Sessions over TLS, writing half.
#include "http/session_tls.h"
#include "http/session_write.h"

namespace http::detail {
template void Session<TLSStream>::sendContinue(unsigned);
template void Session<TLSStream>::answerError(int);
template void Session<TLSStream>::write(const Request&, Response&);
template void Session<TLSStream>::closeNow();
}  // namespace http::detail
