// Every screen the game names is registered, but for the ones still listed as to come, which must
// not be (a built screen leaves that list).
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

}  // namespace
