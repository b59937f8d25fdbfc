// The feed and app-request dialogs of the desktop plug-in: sheets that post to the Graph and
// report how they ended as one "dialog" event.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
  // Fetches a picture from its address into a file; the file, or none when it could not be had.
  using Fetch =
      std::function<void(const std::string& url,
                         std::function<void(const std::optional<std::filesystem::path>&)> done)>;

  // Without `fetch` the feed sheet shows the post's texts only.
  FacebookDialogs(Stage& stage, Graph graph, Report report, Fetch fetch = {})
      : stage_(stage),
        graph_(std::move(graph)),
        report_(std::move(report)),
        fetch_(std::move(fetch)) {}

  // "feed" or "apprequests"; false for any other kind. A dialog still open is closed unfinished.
  bool show(const std::string& kind, const FacebookParams& params);

 private:
  void showFeed(const FacebookParams& params);
  void showAppRequests(const FacebookParams& params);
  void listFriends(const std::string& message);
  // Posts, then reports the reply. With a `posted` text a post the Graph took is said so on the
  // sheet until the player closes it; otherwise the sheet closes at once.
  void post(const std::string& path, const FacebookParams& fields, std::string posted = "");
  // Closes the sheet and reports how the dialog ended, unless that was reported already.
  void finish(bool completed, const Response* reply);
  void report(bool completed, const Response* reply);

  Stage& stage_;
  Graph graph_;
  Report report_;
  Fetch fetch_;
  std::unique_ptr<FacebookSheet> sheet_;
  int generation_ = 0;     // replies for a dialog that was replaced are dropped
  bool reported_ = false;  // the open sheet only says how its dialog ended
};

}  // namespace platform
