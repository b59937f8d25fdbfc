/*
 * Turns a player's strokes into the bytes of a kept drawing and back. Encoding first settles how
 * many points of each stroke stay, computes the buffer size from that, then writes header, strokes
 * and a closing checksum. Decoding tests size and checksum before it parses a field, then reads in
 * the same order through a Reader whose failure flag, once set, stays set. A change of layout must
 * reach encoder, decoder, byte counts and version together.
 */
#include "storage/unsent_drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "api/records.h"

namespace {

constexpr std::string_view kMagic = "QLUD";
// Version 1 had no times.
constexpr std::uint32_t kVersion = 2, kUntimedVersion = 1;
// A stroke is five f64 values and two counts, a point two f32 values and a time: 100 timed points
// take 48 + 100 * 12 = 1248 bytes.
constexpr std::size_t kStrokeBytes = 5 * 8 + 4 + 4, kPointBytes = 2 * 4 + 4;

// Little-endian whatever the machine: copied as they lie on a little-endian one.
template <class T>
T littleEndian(T v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    T out = 0;
    // Moves the lowest byte to the top, so 0x11223344 becomes 0x44332211; doing it twice gives the
    // number back, which lets reading and writing share it.
    for (std::size_t i = 0; i < sizeof v; ++i) out = (out << 8) | ((v >> (8 * i)) & 0xFF);
    return out;
  }
}

// Writes into a buffer made the drawing's size beforehand.
class Writer {
 public:
  explicit Writer(std::size_t size) : out(size, '\0') {}
  void bytes(std::string_view v) {
    std::memcpy(out.data() + at_, v.data(), v.size());
    at_ += v.size();
  }
  template <class T>
  void number(T v) {
    v = littleEndian(v);
    std::memcpy(out.data() + at_, &v, sizeof v);
    at_ += sizeof v;
  }
  void u32(std::uint32_t v) { number(v); }
  void f32(double v) { number(std::bit_cast<std::uint32_t>(static_cast<float>(v))); }
  void f64(double v) { number(std::bit_cast<std::uint64_t>(v)); }
  void text(const std::string& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    bytes(v);
  }
  std::size_t written() const { return at_; }
  std::string out;

 private:
  std::size_t at_ = 0;
};

// Reads forward; any read past the end, or of a value the format does not allow, fails the whole.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  std::string_view take(std::size_t n) {
    // After one failure every later read comes back empty and numbers read as 0, so callers may
    // read several fields and test ok() once.
    if (!ok_ || n > left()) {
      ok_ = false;
      return {};
    }
    auto part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  template <class T>
  T number() {
    T v = 0;
    const auto part = take(sizeof v);
    if (part.size() == sizeof v) std::memcpy(&v, part.data(), sizeof v);
    return littleEndian(v);
  }
  std::uint32_t u32() { return number<std::uint32_t>(); }
  double f32() { return std::bit_cast<float>(u32()); }
  double f64() { return std::bit_cast<double>(number<std::uint64_t>()); }
  // A finite number from `low` to `high`.
  double within(double value, double low, double high) {
    // Put as a negation so that NaN, which compares false with every bound, fails too.
    if (!(value >= low && value <= high)) ok_ = false;
    return value;
  }
  std::string id() {
    const std::uint32_t size = u32();
    if (size == 0 || size > api::kMaxIdLength) ok_ = false;
    std::string value(take(ok_ ? size : 0));
    for (unsigned char c : value)
      if (c < 0x20 || c == 0x7F) ok_ = false;
    return value;
  }
  void fail() { ok_ = false; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::uint64_t unsentChecksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ littleEndian(word)) * 1099511628211ull;
  }
  // The bytes left over, at most seven, lowest first: "AB" gives 0x4241. With none left this is 0
  // and the closing multiplication still happens.
  std::uint64_t last = 0;
  for (std::size_t i = 0; at + i < bytes.size(); ++i)
    last |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return (hash ^ last) * 1099511628211ull;
}

// The bound for timed strokes, which untimed ones stay under: 10,000 * 48 + 100,000 * 12 =
// 1,680,000 bytes, plus the header, two ids of the greatest length and the checksum.
std::size_t unsentMaxBytes() {
  return kMagic.size() + 4 + 2 * (4 + api::kMaxIdLength) + 4 + kUnsentMaxStrokes * kStrokeBytes +
         kUnsentMaxPoints * kPointBytes + 8;
}

std::string encodeUnsentDrawing(const UnsentDrawing& drawing) {
  return encodeUnsentDrawing(drawing.player_id, drawing.session_id, drawing.strokes);
}

std::string encodeUnsentDrawing(const std::string& playerId, const std::string& sessionId,
                                const std::vector<platform::Stroke>& strokes) {
  // What is kept of each stroke, oldest first, until the bounds are reached.
  std::vector<std::pair<const platform::Stroke*, std::size_t>> kept;
  std::size_t points = 0;
  for (const auto& stroke : strokes) {
    if (kept.size() == kUnsentMaxStrokes || points == kUnsentMaxPoints) break;
    if (stroke.points.empty()) continue;
    // With 99,950 points kept, a stroke of 100 gives 50 and the next pass ends the loop.
    const std::size_t n = std::min(stroke.points.size(), kUnsentMaxPoints - points);
    kept.emplace_back(&stroke, n);
    points += n;
  }
  // An untimed stroke writes only a 0 for its times, 4 bytes less per point. The size below has to
  // come out exact: too small and the writer overruns the buffer, too large and zeros follow the
  // checksum, which the decoder expects in the last eight bytes.
  std::size_t untimedPoints = 0;
  for (const auto& [stroke, n] : kept)
    if (stroke->times.size() != stroke->points.size()) untimedPoints += n;
  Writer w(kMagic.size() + 4 + 8 + playerId.size() + sessionId.size() + 4 +
           kept.size() * kStrokeBytes + points * kPointBytes - untimedPoints * 4 + 8);
  w.bytes(kMagic);
  w.u32(kVersion);
  w.text(playerId);
  w.text(sessionId);
  w.u32(static_cast<std::uint32_t>(kept.size()));
  for (const auto& [stroke, n] : kept) {
    for (double v :
         {stroke->color.r, stroke->color.g, stroke->color.b, stroke->color.a, stroke->width})
      w.f64(v);
    w.u32(static_cast<std::uint32_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
      w.f32(stroke->points[k].x);
      w.f32(stroke->points[k].y);
    }
    // Compared over the whole stroke, not the part kept, so a cut stroke keeps the times of its
    // first n points.
    const bool timed = stroke->times.size() == stroke->points.size();
    w.u32(timed ? static_cast<std::uint32_t>(n) : 0);
    std::int64_t last = 0;
    for (std::size_t k = 0; timed && k < n; ++k) {
      // Times 5, 3, 9 are stored as 5, 5, 9 and a negative first one as 0, since the decoder
      // refuses times that go back.
      last = std::clamp<std::int64_t>(stroke->times[k], last, UINT32_MAX);
      w.u32(static_cast<std::uint32_t>(last));
    }
  }
  w.number(unsentChecksum(std::string_view(w.out).substr(0, w.written())));
  return std::move(w.out);
}

std::optional<UnsentDrawing> decodeUnsentDrawing(std::string_view bytes) {
  // At least magic, version and checksum, 16 bytes, so that taking off the last eight cannot wrap.
  if (bytes.size() > unsentMaxBytes() || bytes.size() < kMagic.size() + 12) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader checksum(bytes.substr(body.size()));
  if (checksum.number<std::uint64_t>() != unsentChecksum(body)) return std::nullopt;

  Reader r(body);
  if (r.take(kMagic.size()) != kMagic) return std::nullopt;
  const std::uint32_t version = r.u32();
  if (version != kVersion && version != kUntimedVersion) return std::nullopt;
  UnsentDrawing drawing;
  drawing.player_id = r.id();
  drawing.session_id = r.id();
  const std::uint32_t strokes = r.u32();
  if (strokes > kUnsentMaxStrokes) return std::nullopt;
  std::size_t points = 0;
  for (std::uint32_t i = 0; i < strokes && r.ok(); ++i) {
    platform::Stroke stroke;
    stroke.color.r = r.within(r.f64(), 0, 1);
    stroke.color.g = r.within(r.f64(), 0, 1);
    stroke.color.b = r.within(r.f64(), 0, 1);
    stroke.color.a = r.within(r.f64(), 0, 1);
    stroke.width = r.within(r.f64(), 0, kUnsentMaxWidth);
    if (stroke.width == 0) r.fail();
    const std::uint32_t n = r.u32();
    // Counted against what is left before any room is made for them.
    if (n == 0 || n > kUnsentMaxPoints - points || n > r.left() / (2 * 4)) r.fail();
    if (!r.ok()) break;
    // Added only after the test above, so it stays within kUnsentMaxPoints and the subtraction
    // there cannot wrap.
    points += n;
    stroke.points.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      const double x = r.within(r.f32(), 0, platform::kContentWidth);
      const double y = r.within(r.f32(), 0, platform::kContentHeight);
      stroke.points.push_back({x, y});
    }
    if (version == kVersion) {
      const std::uint32_t times = r.u32();
      if (times != 0 && (times != n || n > r.left() / 4)) r.fail();
      if (!r.ok()) break;
      stroke.times.reserve(times);
      for (std::uint32_t k = 0; k < times; ++k) {
        const std::int64_t t = r.u32();
        if (!stroke.times.empty() && t < stroke.times.back()) r.fail();
        stroke.times.push_back(t);
      }
    }
    drawing.strokes.push_back(std::move(stroke));
  }
  // Catches every early exit from the loops, and bytes left between the last stroke and the
  // checksum.
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return drawing;
}
