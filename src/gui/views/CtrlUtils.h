#pragma once

// Small services the controls and dialogs of every area share.

#include <QString>

#include <string>

class QLabel;
class QWidget;

#include <functional>

namespace torvex {

// The program's help: the application registers how a topic is opened
// ("Torvex.chm::/X.htm" or "X.htm"); dialogs outside the application's own
// folder open their topics through it.
void SetHelpHandler(std::function<void(const QString& topic)> handler);
// False when no handler is registered.
bool OpenHelpTopic(const QString& topic);

// The event's name at the top of a bet dialog: bold, 10 points to the
// dialog's 8.
QLabel* EventNameLabel(const std::string& name, QWidget* parent);

}  // namespace torvex
