/*
 * Turns a window's control table into live Qt widgets and lays them out again as the window is
 * resized. build_window makes the top-level window and sends each row through make_control, which
 * builds the widget, applies the row's font, colours and flags, and names it. It then gives the
 * window a callback that runs place_control on every widget with the new size. Rows are kept by
 * pointer, not copied, so the tables must outlive the windows built from them.
 */
#include "ui/qt/views.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/result_list.h"
#include "ui/qt/theme_paint.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {

namespace {

// How many pixels a control ends above the bottom of its laid-out box.
constexpr const char* kShortenedBy = "lirova_shortened_by";

QColor to_qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

QColor colour_or(const std::optional<Rgb>& colour, QColor otherwise) {
  return colour.has_value() ? to_qcolor(*colour) : otherwise;
}

// The length is passed along because a string_view need not end in a zero byte.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

PictureButton::Symbol symbol_of(Picture picture) {
  switch (picture) {
    case Picture::MenuSymbol: return PictureButton::Symbol::Menu;
    // Every picture other than the two above gets the closing cross.
    case Picture::MinimiseSymbol: return PictureButton::Symbol::Minimise;
    default: return PictureButton::Symbol::Close;
  }
}

ResultListView* list_view(const ControlSpec& control_row, QWidget* parent) {
  // Titles and widths are filled in one pass, so the same index in both means the same column.
  QStringList titles;
  std::vector<int> widths;
  for (const ListColumn& column : control_row.columns) {
    titles.push_back(utf8(column.title));
    widths.push_back(column.width);
  }
  return new ResultListView(std::move(titles), widths, parent);
}

QLabel* label(const ControlSpec& control_row, const QString& text, QWidget* parent) {
  auto* label = new TransparentLabel(text, control_row.text_colour.value_or(Rgb{}), parent);
  if (control_row.halo.has_value()) label->set_halo(*control_row.halo);
  if (control_row.centred) label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(control_row.word_wrap);
  // An indent of 0 or less becomes -1, Qt's default, which leaves the choice to the label.
  label->setIndent(control_row.indent > 0 ? control_row.indent : -1);
  return label;
}

// Makes only the bare widget for a row's kind; its name, place, font and flags come from
// make_control. The parent owns the result. The text is used just by the kinds that show one:
// combo and spin boxes, for example, ignore it.
QWidget* make_widget(const ControlSpec& control_row, const QString& text, QWidget* parent) {
  switch (control_row.kind) {
    case ControlKind::Panel: return new Panel(control_row.background, parent);
    case ControlKind::PictureBox: {
      auto* picture = new QLabel(parent);
      // Any other picture leaves the label empty. The emblem is asked for at the screen's pixel
      // ratio, and the label then scales it to its box.
      if (control_row.picture == Picture::Emblem) picture->setPixmap(emblem_picture(qGuiApp->devicePixelRatio()));
      picture->setScaledContents(true);
      return picture;
    }
    case ControlKind::Frame:
      return new ShapeFrame(control_row.line_colour.value_or(Rgb{}), control_row.background, parent);
    case ControlKind::FlatButton: {
      // Missing colours fall back step by step: a row with only a background uses it for hover and
      // press as well, and a row with none is mid-grey in all three states.
      const Rgb face = control_row.background.value_or(Rgb{128, 128, 128});
      return new FlatButton(
          text, {face, control_row.hover_face.value_or(face), control_row.pressed_face.value_or(face)}, parent);
    }
    case ControlKind::PictureButton: return new PictureButton(symbol_of(control_row.picture), parent);
    case ControlKind::Label: return label(control_row, text, parent);
    case ControlKind::ServiceTab: {
      auto* tab = new ClickableLabel(text, colour_or(control_row.background, Qt::transparent), parent);
      if (control_row.text_colour.has_value()) tab->set_tab_colour(to_qcolor(*control_row.text_colour));
      return tab;
    }
    case ControlKind::LineEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setText(text);
      edit->setPlaceholderText(
          QString::fromUtf8(control_row.placeholder.data(), static_cast<qsizetype>(control_row.placeholder.size())));
      edit->setFrame(control_row.framed);
      edit->setMaxLength(std::numeric_limits<int>::max());  // Qt's default would cut texts at 32767
      return edit;
    }
    case ControlKind::TextEdit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setPlainText(text);
      edit->setPlaceholderText(
          QString::fromUtf8(control_row.placeholder.data(), static_cast<qsizetype>(control_row.placeholder.size())));
      // A bar that is always there keeps the text's width the same, so lines do not wrap anew when
      // the text outgrows the box.
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return edit;
    }
    case ControlKind::ListView: return list_view(control_row, parent);
    case ControlKind::EntryList: {
      auto* entries = new QListWidget(parent);
      entries->setSelectionMode(QAbstractItemView::SingleSelection);
      entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
      return entries;
    }
    case ControlKind::MediaPlayer: return new PlayerStrip(parent);
    case ControlKind::WebView: return new QWidget(parent);
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      // Added in table order, so the index of an entry is its index in choices.
      for (const std::string_view choice : control_row.choices) combo->addItem(utf8(choice));
      return combo;
    }
    case ControlKind::SpinBox: {
      auto* spin = new QSpinBox(parent);
      // A new spin box stands at 0, and setRange moves that into the range: with 1 to 9 it starts
      // at 1.
      spin->setRange(control_row.low, control_row.high);
      return spin;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, parent);
    case ControlKind::Timer:  // not a widget: make_control makes it
      break;
  }
  return new QWidget(parent);
}

// The colours a row gives that the widget's own constructor does not take.
void apply_colours(const ControlSpec& control_row, QWidget& widget) {
  // Backgrounds are set here for the edit boxes only; panels, frames, flat buttons and service
  // tabs received theirs when they were made.
  const bool edit = control_row.kind == ControlKind::LineEdit || control_row.kind == ControlKind::TextEdit;
  // A service tab is left out because make_widget has already passed its text colour to
  // set_tab_colour.
  if (control_row.text_colour.has_value() && control_row.kind != ControlKind::ServiceTab)
    set_designer_text(widget, *control_row.text_colour);
  if (edit && control_row.background.has_value()) set_designer_base(widget, *control_row.background);
}

QObject* make_control(const ControlSpec& control_row, const Settings& settings, QWidget* parent) {
  // A timer has no place, font or colours, so it leaves early. It gets its interval but is not
  // started here.
  if (control_row.kind == ControlKind::Timer) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(object_name(control_row.control));
    timer->setInterval(control_row.interval_ms);
    return timer;
  }
  QWidget* widget = make_widget(control_row, to_qstring(initial_text(control_row, settings)), parent);
  widget->setObjectName(object_name(control_row.control));
  widget->setGeometry(control_row.box.left, control_row.box.top, control_row.box.width, control_row.box.height);
  QFont font = ui_font(control_row.font.pixel_size);
  font.setBold(control_row.font.bold);
  widget->setFont(font);
  apply_colours(control_row, *widget);
  // Hiding it explicitly keeps the control hidden when its window is shown later.
  if (!control_row.visible) widget->hide();
  if (!control_row.accessible_name.empty()) widget->setAccessibleName(utf8(control_row.accessible_name));
  // Presses then go to what lies beneath, as if the control were not there.
  if (!control_row.takes_mouse) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without the flag the widget keeps the focus policy of its own class.
  if (control_row.takes_focus) widget->setFocusPolicy(Qt::StrongFocus);
  // A label that answers a press looks like a link.
  if (control_row.kind == ControlKind::Label && control_row.events.has(EventKind::LeftPressed))
    widget->setCursor(Qt::PointingHandCursor);
  return widget;
}

}  // namespace

BuiltWindow build_window(WindowId window, const Settings& settings) {
  const WindowSpec& design = window_spec(window);
  BuiltWindow built;
  // Made without a parent, so whoever receives the BuiltWindow has to see to its deletion.
  auto* top = new FramelessWindow(design.width, design.height, design.drag_strip_height, design.resizable);
  top->setObjectName(utf8(design.object_name));
  top->setWindowTitle(utf8(design.title));
  top->setFont(ui_font(12));
  // Any other placement leaves the window's position unset here.
  if (design.placement == Placement::AsDesigned || design.placement == Placement::OverMainWindow)
    top->move(design.design_left, design.design_top);
  built.widget = top;

  std::map<std::string_view, QWidget*> parents;
  for (const ControlSpec& control_row : design.controls) {
    QWidget* parent = top;
    if (!control_row.parent.empty()) {
      // A parent is found only if its row came earlier in the table. A name that is unknown, comes
      // later or belongs to a timer puts the control straight into the window.
      const auto found = parents.find(control_row.parent);
      if (found != parents.end()) parent = found->second;
    }
    QObject* control = make_control(control_row, settings, parent);
    // Timers cannot hold widgets and are not entered. If two rows share a name, emplace keeps the
    // first as the parent.
    if (auto* widget = qobject_cast<QWidget*>(control)) parents.emplace(control_row.control.name, widget);
    built.controls.emplace_back(&control_row, control);
  }
  // Guarded pointers, because the callback lives as long as the window and a control may be
  // deleted before it; the test in the callback skips such a control.
  std::vector<std::pair<const ControlSpec*, QPointer<QWidget>>> placed;
  for (const auto& [control_row, control] : built.controls)
    if (auto* widget = qobject_cast<QWidget*>(control)) placed.emplace_back(control_row, widget);
  top->set_layout([placed = std::move(placed)](QSize size) {
    for (const auto& [control_row, widget] : placed)
      if (widget) place_control(*control_row, *widget, size);
  });
  return built;
}

void follow_window(QWidget& widget, WindowId window, Box designed, Follow follow) {
  const WindowSpec& design = window_spec(window);
  // Works from the designed box each time and never from the present geometry, so repeated
  // resizing adds up no error. In a window designed 800 wide and now 1000 wide, followed is told
  // of 200 extra pixels.
  const auto place = [&widget, &design, designed, follow] {
    const QWidget* top = widget.window();
    const Box box = followed(designed, follow, top->width() - design.width, top->height() - design.height);
    widget.setGeometry(box.left, box.top, box.width, box.height);
  };
  place();
  // In any other kind of window the widget is placed just once, by the call above. With the widget
  // as receiver, the connection ends when the widget is destroyed, which the captured reference
  // depends on.
  if (auto* top = qobject_cast<FramelessWindow*>(widget.window()))
    QObject::connect(top, &FramelessWindow::laid_out, &widget, place);
}

void place_control(const ControlSpec& control_row, QWidget& widget, QSize window_size) {
  const Box box = laid_out(control_row, window_size.width(), window_size.height());
  // A control that was never shortened has no such property, which reads as 0.
  const int shortened_by = widget.property(kShortenedBy).toInt();
  // A box 200 high shortened by 30 ends up 170 high; one only 20 high stops at 0 instead of going
  // negative.
  widget.setGeometry(box.left, box.top, box.width, std::max(0, box.height - shortened_by));
}

void shorten_control(const ControlSpec& control_row, QWidget& widget, int by) {
  // Stored on the widget so that place_control finds it again at the next resize. A new amount
  // replaces the old one: 30 and then 10 leaves the control 10 shorter, not 40.
  widget.setProperty(kShortenedBy, by);
  place_control(control_row, widget, widget.window()->size());
}

}  // namespace lirova::ui::qt
