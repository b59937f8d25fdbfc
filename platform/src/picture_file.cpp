// Picture files from outside (downloads, the camera folder, art): read whole within a size bound,
// judged from their header before any pixel memory is taken, then decoded.
#include "platform/picture_file.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "src/render_draw.h"

namespace platform {

namespace {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// The whole file, when it is small enough to be a picture within the bound.
std::optional<std::string> readPictureFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxPictureFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) return std::nullopt;
  return data;
}

const unsigned char* bytesOf(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Decompressor {
  tjhandle tj = tjInitDecompress();
  ~Decompressor() {
    if (tj) tjDestroy(tj);
  }
};

// Every scan of a progressive JPEG is a pass over the whole picture, and a scan can be a few
// bytes: a small crafted file would keep the decoder busy for minutes. No encoder writes more
// than a few dozen scans; TurboJPEG refuses a picture of more than 500.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;

// From the header alone: TurboJPEG's header call for a JPEG, the IHDR chunk for a PNG.
std::optional<PictureHeader> headerOf(const std::string& data) {
  static const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const unsigned char* bytes = bytesOf(data);
  PictureHeader header;
  if (data.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    Decompressor d;
    int subsamp = 0, colorspace = 0;
    if (!d.tj || tjDecompressHeader3(d.tj, bytes, data.size(), &header.width, &header.height,
                                     &subsamp, &colorspace) != 0)
      return std::nullopt;
    header.format = PictureFormat::Jpeg;
  } else if (data.size() >= 24 && std::equal(kPngSignature, kPngSignature + 8, bytes) &&
             data.compare(12, 4, "IHDR") == 0) {
    const std::uint32_t w = bigEndian32(bytes + 16), h = bigEndian32(bytes + 20);
    if (w > kMaxPictureSide || h > kMaxPictureSide) return std::nullopt;
    header = {PictureFormat::Png, static_cast<int>(w), static_cast<int>(h)};
  } else {
    return std::nullopt;
  }
  if (header.width <= 0 || header.height <= 0 || header.width > kMaxPictureSide ||
      header.height > kMaxPictureSide)
    return std::nullopt;
  return header;
}

SurfacePtr decodeJpeg(const std::string& data, const PictureHeader& header) {
  Decompressor d;
  if (!d.tj) return nullptr;
  const int w = header.width, h = header.height;
  // Opaque: RGB24, so that what draws it can tell (the canvas encodes its kept pixels as they
  // are where they lie on an opaque picture).
  SurfacePtr surface = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  if (!surface) return nullptr;
  cairo_surface_flush(surface.get());
  // BGRA in memory is Cairo's RGB24 (and ARGB32) on little-endian machines.
  const int ok =
      tjDecompress2(d.tj, bytesOf(data), data.size(), cairo_image_surface_get_data(surface.get()),
                    w, cairo_image_surface_get_stride(surface.get()), h, TJPF_BGRA, kDecodeFlags);
  cairo_surface_mark_dirty(surface.get());
  return ok == 0 ? surface : nullptr;
}

SurfacePtr decodePng(const std::string& data) {
  struct Reader {
    const std::string& data;
    std::size_t at = 0;
  } reader{data};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->data.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data.data() + r->at, length, out);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  return ownSurface(cairo_image_surface_create_from_png_stream(read, &reader));
}

// Refuses a picture beyond the bound before taking any memory for its pixels.
SurfacePtr decode(const std::filesystem::path& path) {
  auto data = readPictureFile(path);
  if (!data) return nullptr;
  auto header = headerOf(*data);
  if (!header) return nullptr;
  return header->format == PictureFormat::Jpeg ? decodeJpeg(*data, *header) : decodePng(*data);
}

}  // namespace

std::shared_ptr<cairo_surface_t> decodePicture(const std::filesystem::path& path) {
  return decode(path);
}

std::optional<PictureHeader> readPictureHeader(const std::filesystem::path& file) {
  auto data = readPictureFile(file);
  return data ? headerOf(*data) : std::nullopt;
}

bool decodesAsPicture(const std::filesystem::path& file, PictureFormat format) {
  auto data = readPictureFile(file);
  auto header = data ? headerOf(*data) : std::nullopt;
  if (!header || header->format != format) return false;
  if (format == PictureFormat::Png) return decodePng(*data) != nullptr;
  // Every byte of a JPEG is read even at an eighth of its size, so the smallest scale tells
  // whether it decodes whole at a fraction of the work.
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor smallest{1, 1};
  for (int i = 0; factors && i < count; ++i)
    if (factors[i].num * smallest.denom < smallest.num * factors[i].denom) smallest = factors[i];
  const int w = TJSCALED(header->width, smallest), h = TJSCALED(header->height, smallest);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  Decompressor d;
  return d.tj && tjDecompress2(d.tj, bytesOf(*data), data->size(), pixels.data(), w, 0, h, TJPF_RGB,
                               kDecodeFlags) == 0;
}

}  // namespace platform
