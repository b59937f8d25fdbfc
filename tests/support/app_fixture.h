// A fresh app core for each test: a headless engine with empty profile folders and a scripted
// network, wired the way the game wires its services, and session state as start-up leaves it
// before sign-in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "globals.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/testing.h"
#include "push/mod_pushbots.h"
#include "services.h"

class AppTest : public ::testing::Test {
 protected:
  AppTest()
      : app_(options()),
        files_(app_.engine().files()),
        store_(app_.engine().store()),
        net_(&app_.network()) {
    wireServices(app_.engine(), nullptr, [this](int n) {
      badges_.push_back(n);
      openAtBadge_.push_back(net_->open().size());
    });
    resetGlobals();
    globals.baseurl = "https://127.0.0.1:8443/api/v1/";
    (*globals.authheads)["Authorization"] = "Basic dTpw";
    (*globals.authheads)["Content-Type"] = "application/x-www-form-urlencoded";
    mod_pushbots = Pushbots{};
    mod_pushbots.endpoint = "https://127.0.0.1:8443/push/";
    mod_pushbots.init("app-1");
    mod_pushbots.showJSON = mod_pushbots.showStatus = false;
  }
  ~AppTest() override { services = Services{}; }

  static platform::HeadlessOptions options() {
    platform::HeadlessOptions o;
    o.resourceDir = QUILLORA_ASSET_DIR;
    return o;
  }

  const platform::RecordedRequest& last() const { return net_->requests().back(); }

  platform::HeadlessApp app_;
  platform::Files& files_;
  platform::KeyValueStore& store_;
  platform::ScriptedNetwork* net_;
  std::vector<int> badges_;               // every badge number set
  std::vector<std::size_t> openAtBadge_;  // requests open at each setting
};
