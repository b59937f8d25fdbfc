/*
 * Tests two audio backends against the same contract: loading is keyed by name, a repeated name
 * returns the first handle, and handle 0 means nothing was loaded. The recording one is checked
 * through its list of played names, the SDL one by loading a small WAV file generated on the spot.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "files_temp_dir.h"
#include "platform/audio.h"

namespace platform {
namespace {

// A tenth of a second of silence as a 16-bit mono WAV file.
void writeWav(const std::filesystem::path& file) {
  const std::uint32_t rate = 8000, samples = 800, dataBytes = samples * 2;
  std::ofstream out(file, std::ios::binary);
  // WAV numbers are little-endian and these helpers write the host's byte order, so the file
  // depends on a little-endian host.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out the first eight bytes: 36 bytes of remaining header plus 1600 of
  // samples make 1636.
  u32(36 + dataBytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(dataBytes);
  out << std::string(dataBytes, '\0');
}

TEST(RecordingAudio, RecordsPlaysByNameAndLoadsEachNameOnce) {
  RecordingAudio audio;
  SoundHandle click = audio.load("clickSound", "sounds/click.mp3");
  SoundHandle bell = audio.load("bellSound", "sounds/bell.mp3");
  // The name alone decides; the different path is ignored once "clickSound" is loaded.
  EXPECT_EQ(audio.load("clickSound", "elsewhere.mp3"), click);
  EXPECT_NE(click, bell);
  audio.play(bell);
  audio.play(click);
  // Neither 0 nor the never-issued 99 may add an entry, and the list follows the order of playing,
  // not of loading.
  audio.play(0);
  audio.play(99);
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"bellSound", "clickSound"}));
}

TEST(SdlAudio, LoadsAndPlaysOnTheDummyDevice) {
  testing::TempDir dir;
  writeWav(dir.path() / "beep.wav");
  auto audio = makeSdlAudio();
  SoundHandle beep = audio->load("beep", dir.path() / "beep.wav");
  EXPECT_NE(beep, 0);
  EXPECT_EQ(audio->load("beep", dir.path() / "beep.wav"), beep);
  EXPECT_EQ(audio->load("missing", dir.path() / "missing.mp3"), 0);
  audio->play(beep);
  audio->play(0);  // nothing loaded: nothing happens
}

}  // namespace
}  // namespace platform
