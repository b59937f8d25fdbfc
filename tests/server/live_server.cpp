#include "live_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "picture.h"
#include "util.h"

// POSIX leaves it to the program to declare this; startProcess() hands it on so that the child
// inherits the test's environment.
extern char** environ;

// Set for the server tests; a program that shares these helpers without them (the end-to-end
// tests) has no PostgreSQL cluster and no instances of their own process.
#ifndef QUILLORA_TEST_POSTGRES_DIR
#define QUILLORA_TEST_POSTGRES_DIR ""
#endif
#ifndef QUILLORA_SERVER_PROGRAM
#define QUILLORA_SERVER_PROGRAM ""
#endif

namespace quillora::test {

namespace fs = std::filesystem;

namespace {
// Numbers both schemas and data directories. Together with the process id it keeps names apart
// within one test program and between programs running at once.
std::atomic<int> serial{0};

// A non-empty QUILLORA_TEST_DATABASE wins over the cluster's env file. If that file cannot be
// opened, url stays unset and whyNot tells the reason, which is how callers know to skip.
TestDatabase findTestDatabase() {
  TestDatabase found;
  if (const char* url = std::getenv("QUILLORA_TEST_DATABASE"); url && *url) {
    found.url = url;
    return found;
  }
  // What the test command's cluster (tests/server/postgres_cluster.sh) left for the tests.
  const fs::path dir = QUILLORA_TEST_POSTGRES_DIR;
  std::ifstream env;
  if (!dir.empty()) env.open(dir / "env");
  if (!env) {
    std::ifstream why(dir / "unavailable");
    std::string reason;
    // With no "unavailable" file this reads nothing, reason stays empty and the general advice
    // below is given instead.
    std::getline(why, reason);
    found.whyNot = "PostgreSQL cases skipped: " +
                   (reason.empty() ? std::string("no cluster; run the tests through ctest, which "
                                                 "starts one, or set QUILLORA_TEST_DATABASE")
                                   : reason);
    return found;
  }
  std::map<std::string, std::string> settings;
  for (std::string line; std::getline(env, line);) {
    const auto equals = line.find('=');
    // Only the first equals sign splits the line, so "PGPASSWORD=a=b" gives the value "a=b". Lines
    // without one are passed over.
    if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
  }
  found.url = "postgresql://" + settings["PGUSER"] + ":" + settings["PGPASSWORD"] + "@" +
              settings["PGHOST"] + ":" + settings["PGPORT"] + "/" + settings["PGDATABASE"];
  return found;
}
}  // namespace

// The search runs once per process, on the first call, and its answer is kept; changing the
// environment variable afterwards has no effect.
const TestDatabase& testDatabase() {
  static const TestDatabase found = findTestDatabase();
  return found;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so keep to those
// when adding an engine.
std::string engineName(const testing::TestParamInfo<server::Engine>& info) {
  return info.param == server::Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

LiveServer::LiveServer(const nlohmann::json& settings)
    : LiveServer(server::Engine::Sqlite, settings) {}

LiveServer::LiveServer(server::Engine engine, const nlohmann::json& settings) : engine_(engine) {
  if (engine == server::Engine::Postgres) {
    const auto& test = testDatabase();
    if (!test.url) {
      // Returning here leaves dir_ and schema_ empty, and the destructor relies on that to know
      // there is nothing to remove.
      whyNot_ = test.whyNot;
      return;
    }
    // A schema of its own, so that tests running at once on one cluster never meet.
    schema_ = "quillora_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    // The schema has to exist before start() below, since the server is given a URL that points
    // into it.
    server::Database admin(*test.url, 1);
    admin.lease()->script("CREATE SCHEMA " + schema_);
    database_ = server::withSearchPath(*test.url, schema_);
  }
  makeDataDir(settings);
  start();
}

// Copies the first's database URL but not its settings, so a test that changes those passes them
// to both. It keeps a pointer to the first for graphUser(), and the first drops the shared schema
// when destroyed, so the first must outlive this one.
LiveServer::LiveServer(Beside beside, const nlohmann::json& settings)
    : engine_(beside.first.engine_),
      database_(beside.first.database_),
      graphHost_(&beside.first),
      ownProcess_(beside.ownProcess) {
  if (!beside.first.running() || engine_ != server::Engine::Postgres) {
    whyNot_ = beside.first.running() ? "instances share a PostgreSQL database only"
                                     : beside.first.whyNot();
    return;
  }
  // The stand-ins' records are in the database they share, as the game's are.
  makeDataDir(settings);
  if (beside.onePort) {
    // A client verifies whichever instance takes its connection: one certificate for both.
    wantedPort_ = beside.first.port();
    // The pair must be in place before the server starts below. copy_file throws if the first has
    // not written its own yet.
    for (const char* file : {"cert.pem", "key.pem"})
      fs::copy_file(beside.first.dir_ / file, dir_ / file);
  }
  if (ownProcess_) {
    startProcess();
  } else {
    start();
  }
}

// The caller owns this database: schema_ stays empty, so the destructor drops nothing. With
// ownProcess set and awaitStart false, port_ and certFile_ are not filled in until
// awaitListening() has run.
LiveServer::LiveServer(At at, const nlohmann::json& settings)
    : engine_(server::Engine::Postgres),
      database_(std::move(at.database)),
      ownProcess_(at.ownProcess) {
  makeDataDir(settings);
  if (ownProcess_) {
    startProcess(at.awaitStart);
  } else {
    start();
  }
}

// Only the instance that created a schema has schema_ set, so one started beside it leaves the
// shared tables alone.
LiveServer::~LiveServer() {
  stop();
  // The test's own connections are closed before the drop, which would otherwise wait for any lock
  // they still hold.
  tables_.reset();
  if (!schema_.empty()) {
    server::Database admin(*testDatabase().url, 1);
    admin.lease()->script("DROP SCHEMA " + schema_ + " CASCADE");
  }
  if (!dir_.empty()) fs::remove_all(dir_);
}

void LiveServer::makeDataDir(const nlohmann::json& settings) {
  dir_ = fs::path(testing::TempDir()) /
         ("quillora-server-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  // Process ids come round again, so a directory left by an earlier run that was cut short could
  // bear this name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  // Short polls keep a test that waits for a notification quick.
  nlohmann::json all = {{"pushPollHoldMs", 5000}, {"startingCoins", 400}};
  // The test's values replace the defaults key by key: {"startingCoins": 2000} changes 400 to 2000
  // and leaves the poll hold at 5000.
  all.update(settings);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server reads it.
  std::ofstream(dir_ / "server-test.json") << all.dump();
}

void LiveServer::start() {
  server::ServerOptions options;
  options.dataDir = dir_;
  options.serverSettingsFile = dir_ / "server-test.json";
  // makeDataDir() does not write this file. A test can put one in the directory and call restart()
  // to have it read.
  if (fs::exists(dir_ / "app-test.json")) options.settingsFile = dir_ / "app-test.json";
  options.database = database_;
  options.port = wantedPort_;
  options.log = false;
  game_ = std::make_unique<server::GameServer>(options);
  port_ = game_->start();
  certFile_ = game_->certFile();
  settings_ = game_->settings();
}

// The installed program, as a deployment runs it; it tells its port on a line of its log.
void LiveServer::startProcess(bool await) {
  if (std::string(QUILLORA_SERVER_PROGRAM).empty()) throw std::logic_error("no server program");
  const fs::path appFile = dir_ / "app-test.json", serverFile = dir_ / "server-test.json";
  const bool app = fs::exists(appFile);
  // The child's settings cannot be read from here, so the same files are loaded a second time for
  // the helpers that need credentials.
  settings_ = server::loadSettings(app ? appFile : fs::path(), serverFile);
  const fs::path log = dir_ / "out.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Appending keeps the output of earlier runs across a restart; logFrom_ marks where the new run
  // begins.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order they were added, so standard output is already the log when
  // standard error is pointed at it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> args = {QUILLORA_SERVER_PROGRAM,
                                   "--data",
                                   dir_.string(),
                                   "--port",
                                   "0",
                                   "--database",
                                   database_,
                                   "--server-settings",
                                   serverFile.string(),
                                   "--quiet"};
  if (app) args.insert(args.end(), {"--settings", appFile.string()});
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must be complete by now and stay
  // untouched until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Measured before the spawn. Otherwise, after a restart, awaitListening() would find the
  // previous run's line and take its old port.
  logFrom_ = fs::exists(log) ? fs::file_size(log) : 0;
  const int failed = posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    // posix_spawn returns the error number and leaves the pid unspecified on failure. Zero keeps
    // stop() and kill() from signalling some unrelated process.
    child_ = 0;
    throw std::runtime_error("cannot start quillora-server");
  }
  if (await) awaitListening();
}

void LiveServer::awaitListening() {
  // "listening on https://127.0.0.1:PORT/api/v1/", within 30 s (a start that waits for its
  // database waits here too).
  static const std::regex kListening(R"((^|\n)listening on https://[^:]+:([0-9]+)/)");
  // 600 rounds of 50 ms make the 30 s.
  for (int i = 0; i < 600; ++i) {
    const std::string text = log().substr(logFrom_);
    std::smatch m;
    // The pattern asks for the slash after the digits, so a line caught half written, ending in
    // ":84" say, does not match and is read again in the next round. Group 2 is the port, as group
    // 1 is the start of the line.
    if (std::regex_search(text, m, kListening)) {
      port_ = std::stoi(m[2]);
      certFile_ = dir_ / "cert.pem";
      return;
    }
    // Zero means the child still runs. Anything else means it is gone and already reaped, so its
    // pid is forgotten before it can be signalled.
    if (waitpid(child_, nullptr, WNOHANG) != 0) {
      child_ = 0;
      throw std::runtime_error("quillora-server did not start: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // When a constructor led here, the exception means that no destructor will run, so the child has
  // to be ended now.
  stop();
  throw std::runtime_error("quillora-server did not start within 30 s");
}

// Gives the output of every run so far; awaitListening() skips the first logFrom_ bytes to see the
// current one. A file that does not exist reads as empty.
std::string LiveServer::log() const {
  if (dir_.empty()) return "";
  std::ifstream in(dir_ / "out.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Works for both kinds of server and does nothing when repeated. For a child it waits, without a
// time limit, until the process has exited, so whatever follows can count on its connections being
// closed.
void LiveServer::stop() {
  game_.reset();
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    waitpid(child_, nullptr, 0);
    child_ = 0;
  }
}

// SIGKILL cannot be caught, so the program gets no chance to finish requests or tidy up. A server
// inside the test process is left running. The "::" is needed because this method hides the system
// call of the same name.
void LiveServer::kill() {
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = 0;
}

// The data directory and the database stay, so what was stored is there again. The port may be
// another one; client() reads port_ afresh on each call.
void LiveServer::restart() {
  stop();
  if (ownProcess_) {
    startProcess();
  } else {
    start();
  }
}

// Opened on first use, past the server, for a test to inspect or lock its tables. The first call
// is not guarded, so make it before other threads use it. At most four leases can be held at once.
server::Database& LiveServer::tables() {
  if (!tables_) {
    tables_ = std::make_unique<server::Database>(
        database_.empty() ? server::databaseFile(dir_).string() : database_, 4);
  }
  return *tables_;
}

size_t LiveServer::storedDrawings() {
  if (engine_ == server::Engine::Postgres) {
    auto db = tables().lease();
    return static_cast<size_t>(
        db->integer("SELECT count(*) FROM pictures WHERE folder LIKE 'uploads/c/%'").value_or(0));
  }
  std::error_code ec;
  const auto drawings = dir_ / "uploads/c";
  // The directory may not be there before the first drawing is stored, which counts as none.
  if (!fs::is_directory(drawings, ec)) return 0;
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(drawings, ec), fs::directory_iterator()));
}

// Each call makes a new client and so a new connection, which lets many threads send requests
// through one LiveServer at once. The server's own certificate is its sole trusted root, so
// verification stays on.
std::unique_ptr<httplib::SSLClient> LiveServer::client() const {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
  client->enable_server_certificate_verification(true);
  client->set_ca_cert_path(certFile_.c_str());
  return client;
}

std::string LiveServer::basic() const {
  const auto& settings = settings_;
  return "Basic " + server::base64Encode(settings.apiUser() + ":" + settings.apiPassword());
}

// A null player sends the app's credentials alone; otherwise the two values received at sign-in
// say who is asking.
httplib::Headers LiveServer::headers(const Player* as) const {
  httplib::Headers h{{"Authorization", basic()}};
  if (as) {
    h.emplace("blobid", as->blobid);
    h.emplace("fbtoken", as->token);
  }
  return h;
}

namespace {
// What a server that is not running (its engine not at hand, the test about to skip) answers:
// no status, and an empty list for the fixtures that read one as they are made.
Reply notRunning() {
  return {0, {{"error", true}, {"items", nlohmann::json::array()}}, "", ""};
}

Reply toReply(const httplib::Result& res) {
  Reply reply;
  if (!res) return reply;
  reply.status = res->status;
  reply.raw = res->body;
  // With exceptions turned off, a body that is not JSON, such as a picture, gives a discarded
  // value instead of throwing. Its bytes are still in raw.
  reply.body = nlohmann::json::parse(res->body, nullptr, false);
  reply.retryAfter = res->get_header_value("Retry-After");
  return reply;
}
}  // namespace

// The path is relative and has no leading slash: "checkconnection" becomes
// "/api/v1/checkconnection".
Reply LiveServer::get(const std::string& path, const Player* as) {
  if (!running()) return notRunning();
  return toReply(client()->Get(("/api/v1/" + path).c_str(), headers(as)));
}

// The body is sent as it stands, so values must be encoded already, as form() does.
Reply LiveServer::post(const std::string& path, const std::string& body, const Player* as) {
  if (!running()) return notRunning();
  return toReply(client()->Post(("/api/v1/" + path).c_str(), headers(as), body,
                                "application/x-www-form-urlencoded"));
}

Reply LiveServer::upload(const Player& as, const std::string& jpeg, const httplib::Params& fields) {
  if (!running()) return notRunning();
  httplib::MultipartFormDataItems items{{"file", jpeg, "drawing.jpg", "image/jpeg"}};
  // An empty file name and type make the part a plain form field.
  for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
  return toReply(client()->Post("/api/v1/usercontents", headers(&as), items));
}

// Takes the whole path and sends just the headers given, without the app's credentials. Any method
// other than GET and PUT goes out as a POST, and a GET ignores the body.
Reply LiveServer::raw(const std::string& method, const std::string& path, const httplib::Headers& h,
                      const std::string& body) {
  if (!running()) return notRunning();
  auto c = client();
  if (method == "GET") return toReply(c->Get(path.c_str(), h));
  if (method == "PUT") return toReply(c->Put(path.c_str(), h, body, "application/json"));
  return toReply(c->Post(path.c_str(), h, body, "application/x-www-form-urlencoded"));
}

// Looks for the name among the existing test users before creating one, so the same name gives the
// same user again. It asks graphHost_, so an instance started beside another shares its users.
// Unlike signIn() it does not check running(), so a direct caller must.
std::pair<std::string, std::string> LiveServer::graphUser(const std::string& who) {
  const auto& s = graphHost_->settings_;
  const std::string appToken = s.fbAppId() + "|" + s.server.value("fbAppSecret", "");
  auto c = graphHost_->client();
  auto list = c->Get(("/graph/dev/test-users?access_token=" + appToken).c_str());
  EXPECT_TRUE(list && list->status == 200);
  const auto users = nlohmann::json::parse(list->body);
  for (const auto& user : users["data"]) {
    if (user["short_name"] == who) return {user["id"], user["access_token"]};
  }
  auto made = c->Post(("/graph/" + s.fbAppId() + "/accounts/test-users").c_str(),
                      httplib::Params{{"name", who}, {"access_token", appToken}});
  EXPECT_TRUE(made && made->status == 200);
  auto user = nlohmann::json::parse(made->body);
  return {user["id"], user["access_token"]};
}

// The user comes from graphHost_, but the sign-in itself goes through this instance. A server that
// is not running gives an empty Player.
Player LiveServer::signIn(const std::string& who, const std::string& deviceToken, Terms terms) {
  if (!running()) return {};
  auto [fbid, token] = graphUser(who);
  return signInWith(fbid, token, who, deviceToken, terms);
}

Player LiveServer::signInWith(const std::string& fbid, const std::string& token,
                              const std::string& who, const std::string& deviceToken, Terms terms) {
  if (!running()) return {};
  auto reply = post("players/findbyfb/" + fbid, form({{"name", who},
                                                      {"email", who + "@example.org"},
                                                      {"fbid", fbid},
                                                      {"devicetoken", deviceToken},
                                                      {"platform", "1"},
                                                      {"installid", "install-" + who},
                                                      {"locale", "1"},
                                                      {"fbtoken", token}}));
  EXPECT_EQ(reply.status, 200) << reply.raw;
  const auto& items = reply.body["items"];
  // The id and blobid in the reply identify the player in later calls, so the terms request below
  // can only be sent after this.
  Player player{items["id"], fbid, items["blobid"], token};
  if (terms == Terms::Agreed) {
    EXPECT_EQ(post("players/termsagreed/" + player.id, "", &player).status, 200);
  }
  return player;
}

// The first player is both player1 and the challenger. If the reply's items carry no id, the
// result is an empty string.
std::string LiveServer::createSession(const Player& first, const Player& second,
                                      const std::string& topic) {
  auto reply = post("gamesessions",
                    form({{"player1_id", first.id},
                          {"category", topic},
                          {"player2_id", second.id},
                          {"status", "1"},
                          {"started", "1"},
                          {"challenger", first.id}}),
                    &first);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return reply.body["items"].value("id", "");
}

// An empty list throws here, since a JSON null does not convert to a string.
std::string LiveServer::firstQuestion(const Player& as, const std::string& topic) {
  return get("questions/" + topic, &as).body["items"][0]["id"];
}

Reply LiveServer::draw(const Player& drawer, const Player& other, const std::string& session,
                       const std::string& question, const std::string& jpeg) {
  return upload(drawer, jpeg,
                {{"byplayer_id", drawer.id},
                 {"ofplayer_id", other.id},
                 {"gamesession_id", session},
                 {"question_id", question},
                 {"value", question},
                 {"status", "0"}});
}

// Takes the first item listed for the session, and throws if there is none, as firstQuestion()
// does.
std::string LiveServer::drawingToGuess(const Player& as, const std::string& session) {
  return get("usercontents/" + as.id + "/" + session, &as).body["items"][0]["id"];
}

// The seat is sent as the status. A right guess by seat 2 ends in
// "&status=2&started=1&guessright=1&contentitem=ID&addcoins=20"; a wrong one leaves guessright out
// and ignores contentItem. Nothing is encoded, so ids must be plain.
Reply LiveServer::endTurn(const Player& guesser, const std::string& session, int seat,
                          const std::string& contentItem, bool right) {
  std::string body =
      "gsid=" + session + "&meid=" + guesser.id + "&status=" + std::to_string(seat) + "&started=1";
  body += right ? "&guessright=1&contentitem=" + contentItem + "&addcoins=20"
                : "&contentitem=0&addcoins=0";
  return post("gamesessions/alertaction", body, &guesser);
}

int64_t LiveServer::coins(const Player& as) {
  const auto reply = get("inventories/player/" + as.id, &as);
  for (const auto& entry : reply.body["items"]) {
    if (entry["item"]["name"] == "coins") return std::stoll(entry["value"].get<std::string>());
  }
  // Tells a player with no coins entry apart from one whose balance is 0.
  return -1;
}

// Searches the player's own session list, so "gone" means that this player no longer sees the
// session.
std::string LiveServer::status(const Player& as, const std::string& session) {
  const auto reply = get("gamesessions/fetch/" + as.id, &as);
  for (const auto& s : reply.body["items"]) {
    if (s["id"] == session) return s["status"];
  }
  return "gone";
}

std::string makeJpeg(int width, int height) {
  // Three bytes a pixel, row after row without padding. The size_t conversion comes first so that
  // the product is not computed in int.
  server::Image image{width, height, std::vector<unsigned char>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &image.rgb[(size_t(y) * width + x) * 3];
      // Red grows to the right and green downwards. At width 320 the last column is 319 * 255 /
      // 320 = 254, so the value always fits a byte.
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      p[2] = 128;
    }
  }
  return server::encodeJpeg(image);
}

// Only values are encoded, so names must be plain. Params is sorted by name: {"name", "Robert"}
// and {"fbtoken", "t"} give "fbtoken=t&name=Robert", whatever order they were written in.
std::string form(const httplib::Params& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += "&";
    out += name + "=" + httplib::detail::encode_query_param(value);
  }
  return out;
}

}  // namespace quillora::test
