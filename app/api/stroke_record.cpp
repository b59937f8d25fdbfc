/*
 * Turns strokes into the compact bytes of a drawing record and back. Going out, colours become
 * bytes, lengths become whole tenths held to the record's limits, and times become offsets that
 * never run backwards, before the wire encoder packs them. Coming back, the decoded numbers are
 * scaled to doubles, so a round trip keeps values only to that precision.
 */
#include "api/stroke_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quillora/stroke_record.h"

namespace api {

namespace {

using quillora::wire::RecordPoint;
using quillora::wire::RecordStroke;

// `low` and `high` are in tenths too: a width of 0.02 rounds to 0 and is raised to 1.
std::int32_t tenths(double v, std::int32_t low, std::int32_t high) {
  return std::clamp(static_cast<std::int32_t>(std::lround(v * 10)), low, high);
}

// Clamping first keeps the result within a byte; 0.5 gives 128.
std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<std::string> strokeRecord(const std::vector<platform::Stroke>& strokes) {
  using namespace quillora::wire;
  std::vector<RecordStroke> record;
  std::size_t points = 0;
  std::optional<std::int64_t> first;
  std::int64_t last = 0;
  for (const platform::Stroke& stroke : strokes) {
    // Skipped strokes leave no trace, so a decoded record can hold fewer strokes than were drawn.
    if (stroke.points.empty()) continue;
    points += stroke.points.size();
    if (points > kRecordMaxPoints) return std::nullopt;
    RecordStroke out{channel(stroke.color.r),
                     channel(stroke.color.g),
                     channel(stroke.color.b),
                     tenths(stroke.width, 1, kRecordMaxWidth),
                     {}};
    out.points.reserve(stroke.points.size());
    // Times count only when there is one per point; otherwise the whole stroke takes the last time
    // reached.
    const bool timed = stroke.times.size() == stroke.points.size();
    for (std::size_t i = 0; i < stroke.points.size(); ++i) {
      // Times start at the first point kept; a point without one keeps the time before it.
      if (timed && !first) first = stroke.times[i];
      // With a first time of 1000, the times 1000, 1040, 1030 become 0, 40, 40.
      const std::int64_t t = timed ? std::max(last, stroke.times[i] - *first) : last;
      last = t;
      out.points.push_back({tenths(stroke.points[i].x, kRecordLeft, kRecordRight),
                            tenths(stroke.points[i].y, kRecordTop, kRecordBottom), t});
    }
    record.push_back(std::move(out));
  }
  auto bytes = encodeStrokeRecord(record);
  if (bytes.size() > kRecordMaxBytes) return std::nullopt;
  return bytes;
}

std::optional<std::vector<platform::Stroke>> strokesOfRecord(std::string_view bytes) {
  auto record = quillora::wire::decodeStrokeRecord(bytes);
  if (!record.fault.empty()) return std::nullopt;
  std::vector<platform::Stroke> strokes;
  strokes.reserve(record.strokes.size());
  for (const RecordStroke& in : record.strokes) {
    platform::Stroke stroke{
        platform::Color::rgb(in.r / 255.0, in.g / 255.0, in.b / 255.0), in.width / 10.0, {}, {}};
    stroke.points.reserve(in.points.size());
    stroke.times.reserve(in.points.size());
    for (const RecordPoint& p : in.points) {
      stroke.points.push_back({p.x / 10.0, p.y / 10.0});
      stroke.times.push_back(p.t);
    }
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

}  // namespace api
