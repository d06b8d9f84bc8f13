#pragma once

#include <QString>

#include <functional>

// Dialogs below the application (charts, settings, trading) open help topics
// without knowing the help window, which lives in gui/app: the application
// registers the opener once, the dialogs call OpenHelpTopic.
namespace torvex {

using THelpOpener = std::function<bool(const QString& topic)>;

// Replaces the opener; an empty one leaves help unavailable.
void SetHelpOpener(THelpOpener opener);
// `topic` as the classic form "Torvex.chm::/Topic.htm" or the file name;
// false when no opener is registered or the topic does not exist.
bool OpenHelpTopic(const QString& topic);

}  // namespace torvex
