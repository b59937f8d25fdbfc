// Notifications leave the server from a pool of senders, each keeping its HTTPS connection to
// the push service open; a queue that is full drops the newest, counted and logged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "live_server.h"
#include "log.h"
#include "outbound.h"

namespace quillora::test {
namespace {

using namespace std::chrono_literals;

server::PushMessage turn(const std::string& device, int64_t session) {
  return {device, 1, "It's your turn against Bob", session, 1, "turn"};
}

TEST(Notifications, SeveralSendersDeliverEachOverAConnectionTheyKeep) {
  LiveServer service;  // its push stand-in as the push service
  const auto appId = service.settings().pushAppId();
  for (const std::string device : {"device-a", "device-b"}) {
    ASSERT_EQ(service
                  .raw("PUT", "/push/deviceToken", {{"x-pushbots-appid", appId}},
                       R"({"platform": "1", "token": ")" + device + "\"}")
                  .status,
              201);
  }
  const auto failedBefore = server::failureCounts()["push-failed"];
  auto deliver = server::pushOverHttps(*server::parseBaseUrl(service.root() + "push/"),
                                       service.certFile(), appId, service.settings().pushSecret());
  std::atomic<int> delivered{0};
  const size_t connectionsBefore = service.openConnections();
  {
    server::PushSender sender(
        [&](const server::PushMessage& message) {
          deliver(message);
          ++delivered;
        },
        4);
    for (int i = 0; i < 200; ++i) sender.enqueue(turn(i % 2 ? "device-b" : "device-a", i + 1));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (delivered < 200 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
    }
    // No more connections than senders: each notification did not open one of its own.
    EXPECT_LE(service.openConnections(), connectionsBefore + 4);
  }
  EXPECT_EQ(delivered, 200);
  EXPECT_EQ(server::failureCounts()["push-failed"], failedBefore);
  for (const std::string device : {"device-a", "device-b"}) {
    const auto polled = service.raw("GET", "/push/poll?token=" + device + "&since=0",
                                    {{"x-pushbots-appid", appId}});
    EXPECT_EQ(polled.body["notifications"].size(), 100u) << device;
  }
}

TEST(Notifications, AFullQueueDropsTheNewestCountedAndLogged) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> started{0}, delivered{0};
  const auto droppedBefore = server::failureCounts()["push-queue-full"];
  {
    // One sender held on its first notification, two places in the queue.
    server::PushSender sender(
        [&](const server::PushMessage&) {
          ++started;
          std::unique_lock lock(mutex);
          released.wait(lock, [&] { return release; });
          ++delivered;
        },
        1, 2);
    sender.enqueue(turn("device-a", 1));
    while (started == 0) std::this_thread::sleep_for(1ms);
    for (int i = 2; i <= 5; ++i) sender.enqueue(turn("device-a", i));
    EXPECT_EQ(sender.dropped(), 2u);
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    released.notify_all();
  }
  EXPECT_EQ(delivered, 3);
  EXPECT_EQ(server::failureCounts()["push-queue-full"], droppedBefore + 2);
}

}  // namespace
}  // namespace quillora::test
