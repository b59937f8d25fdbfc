// Pictures: picking the file for the scale, keeping each file version decoded once, tinting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/display.h"
#include "src/render_draw.h"

namespace platform {

namespace {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// Decoded pictures by path, dropped when the file changes (downloads replace files).
struct CacheEntry {
  std::filesystem::file_time_type mtime;
  std::uintmax_t size;
  SurfacePtr surface;
};

// A hit needs both the modification time and the size to match, so a file replaced in place is
// decoded again. A path whose time or size cannot be read gives null without touching the cache,
// and a failed decode is not stored, so the next call tries again.
SurfacePtr load(const std::filesystem::path& path) {
  static std::map<std::string, CacheEntry> cache;
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return nullptr;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return nullptr;
  auto it = cache.find(path.string());
  if (it != cache.end() && it->second.mtime == mtime && it->second.size == size)
    return it->second.surface;
  // Checked before the insert, so the map can hold 129 entries before it is emptied. Surfaces that
  // images still hold live on, since the map only shares ownership.
  if (cache.size() > 128) cache.clear();  // a crude bound; pictures are small
  SurfacePtr s = decodePicture(path);
  if (s) cache[path.string()] = {mtime, size, s};
  return s;
}

// Draws into a new surface because the source is shared through the cache of load(): changing its
// bytes would colour the picture for its other users. The copy also makes every pixel four bytes,
// whatever format the source has.
SurfacePtr tinted(const SurfacePtr& src, const Color& tint) {
  const int w = cairo_image_surface_get_width(src.get());
  const int h = cairo_image_surface_get_height(src.get());
  SurfacePtr out = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_set_source_surface(cr, src.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo needs the flush before its pixels are touched directly, and the mark_dirty after it.
  cairo_surface_flush(out.get());
  unsigned char* data = cairo_image_surface_get_data(out.get());
  const int stride = cairo_image_surface_get_stride(out.get());
  const double m[4] = {tint.b, tint.g, tint.r, tint.a};  // BGRA bytes, little-endian
  for (int y = 0; y < h; ++y) {
    unsigned char* row = data + y * stride;
    // x counts bytes, so x % 4 picks the channel. With a tint of r 1, g 0.5, b 0, a 1 the bytes
    // 200 200 200 255 become 0 100 200 255.
    for (int x = 0; x < w * 4; ++x) row[x] = static_cast<unsigned char>(row[x] * m[x % 4]);
  }
  cairo_surface_mark_dirty(out.get());
  return out;
}

std::filesystem::path with2x(const std::filesystem::path& p) {
  return p.parent_path() / (p.stem().string() + "@2x" + p.extension().string());
}

// "images/share.png" shown at 130 x 130: "images/share-130x130.png".
std::filesystem::path forSize(const std::filesystem::path& p, double width, double height) {
  // Rounded to the nearest whole number: 129.6 x 130.4 also looks for "-130x130".
  const auto w = std::lround(width), h = std::lround(height);
  return p.parent_path() / (p.stem().string() + "-" + std::to_string(w) + "x" + std::to_string(h) +
                            p.extension().string());
}

bool isFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// What draw() last chose and the values it chose it for. A null surface is kept as well, so a
// missing file is not looked up again at each frame.
struct Image::Cache {
  SurfacePtr surface;
  int forScale = 0;
  double forWidth = 0, forHeight = 0;  // a new size may have a file of its own
};

// A name that files.path() refuses becomes an empty path: the caller still gets an image, marked
// missing, not null. The name as asked for replaces the one fromPath() set, so messages show it.
std::shared_ptr<Image> Image::create(const Files& files, const std::string& name, Folder folder,
                                     std::optional<double> width, std::optional<double> height) {
  auto path = files.path(name, folder);
  auto img = fromPath(path ? *path : std::filesystem::path(), width, height);
  img->fileName_ = name;
  img->art_ = folder == Folder::Resource;
  return img;
}

std::shared_ptr<Image> Image::fromPath(const std::filesystem::path& path,
                                       std::optional<double> width, std::optional<double> height) {
  std::shared_ptr<Image> img(new Image());
  img->fileName_ = path.filename().string();
  img->path1x_ = path;
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(with2x(path), ec)) img->path2x_ = with2x(path);
  // A dimension left out comes from the pixels of the plain file, one pixel to a point. The ratio
  // is not kept: a 60 x 40 picture given only a width of 30 is shown at 30 x 40. If it cannot be
  // decoded the dimension stays 0 and nothing is drawn.
  double w = width.value_or(0), h = height.value_or(0);
  if (!width || !height) {
    SurfacePtr s = path.empty() ? nullptr : load(path);
    if (s) {
      if (!width) w = cairo_image_surface_get_width(s.get());
      if (!height) h = cairo_image_surface_get_height(s.get());
    }
  }
  img->setSize(w, h);
  // After setSize, because fileFor() builds the sized file name from width() and height().
  img->missing_ = !img->fileFor(1);
  return img;
}

// A file made for the exact size wins, even at scale 2 when only its plain version exists and the
// general picture has an "@2x" one. Then come the general "@2x" file and the plain one.
std::optional<std::filesystem::path> Image::fileFor(int scale) const {
  if (!path1x_.empty() && width() > 0 && height() > 0) {
    const auto sized = forSize(path1x_, width(), height());
    if (sized != path1x_ && isFile(sized)) {
      if (scale >= 2 && isFile(with2x(sized))) return with2x(sized);
      return sized;
    }
  }
  if (scale >= 2 && path2x_) return path2x_;
  std::error_code ec;
  if (path1x_.empty() || !std::filesystem::exists(path1x_, ec)) return std::nullopt;
  return path1x_;
}

// At scale 2 a picture 130 points wide wants 260 pixels: 259 passes, 258 is reported, once per
// image.
void Image::reportSoft(int scale, int pixelWidth, int pixelHeight) const {
  if (!art_ || reportedSoft_ || scale > 2) return;
  // A pixel short is rounding, not softness.
  if (pixelWidth + 1 >= width() * scale && pixelHeight + 1 >= height() * scale) return;
  reportedSoft_ = true;
  std::fprintf(stderr,
               "Image %s is drawn at %g x %g points from %d x %d pixels, soft at scale %d: render "
               "it from its SVG at that size too\n",
               fileName_.c_str(), width(), height(), pixelWidth, pixelHeight, scale);
}

void Image::setTint(Color tint) {
  tint_ = tint;
  // draw() does not compare the tint, so the old surface has to be dropped here.
  cache_.reset();
  changed(localBounds());
}

// False until draw() has filled the cache. A tinted picture is ARGB32 and so does not count as
// opaque.
bool Image::opaque() const {
  return cache_ && cache_->surface &&
         cairo_image_surface_get_format(cache_->surface.get()) == CAIRO_FORMAT_RGB24;
}

void Image::draw(DrawContext& ctx) const {
  if (!cache_ || cache_->forScale != ctx.scale || cache_->forWidth != width() ||
      cache_->forHeight != height()) {
    cache_ = std::make_shared<Cache>();
    cache_->forScale = ctx.scale;
    cache_->forWidth = width();
    cache_->forHeight = height();
    auto file = fileFor(ctx.scale);
    cache_->surface = file ? load(*file) : nullptr;
    if (cache_->surface)
      reportSoft(ctx.scale, cairo_image_surface_get_width(cache_->surface.get()),
                 cairo_image_surface_get_height(cache_->surface.get()));
    if (cache_->surface && tint_ != Color::white())
      cache_->surface = tinted(cache_->surface, tint_);
    missing_ = !cache_->surface;
    if (missing_ && !reported_) {
      reported_ = true;
      std::fprintf(stderr, "Image not found: %s\n", fileName_.c_str());
    }
  }
  // Also keeps a zero scale from reaching cairo, which would put the context into an error state.
  if (!cache_->surface || width() <= 0 || height() <= 0) return;
  cairo_surface_t* s = cache_->surface.get();
  const double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  const Point a = anchorOffset();
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_translate(cr, x() + a.x, y() + a.y);
  // From here one unit is one picture pixel: 260 pixels over 130 points give a scale of 0.5.
  cairo_scale(cr, width() / pw, height() / ph);
  cairo_set_source_surface(cr, s, 0, 0);
  // Edge pixels are repeated outwards, so that filtering does not blend the border with
  // transparency; the clip below keeps the repeats from showing.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, ctx.alpha * alpha());
  cairo_restore(cr);
}

}  // namespace platform
