#include "scenes/opponent_search.h"

#include "api/protocol.h"
#include "api/records.h"
#include "globals.h"
#include "scenes/notice_request.h"
#include "scenes/scene_names.h"

void OpponentSearch::start(const std::function<platform::RequestId(platform::Listener)>& send) {
  if (creating_) return;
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
  creating_ = true;
  create(opponent, 1);
}

void OpponentSearch::create(const api::Opponent& opponent, int repeats) {
  api::createSession(globals.player_id, globals.chosentopic.value_or(""), opponent,
                     [this, search = latest_, opponent, repeats](const platform::Response& r) {
                       // Whatever the answer, the list may hold the session now (a reply lost
                       // on the way back): a menu that fetched it without it fetches it again.
                       markSessionsChanged();
                       if (search != latest_) return;
                       // With no answer the server may have made it all the same. Asking once
                       // more tells: the server answers the same creation, asked for again
                       // moments later, with the session it made, and makes no second one.
                       if (r.isError && repeats > 0) return create(opponent, repeats - 1);
                       created(r, opponent.name);
                     });
}

void OpponentSearch::created(const platform::Response& reply, const std::string& opponentName) {
  creating_ = false;
  const bool made = !reply.isError && reply.status < 400 && api::decodeNewSession(reply.body);
  requestNotice(made ? play::sessionStarted(opponentName) : play::sessionNotStarted());
  screen_.scenes().gotoScene(scene::alert);
}
