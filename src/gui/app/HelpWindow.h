#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace torvex {

// The program's help: a folder of HTML topics opened by topic name. A topic
// in DataDir()/help wins over the installed one (share/torvex/help beside
// the program's bin folder), which wins over the one built into the program,
// so the help can be updated without a new build.
class THelpWindow final : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // `topic` is a file name ("GettingStarted.htm") or the classic
    // "Torvex.chm::/GettingStarted.htm"; false when no such topic exists.
    bool ShowTopic(const QString& topic);
    QString CurrentTopic() const { return Current; }
    QTextBrowser* Browser() const { return View; }

    // Where a topic's file is, or an empty text.
    static QString TopicPath(const QString& topic);
    // The installed help folder: <prefix>/share/torvex/help for <prefix>/bin/torvex.
    static QString InstalledHelpDir();

private:
    QTextBrowser* View;
    QString Current;
};

inline constexpr const char* HelpContentsTopic = "Contents.htm";
inline constexpr const char* HelpTutorialTopic = "GettingStarted.htm";

// Where the installed help lives below the installation prefix.
inline constexpr const char* InstalledHelpSubdir = "share/torvex/help";

// Opens (or raises) the one help window of the program on a topic.
THelpWindow* ShowHelpTopic(const QString& topic);

}  // namespace torvex
