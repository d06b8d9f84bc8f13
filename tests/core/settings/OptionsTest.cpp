/*
 * Checks how TOptions moves between its defaults, the registry store and the file behind it. A
 * profile helper ties together a temporary directory, a store and an in-memory vault; its restart
 * flushes the store and loads new options from the file, so values have to survive on disk. A
 * table of published options is compared with Properties() position by position, which makes order
 * part of the contract as well as kind and default. Other tests put raw values into the store
 * before Load to see them bounded, or check copying between objects, access by name, duration sums
 * and a settings file that cannot be parsed.
 */
#include "core/settings/OptionsUnit.h"
#include "core/settings/PasswordVault.h"

#include "core/platform/Paths.h"
#include "support/MemoryVault.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace torvex;

namespace {

// Published options are stored under Settings together with four hand-written values such as
// KeepGuarding; account, proxy and address values are stored under Options.
const std::string Settings = std::string(TorvexRegistryKey) + "\\Settings";
const std::string Options = std::string(TorvexRegistryKey) + "\\Options";

using test::TMemoryVault;

// One user's settings directory with its store and vault. Restart replaces Store, so a check of
// stored values after it goes to the new store, while Vault stays the same object, as a keyring
// outlives one run of the program.
struct TProfile {
    // Must be declared before Store: members are initialised in declaration order, and the
    // initialiser of Store reads Dir.
    std::string Dir;
    std::shared_ptr<TRegistryStore> Store;
    std::shared_ptr<TMemoryVault> Vault = std::make_shared<TMemoryVault>();
    explicit TProfile(const std::string& name)
        : Dir(test::TempDir(name)), Store(std::make_shared<TRegistryStore>(Dir + "/torvex.reg")) {}
    // Returns options that hold defaults only; the caller has to call Load to bring in stored
    // values.
    std::unique_ptr<TOptions> Fresh() { return std::make_unique<TOptions>(Store, Vault); }
    // A second start of the program: a new store read from the file.
    std::unique_ptr<TOptions> Restart() {
        // The new store sees nothing but the file, so a value still waiting in the old store would
        // be lost without this flush.
        Store->Flush();
        Store = std::make_shared<TRegistryStore>(Dir + "/torvex.reg");
        auto o = Fresh();
        o->Load();
        return o;
    }
};

// One expected row. A double can hold every 32-bit ordinal exactly, so a single number field
// serves integers, colours, enumerations and floats alike.
struct TDefault {
    const char* Name;
    TPropKind Kind;
    double Value;  // ordinal or number; strings are all empty
};
// Short names that keep the table narrow. Booleans are listed as E with 0 or 1, because the
// property list publishes them as enumerations.
constexpr TPropKind I = TPropKind::Integer, E = TPropKind::Enumeration, F = TPropKind::Float,
                    S = TPropKind::String;

// The published options in published order with their defaults.
const TDefault Defaults[] = {
    {"ManualTimeInterval", F, 3.0}, {"ManualOffset", I, 1}, {"ManualTrading", E, 0},
    {"StopLoss", E, 0}, {"Safety", I, 2}, {"AutoSLSmartBets", E, 0}, {"PlaceStopAt", I, 5},
    {"TrailingSL", E, 0}, {"ManualConfirm", E, 1}, {"ManualSmartBets", E, 1},
    {"ConfirmGreeningUp", E, 1}, {"ManualBetInfo", E, 0}, {"ManualMatchedBets", E, 1},
    {"ManualConsolidated", E, 1}, {"ManualShowPL", E, 1}, {"ManualShowJointCoFavs", E, 0},
    {"DisplayWhatIf", E, 1}, {"ManualSwap", E, 0}, {"LockOffset", E, 1}, {"Splitter1Pos", I, 157},
    {"Splitter2Pos", I, 134}, {"Splitter3Pos", I, 272}, {"ShowDualBetDlgPriceData", E, 1},
    {"ShowSingleBetDlgPriceData", E, 1}, {"ShowStopLossDlgPriceData", E, 0},
    {"PlaceBetsConsecutively", E, 1}, {"ConsecutivelyOption", E, 2}, {"ShowGrid", E, 1},
    {"ShowPoints", E, 1}, {"PageIndex", I, 0}, {"DutchingType", E, 1}, {"RequiredProfit", F, 2.0},
    {"StakeAvailable", F, 100.0}, {"DisplayFavPos", E, 1}, {"PosCount", I, 3},
    {"DutchingLiveOdds", E, 0}, {"TradingConsolidated", E, 1}, {"SLSmartBets", E, 1},
    {"ShowWoM", E, 1}, {"WoMColorIfPriceLengthens", I, 0x6AFF6A},
    {"WoMColorIfPriceShortens", I, 0x6A6AFF}, {"WoMType", E, 0}, {"WoMHighlightIfExceeds", E, 0},
    {"WoMHighlightThreshold", I, 200}, {"WoMOldStyle", E, 0}, {"ConfirmStopLoss", E, 1},
    {"PriceColor", I, 0xFF0000}, {"PricePointsColor", I, 0x800000}, {"PricePenWidth", F, 1.0},
    {"UpCloseBodyColor", I, 0x00FF00}, {"UpCloseBorderColor", I, 0}, {"UpCloseShadowColor", I, 0},
    {"DownCloseBodyColor", I, 0x0000FF}, {"DownCloseBorderColor", I, 0},
    {"DownCloseShadowColor", I, 0}, {"UpCloseBarColor", I, 0x008000},
    {"DownCloseBarColor", I, 0x0000FF}, {"SmallGraphColor", I, 0xF0A0A0},
    {"SmallGraphInPlayColor", I, 0xF04040}, {"BackColor", I, 0xE9E1D2}, {"LayColor", I, 0xDBCBEA},
    {"MultiBetLiveOdds", E, 0}, {"MultiBetOdds", F, 1.01}, {"MultiBetStake", F, 0.0},
    {"PlaySoundBeforeEventStart", E, 1}, {"BeforeTimeValue", I, 1}, {"BeforeTimeKind", E, 2},
    {"SoundKind1", E, 0}, {"SoundFn1", S, 0}, {"PlaySoundOnInPlay", E, 1}, {"SoundKind2", E, 0},
    {"SoundFn2", S, 0}, {"PlaySoundOnSuspended", E, 0}, {"SoundKind3", E, 0}, {"SoundFn3", S, 0},
    {"UseKeepBets", E, 0}, {"ReverseLadder", E, 1}, {"GreeningUpPrice", E, 1},
    {"EnhancedLadder", E, 0}, {"FillOrKill", E, 0}, {"FillOrKillDelay", I, 10},
    {"StakeButtons1Visible", E, 1}, {"StakeButtons2Visible", E, 1}, {"StakeButtons3Visible", E, 1},
    {"Stake1", F, 2.0}, {"Stake2", F, 5.0}, {"Stake3", F, 10.0}, {"Stake4", F, 20.0},
    {"Stake5", F, 50.0}, {"Stake6", F, 100.0}, {"ShowPriceChartsOnTheGrid", E, 1},
    {"WithdrawalBackBets", E, 1}, {"WithdrawalLayBets", E, 1}, {"VertAutoScale", E, 0},
    {"ChartWidth", F, 1.0 / 2880}, {"TradedVolumeLadder1", E, 1}, {"TradedVolumeLadder2", E, 0},
    {"TradedVolumeLadder3", E, 0}, {"ChartShowVolume", E, 1}, {"ChartVolumeColor", I, 0xC89600},
    {"ChartVolumeVerticalAutoScale", E, 1}, {"BackgroundColor", I, 0xFFFFFF},
    {"GridColor", I, 0xC0C0C0}, {"FrameColor", I, 0}, {"BorderColor", I, 0xFFFFFF},
    {"AxisColor", I, 0}, {"AxisLabelColor", I, 0}, {"AxisTickColor", I, 0x808080},
    {"TimeScale", I, 0}, {"LineStyle", E, 1},
};

// Compares the published options by position and the others by name. An ASSERT that fails in here
// leaves only this helper, and the calling test goes on.
void ExpectDefaults(const TOptions& o) {
    const auto& props = o.Properties();
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(props.size(), std::size(Defaults));
    // The fixed number catches an option removed from, or added to, both the class and the table,
    // which the comparison above would let through.
    ASSERT_EQ(props.size(), 110u);
    for (size_t i = 0; i < props.size(); ++i) {
        const TDefault& d = Defaults[i];
        SCOPED_TRACE(d.Name);
        EXPECT_EQ(props[i].Name, d.Name);
        EXPECT_EQ(props[i].Kind, d.Kind);
        switch (d.Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration:
            // The cast undoes the storage as double: 0xFFFFFF is kept as 16777215.0 and comes back
            // unchanged.
            EXPECT_EQ(props[i].GetOrd(o), static_cast<std::int32_t>(d.Value));
            break;
        case TPropKind::Float:
            EXPECT_DOUBLE_EQ(props[i].GetFloat(o), d.Value);
            break;
        case TPropKind::String:
            // The number in a string row is only a filler; the expected text is empty for every
            // one of them.
            EXPECT_EQ(props[i].GetStr(o), "");
            break;
        }
    }
    // From here on the values are not in Properties(), so the table cannot cover them and each is
    // checked by its member.
    EXPECT_EQ(o.BetdaqSite, 0);
    EXPECT_EQ(o.UserName, "");
    EXPECT_EQ(o.Password, "");
    EXPECT_FALSE(o.RememberPassword);
    EXPECT_FALSE(o.UseProxy);
    EXPECT_EQ(o.ProxyPort, 80);
    EXPECT_FALSE(o.ProxyAuth);
    EXPECT_EQ(o.ManualBackStake, 10.0);
    EXPECT_EQ(o.ManualLayStake, 10.0);
    EXPECT_FALSE(o.StakeIsLiability);
    EXPECT_TRUE(o.KeepGuarding);
    // The address is asked for by site number, and both sites start with the same one.
    EXPECT_EQ(o.ApiUrl(0), "https://api.betdaq.com");
    EXPECT_EQ(o.ApiUrl(1), "https://api.betdaq.com");
    EXPECT_EQ(o.WebUrl, "https://www.betdaq.com");
    EXPECT_EQ(o.DataUrl, "https://data.betdaq.com");
    EXPECT_EQ(o.CaFile, "");
}

}  // namespace

TEST(Options, FreshUserGetsEveryDefaultInPublishedOrder) {
    TProfile p("opt-fresh");
    auto o = p.Fresh();
    o->Load();
    ExpectDefaults(*o);
    EXPECT_FALSE(p.Store->KeyExists(Settings));  // loading writes nothing
    EXPECT_EQ(o->Snapshot().size(), 110u);
    // AppOptions is a shared object that this test does not create. It has to hold the defaults as
    // well, so no test may leave a change in it.
    ExpectDefaults(*AppOptions);
}

// Save follows two rules: a published option is written only if its value differs, while the
// unpublished values are written in full the first time, changed or not.
TEST(Options, FirstSaveWritesChangedOptionsAndAllUnpublishedValues) {
    TProfile p("opt-first-save");
    auto o = p.Fresh();
    o->Load();
    o->ManualTrading = true;
    o->Stake3 = 12.5;
    o->SoundFn2 = "/usr/share/sounds/bell.wav";
    o->WoMType = wmType4;
    o->ManualOffset = 3;
    o->ManualOffset = 1;  // changed and changed back: nothing to write
    o->Save();

    // Names are gathered into a set, so the order in which the store lists them does not matter.
    auto names = [&](const std::string& key) {
        auto v = p.Store->ValueNames(key);
        return std::set<std::string>(v.begin(), v.end());
    };
    // Four changed options and four unpublished values make eight names. ManualOffset is not among
    // them, since it ended at its default of 1.
    EXPECT_EQ(names(Settings), (std::set<std::string>{"ManualTrading", "Stake3", "SoundFn2", "WoMType",
                                                      "ManualBackStake", "ManualLayStake", "StakeIsLiability",
                                                      "KeepGuarding"}));
    EXPECT_EQ(names(Options),
              (std::set<std::string>{"BetdaqSite", "UserName", "Password", "RememberPassword", "UseProxy",
                                     "ProxyServer", "ProxyPort", "ProxyAuth", "ProxyUserName", "ProxyPassword",
                                     "ApiUrl0", "ApiUrl1", "WebUrl", "DataUrl", "CaFile", "ProductWebSite"}));
    // Stored types: published Booleans and enumerations as DWORD, Doubles as
    // 8 bytes, hand-written flags as "0"/"1".
    TRegValue v;
    ASSERT_TRUE(p.Store->Get(Settings, "ManualTrading", v));
    EXPECT_EQ(v, TRegValue::FromDword(1));
    ASSERT_TRUE(p.Store->Get(Settings, "WoMType", v));
    // The ordinal is stored and counts from 0, so wmType4 becomes 3.
    EXPECT_EQ(v, TRegValue::FromDword(3));
    ASSERT_TRUE(p.Store->Get(Settings, "Stake3", v));
    EXPECT_EQ(v.Type, TRegType::Binary);
    EXPECT_EQ(v.Data.size(), 8u);
    ASSERT_TRUE(p.Store->Get(Settings, "StakeIsLiability", v));
    EXPECT_EQ(v, TRegValue::FromString("0"));
    ASSERT_TRUE(p.Store->Get(Options, "RememberPassword", v));
    EXPECT_EQ(v, TRegValue::FromString("0"));
    ASSERT_TRUE(p.Store->Get(Options, "ProxyPort", v));
    EXPECT_EQ(v, TRegValue::FromDword(80));
    ASSERT_TRUE(p.Store->Get(Options, "Password", v));
    EXPECT_EQ(v, TRegValue::FromString(""));  // an empty password is stored empty

    // A later save after a change and its undoing writes no further option.
    o->Stake1 = 3.0;
    // 2.0 is the default of Stake1, so nothing is left to write and the count stays at the eight
    // names from above.
    o->Stake1 = 2.0;
    o->Save();
    EXPECT_EQ(names(Settings).size(), 8u);

    // The default is true, so only a stored false can show after the restart that the value really
    // came from the file.
    o->KeepGuarding = false;
    o->Save();
    auto again = p.Restart();
    EXPECT_FALSE(again->KeepGuarding);
    EXPECT_TRUE(again->ManualTrading);
    EXPECT_EQ(again->Stake3, 12.5);
    EXPECT_EQ(again->SoundFn2, "/usr/share/sounds/bell.wav");
    EXPECT_EQ(again->WoMType, wmType4);
    // This option was never written, so its 1 comes from the default and not from the file.
    EXPECT_EQ(again->ManualOffset, 1);
}

// Each case writes a raw value straight into the store, past the checks made on assignment, and
// then looks at what Load made of it. Numbers beyond a limit go to the nearest one, as PosCount 12
// becomes 9, while an unknown site or enumeration value goes back to its default.
TEST(Options, StoredValuesAreBoundedAtLoad) {
    // Stored prepares the store before Load, and Check examines the options after it. Both are
    // functions because the cases differ in key, type and number of values.
    struct TCase {
        const char* What;
        std::function<void(TRegistryStore&)> Stored;
        std::function<void(const TOptions&)> Check;
    };
    // Chart widths are fractions of a day, where 1.0 is 24 hours.
    const double minute = 1.0 / 1440, second = 1.0 / 86400;
    const TCase cases[] = {
        {"site 5 is the international site", [](TRegistryStore& s) { s.WriteInteger(Options, "BetdaqSite", 5); },
         [](const TOptions& o) { EXPECT_EQ(o.BetdaqSite, 0); }},
        {"site 1 stays", [](TRegistryStore& s) { s.WriteInteger(Options, "BetdaqSite", 1); },
         [](const TOptions& o) { EXPECT_EQ(o.BetdaqSite, 1); }},
        {"PosCount 0", [](TRegistryStore& s) { s.WriteInteger(Settings, "PosCount", 0); },
         [](const TOptions& o) { EXPECT_EQ(o.PosCount, 1); }},
        {"PosCount 12", [](TRegistryStore& s) { s.WriteInteger(Settings, "PosCount", 12); },
         [](const TOptions& o) { EXPECT_EQ(o.PosCount, 9); }},
        {"refresh 0.1 s", [](TRegistryStore& s) { s.WriteFloat(Settings, "ManualTimeInterval", 0.1); },
         [](const TOptions& o) { EXPECT_EQ(o.ManualTimeInterval, 0.2); }},
        {"tick chart one hour",
         [&](TRegistryStore& s) { s.WriteFloat(Settings, "ChartWidth", 60 * minute); },
         [&](const TOptions& o) { EXPECT_DOUBLE_EQ(o.ChartWidth, 20 * minute); }},
        {"tick chart 5 s", [&](TRegistryStore& s) { s.WriteFloat(Settings, "ChartWidth", 5 * second); },
         [&](const TOptions& o) { EXPECT_DOUBLE_EQ(o.ChartWidth, 10 * second); }},
        {"minute bars, one bar",
         [&](TRegistryStore& s) {
             // TimeScale decides which limits apply to ChartWidth. With 60 the width must lie
             // between 3 and 300 minutes, so one minute is raised to 3; without it the limits are
             // 10 seconds and 20 minutes.
             s.WriteInteger(Settings, "TimeScale", 60);
             s.WriteFloat(Settings, "ChartWidth", 1 * minute);
         },
         [&](const TOptions& o) { EXPECT_DOUBLE_EQ(o.ChartWidth, 3 * minute); }},
        {"minute bars, 600 bars",
         [&](TRegistryStore& s) {
             // 600 bars of one minute are 600 minutes, twice the upper limit, and are cut to 300.
             s.WriteInteger(Settings, "TimeScale", 60);
             s.WriteFloat(Settings, "ChartWidth", 600 * minute);
         },
         [&](const TOptions& o) { EXPECT_DOUBLE_EQ(o.ChartWidth, 300 * minute); }},
        {"minute bars, 100 bars stay",
         [&](TRegistryStore& s) {
             // With the tick chart's limits 100 minutes would be cut to 20. That they stay shows
             // that the width is bounded by the stored TimeScale and not by the default one.
             s.WriteInteger(Settings, "TimeScale", 60);
             s.WriteFloat(Settings, "ChartWidth", 100 * minute);
         },
         [&](const TOptions& o) { EXPECT_DOUBLE_EQ(o.ChartWidth, 100 * minute); }},
        {"Boolean stored as text \"1\"",
         [](TRegistryStore& s) { s.WriteString(Settings, "ManualTrading", "1"); },
         [](const TOptions& o) { EXPECT_TRUE(o.ManualTrading); }},
        {"Boolean stored as other text keeps the default",
         [](TRegistryStore& s) { s.WriteString(Settings, "ManualConfirm", "no"); },
         [](const TOptions& o) { EXPECT_TRUE(o.ManualConfirm); }},
        {"hand-written flag stored as a DWORD",
         [](TRegistryStore& s) { s.WriteInteger(Options, "RememberPassword", 2); },
         [](const TOptions& o) { EXPECT_TRUE(o.RememberPassword); }},
        {"enumeration out of range becomes its default",
         [](TRegistryStore& s) { s.WriteInteger(Settings, "ConsecutivelyOption", 7); },
         [](const TOptions& o) { EXPECT_EQ(o.ConsecutivelyOption, tcPlaceOppositeIfMatched); }},
        {"Double stored as a DWORD keeps the default",
         [](TRegistryStore& s) { s.WriteInteger(Settings, "Stake1", 4); },
         [](const TOptions& o) { EXPECT_EQ(o.Stake1, 2.0); }},
        {"absent user name is empty even after an earlier load",
         [](TRegistryStore&) {},
         [](const TOptions& o) { EXPECT_EQ(o.UserName, ""); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TProfile p("opt-bounds");
        // The value must be in the store before Load, because that is where the limits being
        // tested are applied.
        c.Stored(*p.Store);
        auto o = p.Fresh();
        // Put in before each Load for the last case: an absent name must overwrite what is in
        // memory with an empty text, not leave it standing.
        o->UserName = "left over";
        o->Load();
        c.Check(*o);
    }
}

TEST(Options, AssignAndSetByNameCopyPublishedOptions) {
    TProfile p("opt-assign");
    auto a = p.Fresh();
    auto b = p.Fresh();
    a->TradedVolumeLadder2 = true;
    a->Stake6 = 250.0;
    a->SoundFn3 = "x.wav";
    a->LineStyle = opt::csLine;
    a->UserName = "not published";
    // Only published options are copied, so UserName in b stays empty although a has one.
    b->Assign(*a);
    EXPECT_TRUE(b->TradedVolumeLadder2);
    EXPECT_EQ(b->Stake6, 250.0);
    EXPECT_EQ(b->SoundFn3, "x.wav");
    EXPECT_EQ(b->LineStyle, opt::csLine);
    EXPECT_EQ(b->UserName, "");

    // The name is put together at run time, as callers with a ladder number need it. Only ladder 3
    // gets 1; the first two get 0, which also undoes the true that Assign brought to the second.
    for (int ladder = 1; ladder <= 3; ++ladder)
        EXPECT_TRUE(b->SetOrdProp("TradedVolumeLadder" + std::to_string(ladder), ladder == 3));
    EXPECT_FALSE(b->TradedVolumeLadder1);
    EXPECT_FALSE(b->TradedVolumeLadder2);
    EXPECT_TRUE(b->TradedVolumeLadder3);
    // Setting by name goes through the same limits as assignment. The call still returns true,
    // because the option was found, even though 40 became 9.
    EXPECT_TRUE(b->SetOrdProp("PosCount", 40));
    EXPECT_EQ(b->PosCount, 9);
    EXPECT_FALSE(b->SetOrdProp("tradedvolumeladder1", 1));  // names match exactly
    EXPECT_FALSE(b->SetOrdProp("Stake1", 1));               // not an ordinal
    EXPECT_FALSE(b->SetOrdProp("UserName", 1));             // not published
    // Returns the ordinal, which is 2 by default and equals durMinutes.
    EXPECT_EQ(b->GetOrdProp("BeforeTimeKind"), durMinutes);

    // Assignment applies the limits at once, with no Load or Save between. An unknown site falls
    // back to 0, whereas a PosCount that is too small goes to its nearest limit, 1.
    b->BetdaqSite = 7;
    EXPECT_EQ(b->BetdaqSite, 0);
    b->PosCount = -3;
    EXPECT_EQ(b->PosCount, 1);
}

// Results are in days: 2 hours are 2/24, which is 1/12, and 500 milliseconds are half a second,
// 0.5/86400. The last row uses a number that is no TDuration value and must give 0.
TEST(Options, DurationToDateTimeCountsUnits) {
    const double day = 1.0;
    struct TCase {
        int Count;
        TDuration Kind;
        double Days;
    } cases[] = {
        {500, durMilliseconds, 0.5 / 86400}, {30, durSeconds, 30.0 / 86400}, {1, durMinutes, day / 1440},
        {2, durHours, day / 12}, {3, durDays, 3 * day}, {2, durWeeks, 14 * day},
        {5, static_cast<TDuration>(9), 0.0},
    };
    // The comparison allows the last digits to differ, since the fractions may be reached by
    // another order of divisions.
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(DurationToDateTime(c.Count, c.Kind), c.Days) << c.Count << " of " << int(c.Kind);
}

TEST(Options, BrokenSettingsFileGivesDefaultsAndAStatusMessage) {
    TProfile p("opt-broken");
    // The key line lacks its closing bracket, so the text cannot be parsed. The profile's first
    // store was created before this write and has had no change, so the flush in Restart must
    // leave the broken text in place for the second store to find.
    WriteFileAtomic(p.Dir + "/torvex.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n");
    auto o = p.Restart();
    ExpectDefaults(*o);
    EXPECT_NE(o->TakeStatusMessage().find("default settings are in use"), std::string::npos);
    // Taking the message also clears it, so a second call finds nothing and the user is told once.
    EXPECT_EQ(o->TakeStatusMessage(), "");
}
