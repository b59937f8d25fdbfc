// The guess puzzle, the guessing turn: the opponent's drawing of the player, and a board of 13
// letter tiles to spell the celebrity's name with. A bomb places the next right letter; a right
// answer wins 20 coins; a wrong one shows for 3 seconds and clears. Pass or win, the turn ends with
// one request that hands the next drawing to this player, and the game returns to the menu.
//
// When the drawer's game sent how the drawing was drawn, the puzzle first plays it over the
// player's own picture, as it was drawn (scenes/drawing_replay.h); the tiles work meanwhile. Until
// the record and the picture are both here the drawing shows as it was sent.
//
// Everything below the heading belongs to one visit: made on entry, removed on leaving, and
// replies or timers of an earlier visit change nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/inventory.h"
#include "api/pictures.h"
#include "api/protocol.h"
#include "api/stroke_record.h"
#include "globals.h"
#include "platform/animation.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
#include "play/guess_board.h"
#include "play/guess_bombs.h"
#include "scenes/drawing_replay.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "services.h"
#include "social/facebook_share.h"

namespace {

using platform::Group;
using platform::Phase;
using platform::Rect;
using platform::Response;
using play::GuessBoard;

constexpr double kDrawingSize = 180, kDrawingX = (platform::kContentWidth - kDrawingSize) / 2;
constexpr double kDrawingY = 44;
constexpr double kSlotsY = kDrawingY + kDrawingSize + 10;
constexpr double kTileWidth = 40, kTileHeight = 42, kCellPitch = 45;
constexpr double kCellsX = (platform::kContentWidth - 6 * kCellPitch - kTileWidth) / 2;
constexpr double kCellsY = 340;
// What the slots may take: the screen's width but a margin, and the room above the tiles.
constexpr double kSlotsWidth = platform::kContentWidth - 16, kSlotsHeight = kCellsY - 4 - kSlotsY;
constexpr double kPlacedSize = 25;
constexpr int kCellsPerRow = 7;
constexpr double kPanelMargin = 6, kPanelTop = 52;
// The result panels' lines keep clear of the panel's outline.
constexpr double kPanelTextInset = 14;
// A result panel ends above the screen's foot, so its buttons can always be reached.
constexpr double kPanelFoot = 18, kPanelsBottom = platform::kContentHeight - 2;
constexpr double kButtonHeight = 44;
// A message in place of the board (no drawing, a name too long), clear of the screen's edges.
constexpr double kMessageInset = 30, kMessageSize = 18;
// The result panels' lines: the name larger than what is said around it.
constexpr double kResultText = 18, kResultName = 26;
// "Report content" in the room right of the drawing, a small gap either side, so that it neither
// covers the drawing nor runs off the screen.
constexpr double kReportGap = 3;
constexpr double kReportX = kDrawingX + kDrawingSize + kReportGap;
constexpr double kReportWidth = platform::kContentWidth - kReportGap - kReportX, kReportHeight = 40;
// The replay's "2×" and "Skip", left of the drawing.
constexpr platform::Point kReplayControls{6, kDrawingY + 60};
constexpr double kBadgeSize = 20;        // the bomb count's badge, at its narrowest
constexpr double kWinButtonWidth = 130;  // "OK" and "Share" side by side
constexpr int kWrongWaitMs = 3000;
// The wrong answer's shake: a few fading swings either way, well within the wait.
constexpr int kShakeMs = 500;
constexpr double kShakeWidth = 8, kShakeTurns = 4;
const platform::Color kWrongRed = platform::Color::rgb(0.8, 0.1, 0.1);

constexpr const char* kReportTitle = "Report this drawing?";
constexpr const char* kReportMessage =
    "Our moderators will look at it and remove it if it is offensive.";
constexpr const char* kReportNotSentTitle = "Report not sent";
constexpr const char* kReportNotSentMessage =
    "The game server could not be reached. Please try again.";
constexpr const char* kReportedTitle = "Content reported";
constexpr const char* kReportedMessage =
    "This image has been reported and our moderators will take a look within 24 hours.";
// The drawing to guess never came.
constexpr const char* kNotLoaded =
    "The drawing could not be loaded. Please try again from the menu.";
// A name that even the smallest slots cannot hold: the turn can only be passed.
constexpr const char* kTooLong = "This name is too long to spell here.";
// The end of the turn never reached the server: the session keeps its guessing turn.
constexpr const char* kTurnNotSent =
    "Your answer could not be sent. Your turn is still waiting for you on the menu.";
// The server no longer has the game: the other player removed it (or it ended by itself) while
// this turn was open, so nothing waits on the menu either.
constexpr const char* kGameEnded = "This game has ended: the other player removed it.";

platform::Point cell(int index) {
  return {kCellsX + (index % kCellsPerRow) * kCellPitch,
          kCellsY + (index / kCellsPerRow) * kCellPitch};
}

class GuessScene final : public platform::Scene {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::page(view, "Guess who this is:", 14, 15);
  }

  void show(Phase phase, const platform::SceneParams&) override {
    if (phase != Phase::Will) return;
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

  // Leaving sends nothing more: a win left before its "OK" keeps the guessing turn, which the
  // menu offers again; a pass went to the server when it was made.
  void hide(Phase phase) override {
    if (phase != Phase::Will) return;
    services.timers->cancel(round_.waitTimer);
    removeLayers();
  }

  void destroy() override { removeLayers(); }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

 private:
  // A pass made in this run, by game session: reopening that turn shows it again, and sends it
  // again until the server has taken it, so a pass can never be taken back.
  struct Pass {
    std::string contentId, displayName, pictureAddress;
    bool taken = false;  // the server answered it
  };
  using Passes = std::map<std::string, Pass>;

  // One visit's puzzle.
  struct Round {
    std::optional<GuessBoard> board;
    play::GuessBombs bombs;
    std::string displayName;  // the name as received, for the result layers and the share
    std::string contentId, pictureAddress;
    bool drawingReady = false;
    bool over = false;      // the pass or win layer shows
    bool turnSent = false;  // the end of the turn went out: nothing is claimed twice
    bool leaving = false;   // "OK" on a result layer: on to the menu once the server answered
    std::optional<bool> turnTaken;  // the server's answer to the end of the turn, once it came
    bool gameGone = false;          // that answer said the game is no longer there
    platform::TimerId waitTimer = 0;
    std::vector<std::shared_ptr<platform::Image>> slots;
    std::vector<platform::Point> slotCentres;
    double placedSize = kPlacedSize;
    std::shared_ptr<platform::RectShape> bombBadge;
    std::shared_ptr<platform::Text> bombCount;
    // Where the drawing goes, in each layer that shows it, once it is on disk.
    std::vector<std::pair<std::weak_ptr<Group>, Rect>> drawingSpots;
    // How the drawing was drawn, and the player's own picture it was drawn on, as they come.
    std::optional<std::vector<platform::Stroke>> strokes;
    bool ownPictureReady = false;
    std::unique_ptr<DrawingReplay> replay;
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
  // player leaves. When no reply came, or the server failed (a 5xx), a line says so: the player
  // would otherwise wait, and another try may well work. A turn passed in this run shows its
  // pass again, unless the server offers a newer drawing.
  void contentArrived(const Response& reply) {
    const bool failed = reply.isError || reply.status >= 500;
    auto content = failed ? std::nullopt : api::decodeGuessContent(reply.body);
    const std::string gsid = globals.insession.value_or("");
    if (auto passed = passes_->find(gsid); passed != passes_->end()) {
      if (!content || content->id == passed->second.contentId) return passedBefore(passed->second);
      passes_->erase(passed);
    }
    if (!content && failed) {
      furniture::text(*board_, kNotLoaded,
                      {.x = kMessageInset,
                       .y = kDrawingY + kDrawingSize / 2,
                       .size = kMessageSize,
                       .wrapWidth = platform::kContentWidth - 2 * kMessageInset,
                       .align = platform::Align::Center});
    }
    if (!content) return;
    round_.contentId = content->id;
    round_.pictureAddress = globals.baseurl + content->link;
    downloadDrawing();
    fetchReplay();
    setupGuessing(content->answer);
  }

  // The record and the player's own picture, side by side; a drawing without a record, or a
  // picture that does not come, leaves the drawing as it was sent.
  void fetchReplay() {
    if (globals.playerimage.empty()) return;
    api::fetchStrokes(round_.contentId, thisVisit([this](const Response& reply) {
                        if (reply.isError || reply.status != 200) return;
                        auto strokes = api::strokesOfRecord(reply.body);
                        if (!strokes || strokes->empty()) return;
                        round_.strokes = std::move(*strokes);
                        startReplay();
                      }));
    api::downloadServerPicture(globals.baseurl + globals.playerimage, api::kOwnPictureFile,
                               thisVisit([this](const Response& done) {
                                 if (done.isError) return;
                                 round_.ownPictureReady = true;
                                 startReplay();
                               }));
  }

  void startReplay() {
    if (!round_.strokes || !round_.ownPictureReady || round_.over || round_.replay) return;
    const Rect box{kDrawingX, kDrawingY, kDrawingSize, kDrawingSize};
    auto picture = platform::Image::create(*services.files, api::kOwnPictureFile,
                                           platform::Folder::Temporary, box.width, box.height);
    picture->setPosition(box.x, box.y);
    round_.replay = std::make_unique<DrawingReplay>(
        *board_, DrawingReplay::Options{.box = box,
                                        .picture = std::move(picture),
                                        .strokes = std::move(*round_.strokes),
                                        .controls = kReplayControls,
                                        .ended = {}});
  }

  void downloadDrawing() {
    api::downloadServerPicture(round_.pictureAddress, api::kDrawingFile,
                               thisVisit([this](const Response& done) {
                                 if (!done.isError) drawingArrived();
                               }));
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

  // The board: the answer slots in rows of 8, the 13 tiles, the bomb, "Pass" and the report. A
  // name too long for rows of 8 gets smaller slots; one too long for any gets none, nor tiles.
  void setupGuessing(const std::string& name) {
    round_.displayName = name;
    round_.board.emplace(play::targetOf(name));
    furniture::gameButton(*board_, {.label = "Pass", .y = 434, .onRelease = [this] { pass(); }});
    reportControl();
    const auto grid = play::fitSlots(name, kSlotsWidth, kSlotsHeight);
    if (!grid) {
      furniture::text(*board_, kTooLong,
                      {.x = kMessageInset,
                       .y = kSlotsY + 20,
                       .size = kMessageSize,
                       .wrapWidth = platform::kContentWidth - 2 * kMessageInset,
                       .align = platform::Align::Center});
      return;
    }
    const double slotSize = grid->slotSize();
    const double slotsX =
        (platform::kContentWidth - (grid->perRow - 1) * grid->pitch - slotSize) / 2;
    round_.placedSize = kPlacedSize * grid->pitch / play::kSlotPitch;
    for (const auto& place : grid->places) {
      const double x = slotsX + place.column * grid->pitch, y = kSlotsY + place.row * grid->pitch;
      auto slot = furniture::picture(*board_, "images/guessspace.png", x, y, slotSize, slotSize);
      slot->setName("slot");
      round_.slots.push_back(slot);
      round_.slotCentres.push_back({x + slotSize / 2, y + slotSize / 2});
    }

    play::Characters pool = play::tilePool(round_.board->target(), *services.random);
    play::shufflePool(pool, *services.random,
                      static_cast<std::uint32_t>(services.timers->nowSeconds()));
    for (std::size_t i = 0; i < pool.size() && i < play::kTiles; ++i)
      tile(pool[i], cell(static_cast<int>(i)));
    bombButton(cell(static_cast<int>(play::kTiles)));
  }

  void tile(const std::string& character, platform::Point at) {
    platform::ButtonOptions options;
    options.x = at.x;
    options.y = at.y;
    options.width = kTileWidth;
    options.height = kTileHeight;
    options.defaultFile = "images/letterbg-s.png";
    options.label = character;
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
    round_.bombBadge =
        board_->insert(platform::RectShape::create(0, at.y - 4, kBadgeSize, kBadgeSize));
    round_.bombBadge->setFillColor(furniture::ink());
    round_.bombBadge->setCornerRadius(kBadgeSize / 2);
    round_.bombBadge->setName("bombbadge");
    round_.bombCount =
        furniture::text(*board_, "", {.size = 16, .color = platform::Color::white()});
    round_.bombCount->setAnchor(0.5, 0.5);
    round_.bombCount->setName("bombcount");
    showBombCount(globals.bombcount, at.x + kTileWidth + 2);
  }

  // The badge grows to the left with the number, its right edge kept on the screen.
  void showBombCount(int count, std::optional<double> rightEdge = std::nullopt) {
    if (!round_.bombBadge) return;
    auto& badge = *round_.bombBadge;
    const double right = rightEdge.value_or(badge.x() + badge.width());
    round_.bombCount->setText(std::to_string(count));
    const double width = std::max(kBadgeSize, round_.bombCount->width() + 10);
    badge.setSize(width, kBadgeSize);
    badge.setX(right - width);
    round_.bombCount->setPosition(right - width / 2, badge.y() + kBadgeSize / 2);
  }

  // Beside the drawing, level with its foot.
  void reportControl() {
    const double x = kReportX, y = kDrawingY + kDrawingSize - kReportHeight;
    auto button = furniture::gameButton(*report_, {.label = "",
                                                   .x = x,
                                                   .y = y,
                                                   .width = kReportWidth,
                                                   .height = kReportHeight,
                                                   .onRelease = [this] { reportContent(); },
                                                   .clickSound = false});
    button->setName("report");
    // Two lines at 12 points fill the button's face; at 15 they would run over its outline.
    auto words = furniture::text(*report_, "Report content",
                                 {.x = x + kReportWidth / 2,
                                  .y = y + 17,  // the middle of the button's face, above its edge
                                  .size = 12,
                                  .wrapWidth = kReportWidth,
                                  .align = platform::Align::Center,
                                  .color = platform::Color::white()});
    words->setAnchor(0.5, 0.5);
  }

  void guessLetter(const std::string& character) {
    if (round_.board->waiting()) return;
    furniture::playSound("tapSound");
    apply(round_.board->type(character));
  }

  // The count drops at once; the letter comes with the reply, into the slot next at that time.
  // After a lost reply the tap waits until the inventory says what the server holds.
  void useBomb(bool sound = true) {
    if (round_.over || round_.board->waiting()) return;
    if (sound) furniture::playSound("tapSound");
    const auto left = round_.bombs.use(globals.bombcount);
    if (!left) return readInventoryIfUnsure();
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    api::updateInventory(
        globals.player_id, api::kBombs, *left,
        thisVisit([this, left = *left](const Response& reply) { bombArrived(reply, left); }));
    showBombCount(*left);
    globals.bombcount = *left;
  }

  void bombArrived(const Response& reply, int amount) {
    auto update = reply.isError ? std::nullopt : api::decodeInventoryUpdate(reply.body);
    const bool confirmed = update && !update->value.empty();
    round_.bombs.answered(amount, confirmed);
    if (!confirmed) inventory::markInDoubt();  // the shop, too, reads before it sends an amount
    if (confirmed && !round_.over) apply(round_.board->bomb());
    readInventoryIfUnsure();
  }

  // Whether a bomb whose reply was lost was spent, the server's inventory tells.
  void readInventoryIfUnsure() {
    if (!round_.bombs.mustRead()) return;
    round_.bombs.reading();
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    api::fetchInventory(globals.player_id,
                        thisVisit([this](const Response& reply) { inventoryArrived(reply); }));
  }

  // The inventory goes into the session state as the menu takes it; a list without bombs holds
  // none.
  void inventoryArrived(const Response& reply) {
    if (reply.isError || !api::decodeInventory(reply.body)) return round_.bombs.readFailed();
    int held = 0;
    inventory::apply(reply, {.setCoins = {}, .setBombs = [&held](int n) { held = n; }});
    globals.bombcount = held;
    const auto settled = round_.bombs.settle(held);
    showBombCount(held);
    for (int i = 0; i < settled.letters && !round_.over; ++i) apply(round_.board->bomb());
    for (int i = 0; i < settled.taps; ++i) useBomb(false);
  }

  void apply(const GuessBoard::Move& move) {
    using Result = GuessBoard::Result;
    if (move.result == Result::Ignored || move.result == Result::Kept) return;
    showPlaced(move);
    if (move.result == Result::Right) win();
    if (move.result == Result::Wrong) {
      showWrong();
      round_.waitTimer = services.timers->after(kWrongWaitMs, thisVisit([this] { endWait(); }));
    }
  }

  // A wrong answer turns red and shakes, so that the player sees it was checked and wrong rather
  // than wonder why their letters stay and then vanish.
  void showWrong() {
    for (const auto& child : placed_->children())
      if (auto* letter = dynamic_cast<platform::Text*>(child.get())) letter->setColor(kWrongRed);
    std::weak_ptr<Group> letters = placed_;
    platform::animator().start(
        kShakeMs,
        [letters](double progress) {
          if (auto group = letters.lock())
            group->setX(kShakeWidth * (1 - progress) *
                        std::sin(progress * kShakeTurns * 2 * std::numbers::pi));
        },
        [letters] {
          if (auto group = letters.lock()) group->setX(0);
        });
  }

  void showPlaced(const GuessBoard::Move& move) {
    if (move.slot >= round_.slots.size()) return;
    round_.slots[move.slot]->setVisible(false);
    const auto [x, y] = round_.slotCentres[move.slot];
    auto letter =
        furniture::text(*placed_, move.character, {.x = x, .y = y, .size = round_.placedSize});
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
    round_.replay.reset();
    services.timers->cancel(round_.waitTimer);
    for (const auto& part : {board_, report_, placed_, passLayer_, winLayer_})
      part->setVisible(false);
  }

  // A pass is final: the end of the turn goes at once, so that leaving by the back key or the
  // menu button cannot leave the turn open to be won. "OK" only leaves, once it was answered.
  void pass() {
    hidePuzzle();
    (*passes_)[globals.insession.value_or("")] = {round_.contentId, round_.displayName,
                                                  round_.pictureAddress};
    showPassLayer();
    endTurn(false);
  }

  // The pass of this turn, made before: shown again, and sent again while the server has not
  // answered it.
  void passedBefore(const Pass& passed) {
    round_.contentId = passed.contentId;
    round_.displayName = passed.displayName;
    round_.pictureAddress = passed.pictureAddress;
    downloadDrawing();
    hidePuzzle();
    showPassLayer();
    if (!passed.taken) return endTurn(false);
    round_.turnSent = true;
    round_.turnTaken = true;
  }

  void showPassLayer() {
    auto& panel = resultPanel(*passLayer_);
    auto lines = texts(*passLayer_, {{"The answer was", kResultText},
                                     {shownName(), kResultName},
                                     {"You don't win any coins this time", kResultText}});
    // A long name is set smaller, then the drawing makes room for it, then the name smaller
    // still: "OK" stays on the screen whatever the name.
    constexpr double kTop = 66, kGap = 12, kBelow = 10 + kButtonHeight + kPanelFoot;
    constexpr double kRoom = kPanelsBottom - kBelow - kTop - kGap;  // the drawing and the lines
    fit(lines, 1, kRoom - 200, kResultText);
    const double drawing = std::clamp(kRoom - height(lines), 100.0, 200.0);
    fit(lines, 1, kRoom - drawing, 12);
    addDrawingSpot(passLayer_, {(platform::kContentWidth - drawing) / 2, kTop, drawing, drawing});
    const double y = stack(lines, kTop + drawing + kGap);
    furniture::gameButton(*passLayer_, {.label = "OK",
                                        .y = y + 10,
                                        .onRelease = [this] { afterResult(false); },
                                        .clickSound = false});
    fitPanel(panel, y + 10 + kButtonHeight);
    passLayer_->setVisible(true);
  }

  void win() {
    furniture::playSound("fanfareSound");
    hidePuzzle();
    auto& panel = resultPanel(*winLayer_);
    addDrawingSpot(winLayer_, {45, 72, 100, 100});
    furniture::picture(*winLayer_, "images/dosh.png", 175, 72, 100, 100);
    auto lines = texts(*winLayer_, {{"You correctly guessed", kResultText},
                                    {shownName(), kResultName},
                                    {"You win 20 gold coins!", kResultText}});
    constexpr double kTop = 190, kGap = 14;
    fit(lines, 1, kPanelsBottom - kPanelFoot - kButtonHeight - kGap - kTop, 12);
    const double y = stack(lines, kTop) + kGap;
    furniture::gameButton(*winLayer_, {.label = "OK",
                                       .x = 22,
                                       .y = y,
                                       .width = kWinButtonWidth,
                                       .onRelease = [this] { afterResult(true); },
                                       .clickSound = false});
    furniture::gameButton(
        *winLayer_,
        {.label = "Share", .x = 168, .y = y, .width = kWinButtonWidth, .onRelease = [this] {
           share::feed(play::Drawing::OfMe, round_.displayName, round_.pictureAddress);
         }});
    fitPanel(panel, y + kButtonHeight);
    winLayer_->setVisible(true);
  }

  // The name on a result layer: whole, as long as it is one the game takes.
  std::string shownName() const {
    return play::clipped(round_.displayName, api::kMaxCelebrityLength);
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
    panel.setSize(panel.width(), bottom + kPanelFoot - kPanelTop);
  }

  // A result layer's lines, centred across the panel and wrapped within it; stack places them.
  using Lines = std::vector<std::shared_ptr<platform::Text>>;
  static Lines texts(Group& target, std::initializer_list<std::pair<std::string, double>> lines) {
    Lines made;
    for (const auto& [value, size] : lines) {
      made.push_back(furniture::text(
          target, value,
          {.size = size,
           .wrapWidth = platform::kContentWidth - 2 * (kPanelMargin + kPanelTextInset),
           .align = platform::Align::Center}));
    }
    return made;
  }
  static double height(const Lines& lines) {
    double total = 0;
    for (const auto& line : lines) total += line->height() + 6;
    return total;
  }
  // Sets line `shrinking` smaller, down to `smallest` points, while the lines take more than
  // `room`.
  static void fit(const Lines& lines, std::size_t shrinking, double room, double smallest) {
    auto& line = *lines[shrinking];
    while (height(lines) > room && line.style().size > smallest) {
      auto style = line.style();
      style.size = std::max(smallest, style.size - 2);
      line.setStyle(style);
    }
  }
  // The lines one under the other from `y`; gives the y below them.
  static double stack(const Lines& lines, double y) {
    for (const auto& line : lines) {
      line->setPosition(kPanelMargin + kPanelTextInset, y);
      y += line->height() + 6;
    }
    return y;
  }

  // "OK" on a result layer: the turn ends (a pass's end went already) and the game moves on once
  // the server has answered.
  void afterResult(bool right) {
    round_.leaving = true;
    if (!round_.turnSent) return endTurn(right);
    if (round_.turnTaken) moveOn(*round_.turnTaken);
  }

  // Hands the next drawing to this player, once. The answer is kept for "OK": when the server
  // took it the player goes on to the menu; when it did not, the notice says that the turn is
  // still open there. A pass the server took is remembered as taken, also after leaving.
  void endTurn(bool right) {
    if (round_.turnSent) return;
    round_.turnSent = true;
    globals.contentchanged = 1;
    const std::string gsid = globals.insession.value_or("");
    const int iam = globals.iam.value_or(1);
    auto answered = thisVisit([this](bool taken, bool gone) {
      round_.turnTaken = taken;
      round_.gameGone = gone;
      if (round_.leaving) moveOn(taken);
    });
    auto done = [answered, right, gsid, contentId = round_.contentId,
                 passes = passes_](const Response& reply) mutable {
      if (auto coins = reply.isError ? std::nullopt : api::decodeCoins(reply.body)) {
        globals.coincount = static_cast<int>(*coins);
        globals.updatecoins = 1;
      }
      const bool taken = !reply.isError && reply.status < 400;
      if (auto passed = passes->find(gsid);
          taken && !right && passed != passes->end() && passed->second.contentId == contentId)
        passed->second.taken = true;
      answered(taken, !reply.isError && reply.status == 404);
    };
    if (right)
      api::guessRight(gsid, globals.player_id, iam, round_.contentId, std::move(done));
    else
      api::passGuess(gsid, globals.player_id, iam, std::move(done));
  }

  void moveOn(bool taken) {
    if (taken) return scenes().gotoScene(scene::menu);
    globals.flashtype = "informing";
    globals.flashtext = round_.gameGone ? kGameEnded : kTurnNotSent;
    globals.nextaction = "menu";
    scenes().gotoScene(scene::alert);
  }

  // A report is asked for once, as a tap beside the drawing is easily made by mistake. Its answer
  // comes also after leaving; the puzzle goes on. A report the server did not take is not called
  // reported: the player may want to send it again.
  void reportContent() {
    services.alerts->show(kReportTitle, kReportMessage, {"Report", "Cancel"},
                          [contentId = round_.contentId](int index) {
                            if (index != 1) return;
                            api::reportContent(contentId, [](const Response& reply) {
                              if (reply.isError || reply.status >= 400)
                                services.alerts->show(kReportNotSentTitle, kReportNotSentMessage,
                                                      {"OK"});
                              else
                                services.alerts->show(kReportedTitle, kReportedMessage, {"OK"});
                            });
                          });
  }

  // Module state.
  Round round_;
  // Shared with the end of the turn's completion, which may come after the screen was left.
  std::shared_ptr<Passes> passes_ = std::make_shared<Passes>();

  // The visit's layers, back to front.
  std::shared_ptr<Group> placed_, board_, report_, passLayer_, winLayer_;
};

}  // namespace

QUILLORA_SCENE(scene::guess, GuessScene);
