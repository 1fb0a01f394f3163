// Qt's own texts (dialog buttons, the file dialog, edit-box menus) in
// Simplified Chinese, the interface's language, whatever the locale says; the
// default QLocale becomes Chinese (China) to match.
#pragma once

class QCoreApplication;

namespace lirova::ui::qt {

// False, with a warning, when Qt's translations are not installed
// (package qt6-translations-l10n); Qt's texts then stay English.
bool install_chinese_qt_translations(QCoreApplication& app);

}  // namespace lirova::ui::qt
