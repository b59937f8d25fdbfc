#include "game_server.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "api.h"
#include "content.h"
#include "db_monitor.h"
#include "game_ends.h"
#include "graph/account_routes.h"
#include "graph/graph_standin.h"
#include "http/server.h"
#include "instances.h"
#include "operator_status.h"
#include "picture_store.h"
#include "player_removal.h"
#include "push/push_standin.h"
#include "quillora/wire.h"
#include "schema.h"
#include "tls_cert.h"
#include "util.h"
#include "web_play.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
std::string selfHost(const std::string& host) {
  return host == "0.0.0.0" || host == "::" || host.empty() ? "127.0.0.1" : host;
}

std::optional<BaseUrl> configuredBase(const std::string& configured) {
  if (configured.empty()) return std::nullopt;
  auto base = parseBaseUrl(configured);
  if (!base) throw std::runtime_error("not an https address: " + configured);
  return base;
}

http::Limits limitsOf(const Settings& settings) {
  http::Limits limits;
  limits.handshake = std::chrono::milliseconds(settings.handshakeMs());
  limits.header = std::chrono::milliseconds(settings.headerMs());
  limits.idle = std::chrono::milliseconds(settings.idleMs());
  limits.maxConnections = settings.maxConnections();
  limits.maxPerAddress = settings.maxConnectionsPerAddress();
  limits.bodyBudgetBytes = settings.bodyBudgetBytes();
  limits.bodyMinRate = settings.bodyMinRate();
  limits.ioThreads = settings.ioThreads();
  limits.workerThreads = settings.threads();
  limits.reusePort = settings.reusePort();
  limits.uploadThreads = static_cast<size_t>(settings.pictureDecodes());
  limits.uploadQueue = settings.uploadQueue();
  return limits;
}

// The core's own refusals in the shape each part of the server answers with.
void refusal(const std::string& path, http::Response& res, const std::string& message) {
  if (path.rfind("/" + std::string(wire::kGraphStandInPath), 0) == 0) {
    res.setContent(
        nlohmann::json{{"error", {{"message", message}, {"type", "OAuthException"}}}}.dump(),
        "application/json");
  } else if (path.rfind("/" + std::string(wire::kPushStandInPath), 0) == 0) {
    res.setContent(nlohmann::json{{"message", message}}.dump(), "application/json");
  } else {
    reply(res, {{"error", true}, {"message", message}});
  }
}
// The machine and the port; with a port chosen at start (0), or one that several instances
// share (reusePort), the process too and, for a second server in one process (tests), its
// number.
std::string defaultName(int port, bool sharedPort) {
  static std::atomic<int> started{0};
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0 || !*host)
    std::snprintf(host, sizeof host, "quillora");
  const std::string machine = std::string(host) + (port ? ":" + std::to_string(port) : "");
  if (port && !sharedPort) return machine;
  const int n = ++started;
  return machine + ":pid" + std::to_string(getpid()) + (n > 1 ? "." + std::to_string(n) : "");
}

bool sleepFor(std::chrono::milliseconds wait) {
  std::this_thread::sleep_for(wait);
  return true;
}

// Instances behind a balancer are asked this: 503 while the database is away.
void health(const Database& db, http::Response& res) {
  const bool up = db.available();
  nlohmann::json body = {{"instance", instanceName()},
                         {"database", up ? "up" : "down"},
                         {"failures", failureCounts()}};
  if (!up) {
    // Why is in the log: the reply reaches whoever the balancer lets through.
    res.status = 503;
    res.setHeader("Retry-After", "5");
  }
  res.setContent(body.dump(), "application/json");
}
}  // namespace

struct GameServer::Impl {
  Context ctx;
  std::unique_ptr<Database> db;
  std::unique_ptr<Database> standIns;  // PostgreSQL: the stand-ins' pool on the same database
  std::unique_ptr<PictureStore> pictures;
  http::Router router;
  std::unique_ptr<GraphStandIn> graph;
  std::unique_ptr<PushStandIn> pushStandIn;
  std::unique_ptr<TokenChecker> tokens;
  std::unique_ptr<PushSender> push;
  std::unique_ptr<http::Server> http;
  std::unique_ptr<DatabaseMonitor> monitor;
  std::unique_ptr<Sweeper> sweeper;  // ends idle games, drops spent flow counts
  std::string name;
  bool stopped = false;
};

fs::path databaseFile(const fs::path& dataDir) {
  return dataDir / "quillora.db";
}

// Text that is neither empty nor a PostgreSQL URL throws; it is not taken as a file path.
std::string databaseLocation(const std::string& url, const fs::path& dataDir) {
  if (url.empty()) return databaseFile(dataDir).string();
  if (!isPostgresUrl(url)) throw std::runtime_error("not a postgresql:// address: " + url);
  return url;
}

GameServer::GameServer(ServerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  setLogEnabled(options_.log);
  // Everything the server writes is its user's only: players' pictures, tokens, keys.
  ::umask(077);
  // Bodies and pictures' pixels are large and short-lived: mapped apart, each goes back to the
  // system when freed. glibc's own threshold would rise to the size of the first freed, after
  // which a burst of uploads stays resident in the allocator's arenas long after it is over.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  fs::create_directories(options_.dataDir);
  if (options_.certFile.empty() != options_.keyFile.empty()) {
    throw std::runtime_error("give both --tls-cert and --tls-key, or neither");
  }
  if (options_.certFile.empty()) {
    options_.certFile = options_.dataDir / "cert.pem";
    options_.keyFile = options_.dataDir / "key.pem";
    auto names = options_.publicNames;
    if (options_.host == "0.0.0.0" || options_.host == "::") {
      for (std::string& name : machineNames()) names.push_back(std::move(name));
    } else if (selfHost(options_.host) != "127.0.0.1") {
      names.push_back(options_.host);
    }
    ensureSelfSignedCertificate(options_.certFile, options_.keyFile, names);
  }
  if (options_.contentFile.empty()) {
    options_.contentFile = fs::path(QUILLORA_SERVER_CONTENT_DIR) / "categories.json";
  }

  auto& ctx = impl_->ctx;
  ctx.settings = loadSettings(options_.settingsFile, options_.serverSettingsFile);
  ctx.dataDir = options_.dataDir;
  impl_->name =
      options_.name.empty() ? defaultName(options_.port, ctx.settings.reusePort()) : options_.name;
  setInstanceName(impl_->name);
  ctx.sessionLists.setMaxBytes(ctx.settings.listCacheBytes());
  setPictureDecodes(ctx.settings.pictureDecodes());
  // A handler holds one connection while it runs; PostgreSQL's pool has a fixed size, since
  // every instance's adds up against its max_connections. SQLite's cost only a file handle each.
  const auto location = databaseLocation(options_.database, options_.dataDir);
  const bool postgres = isPostgresUrl(location);
  impl_->db =
      postgres ? std::make_unique<Database>(location, ctx.settings.databaseConnections(),
                                            ctx.settings.postgresOptions("quillora " + impl_->name))
               : std::make_unique<Database>(location);
  ctx.db = impl_->db.get();
  if (postgres) {
    impl_->standIns = std::make_unique<Database>(
        location, ctx.settings.databaseStandInConnections(),
        ctx.settings.postgresOptions("quillora " + impl_->name + " stand-ins"));
  }
  impl_->pictures = pictureStoreFor(ctx.db->engine(), options_.dataDir);
  ctx.pictures = impl_->pictures.get();
  const auto standInSettings = ctx.settings.merged();
  // A database that is not there yet (all machines starting at once) is waited for.
  const auto pause = options_.pause ? options_.pause : sleepFor;
  for (std::chrono::milliseconds wait{500};;
       wait = std::min<std::chrono::milliseconds>(wait * 2, std::chrono::seconds(10))) {
    try {
      {
        auto db = ctx.db->lease();
        ctx.blobKey = createSchema(*db, options_.dataDir);
        loadContent(*db, options_.contentFile);
        ctx.pictures->prepare(*db);
        if (postgres) joinInstances(*db, impl_->name, ctx.settings);
      }
      // With the game's tables on PostgreSQL the stand-ins' records are there too: any instance
      // signs in any player, and a poll waiting on one hears what another sent.
      Database* shared = impl_->standIns.get();
      impl_->graph = std::make_unique<GraphStandIn>(options_.dataDir, standInSettings, shared);
      impl_->pushStandIn = std::make_unique<PushStandIn>(options_.dataDir, standInSettings, shared);
      break;
    } catch (const Unavailable& e) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", wait.count() / 1000.0);
      logLine(std::string("waiting for the database: ") + e.what() + "; trying again in " +
              seconds + " s");
      if (!pause(wait)) throw std::runtime_error("stopped while waiting for the database");
    }
  }
  securePermissions(options_.dataDir);
  if (postgres) {
    impl_->monitor = std::make_unique<DatabaseMonitor>(*ctx.db, impl_->standIns.get());
    auto* standIn = impl_->pushStandIn.get();
    impl_->monitor->subscribe(standIn->channel(),
                              [standIn](const std::string* token) { standIn->lookFor(token); });
    impl_->monitor->setTick([name = impl_->name](Connection& db) { stillHere(db, name); },
                            std::chrono::seconds(20));
    impl_->monitor->start();
  }

  auto& router = impl_->router;
  router.setFallback([](const http::Request& req, http::Response& res) {
    if (req.path.rfind(kApiRoot, 0) == 0) {
      reply(res, {{"error", true}, {"message", "no such request"}});
    }
  });
  mountPlayers(router, ctx);
  mountSessions(router, ctx);
  mountContents(router, ctx);
  mountShop(router, ctx);
  router.get("/health",
             [db = ctx.db](const http::Request&, http::Response& res) { health(*db, res); });
  impl_->graph->mount(router, std::string("/") + wire::kGraphStandInPath);
  impl_->pushStandIn->mount(router, std::string("/") + wire::kPushStandInPath);
  mountOperatorStatus(router, ctx.settings.operatorSecret(),
                      [impl = impl_.get()]() -> const http::Server& { return *impl->http; });
  mountWebPlay(router, options_.playDir);

  // The stand-ins are reached in process: a sign-in never waits for a connection of its own.
  const auto& server = ctx.settings.server;
  const auto cacheSeconds = ctx.settings.graphCacheSeconds();
  if (auto graph = configuredBase(ctx.settings.graphBase())) {
    impl_->tokens = std::make_unique<TokenChecker>(
        graphOverHttps(*graph, server.value("graphCaFile", "")), cacheSeconds);
  } else {
    auto* standIn = impl_->graph.get();
    impl_->tokens = std::make_unique<TokenChecker>(
        [standIn](const std::string& token) {
          TokenAnswer answer;
          if (auto id = standIn->userIdForToken(token)) {
            answer.state = TokenAnswer::Known;
            answer.fbid = *id;
          }
          return answer;
        },
        cacheSeconds);
  }
  // Friends are the Graph's to say: asked of a real one over HTTPS, of the stand-in through its
  // own route, in process.
  if (auto graph = configuredBase(ctx.settings.graphBase())) {
    ctx.friendsOf = graphFriendsOverHttps(*graph, server.value("graphCaFile", ""));
  } else {
    ctx.friendsOf = [router = &impl_->router](const std::string& token) {
      http::Request req;
      req.method = "GET";
      req.path = "/" + std::string(wire::kGraphStandInPath) + "me/friends";
      req.params = {{"access_token", token}, {"fields", "id"}};
      std::optional<std::vector<std::string>> ids;
      router->dispatch(req, [&](http::Response res) { ids = friendIds(res.status, res.body); });
      return ids;
    };
  }
  if (auto push = configuredBase(ctx.settings.pushBase())) {
    impl_->push = std::make_unique<PushSender>(
        pushOverHttps(*push, server.value("pushCaFile", ""), ctx.settings.pushAppId(),
                      ctx.settings.pushSecret()),
        ctx.settings.pushSenders(), ctx.settings.pushQueueLimit());
  } else {
    auto* standIn = impl_->pushStandIn.get();
    impl_->push = std::make_unique<PushSender>(
        [standIn](const PushMessage& message) {
          standIn->send(message.devicetoken, message.msg, "+1",
                        nlohmann::json::parse(pushBody(message))["payload"]);
        },
        ctx.settings.pushSenders(), ctx.settings.pushQueueLimit());
  }
  ctx.tokens = impl_->tokens.get();
  ctx.push = impl_->push.get();
  // Players with accounts on this server's own sign-in service: what they do there reaches the
  // game's records at once.
  auto* graph = impl_->graph.get();
  ctx.blocked = [graph](const std::string& a, const std::string& b) {
    return graph->blockedBetween(a, b);
  };
  graph->setAccountHooks(
      {.signedOut =
           [&ctx](const std::string& fbid) {
             forgetSignIns(*ctx.db->lease(), fbid);
             ctx.tokens->forgetAll();
           },
       .removed =
           [&ctx](const std::string& fbid) {
             auto db = ctx.db->lease();
             std::string name;
             if (auto row = db->query("SELECT name FROM players WHERE fbid = ?1", {fbid});
                 row.step())
               name = row.text(0);
             const auto others = removePlayer(*db, *ctx.pictures, fbid);
             tellGameEnded(ctx, *db, others, name);
           }});

  impl_->http = std::make_unique<http::Server>(router, options_.certFile, options_.keyFile,
                                               limitsOf(ctx.settings));
  impl_->http->setRefusal(refusal);
  impl_->http->setNotice([](const std::string& line) { logLine(line); });
  // The path only: queries can carry tokens.
  impl_->http->setLogger([](const http::Request& req, int status, double ms) {
    if (!logEnabled()) return;
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.1fms", ms);
    logLine(req.method + " " + req.path + " " + std::to_string(status) + " " + buffer);
  });
}

GameServer::~GameServer() {
  stop();
}

const Settings& GameServer::settings() const {
  return impl_->ctx.settings;
}

// The port is 0 until start() has succeeded.
std::string GameServer::root() const {
  return "https://" + selfHost(options_.host) + ":" + std::to_string(port_) + "/";
}

size_t GameServer::openConnections() const {
  return impl_->http->openConnections();
}

int GameServer::start() {
  try {
    port_ = impl_->http->listen(options_.host, options_.port);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot listen on " + options_.host + " port " +
                             std::to_string(options_.port) + ": " + e.what());
  }
  impl_->sweeper = std::make_unique<Sweeper>(impl_->ctx);
  return port_;
}

void GameServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->sweeper) impl_->sweeper->stop();
  if (impl_->pushStandIn) impl_->pushStandIn->stop();
  if (impl_->http) impl_->http->stop();
  if (impl_->push) impl_->push->stop();
  if (impl_->monitor) {
    impl_->monitor->stop();
    try {
      leaveInstances(*impl_->ctx.db->lease(), impl_->name);
    } catch (const std::exception&) {
      // The database is away: the record ages out within a minute.
    }
  }
  const auto failures = failureCounts();
  if (!failures.empty()) {
    std::string counts;
    for (const auto& [kind, count] : failures) {
      counts += (counts.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    logLine("failures since start: " + counts);
  }
}

}  // namespace quillora::server
