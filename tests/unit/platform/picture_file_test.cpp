// Picture files judged from their header: a claimed size beyond the bound is refused before any
// pixel memory is taken, both when a download is judged and when a picture is drawn.
#include "platform/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "picture_bytes.h"
#include "platform/display.h"
#include "platform/render.h"
#include "progressive_jpeg.h"

using namespace platform;
using quillora::testing::claimingSize;
using quillora::testing::jpegBytes;
using quillora::testing::pngBytes;
using quillora::testing::pngClaimingSize;

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quillora_picture_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  std::filesystem::path dir_;
};

TEST_F(PictureFiles, HeadersGiveFormatAndSizeWithinTheBound) {
  const std::string jpeg = jpegBytes(16, 8);
  const struct {
    const char* what;
    std::string bytes;
    std::optional<PictureFormat> format;  // none: refused
    int width, height;
  } cases[] = {
      {"a JPEG", jpeg, PictureFormat::Jpeg, 16, 8},
      {"a PNG", pngBytes(5, 3), PictureFormat::Png, 5, 3},
      {"a JPEG at the bound", claimingSize(jpeg, kMaxPictureSide, 1), PictureFormat::Jpeg,
       kMaxPictureSide, 1},
      {"a JPEG one beyond", claimingSize(jpeg, 1, kMaxPictureSide + 1), std::nullopt, 0, 0},
      {"a small JPEG claiming 20,000 x 20,000", claimingSize(jpeg, 20000, 20000), std::nullopt, 0,
       0},
      {"a PNG claiming 20,000 x 20,000", pngClaimingSize(pngBytes(5, 3), 20000, 20000),
       std::nullopt, 0, 0},
      {"a PNG claiming 4 billion", pngClaimingSize(pngBytes(5, 3), 0xFFFFFFFF, 1), std::nullopt, 0,
       0},
      {"a PNG claiming no pixels", pngClaimingSize(pngBytes(5, 3), 0, 3), std::nullopt, 0, 0},
      {"an HTML page", "<html><body>Not found</body></html>", std::nullopt, 0, 0},
      {"an empty file", "", std::nullopt, 0, 0},
      {"a JPEG's first bytes", jpeg.substr(0, 20), std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    auto header = readPictureHeader(write("p", c.bytes));
    ASSERT_EQ(header.has_value(), c.format.has_value()) << c.what;
    if (!header) continue;
    EXPECT_EQ(header->format, *c.format) << c.what;
    EXPECT_EQ(header->width, c.width) << c.what;
    EXPECT_EQ(header->height, c.height) << c.what;
  }
  EXPECT_FALSE(readPictureHeader(dir_ / "missing"));
}

TEST_F(PictureFiles, OnlyAWholePictureOfTheFormatAskedForDecodes) {
  const std::string jpeg = jpegBytes(64, 64);
  const auto goodJpeg = write("good.jpg", jpeg);
  const auto goodPng = write("good.png", pngBytes(8, 8));
  EXPECT_TRUE(decodesAsPicture(goodJpeg, PictureFormat::Jpeg));
  EXPECT_FALSE(decodesAsPicture(goodJpeg, PictureFormat::Png));
  EXPECT_TRUE(decodesAsPicture(goodPng, PictureFormat::Png));
  EXPECT_FALSE(decodesAsPicture(goodPng, PictureFormat::Jpeg));
  // A progressive JPEG of hundreds of scans is a whole JPEG, but not one to spend the time on.
  for (const std::string& bad : {jpeg.substr(0, jpeg.size() / 2), claimingSize(jpeg, 20000, 20000),
                                 std::string("garbage with a 200"), pngBytes(8, 8).substr(0, 40),
                                 ::jpegOfManyScans(64, 64)}) {
    const auto file = write("bad", bad);
    EXPECT_FALSE(decodesAsPicture(file, PictureFormat::Jpeg)) << bad.size();
    EXPECT_FALSE(decodesAsPicture(file, PictureFormat::Png)) << bad.size();
  }
}

// The picture that once took 1.1 GB to draw as a thumbnail is now not drawn at all.
TEST_F(PictureFiles, AnImageClaimingAHugeSizeIsNotDecodedForDrawing) {
  const auto huge = write("huge.jpg", claimingSize(jpegBytes(16, 16), 20000, 20000));
  ASSERT_LT(std::filesystem::file_size(huge), 2000u);
  Stage stage;
  auto own = stage.scenes().insert(Image::fromPath(huge));
  EXPECT_EQ(own->width(), 0);  // its own size was never read from pixels
  auto thumb = stage.scenes().insert(Image::fromPath(huge, 45, 45));
  Renderer renderer(1);
  renderer.render(stage);
  EXPECT_FALSE(thumb->loaded());

  // Real pictures on either side of the bound: only the one within it is decoded.
  auto within = stage.scenes().insert(
      Image::fromPath(write("within.jpg", jpegBytes(kMaxPictureSide, 2)), 45, 45));
  auto beyond = stage.scenes().insert(
      Image::fromPath(write("beyond.jpg", jpegBytes(kMaxPictureSide + 1, 2)), 45, 45));
  renderer.render(stage);
  EXPECT_TRUE(within->loaded());
  EXPECT_FALSE(beyond->loaded());
}

}  // namespace
