#pragma once

// A keyring that always answers, kept in memory.

#include "core/settings/PasswordVault.h"

#include <map>
#include <string>

namespace torvex::test {

class TMemoryVault final : public IPasswordVault {
public:
    TVaultResult Read(const std::string& key, std::string& secret) override {
        ++Calls;
        auto it = Entries.find(key);
        if (it == Entries.end())
            return TVaultResult::NotFound;
        secret = it->second;
        return TVaultResult::Ok;
    }
    TVaultResult Write(const std::string& key, const std::string& secret) override {
        ++Calls;
        Entries[key] = secret;
        return TVaultResult::Ok;
    }
    TVaultResult Remove(const std::string& key) override {
        ++Calls;
        return Entries.erase(key) ? TVaultResult::Ok : TVaultResult::NotFound;
    }
    std::map<std::string, std::string> Entries;
    int Calls = 0;
};

}  // namespace torvex::test
