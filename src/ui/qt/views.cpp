#include "ui/qt/views.h"

#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/result_list.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {

namespace {

QColor to_qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

QColor colour_or(const std::optional<Rgb>& colour, QColor otherwise) {
  return colour.has_value() ? to_qcolor(*colour) : otherwise;
}

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

PictureButton::Symbol symbol_of(Picture picture) {
  switch (picture) {
    case Picture::MenuSymbol:
      return PictureButton::Symbol::Menu;
    case Picture::MinimiseSymbol:
      return PictureButton::Symbol::Minimise;
    default:
      return PictureButton::Symbol::Close;
  }
}

ResultListView* list_view(const ControlSpec& spec, QWidget* parent) {
  QStringList titles;
  std::vector<int> widths;
  for (const ListColumn& column : spec.columns) {
    titles.push_back(utf8(column.title));
    widths.push_back(column.width);
  }
  return new ResultListView(std::move(titles), widths, parent);
}

QLabel* label(const ControlSpec& spec, const QString& text, QWidget* parent) {
  auto* label = new TransparentLabel(text, colour_or(spec.text_colour, Qt::black), parent);
  if (spec.halo.has_value()) label->set_halo(to_qcolor(*spec.halo));
  if (spec.centred) label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(spec.word_wrap);
  label->setIndent(spec.indent > 0 ? spec.indent : -1);
  return label;
}

QWidget* make_widget(const ControlSpec& spec, const QString& text, QWidget* parent) {
  switch (spec.kind) {
    case ControlKind::Panel:
      return new Panel(colour_or(spec.background, Qt::transparent), parent);
    case ControlKind::PictureBox: {
      auto* picture = new QLabel(parent);
      if (spec.picture == Picture::Emblem) picture->setPixmap(emblem_picture());
      picture->setScaledContents(true);
      return picture;
    }
    case ControlKind::Frame:
      return new ShapeFrame(colour_or(spec.line_colour, Qt::black), colour_or(spec.background, Qt::transparent),
                            parent);
    case ControlKind::FlatButton: {
      const QColor face = colour_or(spec.background, Qt::gray);
      return new FlatButton(text, {face, colour_or(spec.hover_face, face), colour_or(spec.pressed_face, face)},
                            parent);
    }
    case ControlKind::PictureButton:
      return new PictureButton(symbol_of(spec.picture), parent);
    case ControlKind::Label:
      return label(spec, text, parent);
    case ControlKind::ServiceTab: {
      auto* tab = new ClickableLabel(text, colour_or(spec.background, Qt::transparent), parent);
      if (spec.text_colour.has_value()) tab->set_tab_colour(to_qcolor(*spec.text_colour));
      return tab;
    }
    case ControlKind::LineEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setText(text);
      edit->setPlaceholderText(QString::fromUtf8(spec.placeholder.data(), static_cast<qsizetype>(spec.placeholder.size())));
      edit->setFrame(spec.framed);
      edit->setMaxLength(std::numeric_limits<int>::max());  // Qt's default would cut texts at 32767
      return edit;
    }
    case ControlKind::TextEdit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setPlainText(text);
      edit->setPlaceholderText(QString::fromUtf8(spec.placeholder.data(), static_cast<qsizetype>(spec.placeholder.size())));
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return edit;
    }
    case ControlKind::ListView:
      return list_view(spec, parent);
    case ControlKind::MediaPlayer:
      return new PlayerStrip(parent);
    case ControlKind::WebView:
      return new QWidget(parent);
    case ControlKind::Timer:  // not a widget: make_control makes it
      break;
  }
  return new QWidget(parent);
}

// The colours a row gives that the widget's own constructor does not take.
void apply_colours(const ControlSpec& spec, QWidget& widget) {
  const bool edit = spec.kind == ControlKind::LineEdit || spec.kind == ControlKind::TextEdit;
  if (spec.text_colour.has_value() && spec.kind != ControlKind::ServiceTab)
    set_text_colour(widget, to_qcolor(*spec.text_colour));
  if (edit && spec.background.has_value()) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, to_qcolor(*spec.background));
    widget.setPalette(palette);
  }
}

QObject* make_control(const ControlSpec& spec, const Settings& settings, QWidget* parent) {
  if (spec.kind == ControlKind::Timer) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(object_name(spec.control));
    timer->setInterval(spec.interval_ms);
    return timer;
  }
  QWidget* widget = make_widget(spec, to_qstring(initial_text(spec, settings)), parent);
  widget->setObjectName(object_name(spec.control));
  widget->setGeometry(spec.box.left, spec.box.top, spec.box.width, spec.box.height);
  QFont font = ui_font(spec.font.pixel_size);
  font.setBold(spec.font.bold);
  widget->setFont(font);
  apply_colours(spec, *widget);
  if (!spec.visible) widget->hide();
  if (!spec.takes_mouse) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (spec.takes_focus) widget->setFocusPolicy(Qt::StrongFocus);
  // A label that answers a press looks like a link.
  if (spec.kind == ControlKind::Label && spec.events.has(EventKind::LeftPressed))
    widget->setCursor(Qt::PointingHandCursor);
  return widget;
}

}  // namespace

BuiltWindow build_window(WindowId window, const Settings& settings) {
  const WindowSpec& design = window_spec(window);
  BuiltWindow built;
  auto* top = new FramelessWindow(design.width, design.height, design.drag_strip_height);
  top->setObjectName(utf8(design.object_name));
  top->setWindowTitle(utf8(design.title));
  top->setFont(ui_font(12));
  if (design.placement == Placement::AsDesigned || design.placement == Placement::OverMainWindow)
    top->move(design.design_left, design.design_top);
  built.widget = top;

  std::map<std::string_view, QWidget*> parents;
  for (const ControlSpec& spec : design.controls) {
    QWidget* parent = top;
    if (!spec.parent.empty()) {
      const auto found = parents.find(spec.parent);
      if (found != parents.end()) parent = found->second;
    }
    QObject* control = make_control(spec, settings, parent);
    if (auto* widget = qobject_cast<QWidget*>(control)) parents.emplace(spec.control.name, widget);
    built.controls.emplace_back(&spec, control);
  }
  return built;
}

}  // namespace lirova::ui::qt
