// Fuzzes the HTTP request parser configured as the server configures it (the header-block cap
// below the parser's own 64 KiB field limit, the default body limit), then builds the handler's
// Request from each message as the server does: target, headers, cookies, query and form.
// Several requests may follow each other in one input, as on a kept-alive connection.
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include <algorithm>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>

#include "http/request.h"
#include "http/server.h"

namespace bhttp = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const http::ServerOptions opts;
  boost::asio::const_buffer rest(data, size);
  for (int message = 0; message < 8 && rest.size() > 0; ++message) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(http::HeaderBlockLimit(opts));
    parser.body_limit(opts.maxBodyBytes);
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = parser.put(rest, ec);
    rest += used;
    if (ec == bhttp::error::need_more && rest.size() == 0) parser.put_eof(ec);
    if (ec || !parser.is_done()) return 0;
    auto msg = parser.release();
    http::Request req;
    req.method = std::string(msg.method_string());
    if (!http::SetTarget(req, std::string_view(msg.target().data(), msg.target().size()))) continue;
    for (const auto& f : msg) req.headers.Add(std::string(f.name_string()), std::string(f.value()));
    req.host = std::string(msg[bhttp::field::host]);
    req.body = std::move(msg.body());
    (void)req.Cookie("tb_session");
    (void)req.QueryValues();
    (void)req.PostForm();
    (void)req.HostName();
    if (used == 0) return 0;
  }
  return 0;
}
