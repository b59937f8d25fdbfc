// Facebook on the desktop: sign-in through the Graph stand-in's test users (or a given token),
// Graph requests over HTTPS with the session's token, and the share dialogs as sheets.
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "facebook_dialogs.h"
#include "facebook_sheet.h"
#include "platform/facebook.h"
#include "platform/files.h"
#include "platform/json_reader.h"
#include "platform/net.h"

namespace platform {

namespace {

constexpr double kConnectSeconds = 10, kRequestSeconds = 20;
constexpr const char* kSheetPicture = "facebook_sheet_picture.jpg";

struct TestUser {
  std::string shortName, name, token;
};

// The users of a test-user listing; none when the reply is not one.
std::optional<std::vector<TestUser>> decodeUsers(const Response& response) {
  // A failed listing gives nullopt and a good one without usable users gives an empty list.
  // fillSheet() words its message by that difference, and pickNamed() reports a failure only for
  // the first.
  if (response.status != 200) return std::nullopt;
  auto reply = readJsonObject(response.body);
  if (!reply || !reply->contains("data") || !(*reply)["data"].is_array()) return std::nullopt;
  std::vector<TestUser> users;
  for (const auto& entry : (*reply)["data"]) {
    if (!entry.is_object()) continue;
    TestUser user{stringField(entry, "short_name"), stringField(entry, "name"),
                  stringField(entry, "access_token")};
    // An empty token_ means no session, so a user without a token could not be signed in and is
    // left out.
    if (!user.token.empty()) users.push_back(std::move(user));
  }
  return users;
}

// Joins the pairs as a form, so a=1 and b=2 become "a=1&b=2". No parameters give an empty string,
// which graph() checks before it adds a "?" to the address.
std::string query(const FacebookParams& params) {
  std::string text;
  for (const auto& [name, value] : params)
    text += (text.empty() ? "" : "&") + formEncode(name) + "=" + formEncode(value);
  return text;
}

// Only paths below the Graph base, so the session's token goes nowhere else.
bool relativePath(const std::string& path) {
  return !path.empty() && path.find("://") == std::string::npos && !path.starts_with("/") &&
         path.find('\\') == std::string::npos;
}

// Holds one session in token_, where an empty string means signed out. Work that finishes later is
// guarded twice: alive_ stops callbacks that outlive the object, and attempt_ stops a user listing
// that a newer login() or a logout() has overtaken.
class DesktopFacebook final : public Facebook {
 public:
  DesktopFacebook(Network& network, Stage& stage, DesktopFacebookConfig config)
      : network_(network), stage_(stage), config_(std::move(config)) {}

  ~DesktopFacebook() override {
    *alive_ = false;
    // The flag is already false here, so a reply that still turns up returns before it touches the
    // destroyed members.
    for (RequestId id : inFlight_) network_.cancel(id);
  }

  void setListener(FacebookListener listener) override { listener_ = std::move(listener); }

  void login(const std::string&, const std::vector<std::string>&) override {
    sheet_.reset();
    // Sign-in tries the cheapest source first: the current session, then the configured token,
    // then the configured test user, and last the sheet where the player picks one. Raising the
    // count first makes a listing from an earlier attempt stale.
    ++attempt_;
    if (token_.empty() && !config_.accessToken.empty()) token_ = config_.accessToken;
    if (!token_.empty()) return later([this] { reportSession("login", token_); });
    if (!config_.testUser.empty()) return listUsers([this](auto users) { pickNamed(users); });
    openSheet();
  }

  void request(const std::string& path, const std::string& method,
               const FacebookParams& params) override {
    // Any status outside 200 to 299 counts as an error, and the body is passed on either way. A
    // request that graph() refuses is reported as an error with an empty body, so the listener
    // still gets an answer.
    const bool sent = graph(path, method, params, [this](const Response& r) {
      reportRequest(r.body, r.isError || r.status < 200 || r.status >= 300);
    });
    if (!sent) later([this] { reportRequest("", true); });
  }

  void showDialog(const std::string& kind, const FacebookParams& params) override {
    if (dialogs_.show(kind, params)) return;
    later([this] {
      FacebookEvent event;
      event.type = "dialog";
      event.isError = true;
      emit(event);
    });
  }

  void logout() override {
    sheet_.reset();
    // Without this, a listing still under way for a named test user would sign the player in again
    // after the logout.
    ++attempt_;
    token_.clear();
    later([this] { reportSession("logout", ""); });
  }

  std::string graphBase() const override { return config_.graphBase; }

 private:
  using Users = std::vector<TestUser>;

  void openSheet() {
    sheet_ = std::make_unique<FacebookSheet>(
        stage_, "Log in with Facebook",
        "Quillora asks for your name, friend list and e-mail address.");
    sheet_->onCancel([this] {
      // The sheet goes before the report, so a listener that calls login() at once keeps the new
      // sheet it opens.
      sheet_.reset();
      reportSession("loginCancelled", "");
    });
    sheet_->showMessage("Loading test users...");
    listUsers([this](std::optional<Users> users) { fillSheet(users); });
  }

  void fillSheet(const std::optional<Users>& users) {
    // Cancel closes the sheet but leaves attempt_ as it is, so a listing can still arrive with no
    // sheet to fill.
    if (!sheet_) return;
    if (!users || users->empty()) {
      const char* message = users ? "No test users are set up on this Graph service."
                                  : "The sign-in service could not be reached.";
      return sheet_->showMessage(message, [this] {
        sheet_->showMessage("Loading test users...");
        listUsers([this](std::optional<Users> again) { fillSheet(again); });
      });
    }
    std::vector<FacebookSheet::Choice> choices;
    for (const TestUser& user : *users) {
      // The token is copied into the button's handler because the list of users is gone by the
      // time of the tap.
      choices.push_back({"Continue as " + (user.name.empty() ? user.shortName : user.name),
                         [this, token = user.token] { signIn(token); }});
    }
    sheet_->showChoices(choices);
  }

  void pickNamed(const std::optional<Users>& users) {
    // No sheet is open on this path, so a failed listing ends the login with an event. An unknown
    // name opens the sheet instead, which lists the users afresh.
    if (!users) {
      std::fprintf(stdout, "Facebook: the test users could not be listed\n");
      return reportSession("loginFailed", "", true);
    }
    for (const TestUser& user : *users)
      if (user.shortName == config_.testUser) return signIn(user.token);
    std::fprintf(stdout, "Facebook: no test user named %s\n", config_.testUser.c_str());
    openSheet();
  }

  void signIn(const std::string& token) {
    sheet_.reset();
    token_ = token;
    reportSession("login", token_);
  }

  // A Graph request with the session's token; false when there is no session or the path is not
  // one below the Graph base.
  bool graph(const std::string& path, const std::string& method, const FacebookParams& params,
             std::function<void(const Response&)> done) {
    if (token_.empty() || !relativePath(path)) return false;
    RequestParams options;
    options.headers = {{"Authorization", "Bearer " + token_}};
    // The base and the path are joined as they are, so graphBase has to end with a slash.
    std::string url = config_.graphBase + path;
    const std::string form = query(params);
    if (method == "GET" || method == "DELETE") {
      // GET and DELETE carry their parameters in the address: "me/friends" with fields=name
      // becomes "me/friends?fields=name", and a path that already has a "?" gets "&" instead.
      // Other methods send the same text as a form body.
      if (!form.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + form;
    } else {
      options.body = form;
      options.headers["Content-Type"] = "application/x-www-form-urlencoded";
    }
    send(url, method, options, std::move(done));
    return true;
  }

  // The stand-in's test users, read with the app token. A listing from an earlier login() is
  // dropped.
  void listUsers(std::function<void(std::optional<Users>)> done) {
    RequestParams options;
    if (!config_.appToken.empty())
      options.headers = {{"Authorization", "Bearer " + config_.appToken}};
    // The count is kept by value. If a listing starts at 1 and login() runs again, attempt_ is 2
    // when the first reply comes, and that reply is ignored.
    const int attempt = attempt_;
    send(config_.graphBase + "dev/test-users", "GET", options,
         [this, attempt, done = std::move(done)](const Response& r) {
           if (attempt == attempt_) done(decodeUsers(r));
         });
  }

  // Every Graph request gives up in time, so a stalled stand-in never leaves the game waiting.
  void send(const std::string& url, const std::string& method, RequestParams options,
            std::function<void(const Response&)> done) {
    options.connectTimeoutSeconds = kConnectSeconds;
    options.timeoutSeconds = kRequestSeconds;
    // The callback is built before the id exists, so both share this cell, filled when request()
    // returns. The reply has to come after that, since the id joins inFlight_ last and the
    // callback is what removes it.
    auto id = std::make_shared<RequestId>(0);
    *id = network_.request(
        url, method,
        [this, alive = alive_, id, done = std::move(done)](const Response& r) {
          if (!*alive) return;
          std::erase(inFlight_, *id);
          done(r);
        },
        options);
    inFlight_.push_back(*id);
  }

  // The feed sheet's picture: a public address, fetched with no headers, so the session's token
  // goes only to the Graph.
  void fetchPicture(const std::string& url,
                    std::function<void(const std::optional<std::filesystem::path>&)> done) {
    if (!config_.files) return done(std::nullopt);
    RequestParams options;
    options.fileName = kSheetPicture;
    options.folder = Folder::Temporary;
    auto id = std::make_shared<RequestId>(0);
    *id = network_.download(
        url, "GET",
        [this, alive = alive_, id, done = std::move(done)](const Response& r) {
          if (!*alive) return;
          std::erase(inFlight_, *id);
          // A reply such as 404 arrives without isError, so the status is checked too before the
          // file is used.
          const bool fetched = !r.isError && r.status >= 200 && r.status < 300;
          done(fetched ? config_.files->path(kSheetPicture, Folder::Temporary) : std::nullopt);
        },
        options);
    inFlight_.push_back(*id);
  }

  // Runs the function from a zero-delay timer, so a listener is not called from inside the game's
  // own call. When no timer function is configured it runs at once, and callers must be ready for
  // both.
  void later(std::function<void()> fn) {
    if (!config_.after) return fn();
    config_.after(0, [alive = alive_, fn = std::move(fn)] {
      if (*alive) fn();
    });
  }

  void reportSession(const std::string& phase, const std::string& token, bool isError = false) {
    emit(FacebookEvent::session(phase, token, isError));
  }

  void reportRequest(const std::string& response, bool isError) {
    emit(FacebookEvent::request(response, isError));
  }

  void emit(const FacebookEvent& event) {
    // The copy keeps the function alive if the listener calls setListener() while it runs.
    if (auto listener = listener_) listener(event);
  }

  Network& network_;
  Stage& stage_;
  DesktopFacebookConfig config_;
  FacebookListener listener_;
  std::string token_;
  std::unique_ptr<FacebookSheet> sheet_;
  int attempt_ = 0;
  std::vector<RequestId> inFlight_;
  // Callbacks hold their own reference to this flag, so they can still read it after the object is
  // gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Declared last, so it is built after the members its callbacks use and destroyed before them.
  // Its events pass through later(), while its Graph requests start directly.
  FacebookDialogs dialogs_{
      stage_,
      [this](const auto& path, const auto& method, const auto& params, auto done) {
        return graph(path, method, params, std::move(done));
      },
      [this](const FacebookEvent& event) { later([this, event] { emit(event); }); },
      [this](const std::string& url, auto done) { fetchPicture(url, std::move(done)); }};
};

}  // namespace

std::unique_ptr<Facebook> makeDesktopFacebook(Network& network, Stage& stage,
                                              DesktopFacebookConfig config) {
  return std::make_unique<DesktopFacebook>(network, stage, std::move(config));
}

}  // namespace platform
