#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace lirova {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "lirova.instance", QtInfoMsg)

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;  // the running one may be busy in a handler
constexpr int kLockMs = 5000;

}  // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent) : QObject(parent), directory_(std::move(directory)) {
  if (directory_.isEmpty())
    directory_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/lirova");
}

bool SingleInstance::hand_over_to_running() {
  if (!QDir().mkpath(directory_)) {
    qCWarning(lcInstance, "cannot make %s; a second start will open a second window", qUtf8Printable(directory_));
    return false;
  }
  QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString socket_path = directory_ + QStringLiteral("/instance");

  QLockFile lock(directory_ + QStringLiteral("/instance.lock"));
  lock.tryLock(kLockMs);  // a lock not had in time only risks two windows

  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (socket.waitForConnected(kConnectMs)) {
    socket.write(kRaise);
    socket.waitForBytesWritten(kConnectMs);
    // Once the message is out the running instance acts on it, answer or not.
    if (!socket.waitForReadyRead(kAnswerMs)) qCInfo(lcInstance, "the running instance has not answered yet");
    return true;
  }

  // Nobody answers: a socket left by an instance that crashed goes.
  QLocalServer::removeServer(socket_path);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socket_path)) {
    qCWarning(lcInstance, "cannot listen on %s: %s", qUtf8Printable(socket_path), qUtf8Printable(server_->errorString()));
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer_pending);
  qCDebug(lcInstance, "answering later starts on %s", qUtf8Printable(socket_path));
  return false;
}

void SingleInstance::answer_pending() {
  while (QLocalSocket* peer = server_->nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > kRaise.size()) peer->abort();
        return;
      }
      if (peer->readLine() == kRaise) {
        qCDebug(lcInstance, "a second start asks for the window");
        emit raise_requested();
        peer->write(kDone);
      }
      peer->disconnectFromServer();
    });
  }
}

}  // namespace lirova
