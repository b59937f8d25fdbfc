// A fresh app core for each test: empty profile folders, a scripted network, a key-value store,
// session state as start-up leaves it before sign-in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "globals.h"
#include "mod_pushbots.h"
#include "platform/files.h"
#include "platform/net.h"
#include "services.h"

// Member order matters: files_ and store_ are built from root_, and net_ from files_.
class AppTest : public ::testing::Test {
 protected:
  // The process id and test name keep test programs running side by side out of each other's
  // folders.
  AppTest()
      : root_(std::filesystem::temp_directory_path() /
              ("quillora-app-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        files_(root_ / "res", root_ / "docs", root_ / "tmp"),
        store_(root_ / "docs" / "kv.json"),
        net_(platform::makeScriptedNetwork(files_)) {
    // Starts from empty services, so those not set below keep their defaults whatever an earlier
    // test installed.
    services = Services{};
    services.network = net_.get();
    services.files = &files_;
    services.store = &store_;
    // Both lists grow together, so entry i of each belongs to the same call. A test can thus tell
    // whether a badge was set while requests were still open.
    services.setBadgeNumber = [this](int n) {
      badges_.push_back(n);
      openAtBadge_.push_back(net_->open().size());
    };
    resetGlobals();
    globals.baseurl = "https://127.0.0.1:8443/api/v1/";
    (*globals.authheads)["Authorization"] = "Basic dTpw";
    (*globals.authheads)["Content-Type"] = "application/x-www-form-urlencoded";
    mod_pushbots = Pushbots{};
    mod_pushbots.endpoint = "https://127.0.0.1:8443/push/";
    mod_pushbots.init("app-1");
    mod_pushbots.showJSON = mod_pushbots.showStatus = false;
  }
  ~AppTest() override {
    // Cleared first, because services holds raw pointers to members about to be destroyed.
    services = Services{};
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Needs at least one request made: back() on an empty list is undefined.
  const platform::RecordedRequest& last() const { return net_->requests().back(); }

  std::filesystem::path root_;
  platform::Files files_;
  platform::KeyValueStore store_;
  std::unique_ptr<platform::ScriptedNetwork> net_;
  std::vector<int> badges_;               // every badge number set
  std::vector<std::size_t> openAtBadge_;  // requests open at each setting
};
