#include "scenes/opponent_search.h"

#include "api/protocol.h"
#include "api/records.h"
#include "globals.h"
#include "scenes/notice.h"
#include "scenes/scene_names.h"

void OpponentSearch::start(const std::function<platform::RequestId(platform::Listener)>& send) {
  const int search = ++latest_;
  // The screen lives for the whole run, so the search may refer to it.
  send([this, search](const platform::Response& reply) {
    if (search == latest_) answered(reply);
  });
}

void OpponentSearch::answered(const platform::Response& reply) {
  if (reply.isError) return;
  auto found = api::decodeOpponents(reply.body);
  if (!found) return;
  if (found->empty()) {
    requestNotice(play::noPlayerFound());
    screen_.scenes().gotoScene(scene::alert);
    return;
  }
  const api::Opponent& opponent = found->front();
  if (opponent.id.empty()) return;  // nobody a session could be made with
  globals.randomsname = opponent.name;
  globals.randomsid = opponent.id;
  // The reply is not read: whatever it holds, the list may now hold the new session. A menu
  // that already fetched it without the session fetches it again.
  api::createSession(globals.player_id, globals.chosentopic.value_or(""), opponent,
                     [](const platform::Response&) { markSessionsChanged(); });
  if (when_ == MarkStale::AtOnce) globals.contentchanged = 1;
  requestNotice(play::sessionStarted(opponent.name));
  screen_.scenes().gotoScene(scene::alert);
}
