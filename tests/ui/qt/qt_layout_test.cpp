// The windows as the Qt back end builds them follow their control tables,
// and the in-memory window system starts them the same way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "qt_test_support.h"
#include "support/fake_window_system.h"
#include "ui/control_tables.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"

namespace lirova::ui {
// Names the window in test output.
void PrintTo(WindowId window, std::ostream* out) { *out << window_spec(window).object_name; }
}  // namespace lirova::ui

namespace lirova::ui::qt {
namespace {

using testing::RecordingSink;

// Both the parameterised suite and the agreement test below walk this array, so a window id left
// out of it is covered by neither.
constexpr WindowId kWindows[] = {WindowId::Main, WindowId::MenuPopup, WindowId::About, WindowId::Feedback,
                                 WindowId::Settings};

// The length goes along explicitly because a string_view need not end in a NUL; the cast is there
// because Qt counts sizes in a signed type.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// The three-argument QColor is fully opaque (alpha 255) and QColor's == compares alpha too, so a
// translucent widget colour does not match a table colour.
QColor qcolor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// The window system and the expected texts must be built from the same settings, or a text that
// draws on them would differ between the two sides.
Settings some_settings() {
  Settings settings;
  settings.api_host = "music.example.net";
  settings.contact_number = "123456789";
  return settings;
}

// Each window loaded on its own, so that no other window lies over it.
class WindowLayout : public ::testing::TestWithParam<WindowId> {
 protected:
  // The song list and the sink are attached before load_window, so both are in place while the
  // window is built. A failed assertion here makes gtest skip the test body, so the tests can use
  // window_ without checking it again.
  void SetUp() override {
    ws_ = std::make_unique<QtWindowSystem>(settings_, [] {});
    ws_->result_list().show_list(&songs_);
    ws_->set_event_sink(&sink_);
    ws_->load_window(GetParam());
    window_ = ws_->window_widget(GetParam());
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  // Objects given to deleteLater survive until their deferred delete is delivered. Sending those
  // events after the reset keeps leftovers of one window from reaching the next test.
  void TearDown() override {
    ws_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  const WindowSpec& design() const { return window_spec(GetParam()); }
  QObject* object(const ControlSpec& control_row) const { return ws_->control_object(control_row.control); }
  // Gives null for a Timer row, because a QTimer is not a QWidget; callers test for that before
  // using the result.
  QWidget* widget(const ControlSpec& control_row) const { return qobject_cast<QWidget*>(object(control_row)); }

  // Settings, sink and songs are declared before ws_ and so are destroyed after it. ws_ holds
  // pointers to the latter two, so keep this order.
  Settings settings_ = some_settings();
  RecordingSink sink_;
  SongList songs_;  // the result list's songs, as the logic would own them
  std::unique_ptr<QtWindowSystem> ws_;
  // Borrowed from ws_, and not to be used once TearDown has reset it.
  QWidget* window_ = nullptr;
};

// qobject_cast yields null for an unrelated class but accepts subclasses, so this asks whether the
// object can serve as the kind's widget, not whether it has that exact class. The object must not
// be null.
bool is_kind(QObject* object, ControlKind kind) {
  switch (kind) {
    case ControlKind::Panel: return qobject_cast<Panel*>(object) != nullptr;
    case ControlKind::PictureBox: {
      // A label alone is not enough: one whose picture did not load has a null pixmap and fails
      // here.
      const auto* picture = qobject_cast<QLabel*>(object);
      return picture != nullptr && !picture->pixmap().isNull();
    }
    case ControlKind::Frame: return qobject_cast<ShapeFrame*>(object) != nullptr;
    case ControlKind::FlatButton: return qobject_cast<FlatButton*>(object) != nullptr;
    case ControlKind::PictureButton: return qobject_cast<PictureButton*>(object) != nullptr;
    case ControlKind::Label: return qobject_cast<TransparentLabel*>(object) != nullptr;
    case ControlKind::ServiceTab: return qobject_cast<ClickableLabel*>(object) != nullptr;
    case ControlKind::LineEdit: return qobject_cast<QLineEdit*>(object) != nullptr;
    case ControlKind::TextEdit: return qobject_cast<QPlainTextEdit*>(object) != nullptr;
    case ControlKind::ListView: return qobject_cast<QTableView*>(object) != nullptr;
    case ControlKind::EntryList: return qobject_cast<QListWidget*>(object) != nullptr;
    case ControlKind::MediaPlayer: return qobject_cast<PlayerStrip*>(object) != nullptr;
    // A cast to QWidget would succeed for any widget, so the meta-object is compared instead: just
    // a bare QWidget passes, not a subclass with its own meta-object.
    case ControlKind::WebView: return object->metaObject() == &QWidget::staticMetaObject;
    case ControlKind::Timer: return qobject_cast<QTimer*>(object) != nullptr;
    case ControlKind::ComboBox: return qobject_cast<QComboBox*>(object) != nullptr;
    case ControlKind::SpinBox: return qobject_cast<QSpinBox*>(object) != nullptr;
    case ControlKind::CheckBox: return qobject_cast<QCheckBox*>(object) != nullptr;
  }
  // The switch has no default, which lets compilers warn when a new kind lacks a case; a value
  // that matches none fails the check.
  return false;
}

// The palette role a kind draws its text in.
QPalette::ColorRole text_role(ControlKind kind) {
  switch (kind) {
    case ControlKind::LineEdit:
    case ControlKind::TextEdit: return QPalette::Text;
    case ControlKind::FlatButton: return QPalette::ButtonText;
    default: return QPalette::WindowText;
  }
}

// Reads the colour from wherever the kind keeps it: the palette, the frame's fill, the button's
// normal face or the label itself. An empty result means that the kind has no background to
// compare. The casts are used unchecked, so kind must be the widget's real kind.
std::optional<QColor> shown_background(QWidget* widget, ControlKind kind) {
  switch (kind) {
    case ControlKind::Panel: return widget->palette().color(QPalette::Window);
    case ControlKind::Frame: return qobject_cast<ShapeFrame*>(widget)->fill_colour();
    case ControlKind::FlatButton: return qobject_cast<FlatButton*>(widget)->faces().normal;
    case ControlKind::ServiceTab: return qobject_cast<ClickableLabel*>(widget)->background();
    case ControlKind::LineEdit:
    case ControlKind::TextEdit: return widget->palette().color(QPalette::Base);
    default: return std::nullopt;
  }
}

void expect_colours(const ControlSpec& control_row, QWidget* widget) {
  if (control_row.text_colour.has_value()) {
    // A service tab's text colour is asked of the label itself; the other kinds are read from the
    // palette under the role text_role picks.
    const QColor shown = control_row.kind == ControlKind::ServiceTab
                             ? qobject_cast<ClickableLabel*>(widget)->tab_colour()
                             : widget->palette().color(text_role(control_row.kind));
    EXPECT_EQ(shown, qcolor(*control_row.text_colour)) << "text colour";
  }
  if (control_row.background.has_value()) {
    const std::optional<QColor> shown = shown_background(widget, control_row.kind);
    // This assertion leaves just this helper: the row's remaining colour checks are skipped, while
    // the calling test goes on with the next row.
    ASSERT_TRUE(shown.has_value()) << "a background this kind does not show";
    EXPECT_EQ(*shown, qcolor(*control_row.background)) << "background";
  } else if (control_row.kind == ControlKind::Frame) {
    // A frame whose row names no background must be see-through, which is alpha 0 whatever its
    // red, green and blue say.
    EXPECT_EQ(qobject_cast<ShapeFrame*>(widget)->fill_colour().alpha(), 0) << "no fill";
  }
  if (control_row.kind == ControlKind::FlatButton) {
    const FaceColours faces = qobject_cast<FlatButton*>(widget)->faces();
    // A face missing from the row falls back to the background: with a hover_face but no
    // pressed_face, hover must show the former and pressed the background. The argument of
    // value_or is evaluated even when it is not needed, so a FlatButton row must have a
    // background.
    EXPECT_EQ(faces.hover, qcolor(control_row.hover_face.value_or(*control_row.background)));
    EXPECT_EQ(faces.pressed, qcolor(control_row.pressed_face.value_or(*control_row.background)));
  }
  if (control_row.line_colour.has_value()) {
    // The cast result is used directly, so line_colour belongs on Frame rows alone, just as halo
    // below belongs on labels.
    EXPECT_EQ(qobject_cast<ShapeFrame*>(widget)->line_colour(), qcolor(*control_row.line_colour)) << "line colour";
  }
  if (control_row.halo.has_value()) {
    EXPECT_EQ(qobject_cast<TransparentLabel*>(widget)->halo(), qcolor(*control_row.halo)) << "halo";
  }
}

// Chooses its checks by the object's class, not by the row's kind, and the blocks do not exclude
// each other: a QCheckBox, for example, is also a QAbstractButton and gets the focus check at the
// end.
void expect_kind_details(const ControlSpec& control_row, QObject* object) {
  if (auto* label = qobject_cast<TransparentLabel*>(object)) {
    EXPECT_EQ(label->alignment().testFlag(Qt::AlignHCenter), control_row.centred);
    EXPECT_EQ(label->wordWrap(), control_row.word_wrap);
    // QLabel uses -1 for "no indent set", so an indent of 6 in the table must show as 6, while 0
    // must show as -1.
    EXPECT_EQ(label->indent(), control_row.indent > 0 ? control_row.indent : -1);
    // QLabel by default guesses whether a text is rich text; plain format makes it show any tags
    // in a text literally.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    EXPECT_EQ(edit->hasFrame(), control_row.framed);
  }
  if (auto* list = qobject_cast<QTableView*>(object)) {
    // The count has to match before the loop, which indexes the row's columns by the model's
    // column number without a bounds check.
    ASSERT_EQ(list->model()->columnCount(), static_cast<int>(control_row.columns.size()));
    for (int column = 0; column < list->model()->columnCount(); ++column) {
      EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                utf8(control_row.columns[static_cast<std::size_t>(column)].title));
      EXPECT_EQ(list->columnWidth(column), control_row.columns[static_cast<std::size_t>(column)].width);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  }
  if (auto* timer = qobject_cast<QTimer*>(object)) {
    EXPECT_EQ(timer->interval(), control_row.interval_ms);
    EXPECT_TRUE(timer->isActive());
  }
  if (auto* button = qobject_cast<PictureButton*>(object)) {
    // Any picture other than the menu and minimise symbols is expected to be the close symbol, so
    // a further symbol needs its own branch here.
    const PictureButton::Symbol expected = control_row.picture == Picture::MenuSymbol ? PictureButton::Symbol::Menu
                                           : control_row.picture == Picture::MinimiseSymbol
                                               ? PictureButton::Symbol::Minimise
                                               : PictureButton::Symbol::Close;
    EXPECT_EQ(button->symbol(), expected);
  }
  if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    // Tab reaches the main window's buttons; a click still leaves the focus where it is.
    const Qt::FocusPolicy unfocused = control_row.control.window == WindowId::Main ? Qt::TabFocus : Qt::NoFocus;
    // takes_focus wins in any window and means focus by both Tab and click. Without it, a main
    // window button takes focus by Tab alone and a button elsewhere not at all.
    EXPECT_EQ(button->focusPolicy(), control_row.takes_focus ? Qt::StrongFocus : unfocused);
  }
}

// Goes through the table twice: first row by row for each control's own properties, then grouped
// by parent for the stacking order, which no single row can show.
TEST_P(WindowLayout, TheWindowAndEveryControlFollowTheTable) {
  EXPECT_EQ(window_->objectName(), utf8(design().object_name));
  EXPECT_EQ(window_->windowTitle(), utf8(design().title));
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
  // The window is frameless, so its outer frame and its content should have the same size, that of
  // the table.
  EXPECT_EQ(window_->frameGeometry().size(), QSize(design().width, design().height));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(ws_->window_width(GetParam()), design().width);

  for (const ControlSpec& control_row : design().controls) {
    SCOPED_TRACE(std::string(control_row.control.name));
    QObject* control = object(control_row);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->objectName(), object_name(control_row.control));
    EXPECT_TRUE(is_kind(control, control_row.kind));
    // An empty parent name in the table stands for the window itself.
    EXPECT_EQ(control->parent()->objectName(),
              control_row.parent.empty() ? window_->objectName() : utf8(control_row.parent));
    // findChildren searches the whole tree under the window, so a duplicate nested in some panel
    // is counted too. Lookups by name, such as the one for the stacking check below, rely on there
    // being just one.
    EXPECT_EQ(window_->findChildren<QObject*>(object_name(control_row.control)).size(), 1) << "one object of that name";
    expect_kind_details(control_row, control);
    QWidget* widget = qobject_cast<QWidget*>(control);
    // Timers end here, after their interval and running state were checked above; what follows
    // applies to widgets.
    if (widget == nullptr) continue;
    const Box box = laid_out(control_row, design().width, design().height);
    EXPECT_EQ(widget->geometry(), QRect(box.left, box.top, box.width, box.height));
    EXPECT_EQ(ws_->text(control_row.control), initial_text(control_row, settings_));
    // isHidden reports the control's own state. isVisible would also be false for a shown control
    // inside a hidden parent and would not match its row.
    EXPECT_EQ(!widget->isHidden(), control_row.visible);
    EXPECT_EQ(widget->testAttribute(Qt::WA_TransparentForMouseEvents), !control_row.takes_mouse);
    EXPECT_EQ(widget->font().pixelSize(), control_row.font.pixel_size);
    EXPECT_EQ(widget->font().bold(), control_row.font.bold);
    expect_colours(control_row, widget);
  }

  // The rows of one parent stack in table order.
  std::map<QString, std::vector<QString>> expected;
  // Rows are appended in table order, so each list is the expected stack of one parent from bottom
  // to top. Timers are left out because they are not widgets and have no place in a stack.
  for (const ControlSpec& control_row : design().controls)
    if (control_row.kind != ControlKind::Timer)
      expected[control_row.parent.empty() ? window_->objectName() : utf8(control_row.parent)].push_back(
          object_name(control_row.control));
  for (const auto& [parent_name, children] : expected) {
    SCOPED_TRACE(parent_name.toStdString());
    // findChild looks at descendants and never returns the object it is called on, so the window
    // has to be picked out by name first.
    QWidget* parent = parent_name == window_->objectName() ? window_ : window_->findChild<QWidget*>(parent_name);
    ASSERT_NE(parent, nullptr);
    // A widget's children list is its stacking order, bottom first.
    std::vector<QString> actual;
    // Non-widget children and unnamed helper widgets are skipped. A named widget that the table
    // lacks stays in the list and makes the comparison fail.
    for (QObject* child : parent->children())
      if (child->isWidgetType() && !child->objectName().isEmpty()) actual.push_back(child->objectName());
    EXPECT_EQ(actual, children);
  }
}

// Performs the user's action for each row and compares "was seen" with "is in the row", so a
// missing event fails and so does an event the row does not list.
TEST_P(WindowLayout, ControlsRaiseTheEventsOfTheirRowsAndNoOthers) {
  // Qt gives keyboard focus to widgets of the active window, so the focus events checked below
  // depend on this.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  for (const ControlSpec& control_row : design().controls) {
    SCOPED_TRACE(std::string(control_row.control.name));
    QWidget* widget = this->widget(control_row);
    if (widget == nullptr || widget->isHidden()) continue;
    const std::string name(control_row.control.name);
    // Focus is dropped before the record is cleared, so the resulting FocusOut does not count for
    // this row. A control that already had the focus would also raise no FocusIn when given it
    // again.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    sink_.seen.clear();
    switch (control_row.kind) {
      case ControlKind::FlatButton:
      case ControlKind::PictureButton:
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        EXPECT_EQ(sink_.saw(EventKind::Clicked, name), control_row.events.has(EventKind::Clicked));
        break;
      case ControlKind::Label:
      case ControlKind::ServiceTab:
      case ControlKind::PictureBox:
        QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->rect().center());
        EXPECT_EQ(sink_.saw(EventKind::LeftPressed, name), control_row.events.has(EventKind::LeftPressed));
        break;
      case ControlKind::LineEdit:
      case ControlKind::TextEdit:
        // One pass raises all three events: setting the focus, pressing Return, then clearing the
        // focus.
        ws_->set_focus(control_row.control);
        QTest::keyClick(widget, Qt::Key_Return);
        widget->clearFocus();
        EXPECT_EQ(sink_.saw(EventKind::FocusIn, name), control_row.events.has(EventKind::FocusIn));
        EXPECT_EQ(sink_.saw(EventKind::KeyPressed, name), control_row.events.has(EventKind::KeyPressed));
        EXPECT_EQ(sink_.saw(EventKind::FocusOut, name), control_row.events.has(EventKind::FocusOut));
        break;
      case ControlKind::ListView: {
        // A double-click needs a row to land on, so one song is added to the list first and the
        // view is told of it afterwards.
        songs_.append({Song{"x", "", "", "", ""}}, 1);
        ws_->result_list().show_appended(0, 1);
        auto* list = qobject_cast<QTableView*>(widget);
        // The view lays out new rows while events are processed; the row's rectangle is asked for
        // after that.
        QCoreApplication::processEvents();
        const QPoint row = list->visualRect(list->model()->index(0, 1)).center();
        // visualRect is in viewport coordinates, and item views take their mouse input through the
        // viewport, so the clicks go there and not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        EXPECT_EQ(sink_.saw(EventKind::DoubleClicked, name), control_row.events.has(EventKind::DoubleClicked));
        songs_.clear();
        ws_->result_list().show_cleared();
        break;
      }
      default: break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWindows, WindowLayout, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowId>& param) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // needs them to be unique, so the windows' object names have to meet
                           // both rules.
                           return std::string(window_spec(param.param).object_name);
                         });

// Window logic tested against the in-memory window system sees what the real
// one shows: the same texts, visibility and boxes, also once resized.
TEST(FakeWindowSystemAgreement, EveryControlStartsAsInTheQtWindowSystem) {
  const Settings settings = some_settings();
  QtWindowSystem real(settings, [] {});
  FakeWindowSystem fake(settings);
  // Shared by the start and the resized state. Assertions inside it return from the lambda alone,
  // not from the test.
  const auto expect_same_boxes = [&](WindowId window) {
    for (const ControlSpec& control_row : window_spec(window).controls) {
      if (control_row.kind == ControlKind::Timer) continue;
      SCOPED_TRACE(std::string(control_row.control.name));
      const QWidget* widget = qobject_cast<QWidget*>(real.control_object(control_row.control));
      ASSERT_NE(widget, nullptr);
      const FakeControlState& faked = fake.control(control_row.control);
      EXPECT_EQ(real.control_left(control_row.control), fake.control_left(control_row.control));
      // The position is mapped to the window because nested widgets store theirs relative to the
      // parent: a child at (5, 5) in a panel at (10, 20) compares as (15, 25).
      EXPECT_EQ(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()),
                QRect(faked.left, faked.top, faked.width, faked.height));
    }
  };
  for (const WindowId window : kWindows) {
    real.load_window(window);
    fake.load_window(window);
    EXPECT_EQ(real.window_width(window), fake.window_width(window));
    for (const ControlSpec& control_row : window_spec(window).controls) {
      if (control_row.kind == ControlKind::Timer) continue;
      SCOPED_TRACE(std::string(control_row.control.name));
      EXPECT_EQ(real.text(control_row.control), fake.text(control_row.control));
      EXPECT_EQ(real.value(control_row.control), fake.value(control_row.control));
      const QWidget* widget = qobject_cast<QWidget*>(real.control_object(control_row.control));
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(!widget->isHidden(), fake.control(control_row.control).visible);
    }
    expect_same_boxes(window);
  }
  real.window_widget(WindowId::Main)->resize(1100, 700);
  fake.resize_window(WindowId::Main, 1100, 700);
  // The real window may take its new size only once events have run, so the boxes are compared
  // after its width reads 1100.
  ASSERT_TRUE(QTest::qWaitFor([&] { return real.window_width(WindowId::Main) == 1100; }, 5000));
  expect_same_boxes(WindowId::Main);
  // Only the real window goes back to this size, since the last check does not involve the fake.
  real.window_widget(WindowId::Main)->resize(777, 427);
  ASSERT_TRUE(QTest::qWaitFor([&] { return real.window_width(WindowId::Main) == 777; }, 5000));
  // The filled result list ends where the load-more button begins.
  auto* list = qobject_cast<QWidget*>(real.control_object(main_window::result_list));
  auto* load_more = qobject_cast<QWidget*>(real.control_object(main_window::load_more_button));
  const QWidget* top = real.window_widget(WindowId::Main);
  // Both points are mapped to the window so that differing parents do not matter. A list of height
  // h covers the pixel rows 0 to h - 1, so y = h is the first row below it: with its top at 60 and
  // a height of 300, the button must start at 360.
  EXPECT_EQ(list->mapTo(top, QPoint(0, kFilledResultListHeight)).y(), load_more->mapTo(top, QPoint(0, 0)).y());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace lirova::ui::qt
