/*
 * Checks which calls showing, reshowing and hiding a banner make on the ad service, and what the
 * screen gets to see. The banner code finds its service and ad unit in the global services and
 * globals, so the fixture fills both before each test and empties the services afterwards.
 */
#include "banner/banner.h"

#include <gtest/gtest.h>

#include "globals.h"
#include "platform/ads.h"
#include "services.h"

namespace {

class Banner : public ::testing::Test {
 protected:
  Banner() {
    services = Services{};
    services.ads = &ads_;
    resetGlobals();
    globals.adprovider = "admob";
    globals.adappID = "unit-1";
  }
  ~Banner() override { services = Services{}; }
  platform::HouseBannerAds ads_;
  std::shared_ptr<platform::Group> view_ = platform::Group::create();
};

TEST_F(Banner, ScreenStepsAndHiding) {
  // Each row changes one thing from the plain case. Without the initialise step the banner still
  // shows, but the status line stays white; on the simulator the service is initialised, yet a
  // message takes the banner's place.
  struct Case {
    banner::Steps steps;
    bool simulator;
    bool initialised, showing, message;
  } cases[] = {
      {{}, false, true, true, false},
      {{.initialise = false}, false, false, true, false},
      {{.request = false}, false, true, false, false},
      {{}, true, true, false, true},
  };
  for (const auto& c : cases) {
    platform::HouseBannerAds ads;
    // A fresh service for each row, since what one row initialised or showed would count for the
    // next. The pointer is replaced on the next pass, and the fixture's destructor clears the last
    // one.
    services.ads = &ads;
    services.simulator = c.simulator;
    auto view = platform::Group::create();
    auto status = banner::show(*view, c.steps);
    EXPECT_EQ(ads.initialised(), c.initialised);
    EXPECT_EQ(ads.bannerShowing(), c.showing);
    if (c.showing) {
      EXPECT_EQ(ads.bannerX(), 0);
      EXPECT_EQ(ads.bannerY(), 430);
      // The house banner succeeds: the status line turns green once initialised.
      EXPECT_EQ(status->style().color,
                c.initialised ? platform::Color::rgb(0, 1, 0) : platform::Color::white());
    }
    // The status line is in the view in every row; the message makes it two.
    EXPECT_EQ(view->size(), c.message ? 2u : 1u);
    EXPECT_EQ(status->text(), "");
    // Also called in the rows that show no banner, so hiding nothing has to work.
    banner::hide();
    EXPECT_FALSE(ads.bannerShowing());
  }
}

TEST_F(Banner, WithoutAnAdUnitTheServiceIsNotInitialisedButTheBannerIsAsked) {
  globals.adappID = "";
  banner::show(*view_);
  EXPECT_FALSE(ads_.initialised());
  EXPECT_TRUE(ads_.bannerShowing());
}

TEST_F(Banner, ReshowAsksAgainOnlyWhereShowWould) {
  struct Case {
    banner::Steps steps;
    bool simulator, showing;
  } cases[] = {{{}, false, true}, {{.request = false}, false, false}, {{}, true, false}};
  for (const auto& c : cases) {
    platform::HouseBannerAds ads;
    services.ads = &ads;
    services.simulator = c.simulator;
    banner::reshow(c.steps);
    EXPECT_EQ(ads.bannerShowing(), c.showing);
    if (c.showing) {
      EXPECT_EQ(ads.bannerY(), 430);
    }
  }
}

}  // namespace
