// The drawing canvas, the drawing turn: the opponent's picture as a 320-point square, freehand
// strokes over it in the paint colours and four brush widths, "Undo", "Erase" and "Send". Sending
// captures the picture with the strokes to one JPEG, uploads it as the turn's drawing and leads
// to the notice that it was sent; the server moves the session to the opponent's guess.
//
// Three layers, back to front: the screen's own (background, headers, buttons), the tools (the
// colour strip with its arrows, the brush picker and the brush panel) and the drawing (the
// canvas: the picture beneath, the strokes above). The tools and the drawing belong to one visit:
// made on entry, removed on leaving. The strokes are not lost with them: the drawing of each
// session is kept on the device whenever a stroke ends (the game may be closed at any moment)
// and on leaving, comes back at the next visit, also after a restart, and is dropped once sent.
// The session keeps its drawing turn until then. The colour and the brush last for the run.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "api/pictures.h"
#include "api/records.h"
#include "api/stroke_record.h"
#include "globals.h"
#include "platform/canvas.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/widgets.h"
#include "play/clip.h"
#include "play/paint_strip.h"
#include "play/palette.h"
#include "scenes/furniture.h"
#include "scenes/scene_names.h"
#include "scenes/shop_parent.h"
#include "services.h"
#include "storage/storage.h"

namespace {

using platform::Color;
using platform::Group;
using platform::Phase;
using platform::Response;
using platform::TouchEvent;

// The picture's square, and the open rectangle strokes are drawn in; the brush panel covers the
// right of it while it shows.
constexpr double kPictureSize = 320, kPictureCentreY = 265;
constexpr platform::Rect kArea{0, 110, platform::kContentWidth, 310};
constexpr double kAreaRightBesidePanel = 275;

// The tools' row under the headers: left arrow, strip, right arrow, brush picker.
constexpr double kRowY = 62, kRowHeight = 40, kArrowSize = 30, kSwatchSize = 30;
constexpr double kLeftArrowX = 6, kStripX = 40, kRightArrowX = 244, kPickerX = 278;
constexpr double kPickerSize = 40, kMoreColorsWidth = 100;
constexpr int kScrollMs = 800;

// The brush panel along the right edge of the picture, its buttons centred on it.
constexpr double kPanelX = 280, kPanelWidth = 40, kBrushSize = 40, kBrushPitch = 60;
constexpr double kPanelTop = kPictureCentreY - kPictureSize / 2;
constexpr double kFirstBrushY = kPanelTop + (kPictureSize - 3 * kBrushPitch - kBrushSize) / 2;

constexpr double kButtonsY = 432, kButtonWidth = 96, kButtonGap = 8;
constexpr double kHeaderWidth = 216;  // between the corner buttons

// 640 x 640 pixels for the picture's square, whatever the window's scale.
constexpr int kCaptureScale = 2;

constexpr const char* kSentText = "Drawing sent, now wait for them to guess!";
// The upload did not reach the server, or its reply was not the stored drawing: the drawing
// stays on the screen and "Send" takes it again.
constexpr const char* kNotSentTitle = "Drawing not sent";
constexpr const char* kNotSentMessage =
    "Your drawing could not be sent. Check your connection and press Send to try again.";
// The server no longer has the game (the other player removed it while this turn was open):
// sending again cannot help, and the kept drawing has no turn to wait for.
constexpr const char* kGameEnded = "This game has ended: the other player removed it.";

class DrawScene final : public platform::Scene, public ShopParent {
 public:
  void onFirstLoad() override { scenes().removeHidden(); }

  void create(Group& view, const platform::SceneParams&) override {
    furniture::picture(view, "images/drawing.png", 0, 0, platform::kContentWidth,
                       platform::kContentHeight);
    furniture::menuButton(view);
    furniture::shareButton(view);
    invitation_ = headerText(view, 8, 15);
    celebrity_ = headerText(view, 26, 25);
    bottomButton(view, 0, "Undo", true, [this] { undo(); });
    bottomButton(view, 1, "Erase", true, [this] { erase(); });
    // "Send" plays its sound only when it takes the press.
    bottomButton(view, 2, "Send", false, [this] { send(); });
  }

  void show(Phase phase, const platform::SceneParams& params) override {
    if (phase != Phase::Will) return;
    globals.drawing = 1;
    globals.hidebigpic = 0;
    sendGuard_ = false;
    makeLayers();
    restoreUnsent();
    globals.params = RequestOptions{globals.authheads, std::nullopt};
    downloadPicture();

    celebname_ = params.string("celebname");
    questionId_ = params.string("question_id");
    setHeader(*invitation_, play::clipped(globals.playingwith.value_or(""), play::kNameChars), 15,
              "Make ", " into");
    setHeader(*celebrity_, play::clipped(celebname_, play::kTopicChars), 25);

    reloadColors();
    makeBrushPanel();
    makeRowButtons();
    listener_ =
        view().addTouchListener([this](const TouchEvent& event) { return drawLine(event); });
  }

  void hide(Phase phase) override {
    if (phase == Phase::Will) {
      keepUnsent();  // a picture or an upload reply still on its way changes nothing from now on
      globals.drawing = 0;
      globals.hidebigpic = 1;
      view().removeTouchListener(listener_);
      listener_ = 0;
      if (canvas_) canvas_->removeSelf();
      canvas_.reset();
      return;
    }
    if (tools_) tools_->removeSelf();
    tools_.reset();
    strip_.reset();
    panel_.reset();
  }

  void destroy() override {
    canvas_.reset();
    tools_.reset();
    strip_.reset();
    panel_.reset();
    invitation_.reset();
    celebrity_.reset();
  }

  bool backPressed() override {
    scenes().gotoScene(scene::menu);
    return true;
  }

  // The coin shop has closed over the screen: the layers it hid come back as they were, the brush
  // panel open or closed as the player left it.
  void restoreDisplay() override {
    if (!tools_ || !canvas_) return;
    tools_->setVisible(true);
    canvas_->setVisible(true);
    showBrushPanel(panelWasOpen_);
  }

  // The strip from the palette as it is now: after the extra paint was bought it holds all the
  // colours and no "More Colors". A rebuilt strip stays scrolled where the player had it, so a
  // shop left with "Cancel" changes nothing they see.
  void reloadColors() override {
    if (!tools_) return;
    double offset = 0;
    if (strip_) {
      offset = strip_->target().x;
      strip_->removeSelf();
    }
    const auto& colors = globals.paintcolors;
    const bool offerMore = !ownsExtraPaint(globals.extrapaint);
    const double width = play::stripWidth(colors.size(), offerMore);
    platform::ScrollViewOptions options;
    options.x = kStripX;
    options.y = kRowY;
    options.width = play::kStripWindow;
    options.height = kRowHeight;
    options.contentWidth = width;
    options.verticalScroll = false;
    options.name = "strip";
    options.snapX = play::kSwatchPitch;
    strip_ = platform::ScrollView::create(std::move(options));
    for (std::size_t i = 0; i < colors.size(); ++i) swatch(i, colors[i]);
    if (offerMore)
      furniture::gameButton(strip_->content(),
                            {.label = "More Colors",
                             .x = static_cast<double>(colors.size()) * play::kSwatchPitch,
                             .width = kMoreColorsWidth,
                             .height = kRowHeight,
                             .fontSize = 15,
                             .onRelease = [this] { moreColors(); },
                             .clickSound = false});
    tools_->insert(strip_);
    strip_->scrollTo({play::keptOffset(offset, width), 0});
  }

 private:
  static void bottomButton(Group& view, int place, const char* label, bool clickSound,
                           std::function<void()> action) {
    furniture::gameButton(view, {.label = label,
                                 .x = kButtonGap + place * (kButtonWidth + kButtonGap),
                                 .y = kButtonsY,
                                 .width = kButtonWidth,
                                 .onRelease = std::move(action),
                                 .clickSound = clickSound});
  }

  std::shared_ptr<platform::Text> headerText(Group& view, double y, double size) {
    auto text = furniture::text(view, "",
                                {.y = y,
                                 .size = size,
                                 .wrapWidth = platform::kContentWidth,
                                 .align = platform::Align::Center});
    text->setName("header");
    return text;
  }

  // Centred on its line, set smaller or cut rather than reach under the corner buttons.
  static void setHeader(platform::Text& header, const std::string& value, double size,
                        const std::string& before = "", const std::string& after = "") {
    const auto line = furniture::fittedLine(value, kHeaderWidth, size, before, after);
    auto style = header.style();
    style.size = line.size;
    header.setStyle(style);
    header.setText(line.text);
  }

  // The tools beneath the drawing, so that strokes reaching past the picture's edge stay in
  // front of the strip until the brush panel is opened.
  void makeLayers() {
    tools_ = view().insert(Group::create());
    tools_->setName("tools");
    canvas_ = view().insert(platform::Canvas::create());
    canvas_->setName("canvas");
    canvas_->setArea(kArea);
    canvas_->setColor(color_);
    canvas_->setLineWidth(lineWidth_);
    canvas_->setCaptureScale(kCaptureScale);  // "Send" then reads kept pixels, at any scale
  }

  void downloadPicture() {
    api::downloadServerPicture(
        globals.baseurl + globals.opponentpic.value_or(""), api::kTheirPhotoFile,
        thisVisit([this](const Response& done) {
          // After leaving, or from an earlier visit: the picture is not shown, then or later.
          if (globals.hidebigpic != 0 || !canvas_) return;
          if (done.isError || done.fileName.empty()) return;  // the squared board shows instead
          auto picture =
              platform::Image::create(*services.files, api::kTheirPhotoFile,
                                      platform::Folder::Temporary, kPictureSize, kPictureSize);
          picture->setAnchor(0.5, 0.5);
          picture->setPosition(platform::kContentWidth / 2, kPictureCentreY);
          picture->setName("opponentpicture");
          canvas_->setPicture(std::move(picture));  // beneath the strokes already drawn
        }));
  }

  void swatch(std::size_t index, Color color) {
    const double x = static_cast<double>(index) * play::kSwatchPitch;
    platform::ButtonOptions options;
    options.x = x + (play::kSwatchPitch - kSwatchSize) / 2;
    options.y = (kRowHeight - kSwatchSize) / 2;
    options.width = kSwatchSize;
    options.height = kSwatchSize;
    options.defaultFile = "images/paint.jpg";
    options.name = "swatch" + std::to_string(index + 1);
    options.onRelease = [this, color](const TouchEvent&) {
      furniture::playSound("clickSound");
      color_ = color;
      if (canvas_) canvas_->setColor(color);
    };
    auto button = strip_->content().insert(platform::Button::create(*services.files, options));
    button->defaultImage()->setTint(color);
  }

  void makeBrushPanel() {
    panel_ = tools_->insert(Group::create());
    panel_->setName("brushpanel");
    // Wider than the screen on the right, so only its left corners show rounded.
    auto bar = panel_->insert(
        platform::RectShape::create(kPanelX, kPanelTop, kPanelWidth + 8, kPictureSize));
    bar->setFillColor(Color::rgb(1, 0.902, 0.604));
    bar->setStroke(furniture::ink(), 2);
    bar->setCornerRadius(8);
    double y = kFirstBrushY;
    for (const Brush& brush : globals.brushes) {
      platform::ButtonOptions options;
      options.x = kPanelX;
      options.y = y;
      options.width = kBrushSize;
      options.height = kBrushSize;
      options.defaultFile = "images/brush_" + brush.name + ".png";
      options.name = "brush_" + brush.name;
      options.onRelease = [this, width = brush.width](const TouchEvent&) {
        furniture::playSound("clickSound");
        lineWidth_ = width;
        if (canvas_) canvas_->setLineWidth(width);
        // Chosen: the panel goes, and the picture's right edge is for drawing again.
        showBrushPanel(false);
      };
      panel_->insert(platform::Button::create(*services.files, std::move(options)));
      y += kBrushPitch;
    }
    showBrushPanel(false);
  }

  void makeRowButtons() {
    rowButton("arrow-left", kLeftArrowX, kArrowSize, [this] { scrollStrip(false); });
    rowButton("arrow-right", kRightArrowX, kArrowSize, [this] { scrollStrip(true); });
    rowButton("brushpick", kPickerX, kPickerSize, [this] { showBrushPanel(!panel_->visible()); });
  }

  // images/NAME.png, with no sound.
  void rowButton(const std::string& name, double x, double size, std::function<void()> action) {
    platform::ButtonOptions options;
    options.x = x;
    options.y = kRowY + (kRowHeight - size) / 2;
    options.width = size;
    options.height = size;
    options.defaultFile = "images/" + name + ".png";
    options.name = name;
    options.onRelease = [action = std::move(action)](const TouchEvent&) { action(); };
    tools_->insert(platform::Button::create(*services.files, std::move(options)));
  }

  // Shown, the panel lies in front of the drawing and takes the right of it from the strokes.
  void showBrushPanel(bool shown) {
    panel_->setVisible(shown);
    auto area = kArea;
    if (shown) {
      tools_->toFront();
      area.width = kAreaRightBesidePanel - area.x;
    }
    if (canvas_) canvas_->setArea(area);
  }

  // A second tap while the strip still moves pages on from where the first one was taking it.
  void scrollStrip(bool right) {
    const double from = strip_->target().x;
    strip_->scrollTo(
        {right ? play::afterRightArrow(from, strip_->contentWidth()) : play::afterLeftArrow(from),
         0},
        kScrollMs);
  }

  // Every touch no button or strip took: the canvas draws what lies inside its area. The drawing
  // is kept each time a finger is lifted, wherever: a stroke that ends outside the area is one
  // the player sees finished too.
  bool drawLine(const TouchEvent& event) {
    if (!canvas_) return true;
    const bool ends = event.phase == platform::TouchPhase::Ended ||
                      event.phase == platform::TouchPhase::Cancelled;
    if (canvas_->touch(event) && !ends) unsaved_ = true;
    if (ends) keepUnsent();
    return true;
  }

  void undo() {
    if (!canvas_ || canvas_->strokeCount() == 0) return;
    canvas_->undo();
    unsaved_ = true;
    keepUnsent();
  }

  void erase() {
    if (!canvas_ || canvas_->strokeCount() == 0) return;
    canvas_->erase();
    unsaved_ = true;
    keepUnsent();
  }

  // The session's drawing as it was left, unless the file is not one this canvas could have made.
  void restoreUnsent() {
    session_ = globals.insession.value_or("");
    unsaved_ = false;
    auto kept = readUnsentDrawing(session_);
    if (!kept) return;
    for (const auto& stroke : *kept)
      for (const auto& p : stroke.points)
        if (!(p.x > kArea.x && p.x < kArea.right() && p.y > kArea.y && p.y < kArea.bottom()))
          return;
    canvas_->setStrokes(*kept);
  }

  // Written at once and whole (an erased drawing leaves no file). One that could not be written
  // is tried again at the next change or on leaving.
  void keepUnsent() {
    if (!unsaved_ || !canvas_) return;
    unsaved_ = !writeUnsentDrawing(session_, canvas_->strokes());
  }

  // The shop opens over the screen with the drawing hidden; it calls restoreDisplay and
  // reloadColors when it closes.
  void moreColors() {
    panelWasOpen_ = panel_->visible();
    tools_->setVisible(false);
    panel_->setVisible(false);
    canvas_->setVisible(false);
    furniture::playSound("clickSound");
    scenes().showOverlay(scene::store);
    if (!scenes().overlayOpen()) restoreDisplay();  // no shop came: the drawing stays in view
  }

  // Once per visit while the upload is under way or has gone through; a failed one frees it.
  void send() {
    if (sendGuard_) return;
    sendGuard_ = true;
    furniture::playSound("clickSound");
    // A drawing layer with nothing in it (no picture, no stroke) makes no file, and an earlier
    // drawing's file must not go in its place.
    auto file = services.files->path(api::kGroupFile, platform::Folder::Documents);
    if (!canvas_ || !file || !platform::capture(*canvas_, *file, kCaptureScale)) return notSent();
    auto notSentHere = thisVisit([this] { notSent(); });
    auto noticeHere = thisVisit([this] { scenes().gotoScene(scene::alert); });
    auto dropKept = [session = session_] { dropUnsentDrawing(session); };
    // How it was drawn goes with it, for the guesser to watch; a drawing too long for a record
    // goes without one.
    const auto sent = api::uploadDrawing(
        globals.player_id, globals.opponentid.value_or(""), globals.insession.value_or(""),
        questionId_,
        [celebname = celebname_, notSentHere, noticeHere, dropKept](const Response& reply) mutable {
          if (!reply.isError && reply.status == 404) {
            dropKept();
            globals.contentchanged = 1;
            globals.flashtext = kGameEnded;
            globals.nextaction = "menu";
            globals.flashtype = "informing";
            return noticeHere();
          }
          auto link = reply.isError || reply.status >= 400 ? std::nullopt
                                                           : api::decodeUploadLink(reply.body);
          if (!link) {
            // The server may have the drawing all the same, its reply lost on the way: the menu
            // asks it rather than offering this turn again from its list.
            globals.contentchanged = 1;
            return notSentHere();
          }
          // The server has the drawing and has moved the session, whatever screen shows now.
          dropKept();
          globals.contentchanged = 1;
          globals.flashtext = kSentText;
          globals.nextaction = "menu";
          globals.flashtype = "informing";
          globals.justdrew = celebname;
          globals.picalertlink = globals.baseurl + *link;
          noticeHere();
        },
        api::strokeRecord(canvas_->strokes()));
    if (!sent) notSent();
  }

  void notSent() {
    sendGuard_ = false;
    services.alerts->show(kNotSentTitle, kNotSentMessage, {"OK"});
  }

  // Module state: lives for the run.
  Color color_ = Color::white();
  double lineWidth_ = 10;
  // This visit's.
  bool sendGuard_ = false;
  std::string celebname_, questionId_;
  std::string session_;   // whose drawing this is
  bool unsaved_ = false;  // strokes changed since the drawing was last kept
  platform::ListenerId listener_ = 0;
  bool panelWasOpen_ = false;  // the brush panel when the shop opened over the canvas

  // The view's parts, from create to destroy.
  std::shared_ptr<platform::Text> invitation_, celebrity_;
  // The visit's layers and tools.
  std::shared_ptr<Group> tools_, panel_;
  std::shared_ptr<platform::ScrollView> strip_;
  std::shared_ptr<platform::Canvas> canvas_;
};

}  // namespace

QUILLORA_SCENE(scene::draw, DrawScene);
