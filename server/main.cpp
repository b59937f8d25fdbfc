// quillora-server: runs the game server, or one of the moderation and developer commands.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/accounts.h"
#include "graph/graph_store.h"
#include "http/server.h"
#include "quillora/wire.h"
#include "src/db.h"
#include "src/game_server.h"
#include "src/moderation.h"
#include "src/picture_store.h"
#include "src/player_removal.h"
#include "src/schema.h"
#include "src/tls_cert.h"
#include "src/util.h"

namespace qs = quillora::server;

namespace {
constexpr const char* kUsage =
    "usage:\n"
    "  quillora-server [--data DIR] [--database postgresql://...] [--host H] [--port P]\n"
    "                  [--public NAME[,NAME...]] [--tls-cert F --tls-key F] [--settings F]\n"
    "                  [--server-settings F] [--content F] [--play DIR] [--name NAME] [--quiet]\n"
    "      --public: reached from other machines by NAME (a host name or address): listens on\n"
    "      every interface (unless --host says otherwise), makes its certificate for NAME and\n"
    "      this machine's addresses, and prints what the other players give scripts/play\n"
    "  quillora-server moderation list --data DIR [--database postgresql://...]\n"
    "  quillora-server moderation remove ID --data DIR [--database postgresql://...]\n"
    "  quillora-server challenge --data DIR [--database postgresql://...] --from PLAYER\n"
    "                  --to PLAYER [--category ID]\n"
    "      PLAYER: a test user's name (alice) or a Facebook id\n"
    "  quillora-server players list | show NAME | reset-password NAME | ban NAME | remove NAME\n"
    "                  --data DIR [--database postgresql://...]\n"
    "      the players with accounts on this server; reset-password prints a new password,\n"
    "      ban and remove sign the player out everywhere, remove deletes all of theirs\n"
    "  quillora-server --help\n"
    "QUILLORA_DATABASE stands for --database when it is not given.\n";

// A command line that does not fit the usage: the usage follows the message. Other errors
// (a port in use, a missing player) are said on their own.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line split in two: words keep their order, with words[0] choosing the command, and
// options are keyed by name with the dashes included. An option given twice keeps its last value.
struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
};

// Apart from --quiet, --help and -h, an argument that begins with "--" takes the argument after it
// as its value, whatever that looks like. "players show alice --data d" gives the words players,
// show, alice and the option --data = "d". Option names are not checked here.
Args parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quiet" || arg == "--help" || arg == "-h") {
      // The value just has to be non-empty, because serve reads --quiet by testing for an empty
      // string.
      args.options[arg] = "1";
    } else if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) throw UsageError("missing value for " + arg);
      args.options[arg] = argv[++i];
    } else {
      args.words.push_back(arg);
    }
  }
  return args;
}

// The fallback applies when the option is absent. An option given with an empty value comes back
// empty, not as the fallback.
std::string option(const Args& args, const std::string& name, const std::string& fallback = "") {
  auto it = args.options.find(name);
  return it == args.options.end() ? fallback : it->second;
}

// The game's tables: --database, else QUILLORA_DATABASE, else the data dir's SQLite file.
std::string databaseUrl(const Args& args) {
  // getenv gives null for an unset variable, and a std::string cannot be made from null, so null
  // becomes "" below.
  const char* environment = std::getenv("QUILLORA_DATABASE");
  return option(args, "--database", environment ? environment : "");
}

// The tables of the data dir or database, made or brought up to date, for the commands.
struct Tables {
  // Reads args.words[0], so it may be used only by commands that main has chosen by their first
  // word; serve runs without words and does not come here.
  explicit Tables(const std::string& data, const Args& args)
      : database(qs::databaseLocation(databaseUrl(args), data), 0,
                 {.applicationName = "quillora " + args.words[0]}),
        db(database.lease()) {
    qs::createSchema(*db, data);
  }
  // Declared before db because members are made in this order and destroyed in reverse: the lease
  // is taken from a finished database and is given back before the database goes.
  qs::Database database;
  qs::Database::Lease db;
};

// Fills the options, starts the server and then sleeps in sigwait until SIGTERM or SIGINT. A
// failure on the way is thrown to main, which prints it and exits with 1.
int serve(const Args& args) {
  qs::ServerOptions options;
  options.dataDir = option(args, "--data", "quillora-data");
  const std::string publicNames = option(args, "--public");
  // find gives npos after the last comma and min turns that into the length. "a,,b" is cut at 1, 2
  // and 4: "a" is kept, the empty piece at 2 is skipped, "b" is kept, and start = 5 ends the loop.
  for (size_t start = 0; start < publicNames.size();) {
    const size_t end = std::min(publicNames.find(',', start), publicNames.size());
    if (end > start) options.publicNames.push_back(publicNames.substr(start, end - start));
    start = end + 1;
  }
  // Without public names the server listens on loopback, so other machines cannot reach it. Naming
  // one widens the default to all IPv4 interfaces, and an explicit --host overrides both.
  options.host = option(args, "--host", options.publicNames.empty() ? "127.0.0.1" : "0.0.0.0");
  // stoi throws when the text does not start with a number or the number does not fit an int. main
  // reports that as an ordinary error, without the usage.
  options.port = std::stoi(option(args, "--port", "8443"));
  options.certFile = option(args, "--tls-cert");
  options.keyFile = option(args, "--tls-key");
  options.settingsFile = option(args, "--settings");
  options.serverSettingsFile = option(args, "--server-settings");
  options.contentFile = option(args, "--content");
  options.playDir = option(args, "--play");
  options.database = databaseUrl(args);
  options.log = option(args, "--quiet").empty();
  options.name = option(args, "--name");

  // Every thread inherits the blocked signals; this thread alone takes them with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // This has to come before the GameServer is made. A thread started earlier would have the
  // signals open, and SIGTERM's default action there would end the process without server.stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // While it waits for its database at start, a signal still stops it.
  options.pause = [&signals](std::chrono::milliseconds wait) {
    // tv_nsec must stay below one second, so the wait is split: 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const timespec pause{static_cast<time_t>(wait.count() / 1000),
                         static_cast<long>(wait.count() % 1000) * 1000000};
    // sigtimedwait gives the signal's number when one arrives and -1 when the time runs out. True
    // therefore means the full pause passed, false that a stop was asked for. The signal is
    // consumed here, so a later sigwait does not see it again.
    return sigtimedwait(&signals, nullptr, &pause) < 0;
  };

  // Every connection is a file: many idle ones must not run the server out of them.
  quillora::http::raiseOpenFileLimit(65536);
  qs::GameServer server(options);
  int port = server.start();
  std::printf("listening on https://%s:%d/%s\n", options.host.c_str(), port,
              quillora::wire::kApiPath);
  // The joining hints are printed when the server has public names or listens on a wildcard
  // address. Without public names, the machine's own names stand in for them.
  if (!options.publicNames.empty() || options.host == "0.0.0.0" || options.host == "::") {
    const std::string cert = std::filesystem::absolute(server.certFile()).string();
    auto names = options.publicNames;
    if (names.empty()) names = qs::machineNames();
    for (const std::string& name : names) {
      const bool six = name.find(':') != std::string::npos;
      std::printf(
          "other players join with: scripts/play --server https://%s%s%s:%d/ --ca-file %s\n",
          six ? "[" : "", name.c_str(), six ? "]" : "", port, cert.c_str());
    }
    std::printf("(copy %s to their machines; its SHA-256 fingerprint is %s)\n", cert.c_str(),
                qs::certificateFingerprint(server.certFile()).c_str());
  }
  // stdout is buffered in blocks when it goes to a pipe or a file. Without the flush these lines
  // could stay unseen for as long as the process waits below.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  qs::logLine("stopped");
  return 0;
}

// Exits with 0 when done and 1 when the picture is not on show. A command that fits neither form
// ends in a UsageError, which main turns into 2.
int moderation(const Args& args) {
  const std::string data = option(args, "--data");
  if (data.empty() || args.words.size() < 2) throw UsageError("see usage");
  Tables tables(data, args);
  auto& db = tables.db;
  if (args.words[1] == "list") {
    for (const auto& item : qs::reportedContents(*db)) std::cout << item.dump() << "\n";
    return 0;
  }
  if (args.words[1] == "remove" && args.words.size() == 3) {
    auto id = qs::parseId(args.words[2]);
    // A plain runtime_error, because the form of the command was right and just the value was not:
    // main then leaves the usage out.
    if (!id) throw std::runtime_error("not a content id: " + args.words[2]);
    if (!qs::removeContent(*db, data, *id)) {
      std::cerr << "no picture " << *id << " on show\n";
      return 1;
    }
    std::cout << "removed " << *id << "\n";
    return 0;
  }
  throw UsageError("see usage");
}

// The Graph stand-in's records of the data dir, or with the game's tables on PostgreSQL.
std::unique_ptr<quillora::standin::GraphStore> graphStore(const std::string& data,
                                                          qs::Database& database) {
  // Goes by the engine that was actually opened, so the choice is the same whether the address
  // came from --database or from QUILLORA_DATABASE.
  return database.engine() == qs::Engine::Postgres
             ? std::make_unique<quillora::standin::GraphStore>(database)
             : std::make_unique<quillora::standin::GraphStore>(std::filesystem::path(data) /
                                                               "graph.db");
}

// Takes seconds since the Unix epoch, so 0 gives "1970-01-01 00:00 UTC". With a four-digit year
// the text is 20 characters, which fits the buffer.
std::string dateOf(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// list takes no name, and the other verbs take exactly one. The name is looked up before the verb
// is compared, so an unknown player is reported ahead of an unknown verb.
int players(const Args& args) {
  const std::string data = option(args, "--data");
  if (data.empty() || args.words.size() < 2) throw UsageError("see usage");
  const std::string& verb = args.words[1];
  Tables tables(data, args);
  auto graph = graphStore(data, tables.database);
  quillora::standin::Accounts accounts(graph->database());
  if (verb == "list" && args.words.size() == 2) {
    for (const auto& account : accounts.list()) {
      std::cout << account.id << "  " << account.name << (account.banned ? "  (banned)" : "")
                << "\n";
    }
    return 0;
  }
  if (args.words.size() != 3) throw UsageError("see usage");
  const auto account = accounts.byName(args.words[2]);
  if (!account)
    throw std::runtime_error("no player named \"" + args.words[2] + "\" has an account");
  if (verb == "show") {
    // Counts the games in which the player sits on either side. The IN test matches a game once,
    // even if both columns held the same player.
    const auto games = tables.db->integer(
        "SELECT COUNT(*) FROM gamesessions g JOIN players p ON p.id IN (g.player1_id, "
        "g.player2_id) WHERE p.fbid = ?1",
        {account->id});
    std::cout << "id: " << account->id << "\nname: " << account->name
              << "\nmade: " << dateOf(account->created)
              << "\nlast seen: " << dateOf(account->lastSeen)
              << "\nsigned in on: " << account->tokens << " device(s)"
              << "\nfriends: " << graph->friendsOf(account->id).size()
              << "\ngames: " << games.value_or(0)
              << "\nbanned: " << (account->banned ? "yes" : "no") << "\n";
    return 0;
  }
  if (verb == "reset-password") {
    const std::string password = accounts.resetPassword(account->id);
    // The sign-ins go after the password has changed. The other way round, someone with the old
    // password could sign in again between the two steps.
    qs::forgetSignIns(*tables.db, account->id);
    std::cout << "new password for " << account->name << ": " << password << "\n";
    return 0;
  }
  if (verb == "ban") {
    accounts.setBanned(account->id, true);
    // Follows the ban for the same reason: a player signed out first could come back before the
    // ban was set.
    qs::forgetSignIns(*tables.db, account->id);
    std::cout << "banned " << account->name << "\n";
    return 0;
  }
  if (verb == "remove") {
    const auto pictures = qs::pictureStoreFor(tables.database.engine(), data);
    // The player's game data goes first and the account last. If this step throws, the account
    // still exists, so byName finds it and the command can be run again.
    qs::removePlayer(*tables.db, *pictures, account->id);
    accounts.remove(account->id);
    std::cout << "removed " << account->name << "\n";
    return 0;
  }
  throw UsageError("see usage");
}

// A Facebook id as it is, or a test user of the Graph stand-in by name ("alice"), whose records
// are in the data dir, or with the game's tables on PostgreSQL.
std::string facebookId(const std::string& data, qs::Database& database, const std::string& who) {
  // Text made of digits alone is returned without checking that such a player exists. "alice" goes
  // on to the lookup below, as does an empty name.
  if (!who.empty() && who.find_first_not_of("0123456789") == std::string::npos) return who;
  auto graph = graphStore(data, database);
  graph->seedIfEmpty();  // the same users the server gives a fresh data folder
  for (const auto& user : graph->users())
    if (user.shortName == who) return user.id;
  throw std::runtime_error("no test user named \"" + who + "\" (see the Graph stand-in's users)");
}

int challenge(const Args& args) {
  const std::string data = option(args, "--data");
  const std::string fromName = option(args, "--from"), toName = option(args, "--to");
  if (data.empty() || fromName.empty() || toName.empty()) throw UsageError("see usage");
  Tables tables(data, args);
  const std::string from = facebookId(data, tables.database, fromName),
                    to = facebookId(data, tables.database, toName);
  // Stays empty when --category is absent and is passed on that way. Text that is not an id stops
  // the command before a challenge is made.
  std::optional<int64_t> category;
  if (auto text = option(args, "--category"); !text.empty()) {
    category = qs::parseId(text);
    if (!category) throw std::runtime_error("not a category id: " + text);
  }
  const auto id = qs::createChallenge(*tables.db, from, to, category, fromName, toName);
  // Comes after the creation because it needs the new challenge's id. If it throws, the challenge
  // has already been created although the command exits with 1.
  qs::announceChallenge(tables.database, data, id);
  std::cout << "challenge " << id << "\n";
  return 0;
}
}  // namespace

// Exit codes: 0 for success, 1 when a command fails while running, 2 when the command line does
// not fit the usage.
int main(int argc, char** argv) {
  // Every command may make the data dir's files (the tables, the stand-ins' records, the blobid
  // key): they are the server user's only, whichever command made them first.
  ::umask(077);
  try {
    Args args = parse(argc, argv);
    // Tested before the command is chosen, so --help works after any command word and opens no
    // database.
    if (args.options.count("--help") || args.options.count("-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (args.words.empty()) return serve(args);
    if (args.words[0] == "moderation") return moderation(args);
    if (args.words[0] == "challenge") return challenge(args);
    if (args.words[0] == "players") return players(args);
    std::cerr << kUsage;
    return 2;
  } catch (const UsageError& e) {
    // This handler has to stand before the one for std::exception. UsageError derives from it, so
    // in the other order the usage would not be printed.
    std::cerr << "quillora-server: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quillora-server: " << e.what() << "\n";
    return 1;
  }
}
