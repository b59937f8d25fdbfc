// The feed and app-request dialogs of the desktop plug-in: sheets that post to the Graph and
// report how they ended as one "dialog" event.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "facebook_sheet.h"
#include "platform/facebook.h"
#include "platform/net.h"

namespace platform {

class FacebookDialogs {
 public:
  // A Graph request with the session's token; false when it cannot be sent (no session).
  using Graph =
      std::function<bool(const std::string& path, const std::string& method,
                         const FacebookParams& params, std::function<void(const Response&)> done)>;
  using Report = std::function<void(const FacebookEvent&)>;

  FacebookDialogs(Stage& stage, Graph graph, Report report)
      : stage_(stage), graph_(std::move(graph)), report_(std::move(report)) {}

  // "feed" or "apprequests"; false for any other kind. A dialog still open is closed unfinished.
  bool show(const std::string& kind, const FacebookParams& params);

 private:
  void showFeed(const FacebookParams& params);
  void showAppRequests(const FacebookParams& params);
  void listFriends(const std::string& message);
  // Posts, then closes the sheet and reports the reply.
  void post(const std::string& path, const FacebookParams& fields);
  void finish(bool completed, const Response* reply);

  Stage& stage_;
  Graph graph_;
  Report report_;
  std::unique_ptr<FacebookSheet> sheet_;
  int generation_ = 0;  // replies for a dialog that was replaced are dropped
};

}  // namespace platform
