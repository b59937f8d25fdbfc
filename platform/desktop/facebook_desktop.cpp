// Facebook on the desktop: sign-in with a player's account on the game server's own sign-in
// service, or as one of its test users (or with a given token); Graph requests over HTTPS with
// the session's token, and the share dialogs as sheets.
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
// The profile's test user, or its account's token and name, in the profile's key-value store.
constexpr const char* kKeptUserKey = "desktop_fb_user";
constexpr const char* kKeptTokenKey = "desktop_account_token";
constexpr const char* kKeptNameKey = "desktop_account_name";
constexpr const char* kUnreachable = "The sign-in service could not be reached.";

struct TestUser {
  std::string shortName, name, token;
};

// What went wrong with a reply, for the console: curl's reason, or the status.
std::string problemOf(const Response& response) {
  if (response.isError) return response.errorMessage.empty() ? "no reply" : response.errorMessage;
  if (response.status == 200) return "the reply is not what was asked for";
  return "status " + std::to_string(response.status);
}

// The address without its query: enough to say where, and never a parameter's value.
std::string withoutQuery(const std::string& url) {
  return url.substr(0, url.find('?'));
}

// The users of a test-user listing; none when the reply is not one. A server whose app secret
// is not the development one refuses the listing as a Graph refuses a token: it has no test users
// to give, and is there all the same.
std::optional<std::vector<TestUser>> decodeUsers(const Response& response) {
  if (response.status >= 400 && response.status < 500) {
    auto reply = readJsonObject(response.body);
    const bool refusedToken = reply && reply->contains("error") && (*reply)["error"].is_object() &&
                              (*reply)["error"].value("code", 0) == 190;
    if (refusedToken) return std::vector<TestUser>{};
  }
  if (response.status != 200) return std::nullopt;
  auto reply = readJsonObject(response.body);
  if (!reply || !reply->contains("data") || !(*reply)["data"].is_array()) return std::nullopt;
  std::vector<TestUser> users;
  for (const auto& entry : (*reply)["data"]) {
    if (!entry.is_object()) continue;
    TestUser user{stringField(entry, "short_name"), stringField(entry, "name"),
                  stringField(entry, "access_token")};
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

class DesktopFacebook final : public Facebook {
 public:
  DesktopFacebook(Network& network, Stage& stage, DesktopFacebookConfig config)
      : network_(network), stage_(stage), config_(std::move(config)) {
    if (config_.signOut) forgetKept();
  }

  ~DesktopFacebook() override {
    *alive_ = false;
    // The flag is already false here, so a reply that still turns up returns before it touches the
    // destroyed members.
    for (RequestId id : inFlight_) network_.cancel(id);
  }

  void setListener(FacebookListener listener) override { listener_ = std::move(listener); }

  void login(const std::string&, const std::vector<std::string>&) override {
    sheet_.reset();
    ++attempt_;
    if (token_.empty() && !config_.accessToken.empty()) token_ = config_.accessToken;
    if (!token_.empty()) return later([this] { reportSession("login", token_); });
    if (!config_.testUser.empty() || !keptUser().empty()) {
      const std::string user = !config_.testUser.empty() ? config_.testUser : keptUser();
      return listUsers([this, user](auto users) { pickNamed(user, users); });
    }
    if (config_.keep) {
      if (auto kept = config_.keep->get(kKeptTokenKey)) return checkAccount(*kept);
    }
    openSheet();
  }

  void request(const std::string& path, const std::string& method,
               const FacebookParams& params) override {
    const bool sent = graph(path, method, params, [this, method](const Response& r) {
      if (r.isError)
        std::fprintf(stdout, "Facebook: %s %s failed: %s\n", method.c_str(),
                     withoutQuery(r.url).c_str(), problemOf(r).c_str());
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
    ++attempt_;
    token_.clear();
    forgetKept();
    later([this] { reportSession("logout", ""); });
  }

  std::string graphBase() const override { return config_.graphBase; }

 private:
  using Users = std::vector<TestUser>;

  void openSheet() {
    sheet_ = std::make_unique<FacebookSheet>(stage_, "Play Quillora",
                                             "Sign in with your player on this game server, or "
                                             "make one. Quillora asks for your name and friends.");
    sheet_->onCancel([this] {
      sheet_.reset();
      reportSession("loginCancelled", "");
    });
    loadUsers();
  }

  // The account choices at once; the test users (a development server's) once they are listed,
  // unless the person is typing into a form by then: they show when the form goes "Back".
  void loadUsers() {
    inForm_ = false;
    listed_ = false;
    sheet_->showChoices(accountChoices(), "Loading test users...");
    listUsers([this](std::optional<Users> users) {
      users_ = users;
      listed_ = true;
      if (!inForm_) fillSheet(users);
    });
  }

  std::vector<FacebookSheet::Choice> accountChoices() {
    return {{"Sign in", [this] { showAccountForm(false); }},
            {"Create a player", [this] { showAccountForm(true); }}};
  }

  void fillSheet(const std::optional<Users>& users) {
    if (!sheet_) return;
    inForm_ = false;
    std::vector<FacebookSheet::Choice> choices = accountChoices();
    if (!users) {
      choices.push_back({"Retry", [this] { loadUsers(); }});
      return sheet_->showChoices(choices, kUnreachable);
    }
    for (const TestUser& user : *users) {
      choices.push_back({"Continue as " + (user.name.empty() ? user.shortName : user.name),
                         [this, user] { signIn(user); }});
    }
    sheet_->showChoices(choices);
  }

  // The name and password of a player, to sign in or to make the player.
  void showAccountForm(bool creating, const std::string& message = "") {
    if (!sheet_) return;
    inForm_ = true;
    sheet_->showForm(
        {{"Name"}, {"Password", true}},
        {{creating ? "Create a player" : "Sign in", [this, creating] { submitAccount(creating); }},
         {"Back",
          [this] {
            if (listed_) return fillSheet(users_);
            inForm_ = false;
            sheet_->showChoices(accountChoices(), "Loading test users...");
          },
          false}},
        message);
  }

  void submitAccount(bool creating) {
    const std::string name = sheet_->fieldText(0), password = sheet_->fieldText(1);
    if (name.empty()) return showAccountForm(creating, "Type your player's name.");
    if (password.empty()) return showAccountForm(creating, "Type your password.");
    showAccountForm(creating, creating ? "Making your player..." : "Signing in...");
    RequestParams options;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    options.body = "name=" + formEncode(name) + "&password=" + formEncode(password);
    const int attempt = attempt_;
    send(config_.graphBase + (creating ? "accounts" : "accounts/signin"), "POST", options,
         [this, attempt, creating](const Response& r) {
           if (attempt != attempt_ || !sheet_) return;
           const auto reply = r.isError ? std::nullopt : readJsonObject(r.body);
           if (r.status == 200 && reply && !stringField(*reply, "access_token").empty()) {
             return signInAccount(stringField(*reply, "name"), stringField(*reply, "access_token"));
           }
           std::string message;
           if (reply && reply->contains("error") && (*reply)["error"].is_object())
             message = stringField((*reply)["error"], "message");
           if (message.empty()) {
             std::fprintf(stdout, "Facebook: cannot sign in at %s: %s\n",
                          withoutQuery(r.url).c_str(), problemOf(r).c_str());
             message = kUnreachable;
           }
           if (r.status == 401) sheet_->setFieldText(1, "");
           showAccountForm(creating, message);
         });
  }

  void signInAccount(const std::string& name, const std::string& token) {
    sheet_.reset();
    token_ = token;
    if (config_.keep) {
      config_.keep->erase(kKeptUserKey);
      config_.keep->set(kKeptTokenKey, token);
      config_.keep->set(kKeptNameKey, name);
    }
    if (config_.onSignedIn) config_.onSignedIn(name);
    reportSession("login", token_);
  }

  // A kept account's token, asked about before it is used: one revoked or lapsed lets the
  // person sign in again.
  void checkAccount(const std::string& token) {
    RequestParams options;
    options.headers = {{"Authorization", "Bearer " + token}};
    const int attempt = attempt_;
    send(config_.graphBase + "me?fields=id,name", "GET", options,
         [this, attempt, token](const Response& r) {
           if (attempt != attempt_) return;
           if (!r.isError && r.status == 200) {
             const auto reply = readJsonObject(r.body);
             return signInAccount(reply ? stringField(*reply, "name") : "", token);
           }
           if (!r.isError && r.status >= 400 && r.status < 500) {
             forgetKept();
             return openSheet();
           }
           std::fprintf(stdout, "Facebook: cannot check the kept sign-in at %s: %s\n",
                        withoutQuery(r.url).c_str(), problemOf(r).c_str());
           reportSession("loginFailed", "", true);
         });
  }

  void forgetKept() {
    if (!config_.keep) return;
    for (const char* key : {kKeptUserKey, kKeptTokenKey, kKeptNameKey}) config_.keep->erase(key);
  }

  void pickNamed(const std::string& name, const std::optional<Users>& users) {
    if (!users) return reportSession("loginFailed", "", true);
    for (const TestUser& user : *users)
      if (user.shortName == name) return signIn(user);
    std::fprintf(stdout, "Facebook: no test user named %s\n", name.c_str());
    openSheet();
  }

  void signIn(const TestUser& user) {
    sheet_.reset();
    token_ = user.token;
    if (config_.keep && !user.shortName.empty()) {
      forgetKept();
      config_.keep->set(kKeptUserKey, user.shortName);
    }
    if (config_.onSignedIn) config_.onSignedIn(user.name.empty() ? user.shortName : user.name);
    reportSession("login", token_);
  }

  std::string keptUser() const {
    if (!config_.keep) return "";
    return config_.keep->get(kKeptUserKey).value_or("");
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
    const int attempt = attempt_;
    send(config_.graphBase + "dev/test-users", "GET", options,
         [this, attempt, done = std::move(done)](const Response& r) {
           if (attempt != attempt_) return;
           auto users = decodeUsers(r);
           if (!users)
             std::fprintf(stdout, "Facebook: cannot list the test users at %s: %s\n",
                          withoutQuery(r.url).c_str(), problemOf(r).c_str());
           done(users);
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
  std::optional<Users> users_;  // the sheet's latest listing of test users
  bool listed_ = false;         // users_ is the answer to the latest listing
  bool inForm_ = false;         // the sheet shows the name and password form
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
