#pragma once

// How a dialog's "Help" button reaches the help window, which lives with the
// application: the application installs the handler at start-up, and every
// dialog of every window area asks for its topic through OpenHelpTopic.

#include <QString>

#include <functional>

class QAbstractButton;

namespace torvex {

// True when the topic exists.
using THelpHandler = std::function<bool(const QString& topic)>;

// nullptr removes the handler (OpenHelpTopic then does nothing).
void SetHelpHandler(THelpHandler handler);
// Opens `topic` ("OptionsDialog.htm" or "Torvex.chm::/OptionsDialog.htm");
// false when no handler is installed or the topic does not exist.
bool OpenHelpTopic(const QString& topic);

// Makes `button` open `topic`, and F1 anywhere in `button`'s window too.
void ConnectHelpButton(QAbstractButton* button, const QString& topic);

}  // namespace torvex
