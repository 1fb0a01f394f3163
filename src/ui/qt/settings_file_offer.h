// The first start without settings: a box that says so in Chinese and offers
// to open the settings file in the desktop's editor, made from the example
// when there is none yet.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace lirova::ui::qt {

// Makes the settings file at path holding example, readable by the user
// alone, in folders made private to the user as needed. A file already there
// is left as it is. Empty on success, else why not (in Chinese).
QString create_settings_file(const QString& path, const QByteArray& example);

// Says that api_url is not set and where to set it, with other_problems (as
// the settings reader words them) below. When path is not empty, offers to
// make the file from example and open it; returns true when an editor was
// started. Waits for the answer.
bool offer_settings_file(QWidget* parent, const QString& path, const QByteArray& example,
                         const QStringList& other_problems);

}  // namespace lirova::ui::qt
