// The settings dialogs' rules without a window: the count-and-unit field,
// the enabling rules, and writing a working copy back through the store.
#include "core/settings/OptionsEditing.h"

#include "support/MemoryVault.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace torvex;
using test::TMemoryVault;

namespace {

// Settings is the key the published options are looked for under, and Options the one for proxy
// and account values such as ProxyServer and Password.
const std::string Settings = std::string(TorvexRegistryKey) + "\\Settings";
const std::string Options = std::string(TorvexRegistryKey) + "\\Options";

// Exact, case-sensitive match, for lists where only membership counts and not position.
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(TimeFrame, EachPresetSetsTheCountAndUnitOfItsCaption) {
    const struct {
        const char* Caption;
        int Count;
        TDuration Unit;
    } cases[] = {{"5 seconds", 5, durSeconds},  {"10 seconds", 10, durSeconds}, {"20 seconds", 20, durSeconds},
                 {"30 seconds", 30, durSeconds}, {"5 minutes", 5, durMinutes},   {"10 minutes", 10, durMinutes},
                 {"15 minutes", 15, durMinutes}, {"30 minutes", 30, durMinutes}};
    // ASSERT and not EXPECT, because the loop uses the row number as an index into
    // TimeFramePresets; with a shorter preset list it would read past the end.
    ASSERT_EQ(std::size(cases), TimeFramePresets.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Caption);
        EXPECT_STREQ(TimeFramePresets[i], cases[i].Caption);
        // The caption is parsed into its parts: "20 seconds" has to give the count 20 and
        // durSeconds.
        EXPECT_EQ(TimeFrameFromPreset(cases[i].Caption), (TTimeFrame{cases[i].Count, cases[i].Unit}));
    }
}

TEST(TimeFrame, UnitTextsReadBackAndUnknownOnesRaiseUnknownDuration) {
    // The texts and the units are parallel lists, so entry i of one must belong to entry i of the
    // other; reordering only one of them fails here.
    for (std::size_t i = 0; i < TimeFrameUnitTexts.size(); ++i)
        EXPECT_EQ(DurationFromUnitText(TimeFrameUnitTexts[i]), TimeFrameUnits[i]);
    // Blanks around the text and capital letters are accepted, and in the next line so is a unit
    // without its plural ending.
    EXPECT_EQ(DurationFromUnitText(" Hours "), durHours);
    EXPECT_EQ(DurationFromUnitText("minute"), durMinutes);
    // Units must be whole words the field offers. "days" and "weeks" are refused although
    // TDuration has values for them, "(s)" is a plural ending without a unit, and "ms" and "s"
    // show that abbreviations do not count.
    for (const char* bad : {"", "days", "(s)", "weeks", "fortnight(s)", "ms", "s"}) {
        SCOPED_TRACE(bad);
        try {
            DurationFromUnitText(bad);
            // Reached only if the call returns; without this line a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EUnknownDuration& e) {
            EXPECT_STREQ(e.what(), "Unknown duration");
        }
    }
    // A preset needs both parts: the first text lacks the count, the second has a count but a unit
    // the field does not offer.
    EXPECT_THROW(TimeFrameFromPreset("seconds"), EUnknownDuration);
    EXPECT_THROW(TimeFrameFromPreset("5 days"), EUnknownDuration);
    // The field's value before loading, and units it has no entry for.
    EXPECT_EQ(TTimeFrame{}, (TTimeFrame{5, durMinutes}));
    EXPECT_EQ(TimeFrameUnitIndex(durSeconds), 0);
    EXPECT_EQ(TimeFrameUnitIndex(durHours), 2);
    // Index 1 is the entry for minutes and also the fallback. durMinutes gets it as a true match,
    // while the other three have no entry and land on it.
    for (TDuration d : {durMinutes, durMilliseconds, durDays, durWeeks})
        EXPECT_EQ(TimeFrameUnitIndex(d), 1);
}

TEST(OptionsEnablingRules, ProxyFieldsFollowTheirBoxes) {
    // Credentials need both boxes. In the second row ProxyAuth is ticked while UseProxy is off,
    // and nothing is enabled; in the third the proxy alone opens the server fields and the
    // authentication box, but not the credentials.
    const struct {
        bool UseProxy, ProxyAuth;
        bool Server, Auth, Credentials;
    } cases[] = {{false, false, false, false, false},
                 {false, true, false, false, false},
                 {true, false, true, true, false},
                 {true, true, true, true, true}};
    for (const auto& c : cases) {
        // The trace prints the two inputs as digits, so "10" is the row with the proxy on and
        // authentication off.
        SCOPED_TRACE(::testing::Message() << c.UseProxy << c.ProxyAuth);
        TOptions o;
        o.UseProxy = c.UseProxy;
        o.ProxyAuth = c.ProxyAuth;
        const TOptionsEnabling e = OptionsEnabling(o);
        EXPECT_EQ(e.ProxyServer, c.Server);
        EXPECT_EQ(e.ProxyAuth, c.Auth);
        EXPECT_EQ(e.ProxyCredentials, c.Credentials);
    }
}

TEST(OptionsEnablingRules, ConsecutiveChoicesPositionsAndSoundPages) {
    TOptions o;
    // The three sound pages get three different states: on with a file, on with beeps, and off
    // with a file chosen, so that switch and kind can be told apart in the results.
    o.PlaceBetsConsecutively = false;
    o.DisplayFavPos = false;
    o.PlaySoundBeforeEventStart = true;
    o.SoundKind1 = skSoundFn;
    o.PlaySoundOnInPlay = true;
    o.SoundKind2 = skBeeps;
    o.PlaySoundOnSuspended = false;
    o.SoundKind3 = skSoundFn;
    TOptionsEnabling e = OptionsEnabling(o);
    EXPECT_FALSE(e.ConsecutiveChoices);
    EXPECT_FALSE(e.PosCount);
    // Prestart: on with a wave file; the count and unit exist only there.
    EXPECT_TRUE(e.Sound[0].TimeFrame);
    EXPECT_TRUE(e.Sound[0].SoundChoices);
    EXPECT_TRUE(e.Sound[0].FileName);
    EXPECT_TRUE(e.Sound[0].Browse);
    // In-play: on with the speaker: no file.
    EXPECT_FALSE(e.Sound[1].TimeFrame);
    EXPECT_TRUE(e.Sound[1].SoundChoices);
    EXPECT_FALSE(e.Sound[1].FileName);
    EXPECT_FALSE(e.Sound[1].Browse);
    // Suspended: off, so the wave choice enables nothing.
    EXPECT_FALSE(e.Sound[2].SoundChoices);
    EXPECT_FALSE(e.Sound[2].FileName);

    o.PlaceBetsConsecutively = true;
    o.DisplayFavPos = true;
    o.PlaySoundBeforeEventStart = false;
    // The result has to be computed again, since e still describes the options as they were before
    // these edits.
    e = OptionsEnabling(o);
    EXPECT_TRUE(e.ConsecutiveChoices);
    EXPECT_TRUE(e.PosCount);
    EXPECT_FALSE(e.Sound[0].TimeFrame);
    // SoundKind1 is still skSoundFn, so the file field goes off because of the page's switch
    // alone.
    EXPECT_FALSE(e.Sound[0].FileName);
}

TEST(OptionsEnablingRules, PreviewNeedsItsSoundAndNoOtherPagePlaying) {
    // The first array says which pages have their sound switched on, the second which page is
    // playing.
    const std::array<bool, 3> allOn{true, true, true}, none{false, false, false};
    EXPECT_TRUE(PreviewSoundEnabled(0, allOn, none));
    EXPECT_FALSE(PreviewSoundEnabled(1, {true, false, true}, none));
    // While page 0 plays, its own button (now "Stop playback") stays usable, the others do not.
    const std::array<bool, 3> firstPlays{true, false, false};
    EXPECT_TRUE(PreviewSoundEnabled(0, allOn, firstPlays));
    EXPECT_FALSE(PreviewSoundEnabled(1, allOn, firstPlays));
    EXPECT_FALSE(PreviewSoundEnabled(2, allOn, firstPlays));
    // Page 3 is one past the last of the three; the answer is false although every sound is on and
    // nothing plays.
    EXPECT_FALSE(PreviewSoundEnabled(3, allOn, none));
}

TEST(OptionSets, CopyChangedAndWriteChangedCoverEveryBoundOption) {
    TOptions source, work;
    source.UseProxy = true;
    source.ProxyServer = "proxy.local";
    source.ProxyPort = 3128;
    source.Stake4 = 25.5;
    source.WoMType = wmType6;
    source.SoundFn2 = "/tmp/in-play.wav";
    source.BackColor = 0x123456;
    source.ManualTimeInterval = 9.0;  // not the Options dialog's
    // BackColor and ManualTimeInterval differ too but lie outside this set, so Copy has to leave
    // both at their defaults in work.
    TOptionSet::OptionsDialog().Copy(source, work);
    EXPECT_TRUE(TOptionSet::OptionsDialog().Changed(source, work).empty());
    EXPECT_EQ(work.ProxyServer, "proxy.local");
    EXPECT_EQ(work.ProxyPort, 3128);
    EXPECT_EQ(work.SoundFn2, "/tmp/in-play.wav");
    // 3.0 is what a newly made TOptions holds, against 9.0 in source.
    EXPECT_EQ(work.ManualTimeInterval, 3.0);
    EXPECT_NE(work.BackColor, source.BackColor);  // the view settings' option
    EXPECT_EQ(TOptionSet::ViewSettings().Changed(source, work), std::vector<std::string>{"BackColor"});

    work.Stake4 = 30;
    work.ProxyPort = 8080;
    work.PosCount = 7;
    // The names come in the order of the set and not of the edits: Stake4 was changed first but is
    // listed last.
    EXPECT_EQ(TOptionSet::OptionsDialog().Changed(source, work),
              (std::vector<std::string>{"ProxyPort", "PosCount", "Stake4"}));
    TOptions target;
    // Brings target level with source first, so the three edits are the only differences
    // WriteChanged can find.
    TOptionSet::OptionsDialog().Copy(source, target);
    target.ManualTimeInterval = 4.0;
    // The edited copy is the first argument and the object written to the second; the return value
    // names the options that were written.
    const auto written = TOptionSet::OptionsDialog().WriteChanged(work, target);
    EXPECT_EQ(written, (std::vector<std::string>{"ProxyPort", "PosCount", "Stake4"}));
    EXPECT_EQ(target.Stake4, 30);
    EXPECT_EQ(target.ProxyPort, 8080);
    EXPECT_EQ(target.PosCount, 7);
    EXPECT_EQ(target.ManualTimeInterval, 4.0);  // options outside the set are left alone
    EXPECT_TRUE(TOptionSet::OptionsDialog().Changed(work, target).empty());

    for (const char* n : {"BetdaqSite", "UserName", "Password", "ProxyPassword", "WithdrawalLayBets",
                          "ConsecutivelyOption", "GreeningUpPrice", "BeforeTimeKind", "SmallGraphInPlayColor"})
        EXPECT_TRUE(TOptionSet::OptionsDialog().Contains(n)) << n;
    // Pins the size of the set, so adding or dropping a view option has to be followed by a change
    // here.
    EXPECT_EQ(TOptionSet::ViewSettings().Names().size(), 13u);
}

// The dialog's OK on a real store: only what changed reaches it, passwords
// reach the keyring, and a connection change is reported.
TEST(OptionsDialogApply, WritesOnlyWhatChangedAndPasswordsToTheKeyring) {
    const std::string dir = test::TempDir("options-apply");
    auto store = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    auto vault = std::make_shared<TMemoryVault>();
    TOptions options(store, vault);
    options.Load();
    options.Stake1 = 3;  // the user's earlier change
    // Saving once before the dialog puts Stake1 and the values that are written unconditionally
    // into the store. They are then part of valuesBefore and do not count as added later.
    options.Save();
    store->Flush();
    const auto valuesBefore = store->ValueNames(Settings);

    // work has neither store nor vault and only carries values; options is the object that can
    // save.
    TOptions work;
    TOptionSet::OptionsDialog().Copy(options, work);
    work.WithdrawalBackBets = opt::wbDoNothing;
    work.SoundFn1 = "/home/trader/bell.wav";
    work.UseProxy = true;
    work.ProxyServer = "proxy.local";
    work.ProxyAuth = true;
    work.ProxyUserName = "trader";
    work.ProxyPassword = "s3cret";
    work.Password = "exchange-pw";
    const TOptionsDialogResult r = ApplyOptionsDialog(work, options);
    EXPECT_TRUE(r.ConnectionChanged);
    // The test does not set RememberPassword itself. Applying a new password turns it on, and the
    // change is reported with the others.
    EXPECT_TRUE(Has(r.Changed, "RememberPassword"));
    EXPECT_TRUE(options.RememberPassword);
    options.Save();
    store->Flush();

    auto after = store->ValueNames(Settings);
    std::vector<std::string> added;
    for (const auto& n : after)
        if (!Has(valuesBefore, n))
            added.push_back(n);
    std::sort(added.begin(), added.end());
    // Only two names are new here: the proxy and password values changed as well, but they are
    // kept under the Options key, which this list does not cover.
    EXPECT_EQ(added, (std::vector<std::string>{"SoundFn1", "WithdrawalBackBets"}));
    EXPECT_EQ(store->ReadString(Options, "ProxyServer", ""), "proxy.local");
    // Passwords go to the keyring, never into the file.
    EXPECT_EQ(store->ReadString(Options, "ProxyPassword", "x"), "");
    EXPECT_EQ(store->ReadString(Options, "Password", "x"), "");
    EXPECT_EQ(vault->Entries[options.VaultKey("ProxyPassword")], "s3cret");
    EXPECT_EQ(vault->Entries[options.VaultKey("Password")], "exchange-pw");

    // Nothing changed: nothing written, no notice.
    TOptions again;
    // After this copy both objects agree on every option of the set, so applying it finds no
    // difference.
    TOptionSet::OptionsDialog().Copy(options, again);
    const TOptionsDialogResult same = ApplyOptionsDialog(again, options);
    EXPECT_TRUE(same.Changed.empty());
    EXPECT_FALSE(same.ConnectionChanged);
    // A change outside the connection page needs no new login.
    again.Stake6 = 250;
    // ConnectionChanged depends on which options changed, not on whether something did.
    EXPECT_FALSE(ApplyOptionsDialog(again, options).ConnectionChanged);
}

TEST(OptionsDialogApply, ProductWebSiteHasItsDefaultAndIsKept) {
    const std::string dir = test::TempDir("options-website");
    auto store = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    auto vault = std::make_shared<TMemoryVault>();
    {
        TOptions o(store, vault);
        o.Load();
        EXPECT_EQ(o.ProductWebSite, "https://www.melqara.com/torvex/");
        o.ProductWebSite = "https://example.test/torvex/";
        o.Save();
        // The store read below knows only the file, so the new address must be flushed before that
        // store is created.
        store->Flush();
    }
    auto reread = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    TOptions o(reread, vault);
    o.Load();
    EXPECT_EQ(o.ProductWebSite, "https://example.test/torvex/");
}

TEST(ViewSettingsRules, ResetsRestoreTheDefaultColours) {
    TOptions o;
    // None of the four colours has 0 as its default, so a colour that is still 0 was not reset.
    o.BackColor = o.LayColor = o.WoMColorIfPriceLengthens = o.WoMColorIfPriceShortens = 0;
    ResetGridColours(o);
    EXPECT_EQ(o.BackColor, 0xE9E1D2u);
    EXPECT_EQ(o.LayColor, 0xDBCBEAu);
    // The two groups are reset separately: the grid reset must leave the WoM colours at 0 until
    // their own reset runs.
    EXPECT_EQ(o.WoMColorIfPriceLengthens, 0u);
    ResetWoMColours(o);
    EXPECT_EQ(o.WoMColorIfPriceLengthens, 0x6AFF6Au);
    EXPECT_EQ(o.WoMColorIfPriceShortens, 0x6A6AFFu);
}
