/*
 * Fills one global with pointers to the engine's parts and a few plain values, so it must run
 * before code uses them, and the engine must outlive that use.
 */
#include "services.h"

#include "platform/engine.h"

Services services;

void wireServices(platform::Engine& engine, platform::Facebook* facebook,
                  std::function<void(int)> setBadgeNumber) {
  // Starting from defaults means a repeated call keeps nothing from the earlier one.
  services = Services{};
  services.network = &engine.network();
  services.files = &engine.files();
  services.store = &engine.store();
  services.timers = &engine.timers();
  services.random = &engine.random();
  services.alerts = &engine.alerts();
  services.camera = &engine.camera();
  services.system = &engine.system();
  services.platformName = engine.system().platformName();
  services.ads = &engine.ads();
  services.audio = &engine.audio();
  services.facebook = facebook;
  services.simulator = engine.system().environment() == "simulator";
  services.quit = [&engine] { engine.quit(0); };
  services.setBadgeNumber = std::move(setBadgeNumber);
}
