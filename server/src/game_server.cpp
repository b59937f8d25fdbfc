#include "game_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "api.h"
#include "content.h"
#include "graph/graph_standin.h"
#include "picture_store.h"
#include "push/push_standin.h"
#include "quillora/wire.h"
#include "schema.h"
#include "tls_cert.h"
#include "util.h"

namespace quillora::server {

namespace fs = std::filesystem;

namespace {
thread_local std::chrono::steady_clock::time_point requestStart;

std::string selfHost(const std::string& host) {
  return host == "0.0.0.0" || host == "::" || host.empty() ? "127.0.0.1" : host;
}

// A configured base, or this server's own path with its own certificate to trust.
std::pair<BaseUrl, fs::path> serviceBase(const std::string& configured, const std::string& root,
                                         const std::string& own, const fs::path& ownCert,
                                         const std::string& caSetting) {
  if (configured.empty()) return {*parseBaseUrl(root + own), ownCert};
  auto base = parseBaseUrl(configured);
  if (!base) throw std::runtime_error("not an https address: " + configured);
  return {*base, caSetting};
}
}  // namespace

struct GameServer::Impl {
  Context ctx;
  std::unique_ptr<Database> db;
  std::unique_ptr<httplib::SSLServer> http;
  std::unique_ptr<GraphStandIn> graph;
  std::unique_ptr<PushStandIn> pushStandIn;
  std::unique_ptr<TokenChecker> tokens;
  std::unique_ptr<PushSender> push;
  bool stopped = false;
};

fs::path databaseFile(const fs::path& dataDir) {
  return dataDir / "quillora.db";
}

GameServer::GameServer(ServerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  setLogEnabled(options_.log);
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
  impl_->db = std::make_unique<Database>(databaseFile(options_.dataDir));
  ctx.db = impl_->db.get();
  {
    auto db = ctx.db->lease();
    createSchema(*db);
    loadContent(*db, options_.contentFile);
  }
  ensurePlaceholder(options_.dataDir);

  auto& http = impl_->http;
  http = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!http->is_valid()) throw std::runtime_error("cannot use the TLS certificate and key");
  const size_t threads = ctx.settings.threads();
  http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http->set_tcp_nodelay(true);
  http->set_keep_alive_max_count(100000);
  http->set_keep_alive_timeout(30);
  http->set_payload_max_length(ctx.settings.uploadLimitBytes() + 256 * 1024);

  http->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The path only: queries can carry tokens.
  http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (!logEnabled()) return;
    auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
            .count();
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.1fms", ms);
    logLine(req.method + " " + req.path + " " + std::to_string(res.status) + " " + buffer);
  });
  http->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty() && req.path.rfind(kApiRoot, 0) == 0 &&
        req.path.rfind(kApiRoot + "uploads/", 0) != 0) {
      reply(res, {{"error", true}, {"message", "no such request"}});
    }
  });

  mountPlayers(*http, ctx);
  mountSessions(*http, ctx);
  mountContents(*http, ctx);
  mountShop(*http, ctx);
  const auto standInSettings = ctx.settings.merged();
  impl_->graph = std::make_unique<GraphStandIn>(options_.dataDir, standInSettings);
  impl_->graph->mount(*http, std::string("/") + wire::kGraphStandInPath);
  impl_->pushStandIn = std::make_unique<PushStandIn>(options_.dataDir, standInSettings);
  impl_->pushStandIn->mount(*http, std::string("/") + wire::kPushStandInPath);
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

int GameServer::start() {
  auto& http = *impl_->http;
  if (options_.port == 0) {
    port_ = http.bind_to_any_port(options_.host);
  } else {
    port_ = http.bind_to_port(options_.host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + options_.host);

  auto& ctx = impl_->ctx;
  const auto& server = ctx.settings.server;
  auto [graph, graphCa] = serviceBase(ctx.settings.graphBase(), root(), wire::kGraphStandInPath,
                                      options_.certFile, server.value("graphCaFile", ""));
  impl_->tokens = std::make_unique<TokenChecker>(graph, graphCa);
  auto [push, pushCa] = serviceBase(ctx.settings.pushBase(), root(), wire::kPushStandInPath,
                                    options_.certFile, server.value("pushCaFile", ""));
  impl_->push = std::make_unique<PushSender>(push, pushCa, ctx.settings.pushAppId(),
                                             ctx.settings.pushSecret());
  ctx.tokens = impl_->tokens.get();
  ctx.push = impl_->push.get();

  thread_ = std::thread([&http] { http.listen_after_bind(); });
  return port_;
}

void GameServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->pushStandIn) impl_->pushStandIn->stop();
  if (impl_->http) impl_->http->stop();
  if (thread_.joinable()) thread_.join();
  if (impl_->push) impl_->push->stop();
}

}  // namespace quillora::server
