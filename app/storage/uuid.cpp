#include "storage/uuid.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace {

// Seeded once, on first use, from the clock and the system's entropy: two installs started in
// the same second (two profiles side by side) must not share an identifier.
std::mt19937& generator() {
  static std::mt19937 gen = [] {
    std::random_device entropy;
    std::seed_seq seed{static_cast<unsigned>(std::time(nullptr)), entropy(), entropy(), entropy(),
                       entropy()};
    std::mt19937 g(seed);
    g();  // the first draw is thrown away
    return g;
  }();
  return gen;
}

std::string hex(unsigned value, int digits) {
  char out[9];
  std::snprintf(out, sizeof out, "%0*X", digits, value);
  return out;
}

}  // namespace

std::string makeUUID(const std::function<unsigned(unsigned lo, unsigned hi)>& draw) {
  const unsigned a = draw(0, 65535), b = draw(0, 65535), c = draw(0, 65535);
  const unsigned version = 16384 + draw(0, 4095);
  const unsigned e = draw(0, 63);
  const unsigned variant = (128 + e) * 256 + draw(0, 255);
  std::string id =
      hex(a, 4) + hex(b, 4) + "-" + hex(c, 4) + "-" + hex(version, 4) + "-" + hex(variant, 4) + "-";
  for (int i = 0; i < 6; ++i) id += hex(draw(0, 255), 2);
  return id;
}

std::string getUUID() {
  auto& gen = generator();
  gen();  // each identifier starts by throwing one draw away
  return makeUUID([&gen](unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(gen);
  });
}
