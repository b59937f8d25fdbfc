// Banner ads. The desktop and headless service is a house banner: whoever draws the screen puts
// kHouseBannerImage at bannerX(), bannerY() while bannerShowing().
#pragma once

#include <functional>
#include <string>

namespace platform {

struct AdEvent {
  std::string name = "adsRequest";
  std::string provider;
  bool isError = false;
  std::string response;  // what went wrong, when isError
};

using AdListener = std::function<void(const AdEvent&)>;

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void init(const std::string& provider, const std::string& appId, AdListener listener) = 0;
  // Asks for an ad of `type` ("banner") with its top-left corner at (x, y) in content points.
  virtual void show(const std::string& type, double x, double y, const std::string& appId) = 0;
  virtual void hide() = 0;
};

inline constexpr const char* kHouseBannerImage = "images/house-banner.png";
inline constexpr double kHouseBannerWidth = 320;
inline constexpr double kHouseBannerHeight = 50;

class HouseBannerAds final : public AdService {
 public:
  // The listener of init() hears the outcome of each show() before show() returns. A banner
  // asked for before init() is shown all the same; nobody is told.
  void init(const std::string& provider, const std::string& appId, AdListener listener) override;
  void show(const std::string& type, double x, double y, const std::string& appId) override;
  void hide() override;

  bool bannerShowing() const { return showing_; }
  double bannerX() const { return x_; }
  double bannerY() const { return y_; }
  bool initialised() const { return initialised_; }
  // Called whenever the banner appears, moves or goes, so the screen can be drawn again.
  void setChangeListener(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void changed();

  bool initialised_ = false;
  std::string provider_;
  AdListener listener_;
  bool showing_ = false;
  double x_ = 0, y_ = 0;
  std::function<void()> onChange_;
};

}  // namespace platform
