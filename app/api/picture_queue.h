// The pictures of the lists (opponents' thumbnails on the menu, friends' pictures to invite) are
// downloaded a few at a time rather than all at once: a list of 5,000 friends holds
// kPicturesAtOnce connections, not 5,000. The pictures of rows that have been drawn go first, in
// the order they were drawn; the others follow in the order they were asked for.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net.h"

namespace api {

inline constexpr std::size_t kPicturesAtOnce = 4;

class PictureQueue {
 public:
  // Starts one picture's download, with the listener to call when it ends.
  using Start = std::function<platform::RequestId(platform::Listener)>;

  // Queues the picture `fileName` of `list`; one queued or on its way already only takes `done`
  // among its listeners. Each listener hears once, when the download ends.
  void fetch(const std::string& fileName, const std::string& list, Start start,
             platform::Listener done);
  // A row showing `fileName` was drawn: the picture goes ahead of those not drawn yet.
  void shown(const std::string& fileName);
  // `done` hears when the picture `fileName`, queued or on its way, has come (or failed); false,
  // and nothing is kept, when no such picture is asked for.
  bool listen(const std::string& fileName, platform::Listener done);
  // The pictures of `list` not started yet are forgotten, their listeners unheard: the screen
  // that asked for them has been left.
  void dropWaiting(const std::string& list);

  std::size_t running() const { return running_.size(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    std::string fileName, list;
    Start start;
    std::vector<platform::Listener> done;
    bool shown = false;
  };
  void startNext();
  void finished(const std::string& fileName, const platform::Response& response);

  // The shown ones first (the first shownCount_), then the others; found by file name in `where_`.
  std::list<Waiting> waiting_;
  std::size_t shownCount_ = 0;
  std::unordered_map<std::string, std::list<Waiting>::iterator> where_;
  std::map<std::string, std::vector<platform::Listener>> running_;
};

}  // namespace api
