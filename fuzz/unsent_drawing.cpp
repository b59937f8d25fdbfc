// Drawings kept on the device as the game reads them back at a later start
// (app/storage/unsent_drawing.h): whatever the decoder accepts must be one the canvas can take (ids
// as the game's records have them, colours and widths in range, every point on the screen, times
// that never go back, within the bounds), and it must write back to the very same bytes (a file of
// the release before, to bytes that read back the same). Each input is read as it is, and once
// more with its own checksum added, so that the fuzzer reaches past the checksum into everything
// behind it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/records.h"
#include "storage/unsent_drawing.h"

namespace {

void checkId(const std::string& id) {
  if (id.empty() || id.size() > api::kMaxIdLength) std::abort();
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F) std::abort();
}

bool inRange(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

void check(std::string_view bytes) {
  const auto drawing = decodeUnsentDrawing(bytes);
  if (!drawing) return;
  checkId(drawing->player_id);
  checkId(drawing->session_id);
  if (drawing->strokes.size() > kUnsentMaxStrokes) std::abort();
  std::size_t points = 0;
  for (const auto& stroke : drawing->strokes) {
    for (double c : {stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a})
      if (!inRange(c, 0, 1)) std::abort();
    if (!inRange(stroke.width, 0, kUnsentMaxWidth) || stroke.width == 0) std::abort();
    if (stroke.points.empty()) std::abort();
    if (!stroke.times.empty() && stroke.times.size() != stroke.points.size()) std::abort();
    for (std::size_t i = 1; i < stroke.times.size(); ++i)
      if (stroke.times[i] < stroke.times[i - 1]) std::abort();
    points += stroke.points.size();
    for (const auto& p : stroke.points)
      if (!inRange(p.x, 0, platform::kContentWidth) || !inRange(p.y, 0, platform::kContentHeight))
        std::abort();
  }
  if (points > kUnsentMaxPoints) std::abort();
  // A file of the release before (version 1, without times) is written back as the present
  // version, which reads back the same; the present version writes back to the very same bytes.
  const auto written = encodeUnsentDrawing(*drawing);
  if (bytes[4] == 2 && written != bytes) std::abort();
  const auto again = decodeUnsentDrawing(written);
  if (!again || encodeUnsentDrawing(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  std::string sealed(bytes);
  const std::uint64_t sum = unsentChecksum(bytes);
  for (int i = 0; i < 8; ++i) sealed += static_cast<char>(sum >> (8 * i));
  check(sealed);
  return 0;
}
