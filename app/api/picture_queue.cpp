/*
 * Holds picture downloads back so that no more than kPicturesAtOnce run together, starting the
 * next as one ends. A file name is in waiting_ or in running_, never in both, so a second request
 * for it only adds a listener. Control goes from fetch to startNext, then to finished, which frees
 * the slot and calls startNext again. Whatever takes an entry out of waiting_ must also erase it
 * from where_ and, if it was shown, lower shownCount_.
 */
#include "api/picture_queue.h"

#include <iterator>
#include <utility>

namespace api {

void PictureQueue::fetch(const std::string& fileName, const std::string& list, Start start,
                         platform::Listener done) {
  if (auto on = running_.find(fileName); on != running_.end()) {
    if (done) on->second.push_back(std::move(done));
    return;
  }
  if (auto queued = where_.find(fileName); queued != where_.end()) {
    if (done) queued->second->done.push_back(std::move(done));
    return;
  }
  Waiting entry{fileName, list, std::move(start), {}, false};
  if (done) entry.done.push_back(std::move(done));
  where_[fileName] = waiting_.insert(waiting_.end(), std::move(entry));
  startNext();
}

bool PictureQueue::listen(const std::string& fileName, platform::Listener done) {
  if (auto on = running_.find(fileName); on != running_.end()) {
    on->second.push_back(std::move(done));
    return true;
  }
  if (auto queued = where_.find(fileName); queued != where_.end()) {
    queued->second->done.push_back(std::move(done));
    return true;
  }
  return false;
}

void PictureQueue::shown(const std::string& fileName) {
  auto queued = where_.find(fileName);
  if (queued == where_.end() || queued->second->shown) return;  // on its way, or not asked for
  // After the last shown one: those not shown follow it.
  auto it = queued->second;
  it->shown = true;
  // With A shown and B and C not, showing C moves it to index 1: A, C, B. The count goes up only
  // afterwards, since the old value is the index.
  waiting_.splice(std::next(waiting_.begin(), static_cast<std::ptrdiff_t>(shownCount_)), waiting_,
                  it);
  ++shownCount_;
}

void PictureQueue::dropWaiting(const std::string& list) {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->list != list) {
      ++it;
      continue;
    }
    if (it->shown) --shownCount_;
    where_.erase(it->fileName);
    it = waiting_.erase(it);
  }
}

void PictureQueue::startNext() {
  while (running_.size() < kPicturesAtOnce && !waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    where_.erase(next.fileName);
    if (next.shown) --shownCount_;
    // Entered before start runs, so that a reply arriving at once finds its listeners.
    running_[next.fileName] = std::move(next.done);
    const std::string fileName = next.fileName;
    next.start(
        [this, fileName](const platform::Response& response) { finished(fileName, response); });
  }
}

void PictureQueue::finished(const std::string& fileName, const platform::Response& response) {
  auto on = running_.find(fileName);
  if (on == running_.end()) return;
  const auto listeners = std::move(on->second);
  // Erased before the listeners run: one that asks for the same file again queues a new download
  // instead of joining the ended one.
  running_.erase(on);
  // Its listeners may ask for more pictures; those come after the next ones started here.
  startNext();
  for (const auto& done : listeners) done(response);
}

}  // namespace api
