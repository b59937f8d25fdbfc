// How a drawing was drawn: its strokes in order, each with its colour, its width and its points
// with their times, so that the guesser can watch it appear as the drawer made it. The game sends
// it with the drawing as the form field `strokes`; the server checks it, keeps it beside the
// drawing and hands it to the session's two players. Both read and write it with these functions,
// so the format is written once.
//
// The format, small and versioned: "QSR" and the version byte (now 1); the stroke count; then per
// stroke its red, green and blue (one byte each), its width in tenths of a point, its point count
// (at least 1) and its points. A point is three signed numbers, each the change from the point
// before it in the whole drawing (the first from 0, 0, 0): x and y in tenths of a point, in the
// drawing screen's coordinates, and the time in milliseconds since the drawing's first point.
// Counts and widths are unsigned LEB128 numbers, the changes zigzag LEB128, so that a hand's
// small steps take about a byte each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::wire {

struct RecordPoint {
  std::int32_t x = 0, y = 0;  // tenths of a point
  std::int64_t t = 0;         // milliseconds since the drawing's first point
};

struct RecordStroke {
  std::uint8_t r = 255, g = 255, b = 255;
  std::int32_t width = 100;  // tenths of a point
  std::vector<RecordPoint> points;
};

// What a record may hold. The bytes fit a form well inside what the upload route takes; the
// points are those of a long drawing, several minutes of it.
inline constexpr std::size_t kRecordMaxBytes = 256 * 1024;
inline constexpr std::size_t kRecordMaxPoints = 100'000;
// Where points lie: the drawing screen's drawing area (x 0 to 320, y 110 to 420 points), edges
// included, as rounding to a tenth may put a point on them.
inline constexpr std::int32_t kRecordLeft = 0, kRecordTop = 1100, kRecordRight = 3200,
                              kRecordBottom = 4200;
inline constexpr std::int32_t kRecordMaxWidth = 1000;  // the widest brush is 25 points

namespace record_detail {

inline void unsignedNumber(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

inline void signedNumber(std::string& out, std::int64_t v) {
  unsignedNumber(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  std::string fault;

  bool failed() const { return !fault.empty(); }
  void fail(std::string what) {
    if (fault.empty()) fault = std::move(what);
  }
  std::size_t left() const { return bytes.size() - at; }
  std::uint8_t byte() {
    if (at >= bytes.size()) {
      fail("the record ends too soon");
      return 0;
    }
    return static_cast<std::uint8_t>(bytes[at++]);
  }
  // At most 35 bits: more than any count, width or change a record can hold.
  std::uint64_t unsignedNumber() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const std::uint8_t b = byte();
      if (failed()) return 0;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    fail("the record holds a number too large");
    return 0;
  }
  std::int64_t signedNumber() {
    const std::uint64_t v = unsignedNumber();
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
};

}  // namespace record_detail

// The record's bytes. Points are written as given: the caller keeps them within the bounds.
inline std::string encodeStrokeRecord(const std::vector<RecordStroke>& strokes) {
  using namespace record_detail;
  std::string out = "QSR\x01";
  unsignedNumber(out, strokes.size());
  RecordPoint last;
  for (const RecordStroke& stroke : strokes) {
    out += static_cast<char>(stroke.r);
    out += static_cast<char>(stroke.g);
    out += static_cast<char>(stroke.b);
    unsignedNumber(out, static_cast<std::uint64_t>(stroke.width));
    unsignedNumber(out, stroke.points.size());
    for (const RecordPoint& p : stroke.points) {
      signedNumber(out, std::int64_t{p.x} - last.x);
      signedNumber(out, std::int64_t{p.y} - last.y);
      signedNumber(out, p.t - last.t);
      last = p;
    }
  }
  return out;
}

struct DecodedRecord {
  std::vector<RecordStroke> strokes;
  std::string fault;  // empty: the bytes are a whole record within the bounds; else what is wrong
};

// Outside input: anything but a whole record within the bounds above gets a fault that says what
// is wrong with it, and no strokes.
inline DecodedRecord decodeStrokeRecord(std::string_view bytes) {
  using namespace record_detail;
  DecodedRecord out;
  auto refused = [&out](std::string what) {
    out.strokes.clear();
    out.fault = std::move(what);
    return out;
  };
  if (bytes.size() > kRecordMaxBytes)
    return refused("the record is over " + std::to_string(kRecordMaxBytes) + " bytes");
  if (bytes.size() < 4 || bytes.substr(0, 3) != "QSR") return refused("not a stroke record");
  if (bytes[3] != '\x01') return refused("a stroke record of an unknown version");
  Reader r{bytes, 4, {}};
  const std::uint64_t count = r.unsignedNumber();
  // Each stroke takes at least seven bytes.
  if (!r.failed() && count > r.left() / 7) r.fail("the record ends too soon");
  std::size_t points = 0;
  std::int64_t x = 0, y = 0, t = 0;
  for (std::uint64_t i = 0; i < count && !r.failed(); ++i) {
    RecordStroke stroke;
    stroke.r = r.byte();
    stroke.g = r.byte();
    stroke.b = r.byte();
    const std::uint64_t width = r.unsignedNumber();
    const std::uint64_t n = r.unsignedNumber();
    if (r.failed()) break;
    if (width == 0 || width > kRecordMaxWidth) return refused("a stroke's width is out of range");
    if (n == 0) return refused("a stroke has no points");
    if (n > kRecordMaxPoints - points)
      return refused("the record has more than " + std::to_string(kRecordMaxPoints) + " points");
    if (n > r.left() / 3) r.fail("the record ends too soon");
    stroke.width = static_cast<std::int32_t>(width);
    stroke.points.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t k = 0; k < n && !r.failed(); ++k) {
      x += r.signedNumber();
      y += r.signedNumber();
      const std::int64_t dt = r.signedNumber();
      if (r.failed()) break;
      if (x < kRecordLeft || x > kRecordRight || y < kRecordTop || y > kRecordBottom)
        return refused("a point lies outside the canvas");
      if (dt < 0) return refused("the times go back");
      t += dt;
      stroke.points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), t});
    }
    points += static_cast<std::size_t>(n);
    out.strokes.push_back(std::move(stroke));
  }
  if (r.failed()) return refused(r.fault);
  if (r.left() != 0) return refused("the record has bytes after its last stroke");
  return out;
}

}  // namespace quillora::wire
