// The TLS stream of the self-hosted edition's sessions; its reading and writing halves are
// compiled in two files (session_tls_read.cpp, session_tls_write.cpp) to keep each build step short.
#pragma once
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

namespace http::detail {
using TLSStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
}  // namespace http::detail
