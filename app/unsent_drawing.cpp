/*
 * Packs a drawing's ids and strokes into a versioned byte string and reads such a string back.
 * Numbers are built from shifted bytes, so the result does not depend on the machine's byte order.
 * Encoding picks the strokes that fit, appends the fields and closes with a checksum. Decoding
 * checks length and checksum first, then takes the same fields in the same order, so both sides
 * must change together.
 */
#include "unsent_drawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "api/records.h"

namespace {

constexpr std::string_view kMagic = "QLUD";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kStrokeBytes = 5 * 8 + 4, kPointBytes = 2 * 4;

// Each byte is taken unsigned, as a sign-extended one above 0x7F would change the hash; the
// product wraps at 32 bits, as FNV-1a needs.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  return hash;
}

class Writer {
 public:
  void u32(std::uint32_t v) {
    // Lowest byte first on any machine: 258 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  }
  void f32(double v) { u32(std::bit_cast<std::uint32_t>(static_cast<float>(v))); }
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void text(const std::string& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    out += v;
  }
  std::string out;
};

// Reads forward; any read past the end, or of a value the format does not allow, fails the whole.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  std::string_view take(std::size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      return {};
    }
    auto part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  std::uint64_t number(int size) {
    std::uint64_t v = 0;
    const auto part = take(size);
    // A failed take leaves nothing to loop over, so the number is 0. Each byte is widened to 64
    // bits before the shift, which goes up to 56.
    for (std::size_t i = 0; i < part.size(); ++i)
      v |= std::uint64_t{static_cast<unsigned char>(part[i])} << (8 * i);
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  double f32() { return std::bit_cast<float>(u32()); }
  double f64() { return std::bit_cast<double>(number(8)); }
  // A finite number from `low` to `high`.
  double within(double value, double low, double high) {
    if (!(value >= low && value <= high)) ok_ = false;
    return value;
  }
  std::string id() {
    const std::uint32_t size = u32();
    // A count of 0 or past the limit fails before it is used, and then no bytes are taken.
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

// At most 10,000 * 44 + 100,000 * 8 = 1,240,000 bytes of strokes, plus header, ids and checksum.
std::size_t unsentMaxBytes() {
  return kMagic.size() + 4 + 2 * (4 + api::kMaxIdLength) + 4 + kUnsentMaxStrokes * kStrokeBytes +
         kUnsentMaxPoints * kPointBytes + 4;
}

std::string encodeUnsentDrawing(const UnsentDrawing& drawing) {
  // What is kept of each stroke, oldest first, until the bounds are reached.
  std::vector<std::pair<const platform::Stroke*, std::size_t>> kept;
  std::size_t points = 0;
  for (const auto& stroke : drawing.strokes) {
    if (kept.size() == kUnsentMaxStrokes || points == kUnsentMaxPoints) break;
    // The decoder refuses a stroke without points, so none is written.
    if (stroke.points.empty()) continue;
    const std::size_t n = std::min(stroke.points.size(), kUnsentMaxPoints - points);
    kept.emplace_back(&stroke, n);
    points += n;
  }
  Writer w;
  // The 64 is only an allowance for header, ids and checksum; longer ids just make the string
  // grow.
  w.out.reserve(64 + kept.size() * kStrokeBytes + points * kPointBytes);
  w.out += kMagic;
  w.u32(kVersion);
  w.text(drawing.player_id);
  w.text(drawing.session_id);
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
  }
  // Summed before its own four bytes are appended, so it covers everything ahead of it.
  w.u32(fnv1a(w.out));
  // A plain return would copy the bytes, since a member is not moved out by itself.
  return std::move(w.out);
}

std::optional<UnsentDrawing> decodeUnsentDrawing(std::string_view bytes) {
  // At least magic, version and checksum, 12 bytes, so taking off the last four cannot wrap.
  if (bytes.size() > unsentMaxBytes() || bytes.size() < kMagic.size() + 8) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader checksum(bytes.substr(body.size()));
  if (checksum.u32() != fnv1a(body)) return std::nullopt;

  Reader r(body);
  if (r.take(kMagic.size()) != kMagic || r.u32() != kVersion) return std::nullopt;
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
    // The range test lets 0 through, but a width must be above it.
    if (stroke.width == 0) r.fail();
    const std::uint32_t n = r.u32();
    // Counted against what is left before any room is made for them.
    if (n == 0 || n > kUnsentMaxPoints - points || n > r.left() / kPointBytes) r.fail();
    if (!r.ok()) break;
    points += n;
    stroke.points.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      const double x = r.within(r.f32(), 0, platform::kContentWidth);
      const double y = r.within(r.f32(), 0, platform::kContentHeight);
      stroke.points.push_back({x, y});
    }
    drawing.strokes.push_back(std::move(stroke));
  }
  // The loop's early exits end up here too, and bytes left over after the last stroke are refused.
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return drawing;
}
