// The feedback window.
#include <limits>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/controls.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/views.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {

// Builds the window and returns it without showing it or connecting any signal. The controls are
// children of the window or of a panel in it, so deleting the window deletes them all.
QWidget* build_feedback_window() {
  namespace fw = feedback_window;
  auto* window = new FramelessWindow(509, 256, 28);
  window->setObjectName(QStringLiteral("FeedbackWindow"));
  window->setWindowTitle(QStringLiteral("Lirova"));
  window->move(50, 50);

  // Starting at -1, -2 puts the left and top edges of the frame outside the window, where they are
  // cut off.
  auto* strip = place(new ShapeFrame(QColor(128, 128, 192), QColor(128, 128, 192), window), fw::外形框1, -1,
                      -2, 510, 28);
  place(new FlatButton(QStringLiteral("×"), {QColor(128, 128, 192), QColor(232, 17, 35), QColor(241, 112, 122)},
                       strip),
        fw::关闭, 485, 2, 25, 25);
  auto* title = place(new TransparentLabel(QStringLiteral("意见反馈"), Qt::white, strip), fw::标题名称, 8, 4, 88, 24);
  title->set_takes_mouse_input(false);

  auto* body = place(new Panel(QColor(245, 245, 245), window), fw::图片框1, -1, 28, 512, 226);
  auto* message_area = place(new Panel(Qt::white, body), fw::图片框2, 20, 12, 470, 106);
  auto* message = place(new QPlainTextEdit(message_area), fw::编辑框4, 8, 8, 450, 90);
  // This is real content, not a placeholder: reading the box returns this sentence until the user
  // replaces it.
  message->setPlainText(QStringLiteral("请输入反馈信息，内容不得 > 20字。"));
  message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* name_area = place(new Panel(Qt::white, body), fw::图片框3, 20, 131, 470, 36);
  auto* name = place(new QLineEdit(name_area), fw::编辑框3, 10, 1, 450, 34);
  name->setText(QStringLiteral("匿名"));
  name->setMaxLength(std::numeric_limits<int>::max());  // Qt's default would cut names at 32767
  auto* submit_area = place(new Panel(QColor(245, 245, 245), body), fw::图片框5, 400, 186, 90, 30);
  auto* submit = place(new FlatButton(QStringLiteral("提交反馈"),
                                      {QColor(0, 145, 145), QColor(2, 146, 187), QColor(3, 155, 229)},
                                      submit_area),
                       fw::确定, 1, 1, 88, 28);
  // Lets the button take the focus by Tab as well as by a click.
  submit->setFocusPolicy(Qt::StrongFocus);
  // Made last, so it lies over the whole body; without the mouse attribute it would take the
  // clicks meant for the boxes and the button.
  place(new ShapeFrame(QColor(192, 192, 192), Qt::transparent, body), fw::外形框2, 0, -1, 510, 227)
      ->setAttribute(Qt::WA_TransparentForMouseEvents);
  return window;
}

}  // namespace lirova::ui::qt
