/*
 * Carries out each keyring request as one QtKeychain job and waits for it in a nested event loop.
 * A request passes the thread check, gets its job from Start, is run by RunKeychainJob and comes
 * back as a TJobOutcome, which Read, Write or Remove maps to a result. The first failure or
 * time-out sets Down, which turns away the later calls on that vault object. The process-wide
 * pointer at the end has a mutex of its own.
 */
#include "core/settings/PasswordVault.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <functional>
#include <mutex>

namespace torvex {

namespace {

// Error starts as NoError, so it means something only once Finished is true; a time-out leaves
// both at their defaults.
struct TJobOutcome {
    bool Finished = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QByteArray Data;
};

std::mutex GlobalVaultLock;
std::shared_ptr<IPasswordVault> GlobalVault;

}  // namespace

TKeychainVault::TKeychainVault(std::string service, int timeoutMs)
    : Service(std::move(service)), TimeoutMs(timeoutMs) {}

namespace {

// Runs one job to its end or the time-out. The job deletes itself when it
// finishes, even after we stopped waiting; the outcome is shared so that a late
// finish writes into memory that still exists.
std::shared_ptr<TJobOutcome> RunKeychainJob(QKeychain::Job* job, int timeoutMs) {
    auto outcome = std::make_shared<TJobOutcome>();
    QEventLoop loop;
    job->setAutoDelete(true);
    // Without a secure store the job must fail rather than keep the password in plain text.
    job->setInsecureFallback(false);
    // Connected before the loop's quit, so the outcome is filled in by the time the wait ends.
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* j) {
        outcome->Finished = true;
        outcome->Error = j->error();
        outcome->ErrorText = j->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->Data = read->binaryData();
    });
    // With the loop as receiver, the connection ends with the loop, and a late finish does not
    // call into a dead one.
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished inside start() has already sent its quit, which a loop not yet running
    // ignores; exec would then sit out the whole time-out. User input is held back so that no
    // click starts other work in the middle of the wait.
    if (!outcome->Finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

}  // namespace

namespace {

bool OnAppThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Prepare runs after the key is set and before the job starts; Write uses it to hand over the
// data.
template <class TJob>
std::shared_ptr<TJobOutcome> Start(const std::string& service, const std::string& key, int timeoutMs,
                                   const std::function<void(TJob&)>& prepare = nullptr) {
    auto* job = new TJob(QString::fromStdString(service));
    job->setKey(QString::fromStdString(key));
    if (prepare)
        prepare(*job);
    return RunKeychainJob(job, timeoutMs);
}

}  // namespace

TVaultResult TKeychainVault::Read(const std::string& key, std::string& secret) {
    // A call from the wrong thread leaves Down alone, so the main thread can still use the vault
    // afterwards. Once Down is set, the error that caused it is kept.
    if (Down || !OnAppThread()) {
        Error = Down ? Error : "the keyring is reachable only from the application's main thread";
        return TVaultResult::Unavailable;
    }
    auto out = Start<QKeychain::ReadPasswordJob>(Service, key, TimeoutMs);
    if (out->Finished && out->Error == QKeychain::NoError) {
        secret = out->Data.toStdString();
        return TVaultResult::Ok;
    }
    // A missing entry is a proper answer, so it does not set Down.
    if (out->Finished && out->Error == QKeychain::EntryNotFound)
        return TVaultResult::NotFound;
    Error = out->Finished ? out->ErrorText.toStdString() : "the keyring did not answer in time";
    Down = true;
    return TVaultResult::Unavailable;
}

TVaultResult TKeychainVault::Write(const std::string& key, const std::string& secret) {
    if (Down || !OnAppThread()) {
        Error = Down ? Error : "the keyring is reachable only from the application's main thread";
        return TVaultResult::Unavailable;
    }
    // The lambda below holds this by reference, which works because Start calls it before
    // returning.
    const QByteArray data = QByteArray::fromStdString(secret);
    auto out = Start<QKeychain::WritePasswordJob>(
        Service, key, TimeoutMs, [&](QKeychain::WritePasswordJob& j) { j.setBinaryData(data); });
    if (out->Finished && out->Error == QKeychain::NoError)
        return TVaultResult::Ok;
    Error = out->Finished ? out->ErrorText.toStdString() : "the keyring did not answer in time";
    Down = true;
    return TVaultResult::Unavailable;
}

TVaultResult TKeychainVault::Remove(const std::string& key) {
    if (Down || !OnAppThread()) {
        Error = Down ? Error : "the keyring is reachable only from the application's main thread";
        return TVaultResult::Unavailable;
    }
    auto out = Start<QKeychain::DeletePasswordJob>(Service, key, TimeoutMs);
    if (out->Finished && out->Error == QKeychain::NoError)
        return TVaultResult::Ok;
    if (out->Finished && out->Error == QKeychain::EntryNotFound)
        return TVaultResult::NotFound;
    Error = out->Finished ? out->ErrorText.toStdString() : "the keyring did not answer in time";
    Down = true;
    return TVaultResult::Unavailable;
}

std::shared_ptr<IPasswordVault> PasswordVault() {
    std::scoped_lock l(GlobalVaultLock);
    if (!GlobalVault)
        GlobalVault = std::make_shared<TKeychainVault>();
    return GlobalVault;
}

// A caller that already holds the old vault keeps it alive through its own pointer. After nullptr
// the next PasswordVault call makes a new TKeychainVault, with Down cleared.
void SetPasswordVault(std::shared_ptr<IPasswordVault> vault) {
    std::scoped_lock l(GlobalVaultLock);
    GlobalVault = std::move(vault);
}

}  // namespace torvex
