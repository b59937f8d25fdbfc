// Every screen the game names is registered, but for the ones still listed as to come, which must
// not be (a built screen leaves that list); and every registered screen is named, so that no move
// to it is spelt by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/scene.h"
#include "scenes/scene_names.h"

namespace {

TEST(SceneNames, EveryNamedScreenIsRegisteredOnceBuilt) {
  for (std::string_view name : scene::all) {
    const bool toCome = std::find(scene::stillToCome.begin(), scene::stillToCome.end(), name) !=
                        scene::stillToCome.end();
    EXPECT_EQ(platform::sceneRegistered(std::string(name)), !toCome) << name;
  }
  for (std::string_view name : scene::stillToCome)
    EXPECT_NE(std::find(scene::all.begin(), scene::all.end(), name), scene::all.end()) << name;
}

TEST(SceneNames, EveryRegisteredScreenIsNamed) {
  for (const auto& name : platform::registeredScenes())
    EXPECT_NE(std::find(scene::all.begin(), scene::all.end(), name), scene::all.end())
        << name << " is registered but missing from scene::all";
}

}  // namespace
