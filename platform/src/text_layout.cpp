// Texts laid out with Pango. Layouts use unhinted metrics so a text has the same size and line
// breaks at every scale; only the glyph pixels differ.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/display.h"
#include "platform/text.h"
#include "src/render_draw.h"

namespace platform {

namespace {

// One context serves every layout made here, built on first use and kept in the static. A reset
// drops the reference held here and builds a replacement at once from whatever the default font
// map is by then. Layouts made earlier hold their own reference to the old context, so they stay
// usable.
PangoContext* sharedContext(bool reset = false) {
  static PangoContext* context = nullptr;
  if (reset && context) {
    g_object_unref(context);
    context = nullptr;
  }
  if (!context) {
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
  }
  return context;
}

// The game's font names to Pango families.
PangoFontDescription* describe(const TextStyle& style) {
  // The description returned at the end belongs to the caller, who has to free it.
  std::string family = style.font;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  if (family == "system" || family.empty()) {
    family = "Sans";
  } else if (family == "bold system") {
    family = "Sans";
    weight = PANGO_WEIGHT_BOLD;
  } else if (family == "Montserrat-Regular") {
    // A comma list is tried in order, so Sans stands in when Montserrat is not installed or
    // registered.
    family = "Montserrat,Sans";
  }
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_weight(desc, weight);
  // An absolute size is in device units, not points, so no screen resolution enters into it: size
  // 20 becomes 20 * 1024 = 20480 Pango units.
  pango_font_description_set_absolute_size(desc, style.size * PANGO_SCALE);
  return desc;
}

}  // namespace

bool registerFontFile(const std::filesystem::path& file) {
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str())))
    return false;
  // Font maps read the font list once: start a fresh one that sees the new file.
  pango_cairo_font_map_set_default(nullptr);
  // This must follow the change of default map, because the new context is created from the
  // default map of that moment. A text laid out before keeps its old fonts until its next
  // layout().
  sharedContext(true);
  return true;
}

struct Text::Layout {
  PangoLayout* layout = nullptr;
  double width = 0, height = 0;
  ~Layout() {
    if (layout) g_object_unref(layout);
  }
};

Text::~Text() = default;

std::shared_ptr<Text> Text::create(std::string text, TextStyle style) {
  std::shared_ptr<Text> t(new Text());
  t->text_ = std::move(text);
  t->style_ = std::move(style);
  // Laying out here means layout_ is set before anyone can ask for width, height or line count,
  // none of which check for null.
  t->layout();
  return t;
}

void Text::layout() {
  layout_ = std::make_unique<Layout>();
  PangoLayout* l = pango_layout_new(sharedContext());
  layout_->layout = l;
  // Pango takes only UTF-8: any other bytes are drawn as U+FFFD, as a reader would see them.
  const std::string shown = validUtf8(text_);
  pango_layout_set_text(l, shown.c_str(), static_cast<int>(shown.size()));
  PangoFontDescription* desc = describe(style_);
  pango_layout_set_font_description(l, desc);
  pango_font_description_free(desc);
  if (style_.wrapWidth) {
    pango_layout_set_width(l, static_cast<int>(*style_.wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  }
  // Indexed by the numeric value of style_.align, so the order here must match that enum's.
  const PangoAlignment align[] = {PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT};
  pango_layout_set_alignment(l, align[static_cast<int>(style_.align)]);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  // A wrapped text reports its wrap width even if its lines are shorter: wrapped at 200 with a
  // longest line of 120, it is 200 wide. Unwrapped, an extent of 153600 units gives 150.
  layout_->width = style_.wrapWidth ? *style_.wrapWidth : logical.width / double(PANGO_SCALE);
  layout_->height = logical.height / double(PANGO_SCALE);
}

void Text::setText(std::string text) {
  if (text == text_) return;
  edit([&] {
    text_ = std::move(text);
    layout();
  });
}

void Text::setStyle(TextStyle style) {
  edit([&] {
    style_ = std::move(style);
    layout();
  });
}

void Text::setColor(Color color) {
  // The colour is handed to cairo at draw time and is no part of the Pango layout, so no new
  // layout is needed.
  style_.color = color;
  changed(localBounds());
}

int Text::lineCount() const {
  return pango_layout_get_line_count(layout_->layout);
}
double Text::width() const {
  return layout_->width;
}
double Text::height() const {
  return layout_->height;
}

void Text::draw(DrawContext& ctx) const {
  if (text_.empty()) return;
  cairo_t* cr = ctx.cr;
  const Point a = anchorOffset();
  cairo_save(cr);
  cairo_move_to(cr, x() + a.x, y() + a.y);
  setSourceColor(cr, style_.color, ctx.alpha * alpha());
  pango_cairo_show_layout(cr, layout_->layout);
  cairo_restore(cr);
}

}  // namespace platform
