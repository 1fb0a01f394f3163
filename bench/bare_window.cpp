// The yardstick for Lirova's start-up: a bare Qt Widgets window of the main
// window's size that quits once every widget it shows has been painted, with
// the same watch Lirova uses under LIROVA_EXIT_WHEN_SHOWN=1, and prints its
// memory then. With --with-text it also shows one line of Chinese text, which
// shows what the font system alone costs. LIROVA_EXIT_DELAY_MS=n keeps it open
// n ms longer, for idle memory.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "ui/qt/first_paint.h"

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
  const int delay_ms = qEnvironmentVariableIntValue("LIROVA_EXIT_DELAY_MS");
  new lirova::ui::qt::FirstPaintWatch(
      &window,
      [&window, delay_ms] {
        QTimer::singleShot(delay_ms, &window, [] {
          std::fprintf(stderr, "bare: shown, %s\n", lirova::ui::qt::shown_report().constData());
          QCoreApplication::exit(0);
        });
      },
      [] { QCoreApplication::exit(3); });
  return QApplication::exec();
}
