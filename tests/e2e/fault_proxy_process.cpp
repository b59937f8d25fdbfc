/*
 * Starts the proxy with its output going to a log file, and learns its state by rereading that
 * file. The constructor polls it for the listening line that fills root_; flip sends a signal and
 * then counts the lines that confirm the switch. The LiveServer comes first, as its address and
 * certificate files go on the command line.
 */
#include "fault_proxy_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace quillora::test {

namespace {
constexpr int kStartMs = 30000, kSwitchMs = 10000;
constexpr const char* kListening = "listening on ";
}  // namespace

FaultProxy::FaultProxy(const LiveServer& server, const std::string& kinds, int every,
                       const std::filesystem::path& dir)
    : log_(dir / "fault_proxy.log") {
  std::vector<std::string> args = {QUILLORA_FAULT_PROXY,
                                   "--upstream",
                                   server.root(),
                                   "--cert",
                                   (server.dataDir() / "cert.pem").string(),
                                   "--key",
                                   (server.dataDir() / "key.pem").string(),
                                   "--fault",
                                   kinds,
                                   "--every",
                                   std::to_string(every)};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncating matters: lines left by an earlier proxy in the same folder would give a stale
  // address.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    // A failed spawn leaves the pid unspecified, and the other methods take a positive one as a
    // running proxy.
    pid_ = -1;
    return;
  }
  // Ends at the first address found; after 30 s without one, root_ stays empty.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
       root_.empty() && std::chrono::steady_clock::now() < until;) {
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(kListening, 0) == 0) root_ = line.substr(std::string(kListening).size());
    if (root_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FaultProxy::~FaultProxy() {
  // Also keeps kill from getting -1, which would signal every process this one may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string FaultProxy::log() const {
  std::ifstream in(log_);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool FaultProxy::flip(bool on) {
  if (pid_ <= 0) return false;
  const std::string said = on ? "faults on" : "faults off";
  // With a least of 0 this returns the present count at once. It must be taken before the signal:
  // with two such lines already there, only a third proves this switch.
  const int before = waitForLines(said, 0, 0);
  ::kill(pid_, on ? SIGUSR1 : SIGUSR2);
  return waitForLines(said, before + 1, kSwitchMs) > before;
}

int FaultProxy::waitForLines(const std::string& wanted, int least, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int count = 0;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) count += line == wanted;
    // The log is counted before the time is checked, so even a wait of 0 ms gives a true count.
    if (count >= least || std::chrono::steady_clock::now() >= until) return count;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quillora::test
