// Qt's own dialogs speak Chinese once the translations are installed, as
// start-up does. With LIROVA_TEST_SHOTS=<dir> each dialog is saved as a
// picture there, to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "ui/qt/chinese_translations.h"

namespace lirova::ui::qt {
namespace {

// Searches all levels below the dialog and keeps only what is on screen, so the dialog must be
// shown first. Button texts keep their & mark, as in "保存(&S)".
QStringList visible_texts(const QWidget& dialog) {
  QStringList texts;
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->isVisible() && !button->text().isEmpty()) texts << button->text();
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// Without the variable, or with an empty one, no picture is made. The dialog must be visible and
// laid out by then.
void save_shot(QWidget& dialog, const QString& name) {
  const QString dir = qEnvironmentVariable("LIROVA_TEST_SHOTS");
  if (!dir.isEmpty()) dialog.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class ChineseDialogs : public ::testing::Test {
 protected:
  // Runs once, before the first dialog is built, because Qt's dialogs look up their texts while
  // they are set up. The application object must exist already; it is not made here.
  static void SetUpTestSuite() { ASSERT_TRUE(install_chinese_qt_translations(*QCoreApplication::instance())); }
};

TEST_F(ChineseDialogs, MessageBoxButton) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lirova"), QStringLiteral("请选择要下载的歌曲！"),
                  QMessageBox::Ok);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // The text was never set by the test, so it can only come from the installed translation.
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  save_shot(box, QStringLiteral("message_box"));
}

TEST_F(ChineseDialogs, SavePrompt) {
  QFileDialog prompt(nullptr, QStringLiteral("保存歌曲"));
  prompt.setOption(QFileDialog::DontUseNativeDialog);  // Qt's own, the one translated here
  prompt.setAcceptMode(QFileDialog::AcceptSave);
  // A folder that exists on any machine, so the prompt does not depend on where the test runs.
  prompt.setDirectory(QDir::tempPath());
  prompt.selectFile(QStringLiteral("周杰伦 - 晴天.mp3"));
  prompt.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
  const QStringList texts = visible_texts(prompt);
  // Whole texts are compared, not parts of them, so both "&Save" and "Save" have to be listed.
  for (const char* english : {"Look in:", "File name:", "Files of type:", "&Save", "Save", "Cancel", "OK"})
    EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << " in " << texts.join('|').toStdString();
  // Whether the shortcut letter is part of the text can differ, so either form counts.
  EXPECT_TRUE(texts.contains(QStringLiteral("保存(&S)")) || texts.contains(QStringLiteral("保存")))
      << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
  save_shot(prompt, QStringLiteral("save_prompt"));
}

}  // namespace
}  // namespace lirova::ui::qt
