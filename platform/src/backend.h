// What the engine needs from a window system: input, a place to show frames, and how to sleep.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/net.h"
#include "platform/render.h"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // Reads every pending input event and hands it to the engine (touches, keys, quit, resume).
  virtual void pollInput(Engine& engine) = 0;
  // Descriptors whose activity means input is waiting (the window system's connection).
  virtual std::vector<int> wakeFds() const { return {}; }
  // The longest the loop may sleep without looking at input.
  virtual int maxSleepMs() const = 0;
  // Pixels per content point the frame should be drawn at (changes when the window is resized).
  virtual int renderScale() const = 0;
  // Whether frames are drawn every turn (a window) or only when asked for (screenshots).
  virtual bool drawsEveryTurn() const = 0;
  // The least time between two frames shown (the display's refresh), in milliseconds.
  virtual int frameIntervalMs() const { return 0; }
  // Shows the frame; `dirty` holds the rectangles of pixels changed since the last present.
  virtual void present(const Renderer& renderer, const std::vector<PixelRect>& dirty) = 0;
  // The window's title (the player's name and the badge, on the desktop).
  virtual void setTitle(const std::string& title) { (void)title; }
  // Whether the loop belongs to the window system: a browser calls the page back once a frame
  // and must get control back in between, so the engine cannot sleep in a loop of its own.
  virtual bool ownsLoop() const { return false; }
  // Calls `turn` whenever the window system lets the game run, until it returns false. May
  // never return (the page goes on without the caller's stack).
  virtual void runLoop(std::function<bool()> turn) { (void)turn; }
};

std::unique_ptr<Backend> makeSdlBackend(const EngineOptions& options);
std::unique_ptr<Backend> makeHeadlessBackend(const EngineOptions& options);

// The machine's own window and services when the program brings none: the desktop's (sdl/ and
// desktop/) or the browser's (web/). Each build links one set.
std::unique_ptr<Backend> makeWindowBackend(const EngineOptions& options);
std::unique_ptr<Network> makeSystemNetwork(const NetConfig& config, const Files& files);
std::unique_ptr<Audio> makeSystemAudio();
std::unique_ptr<Camera> makeSystemCamera(const EngineOptions& options, Timers& timers);
// What `System::platform` reads on that machine ("desktop", "web").
const char* systemPlatformName();

}  // namespace platform
