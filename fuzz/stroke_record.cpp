// Records of how a drawing was drawn (quillora/stroke_record.h), as the server reads them from an
// upload and the game from the server: a record the decoder accepts holds only what a canvas can
// have drawn (points on the drawing area, widths in range, times never going back, within the
// bounds), and writes back to a record that decodes to the very same strokes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quillora/stroke_record.h"

namespace {

using namespace quillora::wire;

bool same(const std::vector<RecordStroke>& a, const std::vector<RecordStroke>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].width != b[i].width ||
        a[i].points.size() != b[i].points.size())
      return false;
    for (std::size_t k = 0; k < a[i].points.size(); ++k) {
      const auto &p = a[i].points[k], &q = b[i].points[k];
      if (p.x != q.x || p.y != q.y || p.t != q.t) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = decodeStrokeRecord(bytes);
  if (!record.fault.empty()) {
    if (!record.strokes.empty()) std::abort();
    return 0;
  }
  std::size_t points = 0;
  std::int64_t last = 0;
  for (const auto& stroke : record.strokes) {
    if (stroke.width <= 0 || stroke.width > kRecordMaxWidth || stroke.points.empty()) std::abort();
    points += stroke.points.size();
    for (const auto& p : stroke.points) {
      if (p.x < kRecordLeft || p.x > kRecordRight || p.y < kRecordTop || p.y > kRecordBottom)
        std::abort();
      if (p.t < last) std::abort();
      last = p.t;
    }
  }
  if (points > kRecordMaxPoints || bytes.size() > kRecordMaxBytes) std::abort();
  const auto again = decodeStrokeRecord(encodeStrokeRecord(record.strokes));
  if (!again.fault.empty() || !same(again.strokes, record.strokes)) std::abort();
  return 0;
}
