#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace torvex {

enum class TVaultResult {
    Ok,
    NotFound,     // the keyring answered: no such entry
    Unavailable,  // no keyring answered (none running, refused, timed out)
};

// Where passwords live when they are remembered.
class IPasswordVault {
public:
    virtual ~IPasswordVault() = default;
    virtual TVaultResult Read(const std::string& key, std::string& secret) = 0;
    virtual TVaultResult Write(const std::string& key, const std::string& secret) = 0;
    virtual TVaultResult Remove(const std::string& key) = 0;
    // Why the last call was Unavailable, for a log or a notice.
    virtual std::string LastError() const { return {}; }
};

// The desktop's keyring (Secret Service, or KWallet) through QtKeychain. Jobs
// run on the thread of the QCoreApplication with a local event loop and a
// time-out, so a keyring that never answers (a prompt nobody sees) cannot hang
// the program; from any other thread, or without an application object, the
// vault is Unavailable. Once it has been unavailable it stays so for this
// process, so later calls do not wait for the time-out again.
class TKeychainVault final : public IPasswordVault {
public:
    explicit TKeychainVault(std::string service = "Torvex", int timeoutMs = 8000);
    TVaultResult Read(const std::string& key, std::string& secret) override;
    TVaultResult Write(const std::string& key, const std::string& secret) override;
    TVaultResult Remove(const std::string& key) override;
    std::string LastError() const override { return Error; }
    bool GaveUp() const { return Down.load(); }

private:
    const std::string Service;
    const int TimeoutMs;
    std::atomic<bool> Down{false};
    std::string Error;
};

// No keyring at all: every call is Unavailable.
class TNoVault final : public IPasswordVault {
public:
    TVaultResult Read(const std::string&, std::string&) override { return TVaultResult::Unavailable; }
    TVaultResult Write(const std::string&, const std::string&) override { return TVaultResult::Unavailable; }
    TVaultResult Remove(const std::string&) override { return TVaultResult::Unavailable; }
    std::string LastError() const override { return "no keyring"; }
};

// The process-wide vault: the desktop's keyring unless another was installed.
std::shared_ptr<IPasswordVault> PasswordVault();
void SetPasswordVault(std::shared_ptr<IPasswordVault> vault);  // nullptr: back to the keyring

}  // namespace torvex
