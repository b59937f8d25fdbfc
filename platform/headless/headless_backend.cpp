// No window: input comes from tests and scripts, frames are drawn only for screenshots.
#include "src/backend.h"

namespace platform {
namespace {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(const EngineOptions& options) : scale_(options.scale) {}
  void pollInput(Engine&) override {}
  int maxSleepMs() const override { return 1000; }
  int renderScale() const override { return scale_; }
  bool drawsEveryTurn() const override { return false; }
  void present(const Renderer&, const std::vector<PixelRect>&) override {}

 private:
  int scale_;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(const EngineOptions& options) {
  return std::make_unique<HeadlessBackend>(options);
}

}  // namespace platform
