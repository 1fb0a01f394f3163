/*
 * Asks the user where to set the missing API address and, if they accept, makes the settings file
 * and hands it to an outside program. Control runs one way: offer_settings_file shows the box,
 * create_settings_file makes the folders and then the file, and open_outside gets the path.
 * Failures travel as ready-made text, where an empty string means success, and are shown in a
 * second box.
 */
#include "ui/qt/settings_file_offer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <string>

#include "ui/qt/outside_programs.h"

namespace lirova::ui::qt {
namespace {

QString system_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Each missing folder of the path, made with mode 0700.
bool make_private_folders(const std::string& folder, int* error) {
  // For "/home/u/conf" this makes "/home", then "/home/u", then the whole path once no slash is
  // left. The search starts at 1 to pass over the leading slash. An empty folder, from a file
  // directly under the root, makes nothing and succeeds.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // A folder that already exists is accepted and keeps the mode it has; only new ones get 0700.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = errno;
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

void show_plain(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QStringLiteral("Lirova"), text, QMessageBox::NoButton, parent);
  // The texts shown here quote paths and system messages, which must not be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  box.exec();
}

}  // namespace

QString create_settings_file(const QString& path, const QByteArray& example) {
  // An absolute path has a slash for rfind to cut at, even when path is a bare file name.
  const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
  int error = 0;
  if (!make_private_folders(file.substr(0, file.rfind('/')), &error))
    return QStringLiteral("无法创建文件夹：%1").arg(system_reason(error));
  // O_EXCL: a file that is there, or a link put in its place, is never written.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // An existing file counts as success, so the caller goes on to open it with its contents
  // untouched.
  if (fd < 0) return errno == EEXIST ? QString() : QStringLiteral("无法创建设置文件：%1").arg(system_reason(errno));
  ::fchmod(fd, 0600);  // whatever the umask: it will hold the database password
  qsizetype written = 0;
  // One write may take only part of the bytes, so each round goes on from where the last one
  // stopped.
  while (written < example.size()) {
    const ssize_t n = ::write(fd, example.constData() + written, static_cast<std::size_t>(example.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept first, because close and unlink may change errno. The half-written file is removed,
      // or the next attempt would take it for the user's own.
      error = errno;
      ::close(fd);
      ::unlink(file.c_str());
      return QStringLiteral("无法写入设置文件：%1").arg(system_reason(error));
    }
    written += n;
  }
  if (::close(fd) != 0) return QStringLiteral("无法写入设置文件：%1").arg(system_reason(errno));
  return QString();
}

bool offer_settings_file(QWidget* parent, const QString& path, const QByteArray& example,
                         const QStringList& other_problems) {
  QString text = QStringLiteral("还没有设置聚合接口地址（api_url），搜索将找不到任何歌曲。\n");
  text += path.isEmpty()
              ? QStringLiteral("请用环境变量 LIROVA_API_URL 设置它。")
              : QStringLiteral("请在设置文件中填写它：\n%1\n（也可用环境变量 LIROVA_API_URL 设置。）").arg(path);
  if (!other_problems.isEmpty())
    text += QStringLiteral("\n\n其他设置问题：\n") + other_problems.join(QLatin1Char('\n'));

  QMessageBox box(QMessageBox::Information, QStringLiteral("Lirova"), text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);  // the path and the problems quote the user's own text
  QPushButton* open = nullptr;
  if (!path.isEmpty()) {
    open = box.addButton(QStringLiteral("打开设置文件"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("open_settings_file"));
  }
  QPushButton* later = box.addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
  later->setObjectName(QStringLiteral("settings_later"));
  box.setDefaultButton(open != nullptr ? open : later);
  // Escape or closing the box counts as "later" and creates nothing.
  box.setEscapeButton(later);
  box.exec();
  if (open == nullptr || box.clickedButton() != open) return false;

  if (const QString why = create_settings_file(path, example); !why.isEmpty()) {
    show_plain(parent, QMessageBox::Warning, QStringLiteral("%1\n%2").arg(why, path));
    return false;
  }
  if (!open_outside(QUrl::fromLocalFile(path))) {
    show_plain(parent, QMessageBox::Warning,
               QStringLiteral("找不到能打开设置文件的程序，请用文本编辑器打开：\n%1").arg(path));
    return false;
  }
  return true;
}

}  // namespace lirova::ui::qt
