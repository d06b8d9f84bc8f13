#pragma once

#include "core/desk/Session.h"
#include "core/platform/Errors.h"
#include "core/platform/Paths.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/PasswordVault.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace torvex::test {

// A profile of its own for each test: settings store, data folder and the
// options object, with no keyring.
class TAppProfile {
public:
    explicit TAppProfile(const std::string& name) : Dir(TempDir(name)) {
        Saved = AppOptions;
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(v);
            OldEnv.push_back({v, old ? std::string(old) : std::string(), old != nullptr});
        }
        setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
        Reopen();
    }
    ~TAppProfile() {
        AppOptions = Saved;
        Options.reset();
        SetSettingsStore(nullptr);
        Store.reset();
        for (const auto& e : OldEnv) {
            if (e.Set)
                setenv(e.Name, e.Value.c_str(), 1);
            else
                unsetenv(e.Name);
        }
    }

    // What a restart would read from the same files, beside the live options
    // (which a window may still be using).
    std::unique_ptr<TOptions> ReadAsRestarted() const {
        if (Store)
            Store->Flush();
        auto o = std::make_unique<TOptions>(std::make_shared<TRegistryStore>(Dir + "/torvex.reg"),
                                            std::make_shared<TNoVault>());
        o->Load();
        return o;
    }

    // A fresh store and options object on the same files, as a restart sees
    // them. Only with no window open: the live options are freed.
    void Reopen() {
        AppOptions = Saved;
        Options.reset();
        SetSettingsStore(nullptr);
        Store.reset();
        Store = std::make_shared<TRegistryStore>(Dir + "/torvex.reg");
        SetSettingsStore(Store);
        Options = std::make_unique<TOptions>(Store, std::make_shared<TNoVault>());
        AppOptions = Options.get();
    }

    std::string Dir;
    std::shared_ptr<TRegistryStore> Store;
    std::unique_ptr<TOptions> Options;

private:
    struct TEnv {
        const char* Name;
        std::string Value;
        bool Set;
    };
    std::vector<TEnv> OldEnv;
    TOptions* Saved = nullptr;
};

// A scripted exchange for window tests that need no network.
struct TFakeExchange {
    std::atomic<int> Logins{0}, Logouts{0};
    std::string Password = "secret";
    int Bias = -60;

    TSessionBackend Backend() {
        TSessionBackend b;
        b.Login = [this](const std::string&, const std::string& password, int) {
            ++Logins;
            if (password != Password)
                throw ETorvexError("Invalid username or password. Error code: 5");
            return TExchangeLoginResult{0.5, "GBP", "\xC2\xA3"};
        };
        b.Logout = [this] { ++Logouts; };
        b.TimeZoneBias = [this] { return Bias; };
        return b;
    }
};

}  // namespace torvex::test
