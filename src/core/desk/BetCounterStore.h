#pragma once

#include "core/exchange/DataRequestManager.h"

#include <memory>

namespace torvex {

class TRegistryStore;

// Keeps the hourly bet counter under "BetCounter" of the program's key, so a
// restart within the hour goes on counting. Saves run on the request
// manager's writer thread; the commit is synchronous there, never on an order.
class TSettingsBetCounterStore final : public IBetCounterStore {
public:
    explicit TSettingsBetCounterStore(std::shared_ptr<TRegistryStore> store = nullptr);
    TBetCounter Load() override;
    void Save(const TBetCounter& counter) override;

private:
    std::shared_ptr<TRegistryStore> Store;
};

}  // namespace torvex
