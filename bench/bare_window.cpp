// The yardstick for Lirova's start-up: a bare Qt Widgets window of the main
// window's size that quits once it has been shown and painted, the same way
// Lirova does under LIROVA_EXIT_WHEN_SHOWN=1. With --with-text it also shows
// one line of Chinese text, which shows what the font system alone costs.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class QuitOnFirstExpose : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setWindowTitle(QStringLiteral("bare"));
  window.setFixedSize(777, 427);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(128, 128, 192));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("--with-text")) {
    auto* label = new QLabel(QStringLiteral("查询成功20条数据"), &window);
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    label->setFont(font);
    label->setGeometry(232, 364, 472, 32);
  }
  window.show();
  QuitOnFirstExpose quit;
  window.windowHandle()->installEventFilter(&quit);
  return QApplication::exec();
}
