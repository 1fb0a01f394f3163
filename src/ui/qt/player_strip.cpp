#include "ui/qt/player_strip.h"

namespace lirova::ui::qt {

PlayerStrip::PlayerStrip(QWidget* parent) : QWidget(parent) {}
PlayerStrip::~PlayerStrip() = default;
void PlayerStrip::set_url(const QUrl&) {}

}  // namespace lirova::ui::qt
