/*
 * Keeps whether a house banner shows and where, calling onChange_ when it is shown or hidden; once
 * init has run, each show also sends the listener an event, marked as an error for any type but
 * "banner".
 */
#include "platform/ads.h"

namespace platform {

void HouseBannerAds::init(const std::string& provider, const std::string&, AdListener listener) {
  initialised_ = true;
  provider_ = provider;
  listener_ = std::move(listener);
}

void HouseBannerAds::show(const std::string& type, double x, double y, const std::string&) {
  AdEvent event;
  event.provider = provider_;
  if (type != "banner") {
    event.isError = true;
    event.response = "only banners are served here";
  } else {
    showing_ = true;
    x_ = x;
    y_ = y;
    changed();
  }
  if (initialised_ && listener_) listener_(event);
}

void HouseBannerAds::hide() {
  // Hiding twice notifies once.
  if (!showing_) return;
  showing_ = false;
  changed();
}

void HouseBannerAds::changed() {
  if (onChange_) onChange_();
}

}  // namespace platform
