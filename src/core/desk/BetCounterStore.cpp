/*
 * Reads and writes a bet count and its hour as two values under one key, with 0 and a
 * default-built time as fallbacks. A null store passed in is replaced by the shared settings
 * store.
 */
#include "core/desk/BetCounterStore.h"

#include "core/settings/RegistryStore.h"

#include <string>

namespace torvex {

namespace {

std::string BetCounterKey() { return std::string(TorvexRegistryKey) + "\\BetCounter"; }

}  // namespace

TSettingsBetCounterStore::TSettingsBetCounterStore(std::shared_ptr<TRegistryStore> store)
    : Store(store ? std::move(store) : SettingsStore()) {}

TBetCounter TSettingsBetCounterStore::Load() {
    TBetCounter c;
    c.BetCount = Store->ReadInteger(BetCounterKey(), "BetCount", 0);
    c.LastCountHour = Store->ReadDateTime(BetCounterKey(), "LastCountHour", TDateTime());
    return c;
}

void TSettingsBetCounterStore::Save(const TBetCounter& counter) {
    Store->WriteInteger(BetCounterKey(), "BetCount", counter.BetCount);
    Store->WriteDateTime(BetCounterKey(), "LastCountHour", counter.LastCountHour);
    // One commit follows both writes, so the count and its hour go out together.
    Store->Commit();
}

}  // namespace torvex
