#include "tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <cstring>
#include <stdexcept>

namespace quillora::http {

namespace asio = boost::asio;
using boost::system::error_code;

// OpenSSL's side of the connection: what it writes is kept for the socket, what it reads comes
// from what the socket brought.
struct Bio {
  static TlsStream& of(BIO* bio) { return *static_cast<TlsStream*>(BIO_get_data(bio)); }

  static int write(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    of(bio).output_.append(data, static_cast<size_t>(size));
    return size;
  }

  static int read(BIO* bio, char* out, int size) {
    BIO_clear_retry_flags(bio);
    auto& s = of(bio);
    const size_t left = s.inputEnd_ - s.inputRead_;
    if (left == 0) {
      if (s.sawEnd_) return 0;
      BIO_set_retry_read(bio);
      return -1;
    }
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(out, s.input_.get() + s.inputRead_, n);
    s.inputRead_ += n;
    // All of it is OpenSSL's now: an idle connection keeps no input.
    if (s.inputRead_ == s.inputEnd_) s.dropInput();
    return static_cast<int>(n);
  }

  static long control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

  static BIO_METHOD* method() {
    static BIO_METHOD* made = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quillora tls");
      BIO_meth_set_write(m, &Bio::write);
      BIO_meth_set_read(m, &Bio::read);
      BIO_meth_set_ctrl(m, &Bio::control);
      return m;
    }();
    return made;
  }
};

TlsStream::TlsStream(asio::ip::tcp::socket socket, asio::ssl::context& tls)
    : next_(std::move(socket)), ssl_(SSL_new(tls.native_handle())) {
  BIO* bio = ssl_ ? BIO_new(Bio::method()) : nullptr;
  if (!bio) {
    SSL_free(ssl_);
    throw std::runtime_error("cannot make a TLS connection");
  }
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_accept_state(ssl_);
}

TlsStream::~TlsStream() {
  SSL_free(ssl_);
}

TlsStream::Next TlsStream::attempt(Step step, const Pieces& pieces, size_t& done, error_code& ec) {
  ERR_clear_error();
  int result = 1;
  size_t n = 0;
  switch (step) {
    case Step::Handshake:
      result = SSL_do_handshake(ssl_);
      break;
    case Step::Read:
      if (pieces[0].size == 0) return Next::Done;
      result = SSL_read_ex(ssl_, pieces[0].data, pieces[0].size, &n);
      break;
    case Step::Write:
      // OpenSSL's writes all land in output_, so each piece is taken whole.
      for (const auto& piece : pieces) {
        if (piece.size == 0) break;
        size_t wrote = 0;
        result = SSL_write_ex(ssl_, piece.data, piece.size, &wrote);
        if (result != 1) break;
        n += wrote;
      }
      break;
    case Step::Shutdown:
      // Ours goes out; a connection whose handshake never finished has nothing to close.
      if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
      return Next::Done;
  }
  if (result == 1) {
    done = n;
    return Next::Done;
  }
  const int error = SSL_get_error(ssl_, result);
  if (error == SSL_ERROR_WANT_READ && !sawEnd_) return Next::Read;
  if (error == SSL_ERROR_ZERO_RETURN) {
    ec = asio::error::eof;
  } else if (sawEnd_) {
    ec = asio::ssl::error::stream_truncated;
  } else if (const unsigned long code = ERR_get_error()) {
    ec = error_code(static_cast<int>(code), asio::error::get_ssl_category());
  } else {
    ec = asio::error::connection_aborted;
  }
  return Next::Failed;
}

// Room for what a wait brought and a whole record after it, so a busy connection reads as
// Asio's stream does.
constexpr size_t kInputBlock = 5 + 17 * 1024;

bool TlsStream::takeReady(error_code& ec) {
  if (sawEnd_) return false;
  auto& socket = next_.socket();
  if (!socket.non_blocking()) socket.non_blocking(true, ec);
  if (!input_) input_.reset(new unsigned char[kInputBlock]);
  const size_t n =
      socket.read_some(asio::buffer(input_.get() + inputEnd_, kInputBlock - inputEnd_), ec);
  inputEnd_ += n;
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    ec = {};
  } else if (ec == asio::error::eof) {
    ec = {};
    sawEnd_ = true;
  }
  if (inputEnd_ == inputRead_) dropInput();
  return n > 0;
}

void TlsStream::received(size_t n) {
  if (n == 0) return;
  if (!input_) input_.reset(new unsigned char[kInputBlock]);
  std::memcpy(input_.get() + inputEnd_, header_.data(), n);
  inputEnd_ += n;
}

void TlsStream::dropInput() {
  input_.reset();
  inputRead_ = inputEnd_ = 0;
}

}  // namespace quillora::http
