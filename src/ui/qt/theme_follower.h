// Shows the theme the user chose, or with "auto" the desktop's colour scheme
// as the settings portal tells it, read once and then followed.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/theme.h"

namespace lirova::ui::qt {

class ThemeFollower : public QObject {
  Q_OBJECT
 public:
  // The portal is asked without waiting: until it answers, or where there is
  // none, "auto" shows the light theme.
  ThemeFollower(std::string setting, QDBusConnection bus, QObject* parent = nullptr);
  void set_setting(std::string setting);
  std::optional<std::uint32_t> desktop_scheme() const { return desktop_scheme_; }
  // Listening to the portal's changes, from its first answer (or its absence) on.
  bool follows_changes() const { return following_; }

 signals:
  void shown(Theme theme);  // after every change of the theme on screen

 private slots:
  void setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value,
                       const QDBusMessage& message);

 private:
  void follow_changes();
  void take_scheme(const QVariant& value);
  void show_now();

  std::unique_ptr<QDBusConnection> bus_;
  std::string setting_;
  std::optional<std::uint32_t> desktop_scheme_;
  bool following_ = false;
};

}  // namespace lirova::ui::qt
