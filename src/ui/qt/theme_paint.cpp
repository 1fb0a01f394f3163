/*
 * Holds the theme on screen and paints the application in it. Widgets keep their untouched
 * designer colours as dynamic properties, so every switch works them out anew from the originals
 * instead of from colours already changed by an earlier theme. The setters record a colour and
 * paint it at once; show_theme changes the shared theme first, then the application's palettes,
 * then each widget.
 */
#include "ui/qt/theme_paint.h"

#include <QApplication>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace lirova::ui::qt {
namespace {

// Written by show_theme alone and read by in_theme. ThemeFollower compares it with the theme it
// wants and calls show_theme only when they differ.
Theme g_theme = Theme::Light;

constexpr const char* kTextProperty = "lirova_designer_text";
constexpr const char* kBaseProperty = "lirova_designer_base";
constexpr const char* kWindowProperty = "lirova_designer_window";

QColor to_qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// One int holds the three channels: red 255, green 128, blue 0 give 16744448. unpacked shifts them
// back, and its casts to eight bits drop the higher channels.
QVariant packed(Rgb colour) { return QVariant::fromValue((colour.red << 16) | (colour.green << 8) | colour.blue); }

std::optional<Rgb> unpacked(const QWidget& widget, const char* property) {
  const QVariant value = widget.property(property);
  // A property never set is invalid, which keeps "no designer colour" apart from black, packed as
  // 0.
  if (!value.isValid()) return std::nullopt;
  const int rgb = value.toInt();
  return Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
             static_cast<std::uint8_t>(rgb)};
}

void paint_roles(QWidget& widget, std::initializer_list<QPalette::ColorRole> roles, QColor colour) {
  // Starts from the widget's present palette, so roles not listed keep their colours. setColor
  // without a group covers the active, inactive and disabled states alike.
  QPalette palette = widget.palette();
  for (const QPalette::ColorRole role : roles) palette.setColor(role, colour);
  widget.setPalette(palette);
}

void paint_designer_colours(QWidget& widget) {
  if (const auto text = unpacked(widget, kTextProperty))
    paint_roles(widget, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}, in_theme(*text, Paint::Text));
  if (const auto base = unpacked(widget, kBaseProperty)) paint_roles(widget, {QPalette::Base}, in_theme(*base, Paint::Face));
  if (const auto window = unpacked(widget, kWindowProperty))
    paint_roles(widget, {QPalette::Window}, in_theme(*window, Paint::Face));
}

}  // namespace

Theme shown_theme() { return g_theme; }

QColor in_theme(Rgb designer, Paint use) { return to_qcolor(themed(designer, use, g_theme)); }

QPalette native_palette(Theme theme) {
  const NativeColours c = native_colours(theme);
  QPalette palette;
  const std::pair<QPalette::ColorRole, Rgb> roles[] = {
      {QPalette::Window, c.window},          {QPalette::WindowText, c.window_text},
      {QPalette::Base, c.base},              {QPalette::AlternateBase, c.alternate_base},
      {QPalette::Text, c.text},              {QPalette::PlaceholderText, c.placeholder_text},
      {QPalette::Button, c.button},          {QPalette::ButtonText, c.button_text},
      {QPalette::Highlight, c.highlight},    {QPalette::HighlightedText, c.highlighted_text},
      {QPalette::ToolTipBase, c.tooltip_base}, {QPalette::ToolTipText, c.tooltip_text},
      {QPalette::Link, c.link},              {QPalette::LinkVisited, c.link},
      {QPalette::BrightText, c.highlighted_text},
      {QPalette::Light, c.light},            {QPalette::Midlight, c.midlight},
      {QPalette::Mid, c.mid},                {QPalette::Dark, c.dark},
      {QPalette::Shadow, c.shadow},
  };
  for (const auto& [role, colour] : roles) palette.setColor(role, to_qcolor(colour));
  // Must follow the loop above, which gives every state the same colour; here the disabled state
  // gets its own.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, to_qcolor(c.disabled_text));
  palette.setColor(QPalette::Disabled, QPalette::Base, to_qcolor(c.window));
  return palette;
}

void show_theme(Theme theme) {
  // Set before any painting, since paint_designer_colours reads it through in_theme.
  g_theme = theme;
  QApplication::setPalette(native_palette(theme));
  // Tooltips keep a palette of their own.
  QToolTip::setPalette(native_palette(theme));
  // Every widget takes the new palette now, not only those Qt tells.
  QEvent change(QEvent::ApplicationPaletteChange);
  for (QWidget* widget : QApplication::allWidgets()) {
    QCoreApplication::sendEvent(widget, &change);
    // After the event, so the designer colours are laid over whatever the new palette brought.
    paint_designer_colours(*widget);
    // Asks for a repaint even where the widget's own palette did not change.
    widget->update();
  }
}

// The colour given is the designer's, not one already themed. It is recorded before painting,
// because paint_designer_colours reads only the properties; the two setters below work the same
// way.
void set_designer_text(QWidget& widget, Rgb colour) {
  widget.setProperty(kTextProperty, packed(colour));
  paint_designer_colours(widget);
}

void set_designer_base(QWidget& widget, Rgb colour) {
  widget.setProperty(kBaseProperty, packed(colour));
  paint_designer_colours(widget);
}

void set_designer_window(QWidget& widget, Rgb colour) {
  widget.setProperty(kWindowProperty, packed(colour));
  paint_designer_colours(widget);
}

}  // namespace lirova::ui::qt
