/*
 * Finds help topics and shows them in a single reusable window. A topic is reduced to a file name,
 * then looked up in the user's data folder, the installed help folder and the built-in resources,
 * and the first hit wins. At start-up a handler is registered through which other dialogs open
 * topics without using this class directly.
 */
#include "gui/app/HelpWindow.h"

#include "core/platform/Paths.h"
#include "gui/views/HelpLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The built-in topics live in this static library; register them once.
static void InitHelpResources() {
    // Q_INIT_RESOURCE can't be used inside a namespace, so this function stays outside torvex. The
    // static makes repeated calls cheap.
    static const bool done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    (void)done;
}

namespace torvex {

namespace {

// Drops what precedes the first "::", then any folders: "book::sub/page.html" and "../page.html"
// both give "page.html". A name ending in a slash gives an empty string, which TopicPath treats as
// not found.
QString TopicFile(const QString& topic) {
    QString name = topic;
    const int sep = name.indexOf("::");
    if (sep >= 0)
        name = name.mid(sep + 2);
    // A topic is a plain file name: nothing may reach outside the help folder.
    name = QFileInfo(name).fileName();
    return name;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Torvex Help");
    View = new QTextBrowser(this);
    View->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
    resize(640, 520);
}

QString THelpWindow::TopicPath(const QString& topic) {
    InitHelpResources();
    const QString name = TopicFile(topic);
    if (name.isEmpty())
        return {};
    const QString user = QString::fromStdString(DataDir()) + "/help/" + name;
    if (QFileInfo::exists(user))
        return user;
    const QString installed = InstalledHelpDir() + "/" + name;
    if (QFileInfo::exists(installed))
        return installed;
    const QString builtIn = ":/help/" + name;
    if (QFileInfo::exists(builtIn))
        return builtIn;
    return {};
}

QString THelpWindow::InstalledHelpDir() {
    // cleanPath folds the "..", so the help folder is looked for beside the program's own folder.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../" + InstalledHelpSubdir);
}

bool THelpWindow::ShowTopic(const QString& topic) {
    const QString path = TopicPath(topic);
    if (path.isEmpty())
        return false;
    const QString dir = QFileInfo(path).path();
    // Set before the source, so that relative links and images on the page are found in its own
    // folder.
    View->setSearchPaths({dir});
    // A resource path such as ":/help/a.html" needs the form "qrc:/help/a.html" as a URL.
    View->setSource(path.startsWith(":") ? QUrl("qrc" + path) : QUrl::fromLocalFile(path));
    Current = TopicFile(topic);
    return true;
}

THelpWindow* ShowHelpTopic(const QString& topic) {
    // Closing the window deletes it, and QPointer then turns null, so the next call builds a new
    // one instead of using a dangling pointer.
    static QPointer<THelpWindow> window;
    if (!window) {
        window = new THelpWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!window->ShowTopic(topic))
        window->ShowTopic(HelpContentsTopic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The dialogs of the other areas reach this window through the help link;
// this file is linked into every program that has the window.
static const bool HelpLinked = [] {
    SetHelpHandler([](const QString& topic) {
        // Looked up separately because ShowHelpTopic falls back to the contents page; the caller
        // still learns whether the topic itself exists.
        const bool exists = !THelpWindow::TopicPath(topic).isEmpty();
        ShowHelpTopic(topic);
        return exists;
    });
    return true;
}();

}  // namespace torvex
