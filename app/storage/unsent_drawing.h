// The drawing a player has begun and not sent yet, as the device keeps it between visits to the
// canvas and between launches: the strokes of one game session's drawing, and whose they are.
// It is read back on a later start, so it is outside input: bytes that are not such a drawing,
// of another version, damaged, of a drawing no canvas makes, or past the bounds below decode to
// none and are ignored.
//
// The format (little-endian), kept small and versioned:
//   "QLUD", then the version (u32, now 2);
//   the player's id and the session's id, each as a byte count (u32) and its bytes;
//   the stroke count (u32), then per stroke its red, green, blue and alpha (0 to 1) and its width
//   in points (f64 each), its point count (u32, at least 1) and its points (x, y as f32 each, in
//   the 320 x 480 content area), then the count of its times (u32: the point count, or 0 for a
//   stroke whose times are not known) and the times (u32 milliseconds each, never going back);
//   the checksum (u64) of every byte before it (unsentChecksum).
// Version 1, written by earlier releases, is the same without the times; it is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

struct UnsentDrawing {
  std::string player_id;
  std::string session_id;
  std::vector<platform::Stroke> strokes;  // oldest first
};

// Far beyond a drawing of several minutes (a stroke of a few seconds is about 100 points), and a
// file of at most about 1.7 MB.
inline constexpr std::size_t kUnsentMaxPoints = 100'000;
inline constexpr std::size_t kUnsentMaxStrokes = 10'000;
inline constexpr double kUnsentMaxWidth = 100;  // the widest brush is 25 points
std::size_t unsentMaxBytes();

// The drawing's bytes. A drawing past the bounds keeps its oldest strokes, as many as fit, the
// last of them cut to the points that fit.
std::string encodeUnsentDrawing(const UnsentDrawing& drawing);
// The same for a canvas's strokes as they are, without a copy of them.
std::string encodeUnsentDrawing(const std::string& playerId, const std::string& sessionId,
                                const std::vector<platform::Stroke>& strokes);
std::optional<UnsentDrawing> decodeUnsentDrawing(std::string_view bytes);
// FNV-1a over the bytes taken eight at a time as little-endian words, the last one filled up with
// zeros: quick over a large drawing, and any byte changed changes it.
std::uint64_t unsentChecksum(std::string_view bytes);
