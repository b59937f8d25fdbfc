/*
 * Puts a status line on a screen and drives the ad service through its start, a banner request and
 * its removal. A screen's create calls show, its later showings call reshow, and hide takes the
 * banner down. Without an ad service the calls do nothing to ads, yet the status line is still
 * made.
 */
#include "banner/banner.h"

#include "globals.h"
#include "services.h"

namespace banner {

namespace {

platform::TextStyle statusStyle(platform::Color color = platform::Color::white()) {
  platform::TextStyle style;
  style.font = globals.font.bold;
  style.size = 22;
  style.color = color;
  style.wrapWidth = platform::kContentWidth;
  style.align = platform::Align::Center;
  return style;
}

}  // namespace

std::shared_ptr<platform::Text> show(platform::Group& view, Steps steps) {
  auto status = view.insert(platform::Text::create("", statusStyle()));
  status->setPosition(0, 160);
  status->toFront();

  platform::AdService* ads = services.ads;
  if (steps.initialise && ads && !globals.adappID.empty()) {
    // Held weakly because the ad event may come after the screen and its text are gone; the
    // callback then does nothing.
    std::weak_ptr<platform::Text> line = status;
    ads->init(globals.adprovider, globals.adappID, [line](const platform::AdEvent& event) {
      // The outcome only colours the line; no retry after a failure.
      if (auto text = line.lock())
        text->setStyle(statusStyle(event.isError ? platform::Color::rgb(1, 0, 0)
                                                 : platform::Color::rgb(0, 1, 0)));
    });
  }

  // Returns before the banner request, though the ad service may already have been initialised
  // above.
  if (services.simulator) {
    platform::TextStyle style = statusStyle();
    style.wrapWidth = 290;
    auto message = view.insert(platform::Text::create(kSimulatorMessage, style));
    message->setPosition((platform::kContentWidth - 290) / 2, (platform::kContentHeight - 300) / 2);
    return status;
  }
  if (steps.request && ads) {
    status->setText("");
    ads->show("banner", kBannerX, kBannerY, globals.adappID);
  }
  return status;
}

// Only `request` matters here; `initialise` is ignored.
void reshow(Steps steps) {
  if (steps.request && services.ads && !services.simulator)
    services.ads->show("banner", kBannerX, kBannerY, globals.adappID);
}

void hide() {
  if (services.ads) services.ads->hide();
}

}  // namespace banner
