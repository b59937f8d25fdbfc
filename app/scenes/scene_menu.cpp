// The main menu: the player's game sessions, "New Game", the coin and bomb counters and the shop.
// Every showing checks the connection first; the sessions list is fetched only when it may be
// stale, every 30 seconds for the rest of the run whatever screen shows, and at once when it
// changes on the server while the menu shows.
#include <iterator>
#include <set>
#include <string>

#include "api/inventory.h"
#include "api/pictures.h"
#include "api/protocol.h"
#include "globals.h"
#include "log.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
#include "play/server_advice.h"
#include "play/session_rows.h"
#include "scenes/furniture.h"
#include "scenes/menu_alerts.h"
#include "scenes/scene_names.h"
#include "scenes/shop_parent.h"
#include "services.h"
#include "startup/startup.h"
#include "storage/storage.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Response;
using platform::TableRow;

constexpr double kRowHeight = furniture::kListRowHeight, kListTop = 96;
constexpr double kBarTop = 438;
constexpr double kScrollTop = 46;  // below the corner buttons
// The bottom bar: the coin and bomb pictures, their counters, and "SHOP" at the right edge.
constexpr double kBarIcon = 26, kBarText = 18, kBarMargin = 10;
constexpr double kShopWidth = 100, kShopHeight = 34;
constexpr int kRefreshMs = 30000, kThumbRetryMs = 1000;
constexpr long long kStaleSeconds = 60;
constexpr const char* kNoConnection =
    "Please check your internet connection, we seem to be having problems!";
constexpr const char* kQuitTitle = "Quit Quillora?";
constexpr const char* kTheirTurn = "Their Turn";
constexpr double kHeadingSize = 20;
constexpr const char* kListFailed = "Your games could not be loaded. Trying again shortly.";
// A game's row swiped to the left offers to end the game; a game ended by mistake cannot be had
// back, so the player is asked first.
constexpr const char* kRemoveGame = "Remove game";
constexpr const char* kRemoveTitle = "Remove this game?";
constexpr const char* kRemoveNotDone = "The game could not be removed";
// The label at 15 points, with room inside the pill's rounded ends.
constexpr double kRemoveWidth = 128, kRemoveHeight = 36, kRemoveText = 15;

long long now() {
  return services.timers->nowSeconds();
}

void resetParams() {
  globals.params = RequestOptions{globals.authheads, std::nullopt};
}

// A drawing not sent yet is kept while its session still waits for it: a session that has gone
// from the list, or moved on (the drawing reached the server though its reply was lost), drops it.
void dropEndedDrawings(const std::vector<api::GameSession>& sessions) {
  std::vector<std::string> drawing;
  for (const auto& session : sessions) {
    const auto iam = play::seatOf(globals.player_id, session.player1_id, session.player2_id);
    if (iam && play::rowText(session.status, *iam, "").forward == "1")
      drawing.push_back(session.id);
  }
  keepUnsentDrawings(drawing);
}

std::optional<std::string> field(const TableRow& row, const char* key) {
  auto found = row.fields.find(key);
  if (found == row.fields.end()) return std::nullopt;
  return found->second;
}

class MenuScene final : public platform::Scene, public ShopParent {
 public:
  void onFirstLoad() override {
    globals.contentset = 0;
    scenes().removeHidden();
  }

  void create(Group& view, const platform::SceneParams&) override {
    globals.timebegan = now();
    furniture::background(view);
    settingsButton(view);
    furniture::shareButton(view);

    scroll_ = view.insert(platform::ScrollView::create({.x = 0,
                                                        .y = kScrollTop,
                                                        .height = kBarTop - kScrollTop,
                                                        .horizontalScroll = false,
                                                        .name = "menuscroll"}));
    auto& content = scroll_->content();
    newGame_ = furniture::gameButton(content, {.label = "New Game", .y = 6, .onRelease = [this] {
                                                 scenes().gotoScene(scene::topic);
                                               }});
    newGame_->setVisible(false);
    furniture::text(content, "Your Turn",
                    {.y = 62,
                     .size = kHeadingSize,
                     .wrapWidth = platform::kContentWidth,
                     .align = platform::Align::Center});
    list_ = content.insert(platform::TableView::create(
        {.y = kListTop,
         .fitsRows = true,  // the scroll area does the scrolling
         .name = "sessions",
         .onRowRender = [this](const TableRow& row, std::size_t,
                               Group& rowView) { drawRow(row, rowView); },
         .onRowTouch = [this](const platform::RowTouchEvent& event) { rowTouched(event); }}));
    fitContent();

    bottomBar(view);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase == Phase::Did) {
      // A player looking at the list sees a turn that a notification brings at once, not at the
      // next refresh up to half a minute later; and an accepted challenge, which only the
      // alerts tell of, with it.
      globals.sessionsChangedListener = bound([this] {
        refreshBoard();
        fetchAlerts();
      });
      return;
    }
    resetParams();
    if (!refresher_) {
      refresher_ = services.timers->every(kRefreshMs, [this] { refreshBoard(); });
    }
    api::checkConnection([this](const Response& reply) { connectionChecked(reply); });
    // One "Loading..." row however often the menu shows while the server is away; the next
    // list that arrives takes it away.
    if ((globals.contentset == 0 || globals.contentchanged == 1) && !loadingShown_) {
      list_->insertRow({.height = kRowHeight, .fields = {{"linetext", "Loading..."}}});
      loadingShown_ = true;
      fitContent();
    }
    setBombCounter(globals.bombcount);
    if (globals.updatecoins == 1) {
      if (globals.coincount) setCoinCounter(*globals.coincount);
      globals.updatecoins = 0;
    }
    // After the "Loading..." row on purpose: a fetch due only to age keeps the list in place.
    if (!globals.timebegan || now() - *globals.timebegan > kStaleSeconds) {
      globals.contentchanged = 1;
      globals.timebegan = now();
    }
  }

  void hide(Phase phase) override {
    if (phase == Phase::Will) globals.sessionsChangedListener = nullptr;
  }

  void destroy() override {
    alerts_.clear();
    scroll_.reset();
    newGame_.reset();
    list_.reset();
    coins_.reset();
    bombs_.reset();
    removal_.reset();
    loadingShown_ = false;
  }

  // A challenge panel goes first. On the bare list a phone's key goes on to the system, which
  // leaves the app; a desktop window has no home key, so its player is asked before the game ends.
  bool backPressed() override {
    if (alerts_.showing()) {
      pressedmenu = 0;
      alerts_.dismiss();
    } else if (services.platformName != "android") {
      pressedmenu = 0;
      services.alerts->show(kQuitTitle, "", {"Quit", "Cancel"}, [](int index) {
        if (index == 1 && services.quit) services.quit();
      });
    }
    return true;
  }

  // The coin shop's calls when it closes over the menu.
  void restoreDisplay() override { suppressRelease_ = true; }
  void setBombCounter(int count) override { bombs_->setText(std::to_string(count)); }
  void setCoinCounter(int count) override { coins_->setText(std::to_string(count)); }

 private:
  void settingsButton(Group& view) {
    platform::ButtonOptions options;
    options.x = 8;
    options.y = 6;
    options.width = 36;
    options.height = 36;
    options.defaultFile = "images/settingsButton.png";
    options.name = "images/settingsButton.png";
    options.onRelease = [this](const platform::TouchEvent&) {
      furniture::playSound("clickSound");
      scenes().gotoScene(scene::settings);
    };
    view.insert(platform::Button::create(*services.files, std::move(options)));
  }

  void bottomBar(Group& view) {
    auto bar = view.insert(platform::RectShape::create(0, kBarTop, platform::kContentWidth,
                                                       platform::kContentHeight - kBarTop));
    bar->setFillColor(platform::Color::rgb(0.93, 0.88, 0.78, 0.9));
    const double middle = kBarTop + (platform::kContentHeight - kBarTop) / 2;
    furniture::picture(view, "images/coins.png", kBarMargin, middle - kBarIcon / 2, kBarIcon,
                       kBarIcon);
    // The last figure the server gave, if any: a rebuilt menu must not show none while the
    // game holds one.
    coins_ = furniture::text(view, globals.coincount ? std::to_string(*globals.coincount) : "",
                             {.x = 42, .y = middle, .size = kBarText});
    coins_->setAnchor(0, 0.5);
    coins_->setName("coincounter");
    furniture::picture(view, "images/bombs.png", 104, middle - kBarIcon / 2, 25, kBarIcon);
    bombs_ = furniture::text(view, std::to_string(globals.bombcount),
                             {.x = 135, .y = middle, .size = kBarText});
    bombs_->setAnchor(0, 0.5);
    bombs_->setName("bombcounter");
    furniture::gameButton(view, {.label = "SHOP",
                                 .x = platform::kContentWidth - kBarMargin - kShopWidth,
                                 .y = middle - kShopHeight / 2,
                                 .width = kShopWidth,
                                 .height = kShopHeight,
                                 .onRelease =
                                     [this] {
                                       if (globals.showingshop == 0)
                                         scenes().showOverlay(scene::store);
                                     },
                                 .clickSound = false});
  }

  // The scroll area holds the button, the heading and every row.
  void fitContent() {
    scroll_->setContentSize(platform::kContentWidth,
                            kListTop + static_cast<double>(list_->rowCount()) * kRowHeight + 8);
  }

  void connectionChecked(const Response& reply) {
    if (reply.isError) {
      if (play::onThisMachine(globals.baseurl))
        services.alerts->show(play::kServerGone, play::serverAdvice(globals.baseurl, true), {"OK"});
      else
        services.alerts->show(kNoConnection, "", {"OK"});
      return;
    }
    resetParams();
    fetchAlerts();
    api::fetchInventory(globals.player_id, [this](const Response& reply) {
      inventory::apply(reply, {bound([this](int n) { setCoinCounter(n); }),
                               bound([this](int n) { setBombCounter(n); })});
    });
    if (globals.contentset == 0) globals.contentchanged = 1;
    if (globals.contentchanged == 1)
      fetchSessions();
    else
      populateSessions(nullptr);
  }

  void fetchAlerts() {
    api::fetchAlerts(globals.player_id, bound([this](const Response& alerts) {
                       alerts_.displayAlerts(alerts, &view());
                     }));
  }

  void refreshBoard() {
    resetParams();
    fetchSessions();
  }

  void fetchSessions() {
    api::fetchSessions(globals.player_id,
                       [this](const Response& reply) { populateSessions(&reply); });
  }

  // Takes a sessions reply, or with none rebuilds from `menucontent` without a request. The
  // session state follows every reply; the rows only while the menu has its view. Only a reply
  // that decodes replaces the list: after a failed one the last good list stays on screen, and
  // `contentchanged` stays 1 so the next showing asks again.
  void populateSessions(const Response* reply) {
    globals.contentchanged = 1;
    if (reply) {
      auto sessions = api::decodeSessions(reply->body);
      if (!sessions) return sessionsFailed(*reply, sessions.refusal());
      dropEndedDrawings(*sessions);
      globals.menucontent = std::move(*sessions);
    }
    if (globals.menucontent) {
      globals.contentset = 1;
      globals.contentchanged = 0;
    }
    if (hasView()) listSessions();
  }

  void sessionsFailed(const Response& reply, const api::Refusal& why) {
    logLine("sessions list not read: " +
            (reply.isError ? std::string("no reply")
                           : "status " + std::to_string(reply.status) + ", " + why.text()));
    if (!hasView() || (globals.menucontent && !loadingShown_)) return;  // the rows stay as shown
    if (globals.menucontent) return listSessions();
    newGame_->setVisible(true);
    list_->deleteAllRows();
    loadingShown_ = false;
    addRow({{"linetext", kListFailed}});
    fitContent();
  }

  using Fields = std::map<std::string, std::string>;  // a row's

  void listSessions() {
    newGame_->setVisible(true);
    if (!globals.menucontent) {
      list_->deleteAllRows();
      loadingShown_ = false;
      return fitContent();
    }
    const auto& sessions = *globals.menucontent;
    std::vector<Fields> rows;
    if (sessions.empty()) rows.push_back({{"linetext", "No game sessions in play"}});
    const auto several = play::opponentsOfSeveralGames(sessions, globals.player_id);
    std::set<std::string> fetching;  // sessions with one opponent share one thumbnail
    std::vector<Fields> theirs;      // the rows of the opponents' turns, under their own heading
    for (const auto& session : sessions) {
      if (session.status == "0") continue;
      const auto iam = play::seatOf(globals.player_id, session.player1_id, session.player2_id);
      if (!iam) continue;
      const api::SessionPlayer& opponent = *iam == 1 ? session.player2 : session.player1;
      const play::RowText text =
          play::rowText(session.status, *iam, play::clipped(opponent.name, play::kNameChars));
      if (fetching.insert(opponent.id).second)
        api::queueOpponentThumbnail(opponent.id, opponent.image, [](const Response& done) {
          if (done.isError)
            logLine("Network error - download failed");
          else
            traceLine("downloaded " + done.fileName);
        });
      std::map<std::string, std::string> fields = {
          {"linetext", text.linetext},     {"iam", std::to_string(*iam)},
          {"opponent", opponent.name},     {"opponentid", opponent.id},
          {"opponentpic", opponent.image}, {"imageurl", api::opponentPictureName(opponent.id)},
          {"topic", session.category.id},  {"id", session.id}};
      if (!text.forward.empty()) fields["forward"] = text.forward;
      if (several.count(opponent.id)) fields["topicname"] = session.category.name;
      (text.forward.empty() ? theirs : rows).push_back(std::move(fields));
    }
    if (!theirs.empty()) {
      rows.push_back({{"linetext", kTheirTurn}, {"heading", "1"}});
      std::move(theirs.begin(), theirs.end(), std::back_inserter(rows));
    }
    showRows(std::move(rows));
  }

  // The refresh every 30 seconds mostly brings the list as it was: rows that read as before and
  // show their picture keep their views, and only the others are drawn again (a picture that was
  // not there when its row was drawn is looked for again). A list of another length is built
  // anew.
  void showRows(std::vector<Fields> rows) {
    if (loadingShown_ || list_->rowCount() != rows.size()) {
      list_->deleteAllRows();
      loadingShown_ = false;
      for (auto& fields : rows) addRow(std::move(fields));
      return fitContent();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // A row out of view is not drawn for the comparison: it draws itself as it comes into view.
      const bool same =
          list_->row(i).fields == rows[i] &&
          (!rows[i].count("imageurl") || !list_->rowShown(i) || showsPicture(list_->rowView(i)));
      if (!same) list_->updateRow(i, std::move(rows[i]));
    }
  }

  static bool showsPicture(const Group& rowView) {
    for (const auto& child : rowView.children())
      if (child->name() == "thumbnail") return true;
    return false;
  }

  void addRow(Fields fields) {
    list_->insertRow({.height = kRowHeight, .fields = std::move(fields)});
  }

  void drawRow(const TableRow& row, Group& rowView) {
    if (field(row, "heading")) return sectionHeading(rowView, field(row, "linetext").value_or(""));
    furniture::listRow(rowView, field(row, "linetext").value_or(""),
                       field(row, "topicname").value_or(""));
    auto file = field(row, "imageurl");
    if (!file) return;  // a placeholder row
    api::pictureShown(*file);
    furniture::listRowPicture(rowView, *file, "thumbnail", kThumbRetryMs);
  }

  // As the list's own heading, "Your Turn", over the rows that follow it.
  static void sectionHeading(Group& rowView, const std::string& text) {
    auto heading = furniture::text(rowView, text,
                                   {.y = kRowHeight / 2,
                                    .size = kHeadingSize,
                                    .wrapWidth = platform::kContentWidth,
                                    .align = platform::Align::Center});
    heading->setAnchor(0, 0.5);
  }

  void rowTouched(const platform::RowTouchEvent& event) {
    if (field(event.row, "heading")) return;  // a heading opens nothing, nor can it be removed
    if (event.phase == platform::RowPhase::SwipeLeft) return offerRemoval(event.row, event.view);
    if (event.phase == platform::RowPhase::SwipeRight) return withdrawRemoval();
    const bool reacts = event.phase == platform::RowPhase::Tap ||
                        (event.phase == platform::RowPhase::Release && !suppressRelease_);
    if (!reacts) return;
    const TableRow& row = event.row;
    globals.insession = field(row, "id");
    auto iam = field(row, "iam");
    globals.iam = iam ? std::optional<int>(std::stoi(*iam)) : std::nullopt;
    globals.playingwith = field(row, "opponent");
    globals.chosentopic = field(row, "topic");
    globals.opponentpic = field(row, "opponentpic");
    globals.opponentid = field(row, "opponentid");
    const auto forward = field(row, "forward");
    if (forward == "2")
      scenes().gotoScene(scene::guess);
    else if (forward == "1")
      scenes().gotoScene(scene::game);
  }

  // "Remove game" over the right of one row at a time, until another row is swiped or this one
  // is swiped back. Placeholder rows have no game to remove.
  void offerRemoval(const TableRow& row, Group& rowView) {
    withdrawRemoval();
    const auto id = field(row, "id");
    if (!id) return;
    removal_ = furniture::gameButton(
        rowView, {.label = kRemoveGame,
                  .x = platform::kContentWidth - kBarMargin - kRemoveWidth,
                  .y = (kRowHeight - kRemoveHeight) / 2,
                  .width = kRemoveWidth,
                  .height = kRemoveHeight,
                  .fontSize = kRemoveText,
                  .onRelease = [this, session = *id, name = field(row, "opponent").value_or("")] {
                    confirmRemoval(session, name);
                  }});
    removal_->setName("removegame");
  }

  void withdrawRemoval() {
    if (removal_) removal_->removeSelf();
    removal_.reset();
  }

  void confirmRemoval(const std::string& session, const std::string& name) {
    services.alerts->show(kRemoveTitle,
                          "Your game with " + play::clipped(name, play::kNameChars) +
                              " ends for both of you, and cannot be played on.",
                          {kRemoveGame, "Cancel"}, [this, session](int index) {
                            withdrawRemoval();
                            if (index == 1)
                              api::removeGame(session, [this, session](const Response& reply) {
                                gameRemoved(session, reply);
                              });
                          });
  }

  // A game already gone (removed by the other player, or ended by time) is as good as removed.
  // The list follows at once, without a request; the session state follows whether or not the
  // menu still shows.
  void gameRemoved(const std::string& session, const Response& reply) {
    const bool gone =
        !reply.isError && ((reply.status >= 200 && reply.status < 300) || reply.status == 404);
    if (!gone) {
      if (reply.status != 429)
        services.alerts->show(kRemoveNotDone, "Please try again in a moment.", {"OK"});
      return;
    }
    if (globals.menucontent) {
      std::erase_if(*globals.menucontent,
                    [&](const api::GameSession& listed) { return listed.id == session; });
      dropEndedDrawings(*globals.menucontent);
    }
    if (hasView()) listSessions();
  }

  // Module state: lives for the run, beyond the view.
  platform::TimerId refresher_ = 0;
  bool suppressRelease_ = false;
  menu::ChallengeAlerts alerts_;

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<platform::Button> newGame_;
  std::shared_ptr<platform::TableView> list_;
  std::shared_ptr<platform::Text> coins_, bombs_;
  std::shared_ptr<platform::Button> removal_;  // "Remove game" on a swiped row
  bool loadingShown_ = false;                  // a "Loading..." row waits for the next list
};

}  // namespace

QUILLORA_SCENE(scene::menu, MenuScene);
