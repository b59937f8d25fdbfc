// Several real games at once against one server, driven a script line at a time. Each game is
// its own process (`quillora --headless --script -`: one engine per process), with a profile and
// test user of its own name. A line goes to one game, and the next goes out only once that game
// has answered that the line has run, so the players' moves interleave in exactly the order the
// test writes them, whatever the machine's speed: every wait is a `waitfor` on what a screen
// shows, bounded by its timeout. While one game is waited for, every game's output is read, so
// none stalls on a full pipe.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillora::test {

class DrivenGames {
 public:
  // `root` is the server's root address, `caFile` its certificate; logs and profiles go in `dir`.
  DrivenGames(std::string root, std::filesystem::path caFile, std::filesystem::path dir);
  // Ends the games still running: their input closes, and one that does not quit is killed.
  ~DrivenGames();
  DrivenGames(const DrivenGames&) = delete;
  DrivenGames& operator=(const DrivenGames&) = delete;

  // How a game is started: signed in as the test user of its name, or by the sign-in sheet; run
  // as it is, or through a command in front (`ip netns exec NAME`, a game on another host).
  struct How {
    bool testUser = true;
    std::vector<std::string> prefix = {};
  };
  // Starts the game of `who` (profile and test user "alice", "bob", ...).
  void launch(const std::string& who, const How& how);
  void launch(const std::string& who) { launch(who, How{}); }
  // Runs `lines` (script lines, one a line) in `who`'s game, one after another. "" once all have
  // run; else what went wrong, with the end of the game's log.
  std::string play(const std::string& who, const std::string& lines);
  // Quits `who`'s game: "" when it exited cleanly and drew no art softer than its file.
  std::string quit(const std::string& who);
  // Everything the game has written so far.
  const std::string& log(const std::string& who) const { return games_.at(who).log; }
  std::filesystem::path dataHome() const { return dir_ / "data"; }

 private:
  struct Game {
    pid_t pid = -1;
    int input = -1;       // its standard input: the lines
    int output = -1;      // its standard output and error: the log and the answers
    int sent = 0;         // lines sent
    std::string pending;  // output not yet a whole line
    std::string log;
    std::string answer;  // the answer to the newest line, once it came
    int answered = 0;
  };

  std::string run(const std::string& who, const std::string& line);
  // Reads whatever any game has written, waiting up to `ms` for something.
  void pump(int ms);
  void take(const std::string& who, Game& game, const std::string& line);
  std::string failure(const std::string& who, const std::string& what) const;
  int wait(Game& game, int ms);  // the exit status once it has exited; -1 when it had not in time

  std::string root_;
  std::filesystem::path caFile_, dir_;
  std::map<std::string, Game> games_;
};

}  // namespace quillora::test
