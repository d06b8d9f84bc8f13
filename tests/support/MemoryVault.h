#pragma once

// A keyring that always answers, kept in memory, counting what it is asked.

#include "core/settings/PasswordVault.h"

#include <map>
#include <string>

namespace torvex::test {

class TMemoryVault final : public IPasswordVault {
public:
    TVaultResult Read(const std::string& key, std::string& secret) override {
        ++Reads;
        auto it = Entries.find(key);
        if (it == Entries.end())
            return TVaultResult::NotFound;
        secret = it->second;
        return TVaultResult::Ok;
    }
    TVaultResult Write(const std::string& key, const std::string& secret) override {
        ++Writes;
        Entries[key] = secret;
        return TVaultResult::Ok;
    }
    TVaultResult Remove(const std::string& key) override {
        ++Writes;
        return Entries.erase(key) ? TVaultResult::Ok : TVaultResult::NotFound;
    }
    std::map<std::string, std::string> Entries;
    int Reads = 0, Writes = 0;  // removals count as writes
};

}  // namespace torvex::test
