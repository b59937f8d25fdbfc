// The Facebook plug-in: sign-in, Graph requests and the share dialogs, all reported to one
// listener.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Files;
class Network;
class Stage;

struct FacebookEvent {
  std::string name = "fbconnect";
  std::string type;      // "session", "request" or "dialog"
  std::string phase;     // sessions: "login", "loginFailed", "loginCancelled", "logout"
  std::string token;     // the access token, on "login"
  std::string response;  // the reply text of a request or dialog
  bool isError = false;
  bool didComplete = false;  // dialogs: the person finished it rather than closing it

  static FacebookEvent session(const std::string& phase, const std::string& token = "",
                               bool isError = false);
  static FacebookEvent request(const std::string& response, bool isError);
};

using FacebookListener = std::function<void(const FacebookEvent&)>;
using FacebookParams = std::map<std::string, std::string>;

class Facebook {
 public:
  virtual ~Facebook() = default;
  // Every event of login, request and showDialog goes to this listener.
  virtual void setListener(FacebookListener listener) = 0;
  virtual void login(const std::string& appId, const std::vector<std::string>& permissions) = 0;
  // A Graph API request: `path` such as "me/" or "me/friends", with its query parameters (the
  // form body for a POST).
  virtual void request(const std::string& path, const std::string& method,
                       const FacebookParams& params) = 0;
  // "feed" or "apprequests".
  virtual void showDialog(const std::string& kind, const FacebookParams& params) = 0;
  virtual void logout() = 0;
  // Where the Graph lives, ending in "/": public profile pictures are "{graphBase}{id}/picture".
  virtual std::string graphBase() const = 0;
};

struct DesktopFacebookConfig {
  std::string graphBase = {};  // ending in "/"
  // "{app id}|{app secret}": lists the Graph stand-in's test users. Sent as a header, never logged.
  std::string appToken = {};
  std::string testUser = {};     // a test user's short name (--fb-user): signs in without the sheet
  std::string accessToken = {};  // a real access token: signs in without the sheet, on any Graph
  // Runs `fn` after `ms` on the loop, so that a sign-in never reports inside login() itself.
  // Without it such reports come at once.
  std::function<void(int ms, std::function<void()> fn)> after = {};
  // Where the feed sheet keeps the picture of the post it shows (the temporary folder); none:
  // the sheet shows the post's texts only.
  const Files* files = nullptr;
};

// The desktop plug-in. login() opens a sign-in sheet on the stage's top layer listing the test
// users ("Continue as <name>", "Cancel"), unless the configuration names a user or a token.
// Graph requests go over HTTPS with the session's token in the Authorization header.
std::unique_ptr<Facebook> makeDesktopFacebook(Network& network, Stage& stage,
                                              DesktopFacebookConfig config);

// For tests: records what the app asks for; the test fires the events.
class ScriptedFacebook final : public Facebook {
 public:
  struct Call {
    std::string kind;    // "login", "request", "dialog" or "logout"
    std::string target;  // the app id, the Graph path or the dialog's kind
    std::string method;  // requests only
    FacebookParams params;
    std::vector<std::string> permissions;  // logins only
  };

  void setListener(FacebookListener listener) override { listener_ = std::move(listener); }
  void login(const std::string& appId, const std::vector<std::string>& permissions) override {
    calls_.push_back({"login", appId, "", {}, permissions});
  }
  void request(const std::string& path, const std::string& method,
               const FacebookParams& params) override {
    calls_.push_back({"request", path, method, params, {}});
  }
  void showDialog(const std::string& kind, const FacebookParams& params) override {
    calls_.push_back({"dialog", kind, "", params, {}});
  }
  void logout() override { calls_.push_back({"logout", "", "", {}, {}}); }
  std::string graphBase() const override { return graphBase_; }
  void setGraphBase(std::string base) { graphBase_ = std::move(base); }

  const std::vector<Call>& calls() const { return calls_; }
  // The calls of one kind ("request" ...), in order.
  std::vector<Call> callsOf(const std::string& kind) const;

  void fire(const FacebookEvent& event) {
    if (listener_) listener_(event);
  }
  void fireSession(const std::string& phase, const std::string& token = "", bool isError = false);
  void fireRequest(const std::string& response, bool isError = false);

 private:
  FacebookListener listener_;
  std::vector<Call> calls_;
  std::string graphBase_ = "https://127.0.0.1:8443/graph/";
};

}  // namespace platform
