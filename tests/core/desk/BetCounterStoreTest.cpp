#include "core/desk/BetCounterStore.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

using namespace torvex;

TEST(BetCounterStore, CountSurvivesARestartThroughTheSettingsFile) {
    const std::string file = test::TempDir("betcounter") + "/torvex.reg";
    const TDateTime hour = TDateTime::Encode(2026, 12, 15, 10);
    {
        TSettingsBetCounterStore store(std::make_shared<TRegistryStore>(file));
        EXPECT_EQ(store.Load().BetCount, 0);
        store.Save({7, hour});
    }
    TSettingsBetCounterStore again(std::make_shared<TRegistryStore>(file));
    const TBetCounter back = again.Load();
    EXPECT_EQ(back.BetCount, 7);
    EXPECT_EQ(back.LastCountHour, hour);
}
