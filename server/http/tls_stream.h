// TLS over a Beast TCP stream, holding no buffer while a connection waits. Asio's own TLS stream
// keeps two 17 KB buffers and a pair of 17 KB OpenSSL buffers for every connection, idle or not:
// 80 KB for each of thousands of idle keep-alives. Here OpenSSL writes into a buffer that is
// sent and freed at once, and reads from one that holds the rest of a single TLS record, read
// from the socket a record at a time (its 5-byte header first) and freed once OpenSSL has it; with
// OpenSSL's SSL_MODE_RELEASE_BUFFERS an idle connection keeps only OpenSSL's own state.
//
// It is a Beast/Asio stream (async_read_some, async_write_some, async_handshake,
// async_shutdown); the TCP stream under it carries the deadlines (`next_layer().expires_after`).
// Errors read as Asio's TLS stream gives them: a close_notify from the client is `eof`, a TCP
// end without one `asio::ssl::error::stream_truncated`, OpenSSL's own in Asio's SSL category.
#pragma once

#include <openssl/ssl.h>

// Before Asio: its awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillora::http {

class TlsStream {
 public:
  using next_layer_type = boost::beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;

  TlsStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  next_layer_type& next_layer() { return next_; }
  executor_type get_executor() { return next_.get_executor(); }

  template <class Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type, Token&& token) {
    return run(Step::Handshake, nullptr, 0, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    const auto first = boost::beast::buffers_front(buffers);
    return run(Step::Read, first.data(), first.size(), std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    // One buffer at a time, and at most 64 KB of it, so what waits to be sent stays small.
    const auto first = boost::beast::buffers_front(buffers);
    return run(Step::Write, const_cast<void*>(first.data()),
               std::min<size_t>(first.size(), 64 * 1024), std::forward<Token>(token));
  }
  // Sends the server's close_notify; the client's is not waited for.
  template <class Token>
  auto async_shutdown(Token&& token) {
    return run(Step::Shutdown, nullptr, 0, std::forward<Token>(token));
  }

 private:
  enum class Step { Handshake, Read, Write, Shutdown };
  // What one call of OpenSSL came to.
  enum class Next { Done, Read, Failed };
  struct Op;

  template <class Token>
  auto run(Step step, void* data, size_t size, Token&& token);

  // One attempt of the step; `done` the bytes read or written, `ec` the failure.
  Next attempt(Step step, void* data, size_t size, size_t& done, boost::system::error_code& ec);
  // Where the socket's next bytes go: the next record's header, or as much of its rest as is
  // still to come; `received` takes in what came.
  boost::asio::mutable_buffer readInto();
  void received(size_t n);

  friend struct Bio;
  next_layer_type next_;
  SSL* ssl_ = nullptr;
  std::array<unsigned char, 5> header_{};  // the next record's header, while it comes
  size_t headerHave_ = 0;
  size_t recordLeft_ = 0;             // bytes of the record being read still to come
  size_t asked_ = 0;                  // bytes the read under way may bring into input_
  std::vector<unsigned char> input_;  // what came and OpenSSL has not read yet
  size_t inputRead_ = 0;
  std::string output_;   // what OpenSSL wrote, until it is sent
  bool sawEnd_ = false;  // the client closed TCP
};

// The step, from its first call of OpenSSL to what it finished with: reads a record or sends
// what OpenSSL wrote, as often as it takes.
struct TlsStream::Op {
  Op(TlsStream& s, Step step, void* data, size_t size) : s(s), step(step), data(data), size(size) {}
  TlsStream& s;
  Step step;
  void* data;
  size_t size;
  enum { Starting, Trying, Sending, Reading, Finishing } state = Starting;
  Next next = Next::Read;
  size_t done = 0;
  boost::system::error_code failure;

  template <class Self>
  void operator()(Self& self, boost::system::error_code ec = {}, size_t n = 0) {
    namespace asio = boost::asio;
    const bool first = state == Starting;
    switch (state) {
      case Starting:
      case Trying:
        break;
      case Sending:
        s.output_.clear();
        s.output_.shrink_to_fit();
        if (ec) return self.complete(ec, 0);
        if (next != Next::Read) return self.complete(failure, done);
        break;
      case Reading:
        s.received(n);
        if (ec == asio::error::eof) {
          s.sawEnd_ = true;
        } else if (ec) {
          return self.complete(ec, 0);
        }
        break;
      case Finishing:
        return self.complete(failure, done);
    }
    state = Trying;
    next = s.attempt(step, data, size, done, failure);
    if (!s.output_.empty()) {
      state = Sending;
      return asio::async_write(s.next_, asio::buffer(s.output_), std::move(self));
    }
    if (next == Next::Read) {
      state = Reading;
      return s.next_.async_read_some(s.readInto(), std::move(self));
    }
    // Finished without waiting for anything: the handler must not run inside the call that
    // started the step.
    if (first) {
      state = Finishing;
      return asio::post(s.get_executor(), std::move(self));
    }
    self.complete(failure, done);
  }
};

template <class Token>
auto TlsStream::run(Step step, void* data, size_t size, Token&& token) {
  return boost::asio::async_compose<Token, void(boost::system::error_code, size_t)>(
      Op(*this, step, data, size), token, next_);
}

}  // namespace quillora::http
