#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace torvex {

// Lets one instance run per settings profile. The first instance holds a lock
// file and listens on a local socket; a second start finds the lock taken,
// asks the first to come to the front and ends. A lock or socket left by a
// crash names a dead process and is taken over, so it never blocks a start.
class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // `dir` holds the lock ("<name>.lock"); DataDir() when empty.
    explicit TSingleInstance(QString name = "TORVEX_APP", QString dir = {});
    ~TSingleInstance() override;

    // True when this process is the one instance; otherwise the running one
    // has been asked to show itself and this process should end.
    bool Start();

    // Runs in the first instance when a later start asks it to show itself.
    std::function<void()> OnActivate;

    // The local socket's name (a path in the user's runtime folder when there is one).
    QString ServerName() const;

private:
    QString Name;
    QString Dir;
    std::unique_ptr<QLockFile> Lock;
    QLocalServer* Server = nullptr;
};

}  // namespace torvex
