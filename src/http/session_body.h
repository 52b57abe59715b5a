// The body type the server's parser reads requests into: memory, or past a threshold that the
// request's route names, an unnamed temporary file (http/body_file.h), so an upload of hundreds of
// megabytes never sits in the process's memory. Internal to src/http (includes the network library).
#pragma once
#include <utility>  // before Boost: g++ 12 in C++20 needs it

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "http/body_file.h"

namespace http::detail {

struct SpoolBody {
  struct value_type {
    std::string data;                // the body while it is in memory
    std::shared_ptr<BodyFile> file;  // the body once it went to disk (data is then empty)
    // Set before the body is read: where it goes to disk, and past how many bytes.
    std::uint64_t spillAbove = std::numeric_limits<std::uint64_t>::max();
    std::string tempDir;
    // Why writing to disk failed, for the log (the read then fails).
    std::string failure;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    explicit reader(boost::beast::http::header<isRequest, Fields>&, value_type& b) : body_(b) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      ec = {};
      if (length && *length > body_.spillAbove) {
        spill(ec);
      } else if (length) {
        if (*length > body_.data.max_size()) {
          ec = boost::beast::http::error::buffer_overflow;
          return;
        }
        body_.data.reserve(static_cast<size_t>(*length));
      }
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      ec = {};
      const std::size_t extra = boost::beast::buffer_bytes(buffers);
      if (!body_.file && body_.data.size() + extra > body_.spillAbove) {
        spill(ec);
        if (ec) return 0;
      }
      try {
        for (auto b : boost::beast::buffers_range_ref(buffers)) {
          if (body_.file) body_.file->Append(static_cast<const char*>(b.data()), b.size());
          else body_.data.append(static_cast<const char*>(b.data()), b.size());
        }
      } catch (const std::exception& e) {
        body_.failure = e.what();
        ec = boost::beast::http::error::buffer_overflow;
        return 0;
      }
      return extra;
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    // Moves what is in memory so far to a new file; later bytes go straight to it.
    void spill(boost::beast::error_code& ec) {
      try {
        body_.file = BodyFile::Create(body_.tempDir);
        body_.file->Append(body_.data.data(), body_.data.size());
      } catch (const std::exception& e) {
        body_.failure = e.what();
        body_.file.reset();
        ec = boost::beast::http::error::buffer_overflow;
        return;
      }
      std::string().swap(body_.data);
    }

    value_type& body_;
  };
};

}  // namespace http::detail
