// The Facebook plug-in: sign-in, Graph requests and the share dialogs, all reported to one
// listener.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct FacebookEvent {
  std::string name = "fbconnect";
  std::string type;      // "session", "request" or "dialog"
  std::string phase;     // sessions: "login", "loginFailed", "loginCancelled", "logout"
  std::string token;     // the access token, on "login"
  std::string response;  // the reply text of a request or dialog
  bool isError = false;
  bool didComplete = false;  // dialogs: the person finished it rather than closing it
};

using FacebookListener = std::function<void(const FacebookEvent&)>;
using FacebookParams = std::map<std::string, std::string>;

class Facebook {
 public:
  virtual ~Facebook() = default;
  // Every event of login, request and showDialog goes to this listener.
  virtual void setListener(FacebookListener listener) = 0;
  virtual void login(const std::string& appId, const std::vector<std::string>& permissions) = 0;
  // A Graph API request: `path` such as "me/" or "me/friends", with its query parameters.
  virtual void request(const std::string& path, const std::string& method,
                       const FacebookParams& params) = 0;
  // "feed" or "apprequests".
  virtual void showDialog(const std::string& kind, const FacebookParams& params) = 0;
  virtual void logout() = 0;
};

}  // namespace platform
