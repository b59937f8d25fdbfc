// The guess puzzle, the guessing turn: the opponent's drawing of the player, and a board of 13
// letter tiles to spell the celebrity's name with. A bomb places the next right letter; a right
// answer wins 20 coins; a wrong one shows for 3 seconds and clears. Pass or win, the turn ends with
// one request that hands the next drawing to this player, and the game returns to the menu.
//
// Everything below the heading belongs to one visit: made on entry, removed on leaving, and
// replies or timers of an earlier visit change nothing.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/pictures.h"
#include "api/protocol.h"
#include "globals.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/guess_board.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "share.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Rect;
using platform::Response;
using play::GuessBoard;

constexpr double kDrawingSize = 180, kDrawingX = (platform::kContentWidth - kDrawingSize) / 2;
constexpr double kDrawingY = 44;
constexpr double kSlotSize = 28, kSlotPitch = 35;
constexpr double kSlotsX = (platform::kContentWidth - 7 * kSlotPitch - kSlotSize) / 2;
constexpr double kSlotsY = kDrawingY + kDrawingSize + 10;
constexpr double kTileWidth = 40, kTileHeight = 42, kCellPitch = 45;
constexpr double kCellsX = (platform::kContentWidth - 6 * kCellPitch - kTileWidth) / 2;
constexpr double kCellsY = 340;
constexpr int kCellsPerRow = 7;
constexpr double kPanelMargin = 6, kPanelTop = 52;
// The result panels' lines keep clear of the panel's outline.
constexpr double kPanelTextInset = 14;
constexpr int kWrongWaitMs = 3000;

constexpr const char* kReportedTitle = "Content reported";
constexpr const char* kReportedMessage =
    "This image has been reported and our moderators will take a look within 24 hours.";
// The drawing to guess never came.
constexpr const char* kNotLoaded =
    "The drawing could not be loaded. Please try again from the menu.";
// The end of the turn never reached the server: the session keeps its guessing turn.
constexpr const char* kTurnNotSent =
    "Your answer could not be sent. Your turn is still waiting for you on the menu.";

platform::Point cell(int index) {
  return {kCellsX + (index % kCellsPerRow) * kCellPitch,
          kCellsY + (index / kCellsPerRow) * kCellPitch};
}

class GuessScene final : public platform::Scene {
  // Runs `fn` only while this visit lasts and its view exists.
  template <class Fn>
  auto thisVisit(Fn fn) {
    return bound([this, visit = visit_, fn = std::move(fn)](auto&&... args) mutable {
      if (visit == visit_) fn(std::forward<decltype(args)>(args)...);
    });
  }

 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Guess who this is:", 14, 15);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase != Phase::Will) return;
    ++visit_;
    round_ = Round{};
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    api::fetchGuessContent(globals.player_id, globals.insession.value_or(""),
                           thisVisit([this](const Response& reply) { contentArrived(reply); }));
    // The placed characters lie beneath the board: they take the places of hidden slot pictures.
    placed_ = layer();
    board_ = layer();
    report_ = layer();
    passLayer_ = layer();
    passLayer_->setVisible(false);
    winLayer_ = layer();
    addDrawingSpot(board_, {kDrawingX, kDrawingY, kDrawingSize, kDrawingSize});
  }

  // Leaving sends nothing: the session keeps its guessing turn and the menu offers it again.
  void hide(Phase phase) override {
    if (phase != Phase::Will) return;
    ++visit_;
    services.timers->cancel(round_.waitTimer);
    removeLayers();
  }

  void destroy() override { removeLayers(); }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // One visit's puzzle.
  struct Round {
    std::optional<GuessBoard> board;
    std::string displayName;  // the name as received, for the result layers and the share
    std::string contentId, pictureAddress;
    bool drawingReady = false;
    bool over = false;      // the pass or win layer shows
    bool turnSent = false;  // the end of the turn went out: nothing is claimed twice
    platform::TimerId waitTimer = 0;
    std::vector<std::shared_ptr<platform::Image>> slots;
    std::vector<platform::Point> slotCentres;
    std::shared_ptr<platform::RectShape> bombBadge;
    std::shared_ptr<platform::Text> bombCount;
    // Where the drawing goes, in each layer that shows it, once it is on disk.
    std::vector<std::pair<std::weak_ptr<Group>, Rect>> drawingSpots;
  };

  std::shared_ptr<Group> layer() { return view().insert(Group::create()); }

  void removeLayers() {
    for (auto* part : {&placed_, &board_, &report_, &passLayer_, &winLayer_}) {
      if (*part) (*part)->removeSelf();
      part->reset();
    }
    round_ = Round{};
  }

  // A reply that is not a drawing to guess leaves the heading and the top buttons, by which the
  // player leaves. When no reply came at all, a line says so: the player would otherwise wait.
  void contentArrived(const Response& reply) {
    auto content = reply.isError ? std::nullopt : api::decodeGuessContent(reply.body);
    if (!content && reply.isError) {
      furniture::text(*board_, kNotLoaded,
                      {.x = 30,
                       .y = kDrawingY + kDrawingSize / 2,
                       .size = 18,
                       .wrapWidth = platform::kContentWidth - 60,
                       .align = platform::Align::Center});
    }
    if (!content) return;
    round_.contentId = content->id;
    round_.pictureAddress = globals.baseurl + content->link;
    api::downloadServerPicture(round_.pictureAddress, api::kDrawingFile,
                               thisVisit([this](const Response& done) {
                                 if (!done.isError) drawingArrived();
                               }));
    setupGuessing(content->answer);
  }

  void drawingArrived() {
    round_.drawingReady = true;
    for (const auto& [spot, rect] : round_.drawingSpots)
      if (auto target = spot.lock()) placeDrawing(*target, rect);
  }

  void addDrawingSpot(const std::shared_ptr<Group>& target, Rect rect) {
    round_.drawingSpots.emplace_back(target, rect);
    if (round_.drawingReady) placeDrawing(*target, rect);
  }

  static void placeDrawing(Group& target, Rect rect) {
    auto picture = platform::Image::create(*services.files, api::kDrawingFile,
                                           platform::Folder::Temporary, rect.width, rect.height);
    picture->setPosition(rect.x, rect.y);
    picture->setName("drawing");
    // Above a result layer's panel, beneath everything else.
    target.insertAt(std::min<std::size_t>(1, target.size()), picture);
  }

  // The board: the answer slots in rows of 8, the 13 tiles, the bomb, "Pass" and the report.
  void setupGuessing(const std::string& name) {
    round_.displayName = name;
    round_.board.emplace(play::targetOf(name));
    for (const auto& place : play::slotPlaces(name)) {
      const double x = kSlotsX + place.column * kSlotPitch, y = kSlotsY + place.row * kSlotPitch;
      auto slot = furniture::picture(*board_, "images/guessspace.png", x, y, kSlotSize, kSlotSize);
      slot->setName("slot");
      round_.slots.push_back(slot);
      round_.slotCentres.push_back({x + kSlotSize / 2, y + kSlotSize / 2});
    }

    std::string pool = play::tilePool(round_.board->target(), *services.random);
    play::shufflePool(pool, *services.random,
                      static_cast<std::uint32_t>(services.timers->nowSeconds()));
    for (std::size_t i = 0; i < pool.size() && i < play::kTiles; ++i)
      tile(pool[i], cell(static_cast<int>(i)));
    bombButton(cell(static_cast<int>(play::kTiles)));

    furniture::gameButton(*board_, {.label = "Pass", .y = 434, .onRelease = [this] { pass(); }});
    reportControl();
  }

  void tile(char character, platform::Point at) {
    platform::ButtonOptions options;
    options.x = at.x;
    options.y = at.y;
    options.width = kTileWidth;
    options.height = kTileHeight;
    options.defaultFile = "images/letterbg-s.png";
    options.label = std::string(1, character);
    options.font = globals.font.regular;
    options.fontSize = 30;
    options.labelColor = furniture::ink();
    options.name = "tile";
    options.onRelease = [this, character](const platform::TouchEvent&) { guessLetter(character); };
    board_->insert(platform::Button::create(*services.files, std::move(options)));
  }

  void bombButton(platform::Point at) {
    platform::ButtonOptions options;
    options.x = at.x;
    options.y = at.y;
    options.width = kTileWidth;
    options.height = kTileHeight;
    options.defaultFile = "images/bombs.png";
    options.name = "bomb";
    options.onRelease = [this](const platform::TouchEvent&) { useBomb(); };
    board_->insert(platform::Button::create(*services.files, std::move(options)));
    // A badge on the bomb's corner: the cell is the board's last, with no room beside it.
    round_.bombBadge = board_->insert(platform::RectShape::create(0, at.y - 4, 20, 20));
    round_.bombBadge->setFillColor(furniture::ink());
    round_.bombBadge->setCornerRadius(10);
    round_.bombBadge->setName("bombbadge");
    round_.bombCount =
        furniture::text(*board_, "", {.size = 16, .color = platform::Color::white()});
    round_.bombCount->setAnchor(0.5, 0.5);
    round_.bombCount->setName("bombcount");
    showBombCount(globals.bombcount, at.x + kTileWidth + 2);
  }

  // The badge grows to the left with the number, its right edge kept on the screen.
  void showBombCount(int count, std::optional<double> rightEdge = std::nullopt) {
    auto& badge = *round_.bombBadge;
    const double right = rightEdge.value_or(badge.x() + badge.width());
    round_.bombCount->setText(std::to_string(count));
    const double width = std::max(20.0, round_.bombCount->width() + 10);
    badge.setSize(width, 20);
    badge.setX(right - width);
    round_.bombCount->setPosition(right - width / 2, badge.y() + 10);
  }

  // Beside the drawing, over its corner a little: the screen has no more room to its right.
  void reportControl() {
    const double x = platform::kContentWidth - 4 - 70, y = kDrawingY + kDrawingSize - 44;
    auto button = furniture::gameButton(*report_, {.label = "",
                                                   .x = x,
                                                   .y = y,
                                                   .width = 70,
                                                   .height = 40,
                                                   .onRelease = [this] { reportContent(); },
                                                   .clickSound = false});
    button->setName("report");
    // Two lines at 12 points fill the button's face; at 15 they would run over its outline.
    auto words = furniture::text(*report_, "Report content",
                                 {.x = x + 35,
                                  .y = y + 17,  // the middle of the button's face, above its edge
                                  .size = 12,
                                  .wrapWidth = 70,
                                  .align = platform::Align::Center,
                                  .color = platform::Color::white()});
    words->setAnchor(0.5, 0.5);
  }

  void guessLetter(char character) {
    if (round_.board->waiting()) return;
    furniture::playSound("tapSound");
    apply(round_.board->type(character));
  }

  // The count drops at once; the letter comes with the reply, into the slot next at that time.
  void useBomb() {
    if (round_.board->waiting()) return;
    furniture::playSound("tapSound");
    if (globals.bombcount <= 0) return;
    const int left = globals.bombcount - 1;
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    api::updateInventory(globals.player_id, api::kBombs, left,
                         thisVisit([this](const Response& reply) { bombArrived(reply); }));
    showBombCount(left);
    globals.bombcount = left;
  }

  void bombArrived(const Response& reply) {
    if (round_.over) return;
    auto update = reply.isError ? std::nullopt : api::decodeInventoryUpdate(reply.body);
    if (update && !update->value.empty()) apply(round_.board->bomb());
  }

  void apply(const GuessBoard::Move& move) {
    using Result = GuessBoard::Result;
    if (move.result == Result::Ignored || move.result == Result::Kept) return;
    showPlaced(move);
    if (move.result == Result::Right) win();
    if (move.result == Result::Wrong)
      round_.waitTimer = services.timers->after(kWrongWaitMs, thisVisit([this] { endWait(); }));
  }

  void showPlaced(const GuessBoard::Move& move) {
    if (move.slot >= round_.slots.size()) return;
    round_.slots[move.slot]->setVisible(false);
    const auto [x, y] = round_.slotCentres[move.slot];
    auto letter =
        furniture::text(*placed_, std::string(1, move.character), {.x = x, .y = y, .size = 25});
    letter->setAnchor(0.5, 0.5);
    letter->setName("placed");
  }

  // The wrong answer has been on show long enough: empty slots, and another try.
  void endWait() {
    placed_->removeAll();
    for (const auto& slot : round_.slots) slot->setVisible(true);
    for (const auto& move : round_.board->endWait()) apply(move);
  }

  void hidePuzzle() {
    round_.over = true;
    services.timers->cancel(round_.waitTimer);
    for (const auto& part : {board_, report_, placed_, passLayer_, winLayer_})
      part->setVisible(false);
  }

  void pass() {
    hidePuzzle();
    auto& panel = resultPanel(*passLayer_);
    addDrawingSpot(passLayer_, {60, 66, 200, 200});
    double y = stack(*passLayer_, 278,
                     {{"The answer was", 18},
                      {round_.displayName, 26},
                      {"You don't win any coins this time", 18}});
    furniture::gameButton(
        *passLayer_,
        {.label = "OK", .y = y + 10, .onRelease = [this] { endTurn(false); }, .clickSound = false});
    fitPanel(panel, y + 10 + 44);
    passLayer_->setVisible(true);
  }

  void win() {
    furniture::playSound("fanfareSound");
    hidePuzzle();
    auto& panel = resultPanel(*winLayer_);
    addDrawingSpot(winLayer_, {45, 72, 100, 100});
    furniture::picture(*winLayer_, "images/dosh.png", 175, 72, 100, 100);
    double y = stack(
        *winLayer_, 190,
        {{"You correctly guessed", 18}, {round_.displayName, 26}, {"You win 20 gold coins!", 18}});
    y += 14;
    furniture::gameButton(*winLayer_, {.label = "OK",
                                       .x = 22,
                                       .y = y,
                                       .width = 130,
                                       .onRelease = [this] { endTurn(true); },
                                       .clickSound = false});
    furniture::gameButton(*winLayer_,
                          {.label = "Share", .x = 168, .y = y, .width = 130, .onRelease = [this] {
                             share::feed(play::Drawing::OfMe, round_.displayName,
                                         round_.pictureAddress);
                           }});
    fitPanel(panel, y + 44);
    winLayer_->setVisible(true);
  }

  // A filled panel below the top buttons, which stay usable; fitPanel ends it below `bottom`.
  static platform::RectShape& resultPanel(Group& target) {
    auto panel = target.insert(platform::RectShape::create(
        kPanelMargin, kPanelTop, platform::kContentWidth - 2 * kPanelMargin, 0));
    panel->setFillColor(platform::Color::rgb(0.984, 0.957, 0.902));
    panel->setStroke(furniture::ink(), 2);
    panel->setCornerRadius(8);
    return *panel;
  }
  static void fitPanel(platform::RectShape& panel, double bottom) {
    panel.setSize(panel.width(), bottom + 18 - kPanelTop);
  }

  // Centred lines one under the other from `y`, each as high as it wraps; gives the y below them.
  static double stack(Group& target, double y,
                      std::initializer_list<std::pair<std::string, double>> lines) {
    for (const auto& [value, size] : lines) {
      auto line = furniture::text(
          target, value,
          {.x = kPanelMargin + kPanelTextInset,
           .y = y,
           .size = size,
           .wrapWidth = platform::kContentWidth - 2 * (kPanelMargin + kPanelTextInset),
           .align = platform::Align::Center});
      y += line->height() + 6;
    }
    return y;
  }

  // Hands the next drawing to this player, once. When the server took it the player goes on to
  // the menu; when it did not, the notice says that the turn is still open there.
  void endTurn(bool right) {
    if (round_.turnSent) return;
    round_.turnSent = true;
    globals.contentchanged = 1;
    const std::string gsid = globals.insession.value_or("");
    const int iam = globals.iam.value_or(1);
    auto moveOn = thisVisit([this](bool sent) {
      if (sent) return scenes().gotoScene(scene::menu);
      globals.flashtype = "informing";
      globals.flashtext = kTurnNotSent;
      globals.nextaction = "menu";
      scenes().gotoScene(scene::alert);
    });
    auto done = [moveOn](const Response& reply) mutable {
      if (auto coins = reply.isError ? std::nullopt : api::decodeCoins(reply.body)) {
        globals.coincount = static_cast<int>(*coins);
        globals.updatecoins = 1;
      }
      moveOn(!reply.isError && reply.status < 400);
    };
    if (right)
      api::guessRight(gsid, globals.player_id, iam, round_.contentId, std::move(done));
    else
      api::passGuess(gsid, globals.player_id, iam, std::move(done));
  }

  // The confirmation comes whatever the reply, also after leaving; the puzzle goes on.
  void reportContent() {
    api::reportContent(round_.contentId, [](const Response&) {
      services.alerts->show(kReportedTitle, kReportedMessage, {"OK"});
    });
  }

  // Module state.
  int visit_ = 0;
  Round round_;

  // The visit's layers, back to front.
  std::shared_ptr<Group> placed_, board_, report_, passLayer_, winLayer_;
};

}  // namespace

QUILLORA_SCENE(scene::guess, GuessScene);
