#include "ui/qt/chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lirova::ui::qt {

bool install_chinese_qt_translations(QCoreApplication& app) {
  // Dates and sizes in Qt's dialogs (the file dialog's columns) go with the texts.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
  auto* translator = new QTranslator(&app);
  // qt_zh_CN gathers qtbase_zh_CN and the catalogues of the other modules.
  if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qWarning("Qt's Chinese translations are missing (package qt6-translations-l10n)");
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace lirova::ui::qt
