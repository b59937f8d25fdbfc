/*
 * Answers the push paths over HTTP and holds long-polls until something arrives for their device.
 * Requests pass through Routes, which checks them and reads or writes the PushStore. A poll that
 * finds nothing new is kept in waiting_ under mutex_, until announce, the expiry thread, a newer
 * poll or stop takes it out. Whoever removes a Waiter from the map answers it, after letting go of
 * the lock, so a poll gets one answer. A notification must be stored before it is announced,
 * because the answer is read back from the store.
 */
#include "push_standin.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "push_store.h"
#include "util.h"

namespace quillora {

using nlohmann::json;

namespace {

constexpr size_t kMaxTokenLength = 512;
constexpr size_t kMaxTextLength = 2000;
constexpr size_t kMaxPayloadLength = 4096;  // as much as a phone's push service carries
// A longer backlog is spread over several polls, as "next" is the number of the last notification
// handed out: 250 queued notifications take three polls, of 100, 100 and 50.
constexpr int kMaxPerPoll = 100;
// How often push.db is read for notifications that another process queued: a challenge made
// from the command line reaches a waiting player well within a second.
constexpr std::chrono::milliseconds kLookEvery{250};

void message(http::Response& res, int status, const std::string& text) {
  res.status = status;
  res.setContent(json{{"message", text}}.dump(), "application/json");
}

// The records are in a database that is away for a moment (PostgreSQL restarting).
http::Response unavailable() {
  http::Response res;
  res.setHeader("Retry-After", "5");
  message(res, 503, "Service unavailable");
  return res;
}

void reply(http::Response& res, int status, const json& body) {
  res.status = status;
  res.setContent(body.dump(), "application/json");
}

// from_chars accepts a leading '-' but not a '+', so the plus is removed first. The whole text
// must be used up: "+3" gives 3, while "", "+", "12x" and numbers too large for 64 bits give
// nothing.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Numbers arrive as JSON numbers or as their text, depending on the client.
std::optional<std::string> textOf(const json& body, const char* key) {
  // A missing key and a value of another kind, such as true, null or an array, both give nothing,
  // so callers treat them alike. 7 and "7" both give "7".
  const auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

// "+N" adds to the device's count; a plain number sets it.
std::optional<standin::BadgeChange> parseBadge(const std::string& text) {
  const auto value = parseInteger(text);
  if (!value) return std::nullopt;
  // A minus sign also marks a change relative to the current count: "+3" gives {true, 3}, "-2"
  // gives {true, -2} and "5" gives {false, 5}.
  return standin::BadgeChange{text.starts_with('+') || text.starts_with('-'), *value};
}

// The limits themselves are allowed, so "90" passes with a limit of 90. stod throws on text
// without a number, and the count of used characters rejects "12abc". NaN fails both comparisons
// and is refused too.
std::optional<double> parseCoordinate(const std::string& text, double limit) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && value >= -limit && value <= limit) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

json deviceJson(const standin::PushDevice& device) {
  json out = {{"token", device.token},
              {"platform", device.platform},
              {"alias", device.alias},
              {"tags", device.tags},
              {"badge", device.badge}};
  // A device without a location has no "lat" or "lng" key at all, rather than a null one.
  if (device.lat) out["lat"] = *device.lat;
  if (device.lng) out["lng"] = *device.lng;
  return out;
}

}  // namespace

struct PushStandIn::Routes {
  PushStandIn& self;

  // The path is the part after the mounted prefix. The application id is checked before anything
  // else. What is left after the GET and POST cases must be a PUT, and those share the reading of
  // the JSON body below.
  void handle(const std::string& method, std::string path, const http::Request& req,
              http::Response& res) const {
    if (path.ends_with('/')) path.pop_back();
    if (!appIdGiven(req)) return message(res, 401, "Invalid application id");
    if (method == "GET" && path == "deviceToken/one") return device(req, res);
    if (method == "POST" && path == "push/one") return pushOne(req, res);
    if (method != "PUT") return message(res, 404, "Unknown path");

    // With false as the third argument, malformed text gives a discarded value instead of an
    // exception. That is not an object either, so both cases end in the same 400.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return message(res, 400, "The body must be a JSON object");
    // Has to come before the token check, because an opened notification is recorded without
    // naming a device.
    if (path == "stats") return stats(body, res);
    const auto token = textOf(body, "token");
    if (!token || token->empty() || token->size() > kMaxTokenLength) {
      return message(res, 400, "token is required");
    }
    if (path == "deviceToken") return registerDevice(*token, body, res);
    if (path == "deviceToken/del") {
      if (!self.store_->unregisterDevice(*token)) return notFound(res);
      return message(res, 200, "Device unregistered");
    }
    if (path == "badge") return badge(*token, body, res);
    if (path == "alias") return alias(*token, body, res);
    if (path == "tag" || path == "tag/del") return tag(*token, body, path == "tag", res);
    if (path == "geo") return geo(*token, body, res);
    message(res, 404, "Unknown path");
  }

  // Without a configured application id every request is refused.
  bool appIdGiven(const http::Request& req) const {
    // The emptiness test has to stay: an empty header would equal an empty configured id.
    return !self.appId_.empty() &&
           server::constantTimeEquals(req.header("x-pushbots-appid"), self.appId_);
  }

  static void notFound(http::Response& res) { message(res, 404, "Device not found"); }

  static std::optional<std::string> platformOf(const json& body) {
    const auto platform = textOf(body, "platform");
    if (platform && (*platform == "0" || *platform == "1" || *platform == "-1")) return platform;
    return std::nullopt;
  }

  void registerDevice(const std::string& token, const json& body, http::Response& res) const {
    const auto platform = platformOf(body);
    if (!platform) return message(res, 400, "platform must be \"0\", \"1\" or \"-1\"");
    const bool created = self.store_->registerDevice(token, *platform);
    // An alias that is too long is passed over and the device is registered all the same, whereas
    // the alias path refuses it with 400.
    if (const auto alias = textOf(body, "alias"); alias && alias->size() <= kMaxTextLength) {
      self.store_->setAlias(token, *alias);
    }
    // Read back from the store, so that a device registered before is shown with the tags, badge
    // and location it already had.
    reply(res, created ? 201 : 200, deviceJson(*self.store_->device(token)));
  }

  void device(const http::Request& req, http::Response& res) const {
    // A GET carries no JSON body here, so the token comes in a header. A missing token and an
    // unknown one both give 404.
    const std::string token = req.header("token");
    const auto device = token.empty() ? std::nullopt : self.store_->device(token);
    if (!device) return notFound(res);
    reply(res, 200, deviceJson(*device));
  }

  void badge(const std::string& token, const json& body, http::Response& res) const {
    const auto text = textOf(body, "setbadgecount");
    // This path always sets the count. parseInteger drops the plus, so "+5" sets it to 5 here,
    // while in push/one it adds 5.
    const auto count = text ? parseInteger(*text) : std::nullopt;
    if (!count || *count < 0) return message(res, 400, "setbadgecount must be a count");
    if (!self.store_->setBadge(token, *count)) return notFound(res);
    reply(res, 200, {{"token", token}, {"badge", self.store_->device(token)->badge}});
  }

  void stats(const json& body, http::Response& res) const {
    // A missing or unrecognised platform is recorded under "-1" rather than refused.
    self.store_->recordOpened(platformOf(body).value_or("-1"));
    message(res, 200, "Recorded");
  }

  void alias(const std::string& token, const json& body, http::Response& res) const {
    const auto alias = textOf(body, "alias");
    // An empty alias is accepted and an absent one is not.
    if (!alias || alias->size() > kMaxTextLength) return message(res, 400, "alias is required");
    if (!self.store_->setAlias(token, *alias)) return notFound(res);
    message(res, 200, "Alias set");
  }

  void tag(const std::string& token, const json& body, bool add, http::Response& res) const {
    const auto tag = textOf(body, "tag");
    if (!tag || tag->empty() || tag->size() > 100) return message(res, 400, "tag is required");
    const bool known = add ? self.store_->addTag(token, *tag) : self.store_->removeTag(token, *tag);
    if (!known) return notFound(res);
    message(res, 200, add ? "Tag added" : "Tag removed");
  }

  void geo(const std::string& token, const json& body, http::Response& res) const {
    // The coordinates are parsed just to check their range. The store is given the original text.
    const auto lat = textOf(body, "lat"), lng = textOf(body, "lng");
    if (!lat || !lng || !parseCoordinate(*lat, 90) || !parseCoordinate(*lng, 180)) {
      return message(res, 400, "lat and lng must be coordinates");
    }
    if (!self.store_->setLocation(token, *lat, *lng)) return notFound(res);
    message(res, 200, "Location set");
  }

  void pushOne(const http::Request& req, http::Response& res) const {
    // Answered apart from a wrong secret: 403 says that this server cannot send for anyone, 401
    // that the caller's secret does not match.
    if (self.secret_.empty()) return message(res, 403, "Sending is not configured");
    if (!server::constantTimeEquals(req.header("x-pushbots-secret"), self.secret_)) {
      return message(res, 401, "Invalid secret");
    }
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return message(res, 400, "The body must be a JSON object");
    const auto token = textOf(body, "token");
    if (!token || token->empty()) return message(res, 400, "token is required");
    const std::string msg = textOf(body, "msg").value_or("");
    if (msg.size() > kMaxTextLength) return message(res, 400, "msg is too long");
    const std::string badge = textOf(body, "badge").value_or("");
    // Checked here because send gives nothing both for an unreadable badge and for an unknown
    // device. Without this test a bad badge would be answered with 404.
    if (!badge.empty() && !parseBadge(badge)) return message(res, 400, "badge must be N or +N");
    const json payload = body.value("payload", json::object());
    // The limit is on the payload written out as compact JSON, in bytes: 4096 passes and 4097 does
    // not. An absent payload counts as {}.
    if (!payload.is_object() || payload.dump().size() > kMaxPayloadLength) {
      return message(res, 400, "payload must be an object of at most 4096 bytes");
    }
    const auto seq = self.send(*token, msg, badge, payload);
    if (!seq) return notFound(res);
    reply(res, 200, {{"seq", *seq}, {"badge", self.store_->device(*token)->badge}});
  }

  // Each way out hands the reply to done exactly once, or passes done on to startPoll, which then
  // has that duty.
  void poll(const http::Request& req, http::Done done) const {
    http::Response res;
    const std::string token = req.param("token");
    if (token.empty() || token.size() > kMaxTokenLength) {
      message(res, 400, "token is required");
      return done(std::move(res));
    }
    // Left empty when the client gives no number. startPoll then begins at the device's newest
    // notification, so the client gets what comes later and not the backlog.
    std::optional<std::int64_t> since;
    if (req.hasParam("since")) {
      since = parseInteger(req.param("since"));
      if (!since || *since < 0) {
        message(res, 400, "since must be a notification number");
        return done(std::move(res));
      }
    }
    self.startPoll(token, since, std::move(done));
  }
};

namespace {
http::Response pollReply(const std::vector<standin::PushNotification>& found, std::int64_t next) {
  json list = json::array();
  for (const auto& n : found) {
    // The payload is stored as text. Parsing it again puts it into the reply as an object instead
    // of a quoted string.
    list.push_back({{"seq", n.seq},
                    {"msg", n.msg},
                    {"badge", n.badge},
                    {"payload", json::parse(n.payload, nullptr, false)}});
  }
  http::Response res;
  reply(res, 200, {{"notifications", list}, {"next", next}});
  return res;
}
}  // namespace

PushStandIn::PushStandIn(std::filesystem::path dataDir, const nlohmann::json& settings,
                         server::Database* shared)
    : store_(shared ? std::make_unique<standin::PushStore>(*shared)
                    : std::make_unique<standin::PushStore>(dataDir / "push.db")),
      appId_(settings.value("pushAppId", "")),
      secret_(settings.value("pushSecret", "")),
      hold_(settings.value("pushPollHoldMs", 25000)),
      maxPolls_(static_cast<size_t>(std::max(0, settings.value("pushMaxPolls", 10000)))),
      expirer_([this] { expireLoop(); }) {
  // An empty channel means that the database cannot announce what others queue, so a thread looks
  // for it. The newest number is read here, before the thread starts, so nothing queued after this
  // point is passed over.
  if (store_->channel().empty())
    watcher_ = std::thread([this, seen = store_->newest()] { watchLoop(seen); });
}

PushStandIn::~PushStandIn() {
  stop();
}

// May be called more than once: the destructor calls it again and returns at the stopped_ test.
// The waiting polls are taken out under the lock, but answered after both threads have ended.
void PushStandIn::stop() {
  std::map<std::string, Waiter> ending;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    ending.swap(waiting_);
    expiries_.clear();
  }
  // The expiry thread may be sleeping without a time limit, so the join below would hang without
  // this.
  changed_.notify_all();
  if (expirer_.joinable()) expirer_.join();
  if (watcher_.joinable()) watcher_.join();
  for (auto& [token, waiter] : ending) answer(waiter);
}

std::optional<std::int64_t> PushStandIn::send(const std::string& token, const std::string& msg,
                                              const std::string& badge,
                                              const nlohmann::json& payload) {
  std::optional<standin::BadgeChange> change;
  if (!badge.empty()) {
    change = parseBadge(badge);
    if (!change) return std::nullopt;
  }
  // The notification must be in the store before announce runs, because the woken poll reads it
  // from there.
  const auto queued = store_->queue(token, msg, change, payload.dump());
  if (!queued) return std::nullopt;
  announce(token, queued->seq);
  return queued->seq;
}

const std::string& PushStandIn::channel() const {
  return store_->channel();
}

// Copies the tokens under the lock and asks the store without it. A poll that ends in between does
// no harm, since announce looks it up again.
void PushStandIn::lookFor(const std::string* token) {
  std::vector<std::string> tokens;
  {
    std::lock_guard lock(mutex_);
    if (token) {
      if (waiting_.contains(*token)) tokens.push_back(*token);
    } else {
      for (const auto& [waiting, waiter] : waiting_) tokens.push_back(waiting);
    }
  }
  if (tokens.empty()) return;
  for (const auto& [found, seq] : store_->newestOf(tokens)) announce(found, seq);
}

size_t PushStandIn::heldPolls() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void PushStandIn::announce(const std::string& token, std::int64_t seq) {
  std::optional<Waiter> ready;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(token);
    // A poll that waits from 7 stays when 7 is announced and is answered at 8. Announcing the same
    // number twice is harmless, which matters because send and watchLoop can both announce it.
    if (it == waiting_.end() || seq <= it->second.from) return;
    ready = std::move(it->second);
    waiting_.erase(it);
  }
  answer(*ready);
}

void PushStandIn::answer(Waiter& waiter) {
  http::Response res;
  try {
    // Reads all that came after the poll's number, up to the limit, so several notifications
    // queued close together go out in one reply.
    const auto found = store_->after(waiter.token, waiter.from, kMaxPerPoll);
    // With nothing new, a number from before a reset of the store falls back to the newest one.
    const std::int64_t next =
        found.empty() ? std::min(waiter.from, store_->newestFor(waiter.token)) : found.back().seq;
    res = pollReply(found, next);
  } catch (const std::exception&) {
    // A failing store still has to end the request, so the client gets a 503 instead of an open
    // connection.
    res = unavailable();
  }
  waiter.done(std::move(res));
}

void PushStandIn::startPoll(const std::string& token, std::optional<std::int64_t> since,
                            http::Done done) {
  std::optional<Waiter> replaced;
  {
    std::unique_lock lock(mutex_);
    // Holding the lock while reading means a send that lands now is announced only once this
    // poll waits, so it cannot slip between the read and the wait.
    const std::int64_t from = since.value_or(store_->newestFor(token));
    auto found = store_->after(token, from, kMaxPerPoll);
    const auto existing = waiting_.find(token);
    // After stop has emptied waiting_, nothing may be added to it, as no thread would be left to
    // end the poll. It is therefore answered at once, even with nothing found.
    if (!found.empty() || stopped_) {
      lock.unlock();
      // The id 0 belongs to no waiting poll, since those count from 1. answer reads the store
      // again, so a notification that lands just now is included.
      Waiter now{token, from, 0, std::move(done)};
      return answer(now);
    }
    // A device's newer poll takes its older poll's place rather than being turned away.
    if (existing == waiting_.end() && waiting_.size() >= maxPolls_) {
      lock.unlock();
      http::Response res;
      res.setHeader("Retry-After", "5");
      message(res, 503, "Too many waiting polls");
      return done(std::move(res));
    }
    if (existing != waiting_.end()) {
      replaced = std::move(existing->second);
      waiting_.erase(existing);
    }
    // Tells this wait from earlier ones of the same device, whose entries stay in expiries_. If
    // poll 4 was replaced by poll 5, the entry for 4 no longer matches and cannot end 5 early.
    const std::uint64_t id = ++nextId_;
    waiting_.emplace(token, Waiter{token, from, id, std::move(done)});
    expiries_.push_back({std::chrono::steady_clock::now() + hold_, token, id});
  }
  changed_.notify_all();
  if (replaced) {
    // Ended empty: whatever comes goes to the newer poll.
    replaced->done(pollReply({}, std::min(replaced->from, store_->newestFor(token))));
  }
}

// Looks at the front entry alone, which is the earliest to fall due. After each sleep the loop
// starts over and checks everything again, so being woken early or for another poll does no harm.
void PushStandIn::expireLoop() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (expiries_.empty()) {
      changed_.wait(lock);
      continue;
    }
    // A copy, because waiting below releases the lock and stop may clear the queue meanwhile.
    const Expiry next = expiries_.front();
    auto it = waiting_.find(next.token);
    if (it == waiting_.end() || it->second.id != next.id) {
      expiries_.pop_front();  // answered or replaced already
      continue;
    }
    if (std::chrono::steady_clock::now() < next.at) {
      changed_.wait_until(lock, next.at);
      continue;
    }
    Waiter due = std::move(it->second);
    waiting_.erase(it);
    expiries_.pop_front();
    // answer reads the store and sends the reply. Holding the lock for that would block new polls
    // and announcements.
    lock.unlock();
    answer(due);
    lock.lock();
  }
}

void PushStandIn::watchLoop(std::int64_t seen) {
  std::unique_lock lock(mutex_);
  // Gives false after a quarter of a second without a stop, which leads to a look, and true once
  // stopped, which ends the loop. Notifications sent for new polls do not cut the wait short.
  while (!changed_.wait_for(lock, kLookEvery, [this] { return stopped_; })) {
    lock.unlock();
    try {
      for (const auto& [token, seq] : store_->queuedAfter(seen, 1000)) {
        announce(token, seq);
        // Moved on one by one, so after an error, or when more than 1000 are queued, the next look
        // continues behind the last one announced.
        seen = seq;
      }
    } catch (const std::exception&) {
      // The file is busy for a moment: the next look finds the same notifications.
    }
    lock.lock();
  }
}

void PushStandIn::mount(http::Router& server, const std::string& prefix) {
  // Shared ownership, because the handlers below keep using the routes after mount has returned.
  auto routes = std::make_shared<Routes>(Routes{*this});
  const auto handler = [routes](const char* method) {
    return [routes, method](const http::Request& req, http::Response& res) {
      try {
        routes->handle(method, req.matches[1].str(), req, res);
      } catch (const server::Unavailable&) {
        res = unavailable();
      } catch (const std::exception&) {
        message(res, 500, "Internal error");
      }
    };
  };
  // Keeps characters such as '.' in the prefix from acting as patterns.
  const std::string escaped = server::regexEscape(prefix);
  // The long-poll answers later, holding no thread while it waits.
  server.getDeferred(escaped + "poll/?", [routes](const http::Request& req, http::Done done) {
    if (!routes->appIdGiven(req)) {
      http::Response res;
      message(res, 401, "Invalid application id");
      return done(std::move(res));
    }
    try {
      // done is copied here and not moved, so the handler below still holds a usable one if the
      // store throws.
      routes->poll(req, done);
    } catch (const std::exception&) {
      done(unavailable());  // nothing answered it yet: the store failed before
    }
  });
  // The group captures what follows the prefix: with "/push/", a request for "/push/tag/del"
  // reaches handle as "tag/del".
  const std::string pattern = escaped + "(.*)";
  server.get(pattern, handler("GET"));
  server.put(pattern, handler("PUT"));
  server.post(pattern, handler("POST"));
}

}  // namespace quillora
