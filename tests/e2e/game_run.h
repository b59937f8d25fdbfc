// Running the real game (headless, real network stack) as one player against a LiveServer with a
// UI script, and the pieces the end-to-end scripts share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "live_server.h"

namespace e2e {

using quillora::test::LiveServer;
using quillora::test::Player;

// Runs the game as `who` (profile and Graph test user) with `script`; returns its exit code and
// leaves its console output in `output`. Profiles live under `dir`.
inline int runGame(LiveServer& server, const std::filesystem::path& dir, const std::string& who,
                   const std::string& script, std::string& output) {
  std::ofstream(dir / (who + ".txt")) << script;
  const std::string command =
      "cd " + std::string(QUILLORA_SOURCE_DIR) + " && XDG_DATA_HOME=" + (dir / "data").string() +
      " XDG_CACHE_HOME=" + (dir / "cache").string() +
      " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " QUILLORA_GAME
      " --headless --verbose --profile " +
      who + " --fb-user " + who + " --server https://127.0.0.1:" + std::to_string(server.port()) +
      "/ --ca-file " + (server.dataDir() / "cert.pem").string() + " --script " +
      (dir / (who + ".txt")).string() + " >" + (dir / (who + ".log")).string() + " 2>&1";
  const int exit = std::system(command.c_str());
  std::ifstream log(dir / (who + ".log"));
  output.assign(std::istreambuf_iterator<char>(log), {});
  return exit;
}

// "" when the game ran `script` to its end, else who failed and the end of the log.
inline std::string play(LiveServer& server, const std::filesystem::path& dir,
                        const std::string& who, const std::string& script) {
  std::string output;
  if (runGame(server, dir, who, script, output) == 0) return "";
  return who + " did not finish: " + output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
}

// A first launch: the terms agreed to.
inline const std::string kAgreed = "waitfor \"I Agree\" 30\ntap \"I Agree\"\n";

// The feed dialog says "Sending..." until the Graph stand-in has the post, then that it was
// posted until the player closes it.
inline const std::string kPosted = "waitfor \"Posted to your timeline.\" 10\ntap \"Done\"\n";

// The script line that taps the tile of one character (as play::targetOf gives them).
inline std::string tapTile(const std::string& c) {
  return c == "\"" ? "tap ~\"\\\"\"\n" : "tap \"" + c + "\"\n";
}

// A face to stand in for a drawing: the Graph stand-in's portrait of the drawn player.
inline std::string portraitOf(LiveServer& server, const Player& player) {
  auto picture = server.raw("GET", "/graph/" + player.fbid + "/picture?type=large", {});
  return picture.status == 200 && !picture.raw.empty() ? picture.raw
                                                       : quillora::test::makeJpeg(320, 320);
}

// The player's own picture, as the sign-in gives a player without one: uploaded as a profile
// picture and set as theirs. Drawings are made over it and replays played over it.
inline void givePicture(LiveServer& server, const Player& player, const std::string& jpeg) {
  const auto up = server.upload(player, jpeg,
                                {{"byplayer_id", player.id},
                                 {"ofplayer_id", "0"},
                                 {"gamesession_id", "0"},
                                 {"question_id", "0"},
                                 {"value", "0"},
                                 {"status", "3"}});
  ASSERT_EQ(up.status, 200) << up.raw;
  const std::string link = up.body["items"]["link"];
  ASSERT_EQ(server.post("players/setimage/" + player.id, "image=" + link, &player).status, 200);
}

// How much of `item` ("coins", "bombs", "paint") the server holds for `as`; -1 for none.
inline int64_t inventory(LiveServer& server, const Player& as, const std::string& item) {
  const auto reply = server.get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"])
    if (entry["item"]["name"] == item) return std::stoll(entry["value"].get<std::string>());
  return -1;
}

// A fresh folder for one test's profiles and scripts.
inline std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("quillora-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace e2e
