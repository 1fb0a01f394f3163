// Text from outside (titles and singers from the aggregator, a song server's
// words, lyrics) is shown as it is, never read as markup: Qt guesses whether
// label and tool-tip text is rich text, and laying out rich text opens and
// reads the files its images name. Every label and tool-tip goes through
// these, whoever wrote its text, so that no new one can forget.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace lirova::ui::qt {

// Sets the label's text as plain text.
void set_plain_text(QLabel& label, const QString& text);

// Sets the widget's tool-tip so that it shows text as it is.
void set_plain_tool_tip(QWidget& widget, const QString& text);

}  // namespace lirova::ui::qt
