// A long-poll reply of the push stand-in as the desktop push client reads it: the body below,
// with the status and a Retry-After header taken from the first two bytes. Every notification it
// gives becomes an event and that event's record, as the app logs it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/push.h"

namespace {

// Hands every poll to the fuzz input; a poll the client makes while one is answered waits.
class OnePollNetwork final : public platform::Network {
 public:
  void cancel(platform::RequestId) override { listener_ = nullptr; }
  void wait(int, const std::vector<int>&) override {}
  void wakeup() override {}
  std::size_t pending() const override { return listener_ ? 1 : 0; }
  std::size_t pendingTo(std::string_view) const override { return pending(); }

  // Answers the poll in flight, if any.
  void answer(const platform::Response& response) {
    auto listener = std::exchange(listener_, nullptr);
    if (listener) listener(response);
  }

 protected:
  platform::RequestId start(const std::string&, const std::string&, platform::Listener listener,
                            const platform::RequestParams&, bool) override {
    listener_ = std::move(listener);
    return ++lastId_;
  }

 private:
  platform::Listener listener_;
  platform::RequestId lastId_ = 0;
};

// Where the client keeps its device token: one file for the whole run, removed at its end.
const std::filesystem::path& storeFile() {
  static const auto file = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("quillora_fuzz_push_" + std::to_string(::getpid()) + ".json");
    std::atexit([] { std::filesystem::remove(storeFile()); });
    return path;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const int kStatuses[] = {200, 200, 200, 204, 304, 400, 429, 500, 503, -1};
  OnePollNetwork network;
  platform::KeyValueStore store(storeFile());
  platform::DesktopPushConfig config;
  config.pushBase = "https://127.0.0.1/push/";
  config.appId = "app";
  int pauses = 0;
  config.after = [&pauses](int ms, std::function<void()>) {
    if (ms < 1 || ms > 300000) std::abort();  // a pause before polling again stays bounded
    ++pauses;
  };
  config.nowMs = [] { return 0LL; };
  auto push = platform::makeDesktopPush(network, store, config);
  push->setListener([](const platform::PushEvent& event) { (void)event.record().dump(); });
  push->start();

  platform::Response response;
  response.id = 1;
  response.status = kStatuses[data[0] % std::size(kStatuses)];
  if (data[1] & 1) response.headers["retry-after"] = std::to_string(data[1] * 1000 - 50000);
  response.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  network.answer(response);
  (void)push->badgeNumber();
  return 0;
}
