// Text crosses to QString and back only through these conversions.
#pragma once

#include <QString>
#include <string_view>

#include "text/text.h"
#include "ui/window_system.h"

namespace lirova::ui::qt {

inline QString to_qstring(std::string_view gbk_text) {
  const Text utf8 = gbk_to_utf8(gbk_text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline Text to_text(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A control's own name as the widget's object name.
inline QString object_name(Control control) {
  return QString::fromUtf8(control.name.data(), static_cast<qsizetype>(control.name.size()));
}

}  // namespace lirova::ui::qt
