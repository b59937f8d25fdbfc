/*
 * Runs the proxy as a child that logs to a file, and reads its answers back from that text. The
 * constructor waits for the listening line before it takes the address; on and off send a signal
 * and wait until the log holds as many confirmations as switches asked for; answered counts the
 * request lines.
 */
#include "fault_proxy_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "spawn_logged.h"

namespace e2e {

namespace {
constexpr auto kPatience = std::chrono::seconds(10);

// Moves on one character after each match, so overlapping matches count too.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
}  // namespace

FaultProxy::FaultProxy(const quillora::test::LiveServer& server, const std::string& kinds,
                       int every, const std::vector<std::string>& only,
                       const std::filesystem::path& dir)
    : logFile_(dir / "fault_proxy.log") {
  const auto data = server.dataDir();
  std::vector<std::string> args = {QUILLORA_FAULT_PROXY,
                                   "--upstream",
                                   server.root(),
                                   "--cert",
                                   (data / "cert.pem").string(),
                                   "--key",
                                   (data / "key.pem").string(),
                                   "--fault",
                                   kinds,
                                   "--every",
                                   std::to_string(every),
                                   "--max-seconds",
                                   "300"};
  // Each path gets an --only of its own; an empty list adds none.
  for (const auto& path : only) {
    args.push_back("--only");
    args.push_back(path);
  }
  pid_ = spawnLogged(args, logFile_);
  // Either failure leaves root_ empty, which is how a caller can tell.
  if (pid_ < 0 || !logged("listening on ", 1)) return;
  const std::string text = log();
  // 13 is the length of "listening on ", so the address runs from there to the end of the line.
  const auto from = text.find("listening on ") + 13;
  root_ = text.substr(from, text.find('\n', from) - from);
}

FaultProxy::~FaultProxy() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool FaultProxy::flip(bool faulty) {
  if (pid_ <= 0) return false;
  ::kill(pid_, faulty ? SIGUSR1 : SIGUSR2);
  // The counters hold the total expected in the whole log: the second on() waits for two "faults
  // on" lines, so the first one's cannot satisfy it.
  return faulty ? logged("faults on\n", ++ons_) : logged("faults off\n", ++offs_);
}

int FaultProxy::answered(const std::string& what, const std::string& kind) const {
  // The newline makes the kind match to its end, so "20" does not count a "200".
  return occurrences(log(), what + " -> " + kind + "\n");
}

std::string FaultProxy::log() const {
  std::ifstream in(logFile_);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool FaultProxy::logged(const std::string& text, int times) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Having more than asked for also passes. The whole file is read again on each turn.
  while (occurrences(log(), text) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace e2e
