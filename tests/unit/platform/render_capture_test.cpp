// Capture of a group to JPEG, and the frame as PNG.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render.h"

using namespace platform;

namespace {

// Gives a test its own directory, named from the run's seed and the test's name, and deletes it
// with its contents when the scope ends. It must be built inside a running test, because
// current_test_info() is null outside one.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path =
        std::filesystem::temp_directory_path() /
        ("quillora_capture_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Width, height and the colours of the centre pixel and of a pixel at the left edge's middle.
struct Decoded {
  int width = 0, height = 0;
  unsigned char centre[3] = {0, 0, 0};
  unsigned char leftEdge[3] = {0, 0, 0};
};

// Reads the whole file into memory and decodes it to RGB. The result stays empty when either the
// header or the pixels cannot be decoded, so callers can tell a broken file from a dark picture.
std::optional<Decoded> decode(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tjhandle tj = tjInitDecompress();
  Decoded d;
  int subsamp = 0, colorspace = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  std::optional<Decoded> result;
  if (tjDecompressHeader3(tj, bytes, data.size(), &d.width, &d.height, &subsamp, &colorspace) ==
      0) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(d.width) * d.height * 3);
    // A pitch of 0 means tightly packed rows of width * 3 bytes, which the index sums below depend
    // on.
    if (tjDecompress2(tj, bytes, data.size(), rgb.data(), d.width, 0, d.height, TJPF_RGB, 0) == 0) {
      // For a 640 x 640 picture the middle row starts at pixel 320 * 640 = 204800, so the centre
      // is pixel 205120, at byte 615360. The edge sample is taken at x = 2, at byte 614406.
      const std::size_t row = static_cast<std::size_t>(d.height / 2) * d.width;
      const std::size_t at = (row + d.width / 2) * 3, edge = (row + 2) * 3;
      std::copy(rgb.begin() + at, rgb.begin() + at + 3, d.centre);
      std::copy(rgb.begin() + edge, rgb.begin() + edge + 3, d.leftEdge);
      result = d;
    }
  }
  tjDestroy(tj);
  return result;
}

}  // namespace

TEST(RenderCapture, GroupBecomesAJpegOfItsBoundsAtTheScale) {
  TempDir dir;
  Stage stage;
  auto canvas = stage.scenes().insert(Group::create());
  // The offset must not leak into the capture. Shifted down by 105, the stroke would miss the
  // centre pixel and the red check would fail.
  canvas->setPosition(0, 105);
  canvas->insert(RectShape::create(0, 0, 320, 320))->setFillColor(Color::rgb(0, 0, 1));
  // The stroke spans x 100 to 220 and y 150 to 170, so it covers the group's centre at (160, 160),
  // which is pixel (320, 320) at scale 2.
  auto stroke = canvas->insert(Line::create({{100, 160}, {220, 160}}, 20, Color::rgb(1, 0, 0)));
  canvas->setClip(Rect{0, 0, 320, 320});
  canvas->setCacheAsLayer(true);
  // Drawing a frame first means the capture is taken from a group that has already been through
  // the renderer with layer caching on.
  Renderer(2).render(stage);

  const auto file = dir.path / "group.jpg";
  ASSERT_TRUE(capture(*canvas, file, 2));
  auto d = decode(file);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 640);
  EXPECT_EQ(d->height, 640);
  EXPECT_GT(d->centre[0], 200);  // the red stroke crosses the middle
  EXPECT_LT(d->centre[2], 60);

  ASSERT_TRUE(capture(*canvas, file, 1));  // replaces the file
  // 320 units at scale 1 give 320 pixels. A file left over from the first capture would still read
  // 640.
  EXPECT_EQ(decode(file)->width, 320);
}

TEST(RenderCapture, EmptyGroupWritesNothing) {
  TempDir dir;
  auto empty = Group::create();
  EXPECT_FALSE(capture(*empty, dir.path / "none.jpg", 2));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "none.jpg"));
}

TEST(RenderCapture, FrameWritesAPngOfTheWholeContentArea) {
  TempDir dir;
  Stage stage;
  Renderer renderer(2);
  renderer.render(stage);
  const auto file = dir.path / "frame.png";
  ASSERT_TRUE(renderer.writePng(file));
  auto png = Image::fromPath(file);
  // An empty stage still gives the full area: 320 x 480 units at scale 2.
  EXPECT_EQ(png->width(), 640);
  EXPECT_EQ(png->height(), 960);
}

namespace {

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 400 x 300 JPEG at scale 1: blue, a green band along the left edge, a red square in the middle.
std::filesystem::path landscapeJpeg(const std::filesystem::path& dir) {
  auto picture = Group::create();
  picture->insert(RectShape::create(0, 0, 400, 300))->setFillColor(Color::rgb(0, 0, 1));
  picture->insert(RectShape::create(0, 0, 40, 300))->setFillColor(Color::rgb(0, 1, 0));
  picture->insert(RectShape::create(150, 100, 100, 100))->setFillColor(Color::rgb(1, 0, 0));
  const auto file = dir / "landscape.jpg";
  capture(*picture, file, 1);
  return file;
}

}  // namespace

TEST(RenderCapture, PictureIsSavedAsAJpegThatCoversTheFrame) {
  TempDir dir;
  const auto out = dir.path / "517fn2093";  // no extension: the content says what it is
  // Covering a square with 400 x 300 keeps the middle 300 x 300 and cuts 50 from each side. The
  // green band is only 40 wide, so it goes entirely and the left edge shows blue.
  ASSERT_TRUE(savePictureAsJpeg(landscapeJpeg(dir.path), out, 320, 320, 2));
  auto d = decode(out);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 640);
  EXPECT_EQ(d->height, 640);
  EXPECT_GT(d->centre[0], 200);    // the red square stays in the middle
  EXPECT_LT(d->leftEdge[1], 100);  // the green band is cut off with the sides, not squeezed in
  EXPECT_GT(d->leftEdge[2], 200);

  Stage stage;  // a PNG source: the whole frame red
  stage.scenes().insert(RectShape::create(0, 0, 320, 480))->setFillColor(Color::rgb(1, 0, 0));
  Renderer renderer(1);
  renderer.render(stage);
  ASSERT_TRUE(renderer.writePng(dir.path / "frame.png"));
  // Writes over the JPEG saved above, this time from a 320 x 480 source that is taller than the
  // target's shape.
  ASSERT_TRUE(savePictureAsJpeg(dir.path / "frame.png", out, 100, 100, 1));
  EXPECT_EQ(decode(out)->width, 100);
  EXPECT_GT(decode(out)->centre[0], 200);
}

TEST(RenderCapture, WhatIsNotAWholePictureIsNotSaved) {
  TempDir dir;
  // The broken cases are cut from a real JPEG, so they start with genuine picture bytes and fail
  // only for what is lacking.
  const std::string jpeg = readAll(landscapeJpeg(dir.path));
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no such file
  };
  const Case cases[] = {
      {"a text file named .jpg", "hello, not a picture"},
      {"a truncated JPEG", jpeg.substr(0, jpeg.size() / 2)},
      {"a JPEG header alone", jpeg.substr(0, 2)},
      {"an empty file", ""},
      {"no file", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = dir.path / "photo.jpg";
    // The cases share one source path, so the last one would find the previous file here if it
    // were not removed. An empty string still creates a file; only nullopt leaves none.
    std::filesystem::remove(source);
    if (c.content) std::ofstream(source, std::ios::binary) << *c.content;
    const auto out = dir.path / "saved";
    // The destination exists beforehand so that the test can show a refused save leaves the old
    // content in place, not merely that it reports failure.
    std::ofstream(out) << "before";
    EXPECT_FALSE(savePictureAsJpeg(source, out, 320, 320, 2));
    EXPECT_EQ(readAll(out), "before");
  }
}
