// Pictures: the @2x file at scale 2, the picture's own size, missing files.
#include <gtest/gtest.h>

#include <cairo/cairo.h>

#include <filesystem>

#include "platform/render.h"

using namespace platform;

namespace {

// Gives a test a folder named after itself, so tests run side by side do not see each other's
// pictures. The images subfolder has to exist before png can write into it, and Files is then
// pointed at the folder as its resources.
struct Pictures : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("quillora_images_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir / "images");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Fills the picture with one plain colour, which lets a single pixel tell later which file was
  // drawn.
  void png(const std::string& name, int w, int h, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir / name).c_str());
    cairo_surface_destroy(s);
  }
  // Red channel of the frame pixel at content point (x, y).
  static int red(const Renderer& r, int x, int y) {
    // Rows are counted in stride bytes and columns in four-byte pixels. At scale 2, point (39, 19)
    // is row 38 and byte 312 within it.
    const auto* px = r.pixels() + y * r.scale() * r.stride() + x * r.scale() * 4;
    return px[2];  // BGRA
  }
};

}  // namespace

TEST_F(Pictures, DoubleResolutionFileIsDrawnAtScaleTwoOnly) {
  png("images/coin.png", 10, 10, 1, 0, 0);
  png("images/coin@2x.png", 20, 20, 0, 0, 1);
  Files files(dir, dir / "docs", dir / "tmp");
  // The single file is red and the double one blue, so a red channel of 0 proves the @2x file was
  // used. Scale 3 takes it as well, being the largest there is.
  for (int scale : {1, 2, 3}) {
    Stage stage;
    auto coin = stage.scenes().insert(Image::create(files, "images/coin.png"));
    EXPECT_EQ(coin->width(), 10);  // points: the 1x file's pixels
    EXPECT_EQ(coin->fileFor(scale)->filename(), scale >= 2 ? "coin@2x.png" : "coin.png");
    Renderer renderer(scale);
    renderer.render(stage);
    // The pixel is read as well as the file name, since choosing the right file does not prove it
    // was drawn.
    EXPECT_EQ(red(renderer, 5, 5), scale >= 2 ? 0 : 255) << "scale " << scale;
  }
}

TEST_F(Pictures, WithoutDoubleFileTheSingleOneIsScaledToTheRect) {
  png("images/bg.png", 4, 4, 1, 0, 0);
  Files files(dir, dir / "docs", dir / "tmp");
  Stage stage;
  auto bg = stage.scenes().insert(Image::create(files, "images/bg.png", Folder::Resource, 40, 20));
  EXPECT_EQ(bg->fileFor(2)->filename(), "bg.png");
  Renderer renderer(2);
  renderer.render(stage);
  // Point (39, 19) is the last one inside the 40 x 20 rectangle and must be covered by the
  // stretched 4 x 4 picture; x 41 is just past its edge and keeps the empty frame's 0.
  EXPECT_EQ(red(renderer, 39, 19), 255);
  EXPECT_EQ(red(renderer, 41, 10), 0);
}

TEST_F(Pictures, MissingFileDrawsNothingAndSaysSo) {
  Files files(dir, dir / "docs", dir / "tmp");
  Stage stage;
  auto gone = stage.scenes().insert(Image::create(files, "photo.jpg", Folder::Temporary, 50, 50));
  Renderer renderer(1);
  renderer.render(stage);
  // A missing file is no error at creation or while rendering; loaded() is how a caller finds out.
  EXPECT_FALSE(gone->loaded());
  EXPECT_EQ(red(renderer, 10, 10), 0);
}

TEST_F(Pictures, TintMultipliesThePicture) {
  png("images/paint.png", 4, 4, 1, 1, 1);
  Files files(dir, dir / "docs", dir / "tmp");
  Stage stage;
  auto swatch = stage.scenes().insert(Image::create(files, "images/paint.png"));
  swatch->setTint(Color::rgb(0.5, 0, 0));
  Renderer renderer(1);
  renderer.render(stage);
  // Full white times 0.5 is 127.5, so a step of rounding either way is allowed.
  EXPECT_NEAR(red(renderer, 1, 1), 128, 1);
}

// Art shown larger than its file has files made for that size, so it stays sharp.
TEST_F(Pictures, APictureShownAtAnotherSizeUsesTheFilesMadeForIt) {
  // Both ordinary files are red, and those made for 130 x 130 are green and blue. A red channel of
  // 0 in the panel therefore means a file made for its size was drawn, whichever scale it was.
  png("images/share.png", 36, 36, 1, 0, 0);
  png("images/share@2x.png", 72, 72, 1, 0, 0);
  png("images/share-130x130.png", 130, 130, 0, 1, 0);
  png("images/share-130x130@2x.png", 260, 260, 0, 0, 1);
  Files files(dir, dir / "docs", dir / "tmp");
  Stage stage;
  auto corner = stage.scenes().insert(Image::create(files, "images/share.png"));
  auto panel =
      stage.scenes().insert(Image::create(files, "images/share.png", Folder::Resource, 130, 130));
  EXPECT_EQ(corner->fileFor(2)->filename(), "share@2x.png");
  EXPECT_EQ(panel->fileFor(1)->filename(), "share-130x130.png");
  EXPECT_EQ(panel->fileFor(2)->filename(), "share-130x130@2x.png");
  // Moved down so that it does not cover the 36 x 36 corner picture; point (60, 160) is then well
  // inside the panel.
  panel->setPosition(0, 100);
  Renderer renderer(2);
  renderer.render(stage);
  EXPECT_EQ(red(renderer, 10, 10), 255);  // the corner's own file
  EXPECT_EQ(red(renderer, 60, 160), 0);   // the panel's, made for 130 x 130
  // Resized to a size nothing was made for: the picture's own files again.
  panel->setSize(100, 100);
  // The choice follows the present size and not the one given at creation, and the second render
  // with the same renderer must show the change.
  EXPECT_EQ(panel->fileFor(2)->filename(), "share@2x.png");
  renderer.render(stage);
  EXPECT_EQ(red(renderer, 50, 150), 255);
}
