/*
 * Runs each named game as a child process with one pipe into its input and one out of its output.
 * A script goes through play, which splits it, and run, which sends one line and then loops in
 * pump until take has parsed an answer bearing that line's number. Reading happens in pump alone,
 * for all games at once, and wait uses it too while a game shuts down. A name must be launched
 * before play or quit, since both look it up with at, which throws for an unknown one.
 */
#include "driven_games.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <utility>
#include <vector>

extern char** environ;

namespace quillora::test {

namespace {

// Every waitfor of a match is bounded well below this; it only catches a game that hangs.
constexpr int kLineSeconds = 90;
constexpr int kQuitSeconds = 30;
constexpr const char* kAnswer = "script line ";

using Clock = std::chrono::steady_clock;

// A pipe may take only part of the text, so this goes on from where the last write stopped. False
// means the reader has gone or the write failed.
bool writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The -1 left behind makes a second close harmless, and is what run, pump and wait test to see
// that a pipe has ended.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

DrivenGames::DrivenGames(std::string root, std::filesystem::path caFile, std::filesystem::path dir)
    : root_(std::move(root)), caFile_(std::move(caFile)), dir_(std::move(dir)) {
  // A game that has gone must fail the line sent to it, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  std::filesystem::create_directories(dir_ / "data");
  std::filesystem::create_directories(dir_ / "cache");
}

DrivenGames::~DrivenGames() {
  for (auto& [who, game] : games_) {
    // A pid of -1 means the game never started or has already been reaped, so there is nothing
    // left to signal.
    if (game.pid < 0) continue;
    closeFd(game.input);  // the end of its input quits it
    // A negative result means it is still running after 10 s; the blocking waitpid after the kill
    // keeps it from staying a zombie.
    if (wait(game, 10000) < 0) {
      ::kill(game.pid, SIGKILL);
      ::waitpid(game.pid, nullptr, 0);
    }
    closeFd(game.output);
  }
}

void DrivenGames::launch(const std::string& who, const How& how) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of games launched later. Otherwise another game would hold
  // a copy of this one's input, and closing it here would not end that input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = how.prefix;
  for (const std::string& arg : {std::string(QUILLORA_GAME), std::string("--headless"),
                                 std::string("--verbose"), std::string("--profile"), who})
    args.push_back(arg);
  if (how.testUser) args.insert(args.end(), {"--fb-user", who});
  args.insert(args.end(), {"--server", root_, "--ca-file", caFile_.string(), "--script", "-"});
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Inherited values are dropped so that the ones added below are the sole entries for their
    // names; with duplicates, a lookup could find the old one.
    if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CACHE_HOME=") &&
        !entry.starts_with("SDL_"))
      env.push_back(entry);
  }
  env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
  env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  // The pointers refer into the strings themselves, so args and env must stay alive and unchanged
  // until the spawn. The null ends the list, as exec requires.
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  auto argv = pointers(args);
  auto envp = pointers(env);

  // Spawned rather than forked: the server runs on threads of this very process.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicated descriptors do not carry close-on-exec, so just these three reach the game.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  // A prefix command such as ip is looked up in PATH; the game itself is started by its own path.
  const int spawned =
      how.prefix.empty()
          ? ::posix_spawn(&pid, QUILLORA_GAME, &actions, nullptr, argv.data(), envp.data())
          : ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  // The child has its own copies by now. This process must give up its write end of the output, or
  // reading would never reach end of file and a finished game would seem to be still writing.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  Game& game = games_[who];
  // A second launch under the same name starts afresh: sent and answered must both be 0, because
  // run matches the two.
  game = Game{};
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    game.log = "could not start " QUILLORA_GAME "\n";
    return;
  }
  game.pid = pid;
  game.input = in[1];
  game.output = out[0];
}

// Blank lines are neither sent nor counted, and a last line without a newline still runs: "a\n\nb"
// sends two lines. The first problem stops the rest.
std::string DrivenGames::play(const std::string& who, const std::string& lines) {
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (auto problem = run(who, line); !problem.empty()) return problem;
  }
  return "";
}

std::string DrivenGames::run(const std::string& who, const std::string& line) {
  Game& game = games_.at(who);
  if (game.pid < 0 || game.input < 0) return failure(who, "is not running, for: " + line);
  if (!writeAll(game.input, line + "\n")) return failure(who, "stopped reading, at: " + line);
  const int number = ++game.sent;
  const auto deadline = Clock::now() + std::chrono::seconds(kLineSeconds);
  // The answer is checked before the closed output, so a game that answers and exits at once still
  // counts as having run the line.
  while (game.answered < number) {
    if (game.output < 0) return failure(who, "exited before it ran: " + line);
    if (Clock::now() > deadline)
      return failure(who,
                     "gave no answer within " + std::to_string(kLineSeconds) + " s to: " + line);
    pump(100);
  }
  if (game.answer != kAnswer + std::to_string(number) + ": done") return failure(who, game.answer);
  return "";
}

std::string DrivenGames::quit(const std::string& who) {
  Game& game = games_.at(who);
  if (game.pid < 0) return failure(who, "is not running");
  writeAll(game.input, "quit\n");
  closeFd(game.input);
  const int status = wait(game, kQuitSeconds * 1000);
  // The pid is kept on a timeout, so the destructor still gets to end this game.
  if (status < 0) return failure(who, "did not quit within " + std::to_string(kQuitSeconds) + " s");
  // This is the raw waitpid status: death by a signal fails here, and an exit code of 1 appears in
  // the message as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failure(who, "ended with status " + std::to_string(status));
  // Art drawn larger than its file looks soft: the game names it (see app/assets/CMakeLists.txt).
  if (const auto soft = game.log.find("soft at scale"); soft != std::string::npos)
    return failure(who, "drew a picture larger than its file: " +
                            game.log.substr(game.log.rfind('\n', soft) + 1, 200));
  return "";
}

void DrivenGames::pump(int ms) {
  std::vector<pollfd> fds;
  // Runs parallel to fds, because a game whose output has closed has no entry and the indexes
  // would not match games_.
  std::vector<std::string> whose;
  for (auto& [who, game] : games_) {
    if (game.output < 0) continue;
    fds.push_back({game.output, POLLIN, 0});
    whose.push_back(who);
  }
  if (fds.empty() || ::poll(fds.data(), fds.size(), ms) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // A hang-up is reported although only POLLIN was asked for; the read below then returns 0 and
    // closes the output.
    if (!fds[i].revents) continue;
    Game& game = games_.at(whose[i]);
    char buffer[65536];
    const ssize_t got = ::read(game.output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A last line without its newline would otherwise be lost, and it may be the one that tells
      // why the game ended.
      if (!game.pending.empty()) take(whose[i], game, std::exchange(game.pending, {}));
      closeFd(game.output);
      continue;
    }
    game.pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = game.pending.find('\n'); end != std::string::npos;
         end = game.pending.find('\n')) {
      take(whose[i], game, game.pending.substr(0, end));
      game.pending.erase(0, end + 1);
    }
  }
}

void DrivenGames::take(const std::string& who, Game& game, const std::string& line) {
  game.log += line + "\n";
  // Opened and closed for each line, so the file is up to date even if the test program dies.
  std::ofstream(dir_ / (who + ".log"), std::ios::app) << line << "\n";
  if (!line.starts_with(kAnswer)) return;
  const auto colon = line.find(':');
  const std::size_t at = std::string(kAnswer).size();
  if (colon == std::string::npos || colon <= at) return;
  const std::string number = line.substr(at, colon - at);
  try {
    game.answered = std::stoi(number);
    game.answer = line;
  } catch (const std::exception&) {
  }
}

// Polls instead of blocking, and reads between polls, since a game stuck on a full pipe could
// never exit.
int DrivenGames::wait(Game& game, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(game.pid, &status, WNOHANG);
    if (done == game.pid) {
      while (game.output >= 0) pump(100);  // what it wrote last
      // The system may give a reaped pid to another process, so it must not be signalled or waited
      // for again.
      game.pid = -1;
      return status;
    }
    if (Clock::now() > deadline) return -1;
    if (game.output >= 0)
      pump(50);
    else
      ::usleep(20000);  // its output has closed: it is on its way out
  }
}

std::string DrivenGames::failure(const std::string& who, const std::string& what) const {
  const auto found = games_.find(who);
  std::string log = found == games_.end() ? "" : found->second.log;
  std::size_t from = log.size();
  // Steps back over 61 newlines. The first is the one that ends the log, so the last 60 lines
  // remain, or the whole log if it is shorter.
  for (int lines = 0; lines <= 60 && from > 0; ++lines) {
    const std::size_t newline = log.rfind('\n', from - 1);
    from = newline == std::string::npos ? 0 : newline;
  }
  return who + " " + what + "\n--- the end of " + who + "'s log:\n" + log.substr(from);
}

}  // namespace quillora::test
