/*
 * Sets up a throwaway world for the benchmarks: a temporary folder, a server process storing its
 * data in it, and game processes launched against that server. The constructor blocks until the
 * server has logged its address, and each later launch passes that address on. Everything meets in
 * the one folder: the server's log and certificate, the UI scripts, the game's homes and its log.
 * A launch yields a bare process id, which the caller hands to finish() to collect the exit code.
 */
#include "live_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;

// Starts a program with its output appended to `log` and `env` on top of ours; `input` and
// `output`, when given, become its standard input and output (its errors still go to `log`).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& log, int input = -1, int output = -1) {
  std::vector<char*> argv, envp;
  // These pointers borrow from `args`, which outlives the posix_spawn call below.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Ours go first: where a name occurs twice, a lookup such as getenv commonly stops at the first
  // match, so our XDG_DATA_HOME hides an inherited one.
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  // Taken only once `all` is complete, since a growing vector moves its strings and would leave
  // earlier pointers dangling.
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order added, so descriptor 2 is already the log when 1 becomes a copy
  // of it.
  posix_spawn_file_actions_adddup2(&files, output >= 0 ? output : 2, 1);
  if (input >= 0) posix_spawn_file_actions_adddup2(&files, input, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, and takes argv[0] as a path without searching
  // PATH.
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

}  // namespace

LiveGame::LiveGame() {
  const char* other = std::getenv("QUILLORA_BENCH_GAME");
  game_ = other ? other : QUILLORA_GAME;
  // A writable array, as mkdtemp fills in the X's in place.
  char pattern[] = "/tmp/quillora-bench-XXXXXX";
  dir_ = mkdtemp(pattern);
  const fs::path log = dir_ / "server.log";
  server_ = spawn({QUILLORA_SERVER, "--data", (dir_ / "data").string(), "--host", "127.0.0.1",
                   "--port", "0", "--quiet"},
                  {}, log);
  // Up to 600 looks 50 ms apart, about 30 seconds, each reading the log from its start.
  for (int i = 0; i < 600 && root_.empty(); ++i) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("listening on ", 0) == 0)
        root_ = line.substr(13, line.size() - 13 - std::string("api/v1/").size());
    if (root_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (root_.empty()) throw std::runtime_error("quillora-server did not start");
}

LiveGame::~LiveGame() {
  kill(server_, SIGTERM);
  // Waits for the server to end before its data folder is removed.
  waitpid(server_, nullptr, 0);
  fs::remove_all(dir_);
}

fs::path LiveGame::script(const std::string& name, const std::string& text) const {
  const fs::path file = dir_ / name;
  // The temporary stream closes at the end of this statement, so the text is written out before a
  // game can open the file.
  std::ofstream(file) << text;
  return file;
}

fs::path LiveGame::agreeScript() const {
  return script("first.txt",
                "waitfor ~\"By using Quillora you agree\" 30\n"
                "tap \"I Agree\"\n"
                "waitfor \"No game sessions in play\" 30\nquit\n");
}

fs::path LiveGame::strangerGameScript() const {
  return script("new_game.txt",
                "waitfor \"New Game\" 30\ntap \"New Game\"\n"
                "waitfor \"Movie stars\" 10\ntap \"Movie stars\"\n"
                "waitfor \"Use this one\" 10\ntap \"Use this one\"\n"
                "waitfor \"Stranger\" 10\ntap \"Stranger\"\n"
                "waitfor ~\"A game session has now been started\" 10\n"
                "wait 1\ntap \"OK\"\n"
                "waitfor \"make Bob famous\" 10\nquit\n");
}

pid_t LiveGame::start(const Launch& launch, int input, int output) const {
  std::vector<std::string> args = {game_,
                                   "--profile",
                                   launch.profile,
                                   "--server",
                                   root_,
                                   "--ca-file",
                                   (dir_ / "data" / "cert.pem").string(),
                                   "--script",
                                   launch.script.empty() ? "-" : launch.script.string()};
  // With Launch's defaults the list gains "--fb-user alice --headless"; `scale` counts only when
  // `headless` is false.
  if (!launch.fbUser.empty()) args.insert(args.end(), {"--fb-user", launch.fbUser});
  // The window at 640 x 960 on any screen unless told otherwise, so that figures compare across
  // machines.
  if (launch.headless)
    args.push_back("--headless");
  else if (launch.scale > 0)
    args.insert(args.end(), {"--scale", std::to_string(launch.scale)});
  // Launches from one LiveGame share these homes, so what a profile stores is there for its next
  // launch.
  std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir_ / "home").string(),
                                  "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
                                  "SDL_AUDIODRIVER=dummy"};
  env.push_back(launch.display.empty() ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + launch.display);
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  return spawn(args, env, dir_ / "game.log", input, output);
}

int LiveGame::finish(pid_t game) {
  int status = 0;
  waitpid(game, &status, 0);
  // An exit code of 3 comes back as 3; a game ended by a signal gives 128, whichever signal it
  // was.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace bench
