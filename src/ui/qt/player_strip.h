// The media player strip: a player with transport controls of its own.
#pragma once

#include <QUrl>
#include <QWidget>

namespace lirova::ui::qt {

class PlayerStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PlayerStrip(QWidget* parent = nullptr);
  ~PlayerStrip() override;
  // Starts playback of the address, replacing whatever was playing.
  void set_url(const QUrl& url);
};

}  // namespace lirova::ui::qt
