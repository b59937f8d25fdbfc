// TLS over a Beast TCP stream, holding no buffer while a connection waits. Asio's own TLS stream
// keeps two 17 KB buffers and a pair of 17 KB OpenSSL buffers for every connection, idle or not:
// 80 KB for each of thousands of idle keep-alives. Here OpenSSL writes into a buffer that is
// sent and freed at once, and reads from one that holds what the socket had ready, freed once
// OpenSSL has it all. When the socket has nothing ready, the wait is for 5 bytes (a record's
// header) into the stream itself, and the rest is taken as it comes; with OpenSSL's
// SSL_MODE_RELEASE_BUFFERS an idle connection keeps only OpenSSL's own state.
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
    return run(Step::Handshake, Pieces{}, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    const auto first = boost::beast::buffers_front(buffers);
    Pieces pieces{};
    pieces[0] = {first.data(), first.size()};
    return run(Step::Read, pieces, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    // A few buffers (a reply's header and body) at once, at most 64 KB of them, so that they
    // go out in one send and what waits to be sent stays small.
    Pieces pieces{};
    size_t count = 0, total = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && count < pieces.size() &&
         total < kMostWritten;
         ++it) {
      const boost::asio::const_buffer piece(*it);
      if (piece.size() == 0) continue;
      const size_t size = std::min(piece.size(), kMostWritten - total);
      pieces[count++] = {const_cast<void*>(piece.data()), size};
      total += size;
    }
    return run(Step::Write, pieces, std::forward<Token>(token));
  }
  // Sends the server's close_notify; the client's is not waited for.
  template <class Token>
  auto async_shutdown(Token&& token) {
    return run(Step::Shutdown, Pieces{}, std::forward<Token>(token));
  }

 private:
  enum class Step { Handshake, Read, Write, Shutdown };
  static constexpr size_t kMostWritten = 64 * 1024;
  struct Piece {
    void* data = nullptr;
    size_t size = 0;
  };
  using Pieces = std::array<Piece, 8>;
  // What one call of OpenSSL came to.
  enum class Next { Done, Read, Failed };
  struct Op;

  template <class Token>
  auto run(Step step, const Pieces& pieces, Token&& token);

  // One attempt of the step; `done` the bytes read or written, `ec` the failure.
  Next attempt(Step step, const Pieces& pieces, size_t& done, boost::system::error_code& ec);
  // What the socket has ready, without waiting; false when it has nothing yet.
  bool takeReady(boost::system::error_code& ec);
  // What came into the header while waiting.
  void received(size_t n);
  void dropInput();

  friend struct Bio;
  next_layer_type next_;
  SSL* ssl_ = nullptr;
  std::array<unsigned char, 5> header_{};  // what a wait for the socket brings
  // What came and OpenSSL has not read yet: [inputRead_, inputEnd_) of a block made when bytes
  // come and dropped once OpenSSL has them all.
  std::unique_ptr<unsigned char[]> input_;
  size_t inputRead_ = 0, inputEnd_ = 0;
  std::string output_;   // what OpenSSL wrote, until it is sent
  bool sawEnd_ = false;  // the client closed TCP
};

// The step, from its first call of OpenSSL to what it finished with: waits for bytes or sends
// what OpenSSL wrote, as often as it takes.
struct TlsStream::Op {
  Op(TlsStream& s, Step step, const Pieces& pieces) : s(s), step(step), pieces(pieces) {}
  TlsStream& s;
  Step step;
  Pieces pieces;
  enum { Starting, Trying, Sending, Waiting, Finishing } state = Starting;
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
      case Waiting:
        s.received(n);
        if (ec == asio::error::eof) {
          s.sawEnd_ = true;
        } else if (ec) {
          return self.complete(ec, 0);
        } else if (!s.takeReady(ec) && ec) {
          return self.complete(ec, 0);
        }
        break;
      case Finishing:
        return self.complete(failure, done);
    }
    state = Trying;
    next = s.attempt(step, pieces, done, failure);
    if (!s.output_.empty()) {
      state = Sending;
      return asio::async_write(s.next_, asio::buffer(s.output_), std::move(self));
    }
    if (next == Next::Read) {
      // Asio reads at once and waits only when nothing is there; the rest of what is there is
      // taken once the first bytes come.
      state = Waiting;
      return s.next_.async_read_some(asio::buffer(s.header_), std::move(self));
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
auto TlsStream::run(Step step, const Pieces& pieces, Token&& token) {
  return boost::asio::async_compose<Token, void(boost::system::error_code, size_t)>(
      Op(*this, step, pieces), token, next_);
}

}  // namespace quillora::http
