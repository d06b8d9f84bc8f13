// The alert moments with the clock in the test's hand.
#include "core/desk/SoundAlerts.h"

#include "core/exchange/CallLog.h"
#include "core/platform/Clock.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

class SoundAlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(Time);
        Options.PlaySoundBeforeEventStart = true;
        Options.BeforeTimeValue = 1;
        Options.BeforeTimeKind = durMinutes;
        Options.SoundKind1 = skSoundFn;
        Options.SoundFn1 = "/sounds/start.wav";
        Options.PlaySoundOnInPlay = true;
        Options.SoundKind2 = skBeeps;
        Options.PlaySoundOnSuspended = true;
        Options.SoundKind3 = skSoundFn;
        Options.SoundFn3 = "/sounds/suspended.wav";
        Alerts.OnSound = [this](const TAlertSound& s) { Heard.push_back(s); };
    }
    void TearDown() override { SetClock(nullptr); }

    // Start-time timer ticks every `stepS` seconds from now until `untilS` seconds later.
    void TickEvery(double stepS, double untilS) {
        for (double t = 0; t < untilS; t += stepS) {
            Alerts.CheckPrestart(true, Start);
            Time->Advance(stepS);
        }
    }

    std::shared_ptr<TManualClock> Time = std::make_shared<TManualClock>(TDateTime::Encode(2026, 3, 14, 14, 58, 0));
    TOptions Options;
    TSoundAlerts Alerts{Options};
    std::vector<TAlertSound> Heard;
    const TDateTime Start = TDateTime::Encode(2026, 3, 14, 15, 0, 0);
};

}  // namespace

TEST_F(SoundAlertsTest, PrestartSoundsOnceWhenTheMomentPasses) {
    TickEvery(1.0, 120);  // 14:58:00 to 14:59:59, the moment is 14:59:00
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Kind, skSoundFn);
    EXPECT_EQ(Heard[0].FileName, "/sounds/start.wav");
    EXPECT_TRUE(Heard[0].Restart);
}

TEST_F(SoundAlertsTest, PrestartMomentMissedByTwoSecondsOrMoreStaysSilent) {
    struct {
        double LastCheckBeforeS;  // before the moment
        double NextCheckAfterS;   // after the moment
        bool Sounds;
    } cases[] = {
        {0.5, 0.0, true},    // a check right on the moment
        {0.5, 1.999, true},
        {0.5, 2.0, false},
        {0.5, 30.0, false},  // the program was busy for half a minute
        {0.0, 1.0, false},   // the previous check already saw the moment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.LastCheckBeforeS << " / " << c.NextCheckAfterS);
        const TDateTime moment = Start - SecondsToDays(60);
        Heard.clear();
        Time->Set(moment - SecondsToDays(c.LastCheckBeforeS));
        Alerts.CheckPrestart(true, Start);
        Time->Set(moment + SecondsToDays(c.NextCheckAfterS));
        Alerts.CheckPrestart(true, Start);
        Time->Advance(1);
        Alerts.CheckPrestart(true, Start);  // and never later either
        EXPECT_EQ(Heard.size(), c.Sounds ? 1u : 0u);
    }
}

TEST_F(SoundAlertsTest, PrestartNeedsTheOptionAMarketAndAStartTime) {
    Options.PlaySoundBeforeEventStart = false;
    TickEvery(1.0, 120);
    Options.PlaySoundBeforeEventStart = true;
    Time->Set(Start - SecondsToDays(61));
    for (int i = 0; i < 3; ++i, Time->Advance(1))
        Alerts.CheckPrestart(false, Start);
    Time->Set(Start - SecondsToDays(61));
    for (int i = 0; i < 3; ++i, Time->Advance(1))
        Alerts.CheckPrestart(true, TDateTime());
    EXPECT_TRUE(Heard.empty());
}

TEST_F(SoundAlertsTest, PrestartSpanFollowsTheOptionUnit) {
    Options.BeforeTimeValue = 10;
    Options.BeforeTimeKind = durSeconds;
    Time->Set(Start - SecondsToDays(15));
    TickEvery(1.0, 10);
    EXPECT_EQ(Heard.size(), 1u);
    EXPECT_EQ(TimeMs(Alerts.LastPrestartCheck()), TimeMs(Start - SecondsToDays(6)));
}

TEST_F(SoundAlertsTest, InPlayAndSuspendedSoundOnlyOnAChangeOfTheSameMarket) {
    struct TRefresh {
        std::int64_t Market;
        bool InPlay, Suspended;
        const char* Expect;  // "" nothing, "I" in-play, "S" suspended
    };
    const TRefresh steps[] = {
        {101, true, false, ""},   // already in-play when first shown
        {101, true, true, "S"},   // suspended during in-play
        {101, true, true, ""},    // still suspended
        {101, true, false, ""},
        {202, false, false, ""},  // another market
        {202, false, true, ""},   // suspended before the off: no alert
        {202, true, true, "I"},   // turns in-play while suspended: in-play only
        {202, true, false, ""},
        {202, true, true, "S"},
        {101, false, false, ""},  // back to the first market
        {101, true, false, "I"},
    };
    for (const TRefresh& s : steps) {
        Heard.clear();
        Alerts.CheckMarketState(s.Market, s.InPlay, s.Suspended);
        std::string got;
        for (const auto& h : Heard)
            got += h.Kind == skBeeps ? "I" : (h.FileName == "/sounds/suspended.wav" ? "S" : "?");
        EXPECT_EQ(got, s.Expect) << s.Market << " " << s.InPlay << s.Suspended;
        for (const auto& h : Heard)
            EXPECT_FALSE(h.Restart);
    }
}

TEST_F(SoundAlertsTest, SwitchedOffAlertsStaySilentButTheStateMovesOn) {
    Options.PlaySoundOnInPlay = false;
    Options.PlaySoundOnSuspended = false;
    Alerts.CheckMarketState(7, false, false);
    Alerts.CheckMarketState(7, true, false);
    Alerts.CheckMarketState(7, true, true);
    EXPECT_TRUE(Heard.empty());
    // Switched on again: the change already seen does not sound late.
    Options.PlaySoundOnInPlay = true;
    Options.PlaySoundOnSuspended = true;
    Alerts.CheckMarketState(7, true, true);
    EXPECT_TRUE(Heard.empty());
}
