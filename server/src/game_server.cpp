#include "game_server.h"

#include <sys/stat.h>

#include <stdexcept>

#include "api.h"
#include "content.h"
#include "graph/graph_standin.h"
#include "http/server.h"
#include "operator_status.h"
#include "picture_store.h"
#include "push/push_standin.h"
#include "quillora/wire.h"
#include "schema.h"
#include "tls_cert.h"
#include "util.h"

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
  limits.bodyBytes = settings.uploadLimitBytes() + 256 * 1024;
  limits.ioThreads = settings.ioThreads();
  limits.workerThreads = settings.threads();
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
}  // namespace

struct GameServer::Impl {
  Context ctx;
  std::unique_ptr<Database> db;
  std::unique_ptr<PictureStore> pictures;
  http::Router router;
  std::unique_ptr<GraphStandIn> graph;
  std::unique_ptr<PushStandIn> pushStandIn;
  std::unique_ptr<TokenChecker> tokens;
  std::unique_ptr<PushSender> push;
  std::unique_ptr<http::Server> http;
  bool stopped = false;
};

fs::path databaseFile(const fs::path& dataDir) {
  return dataDir / "quillora.db";
}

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
  fs::create_directories(options_.dataDir);
  if (options_.certFile.empty() != options_.keyFile.empty()) {
    throw std::runtime_error("give both --tls-cert and --tls-key, or neither");
  }
  if (options_.certFile.empty()) {
    options_.certFile = options_.dataDir / "cert.pem";
    options_.keyFile = options_.dataDir / "key.pem";
    ensureSelfSignedCertificate(options_.certFile, options_.keyFile);
  }
  if (options_.contentFile.empty()) {
    options_.contentFile = fs::path(QUILLORA_SERVER_CONTENT_DIR) / "categories.json";
  }

  auto& ctx = impl_->ctx;
  ctx.settings = loadSettings(options_.settingsFile, options_.serverSettingsFile);
  ctx.dataDir = options_.dataDir;
  ctx.sessionLists.setMaxBytes(ctx.settings.listCacheBytes());
  setPictureDecodes(ctx.settings.pictureDecodes());
  // A handler holds one connection while it runs: PostgreSQL's are bounded to one per worker
  // and a few to spare; SQLite's cost only a file handle each.
  const auto location = databaseLocation(options_.database, options_.dataDir);
  const size_t connections = isPostgresUrl(location) ? ctx.settings.threads() + 4 : 0;
  impl_->db = std::make_unique<Database>(location, connections);
  ctx.db = impl_->db.get();
  impl_->pictures = pictureStoreFor(ctx.db->engine(), options_.dataDir);
  ctx.pictures = impl_->pictures.get();
  {
    auto db = ctx.db->lease();
    ctx.blobKey = createSchema(*db, options_.dataDir);
    loadContent(*db, options_.contentFile);
    ctx.pictures->prepare(*db);
  }
  securePermissions(options_.dataDir);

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
  const auto standInSettings = ctx.settings.merged();
  impl_->graph = std::make_unique<GraphStandIn>(options_.dataDir, standInSettings);
  impl_->graph->mount(router, std::string("/") + wire::kGraphStandInPath);
  impl_->pushStandIn = std::make_unique<PushStandIn>(options_.dataDir, standInSettings);
  impl_->pushStandIn->mount(router, std::string("/") + wire::kPushStandInPath);
  mountOperatorStatus(router, ctx.settings.operatorSecret(),
                      [impl = impl_.get()]() -> const http::Server& { return *impl->http; });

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
  if (auto push = configuredBase(ctx.settings.pushBase())) {
    impl_->push = std::make_unique<PushSender>(pushOverHttps(*push, server.value("pushCaFile", ""),
                                                             ctx.settings.pushAppId(),
                                                             ctx.settings.pushSecret()));
  } else {
    auto* standIn = impl_->pushStandIn.get();
    impl_->push = std::make_unique<PushSender>([standIn](const PushMessage& message) {
      standIn->send(message.devicetoken, message.msg, "+1",
                    nlohmann::json::parse(pushBody(message))["payload"]);
    });
  }
  ctx.tokens = impl_->tokens.get();
  ctx.push = impl_->push.get();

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
  return port_;
}

void GameServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->pushStandIn) impl_->pushStandIn->stop();
  if (impl_->http) impl_->http->stop();
  if (impl_->push) impl_->push->stop();
}

}  // namespace quillora::server
