#include "gui/app/SingleInstance.h"

#include "core/platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace torvex {

namespace {

constexpr int ConnectTimeoutMs = 2000;

}  // namespace

TSingleInstance::TSingleInstance(QString name, QString dir)
    : Name(std::move(name)), Dir(dir.isEmpty() ? QString::fromStdString(DataDir()) : std::move(dir)) {}

TSingleInstance::~TSingleInstance() {
    if (Server)
        Server->close();
}

QString TSingleInstance::ServerName() const {
    // One name per profile folder, short enough for a socket path.
    const QByteArray tag =
        QCryptographicHash::hash(QDir(Dir).absolutePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString file = Name + "-" + QString::fromLatin1(tag);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && runtime.size() + file.size() < 100)
        return runtime + "/" + file;
    return file;
}

bool TSingleInstance::Start() {
    QDir().mkpath(Dir);
    Lock = std::make_unique<QLockFile>(Dir + "/" + Name + ".lock");
    // The lock is only ever held while its process lives; a stale one is taken over.
    Lock->setStaleLockTime(0);
    if (!Lock->tryLock(0)) {
        Lock.reset();
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(ConnectTimeoutMs)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(ConnectTimeoutMs);
            socket.disconnectFromServer();
        }
        return false;
    }
    // A socket file left by a crashed instance would block listening.
    QLocalServer::removeServer(ServerName());
    Server = new QLocalServer(this);
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server->listen(ServerName()))
        return true;  // still the one instance, just not reachable for activation
    connect(Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = Server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("activate") && OnActivate)
                    OnActivate();
            });
        }
    });
    return true;
}

}  // namespace torvex
