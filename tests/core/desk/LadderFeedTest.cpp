// The ladder feed with the exchange replaced: which selection each ladder
// shows as selections come and go, what each ladder is fed, the stake-button
// memory, the traded-volume schedule on a manual clock, and that full depth
// is asked for only while a ladder is on screen.
#include "DeskEventsStub.h"
#include "core/desk/LadderFeed.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// Changed grows over the whole test and is never cleared, so comparing it as a whole works only
// after the first refresh. ShownSelection keeps one value per ladder and can be checked at any
// time.
class TRecordingView : public ILadderView {
public:
    std::vector<int> Changed;
    std::map<int, std::int64_t> ShownSelection;  // what each ladder was last given
    int PageChanges = 0;
    void LadderChanged(int index, const TLadderRows& rows) override {
        Changed.push_back(index);
        ShownSelection[index] = rows.SelectionId;
    }
    void LadderPageChanged(const TLadderPageState&) override { ++PageChanges; }
};

// A traded-volume call that answers what the test put in and counts calls.
struct TVolumeStub {
    // Fetches can run beside the test, so the call and Count() take this lock. Tests set Text and
    // Fail and index Calls without it, and therefore only while no fetch is running.
    std::mutex Lock;
    std::vector<std::int64_t> Calls;
    // Two of the four lines count: 100 + 300 gives a total of 400 with 300 as the largest. The
    // price 1 is below the lowest rung, and 2.54 has no amount.
    std::string Text = "2.5;100\r\n2.52;300\r\n1;50\r\n2.54;0";
    bool Fail = false;
    auto Fn() {
        // The returned function holds a pointer to this stub, so the stub has to stay in place
        // until the last fetch has ended.
        return [this](std::int64_t, std::int64_t, std::int64_t sel, std::string& text) {
            std::scoped_lock l(Lock);
            // Recorded before the failure is raised, so that failed tries are counted too.
            Calls.push_back(sel);
            if (Fail)
                throw ETorvexError("Connection reset");
            text = Text;
            return true;
        };
    }
    int Count() {
        std::scoped_lock l(Lock);
        return static_cast<int>(Calls.size());
    }
};

// The order of the members matters: Figures and Feed are built from Model and Options, which must
// stay above them. View and Volume are destroyed before Feed, which holds pointers to them, so
// TearDown first waits until no job is running.
class LadderFeedTest : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> Clock_ = std::make_shared<TManualClock>();
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("ladderfeed") + "/s.reg")};
    TMarketModel Model;
    TProfitFigures Figures{Model};
    TLadderFeed Feed{Model, Options, &Figures};
    TRecordingView View;
    TVolumeStub Volume;
    bool TabActive = true, NewMarket = false;
    int Requests = 0;
    std::vector<TListedBet> Unmatched, Matched;

    void SetUp() override {
        // Installed before any refresh, so that fetch times are stamped and compared in manual
        // time only.
        SetClock(Clock_);
        // Only the first ladder asks for traded volume unless a test ticks another. Any refresh
        // may therefore start a fetch for selection 1, even in tests that are about something
        // else.
        Options.TradedVolumeLadder1 = true;
        Options.TradedVolumeLadder2 = false;
        Options.TradedVolumeLadder3 = false;
        Options.ReverseLadder = false;
        Feed.SetView(&View);
        Feed.GetTradedVolume = Volume.Fn();
        // These functions read the fixture's fields at each call, so a test changes an answer by
        // assigning the field, without wiring the feed again.
        Feed.DataRequestsThisSecond = [this] { return Requests; };
        Feed.LadderTabActive = [this] { return TabActive; };
        Feed.NewMarketShown = [this] { return NewMarket; };
        Feed.UnmatchedBets = [this] { return Unmatched; };
        Feed.MatchedBets = [this] { return Matched; };
        // The pound sign as its two UTF-8 bytes, the same prefix that Bet() puts on stake texts.
        Feed.CurrencySymbol = "\xC2\xA3";
        Figures.CurrencySymbol = "\xC2\xA3";
        Figures.MinStake = 2;
        Market(11000001, 5);
    }
    void TearDown() override {
        // A job may still be using Volume, Feed or the clock, so the wait has to come before the
        // clock is taken away and the members are destroyed.
        WaitFor([] { return RunningJobCount() == 0; });
        SetClock(nullptr);
    }
    // A market of `runners` selections 1..n with a book around 2.0 + i.
    void Market(std::int64_t id, int runners) {
        // The same model is reused for every market, and selection ids start at 1 each time. Only
        // MarketId tells selection 1 of one market from selection 1 of another.
        Model.ClearContenders();
        Model.MarketId = id;
        Model.MarketKey = 1;
        for (int i = 0; i < runners; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = i + 1;
            c->Name = "Runner " + std::to_string(i + 1);
            // For the first runner this gives backs of 100 at 2.0, 200 at 1.99, 300 at 1.98 and
            // 400 at 1.97, and one lay of 50 at 2.02. The fourth back is there to show that only
            // three levels are marked as best.
            const double best = 2.0 + i;
            c->SetBackPrice(best, 100);
            c->SetBackPrice(PrevTick(false, best), 200);
            c->SetBackPrice(PrevTick(false, PrevTick(false, best)), 300);
            c->SetBackPrice(PrevTick(false, PrevTick(false, PrevTick(false, best))), 400);
            c->SetLayPrice(NextTick(false, best), 50);
            c->LastMatchedPrice = best;
            c->TotalMatched = 1000;
            Model.AddContender(std::move(c));
        }
    }
    // One entry per ladder, with 0 for a hidden one. Selection ids start at 1, so 0 cannot be
    // mistaken for a runner.
    std::vector<std::int64_t> Shown() {
        std::vector<std::int64_t> out;
        for (int i = 0; i < LadderCount; ++i)
            out.push_back(Feed.Rows(i).Visible ? Feed.Rows(i).SelectionId : 0);
        return out;
    }
    // The selection must be in the current market, because the result of the search is passed on
    // without a check.
    void Withdraw(std::int64_t sel) {
        Model.DeleteContender(Model.IndexOfContender(Model.FindContender(sel, 0)));
    }
    TListedBet Bet(TListedBetKind kind, std::int64_t sel, TBidType side, const char* price,
                   const char* stake) {
        TListedBet b;
        b.Kind = kind;
        b.SelectionId = sel;
        b.Side = side;
        b.PriceText = price;
        b.StakeText = std::string("\xC2\xA3") + stake;
        b.BetId = 3000000001 + static_cast<std::int64_t>(Unmatched.size() + Matched.size());
        return b;
    }
    void SettleVolume() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test still
        // goes on to its own checks.
        ASSERT_TRUE(WaitFor([this] { return !Feed.TradedVolumeRunning(); }));
    }
};

}  // namespace

TEST_F(LadderFeedTest, FirstThreeSelectionsThenTheNextTakesAFreedLadder) {
    Feed.RefreshLadders();
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(Feed.LadderEvents().size(), 1u);
    EXPECT_EQ(View.PageChanges, 1);
    EXPECT_EQ(View.Changed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(View.ShownSelection, (std::map<int, std::int64_t>{{0, 1}, {1, 2}, {2, 3}}));

    // The second ladder's selection leaves the market: the next one not shown takes it.
    Withdraw(2);
    Feed.RefreshLadders();
    // The ladders at 0 and 2 keep their selections. Only the freed one changes, and 4 is the first
    // runner not yet shown.
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{1, 4, 3}));
    EXPECT_EQ(View.ShownSelection[1], 4);
    Withdraw(1);
    Withdraw(3);
    Feed.RefreshLadders();
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{5, 4, 0}));  // two left: the third is hidden
    EXPECT_EQ(Feed.Rows(1).Choices.size(), 2u);
    EXPECT_EQ(Feed.ModelRow(2), -1);
    // The position in the model is not the ladder's number or the selection id: it moves as
    // runners leave, so it is looked up again here.
    EXPECT_EQ(Feed.ModelRow(0), Model.IndexOfContender(Model.FindContender(5, 0)));

    // Another market gets its own ladders, and coming back finds the old ones.
    Market(11000002, 2);
    Feed.RefreshLadders();
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{1, 2, 0}));
    Market(11000001, 5);
    // With 1, 2 and 3 gone, a fresh allotment would give 4, 5. Seeing 5, 4 below proves that the
    // earlier arrangement of this market was found again.
    Withdraw(1);
    Withdraw(2);
    Withdraw(3);
    Feed.RefreshLadders();
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{5, 4, 0}));
    EXPECT_EQ(Feed.LadderEvents().size(), 2u);

    // A new session forgets them.
    Feed.Login();
    // The one entry is the current market, allotted anew: the order is now 4, 5. No refresh is
    // called here, so Login itself has to fill the ladders.
    EXPECT_EQ(Feed.LadderEvents().size(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{4, 5, 0}));
}

TEST_F(LadderFeedTest, ChoosingASelectionRecentresAndRemembersStakeButtons) {
    Feed.RefreshLadders();
    // Centring is signalled by a rise of this number, so the checks compare it with its earlier
    // value and not with a fixed one.
    const int serial = Feed.Rows(0).CentreSerial;
    Feed.StakeButtonChosen(0, sb4);
    EXPECT_EQ(Feed.Rows(0).StakeButton, sb4);
    EXPECT_DOUBLE_EQ(Feed.Rows(0).Stake.ButtonStake, Options.Stake4);

    Feed.SelectionChosen(0, 5, 0);
    EXPECT_EQ(Shown(), (std::vector<std::int64_t>{5, 2, 3}));
    EXPECT_EQ(Feed.Rows(0).StakeButton, sb1);  // nothing chosen for 5 yet
    EXPECT_EQ(Feed.Rows(0).CentreSerial, serial + 1);
    // Runner 5 has its best back and its last matched price at 2.0 + 4 = 6.0. Its place among the
    // choices is 4, counted from zero.
    EXPECT_DOUBLE_EQ(Feed.Rows(0).CentrePrice, 6.0);
    EXPECT_EQ(Feed.Rows(0).ChoiceIndex, 4);
    Feed.SelectionChosen(0, 1, 0);
    EXPECT_EQ(Feed.Rows(0).StakeButton, sb4);  // restored for selection 1
    Feed.SelectionChosen(0, 99, 0);            // not in the market: nothing
    EXPECT_EQ(Shown()[0], 1);

    // A market shown anew restores the frame's button for its selection.
    Market(11000002, 3);
    Feed.RefreshLadders();
    // This market has a selection 1 as well, yet it starts with the first button: the memory goes
    // by market and selection together.
    EXPECT_EQ(Feed.Rows(0).StakeButton, sb1);
    Market(11000001, 5);
    Feed.RefreshLadders();
    EXPECT_EQ(Feed.Rows(0).StakeButton, sb4);
    // Two markets have been shown but there is one entry, so showing a market stores nothing;
    // choosing a button does.
    ASSERT_EQ(Feed.StakeInfos().size(), 1u);
    EXPECT_EQ(Feed.StakeInfos()[0].Stakes[0].StakeButton, sb4);

    // The NET button stakes the matched position; its caption shows it.
    Matched = {Bet(TListedBetKind::Matched, 1, btBack, "2", "10"),
               Bet(TListedBetKind::Matched, 1, btLay, "2", "2.5")};
    Feed.StakeButtonChosen(0, sbNET);
    // Back 10 less lay 2.5 at the same price leaves 7.5. The second ladder shows selection 2,
    // which has no matched bets, so its caption stays the plain word.
    EXPECT_EQ(Feed.Rows(0).NetCaption, "7.5");
    EXPECT_DOUBLE_EQ(Feed.Rows(0).Stake.ButtonStake, 7.5);
    EXPECT_EQ(Feed.Rows(1).NetCaption, "NET");

    // Collapsing the panel leaves the top bar in charge and is stored.
    Feed.StakeButtonsCollapsed(1, true);
    // Ladders are counted from 0 in calls but from 1 in the option names, so index 1 belongs to
    // StakeButtons2Visible.
    EXPECT_FALSE(Options.StakeButtons2Visible);
    EXPECT_FALSE(Feed.Rows(1).Stake.PanelExpanded);
    EXPECT_FALSE(Feed.Rows(1).StakeButtonsVisible);
    EXPECT_TRUE(Feed.Rows(0).Stake.PanelExpanded);
}

TEST_F(LadderFeedTest, RowsCarryBookOwnStakesStripAndMarketState) {
    // The two backs at 3 must add up to 5 + 3 = 8 on one rung. The lay of 9 belongs to selection 2
    // and must not appear on the first ladder, which has its own lay of 2 at the same price.
    Unmatched = {Bet(TListedBetKind::Unmatched, 1, btBack, "3", "5"),
                 Bet(TListedBetKind::Unmatched, 1, btBack, "3", "3"),
                 Bet(TListedBetKind::Unmatched, 1, btLay, "1.5", "2"),
                 Bet(TListedBetKind::Unmatched, 2, btLay, "1.5", "9"),
                 Bet(TListedBetKind::Unmatched, 1, btLay, "1", "4")};  // no rung: ignored
    NewMarket = true;
    Feed.RefreshLadders();
    const TLadderRows& r = Feed.Rows(0);
    ASSERT_TRUE(r.Visible);
    EXPECT_EQ(r.Name, "Runner 1");
    EXPECT_DOUBLE_EQ(r.CentrePrice, 2.0);  // a new market centres on the last price
    // Use this only with prices that are on the ladder: for others the row is -1, and the cast
    // would turn that into an index far outside the rungs.
    const auto rung = [&](double p) { return r.Rungs[static_cast<std::size_t>(LadderRowOfPrice(r, p))]; };
    EXPECT_DOUBLE_EQ(rung(3).OwnBack, 8);
    EXPECT_DOUBLE_EQ(rung(1.5).OwnLay, 2);
    EXPECT_DOUBLE_EQ(rung(2.0).Back, 100);
    EXPECT_DOUBLE_EQ(rung(2.02).Lay, 50);
    // The three best backs are marked, the fourth is not.
    EXPECT_TRUE(rung(2.0).BestBack && rung(1.99).BestBack && rung(1.98).BestBack);
    EXPECT_FALSE(rung(1.97).BestBack);
    EXPECT_TRUE(rung(2.02).BestLay);
    // After the last price and the total come the backs from third best to best, then the lays
    // from best outwards. The 400 at the fourth level has no place here, and the two missing lay
    // levels are 0.
    EXPECT_EQ(r.Info, (TInfoFigures{2.0, 1000, 300, 200, 100, 50, 0, 0}));
    EXPECT_FALSE(r.Suspended);
    EXPECT_FALSE(Feed.Page().Unavailable);

    // Taken as a number before the next refresh, because r refers to the feed's own row, which
    // that refresh may change.
    const int serial = r.CentreSerial;
    NewMarket = false;
    Model.Suspended = true;
    Options.ReverseLadder = true;
    Feed.RefreshLadders();
    // Checked on the third ladder to show that the market state and the option reach beyond the
    // first one.
    EXPECT_TRUE(Feed.Rows(2).Suspended);
    EXPECT_TRUE(Feed.Rows(2).Reversed);
    EXPECT_EQ(Feed.Rows(2).Choices[0].FavouriteRank, -1);
    EXPECT_EQ(Feed.Rows(0).CentreSerial, serial);  // no re-centring after the first

    Model.UnAvailable = true;
    Feed.RefreshLadders();
    EXPECT_TRUE(Feed.Page().Unavailable);
    EXPECT_FALSE(Feed.Page().FullDepthVisible);
}

TEST_F(LadderFeedTest, GreenUpAndProfitFollowTheMatchedBets) {
    Feed.RefreshLadders();
    EXPECT_FALSE(Feed.Rows(0).GreenUpVisible);
    // Backed 10 at 3.0, now layable at 2.02: greening locks in a profit.
    TBetRecord bet;
    bet.BetId = 3000000001;
    bet.SelectionId = 1;
    bet.Price = 3;
    bet.Stake = 10;
    bet.MarketId = Model.MarketId;
    Figures.SetMatchedBets({bet});
    // SetMatchedBets changes only the figures; the rows take them over at the next refresh.
    Feed.RefreshLadders();
    const TLadderRows& r = Feed.Rows(0);
    TGreenUpInfo info;
    // Row 0 of the model and ladder 0 both hold selection 1 here, so the same index serves for
    // both.
    ASSERT_TRUE(Figures.GreenUpInfo(0, info));
    EXPECT_TRUE(r.GreenUpVisible);
    // Laying 10 x 3.0 / 2.02, about 14.85, would level both outcomes at about 4.85 before any
    // commission. Only the sign is fixed here; the exact amount is compared with the figures' own
    // answer.
    EXPECT_GT(r.GreenUpFuturePL, 0);
    EXPECT_DOUBLE_EQ(r.GreenUpFuturePL, info.FuturePL);
    EXPECT_FALSE(Feed.Rows(1).GreenUpVisible);
    EXPECT_EQ(r.GreenUpSign, "\xC2\xA3");
    EXPECT_EQ(r.PL, Figures.PLRuns(0));
}

TEST_F(LadderFeedTest, TradedVolumeIsPolledOneAtATimeWhenOldAndGrown) {
    TabActive = false;
    Feed.RefreshLadders();
    EXPECT_FALSE(Feed.TradedVolumeRunning());  // not while the ladder tab is hidden
    TabActive = true;
    // The first and third ladders now take turns, while the second stays unticked, so selection 2
    // is never asked for.
    Options.TradedVolumeLadder3 = true;
    Feed.RefreshLadders();
    EXPECT_TRUE(Feed.TradedVolumeRunning());
    Feed.RefreshLadders();  // one at a time
    SettleVolume();
    ASSERT_EQ(Volume.Count(), 1);
    EXPECT_EQ(Volume.Calls[0], 1);
    // Lines at 1 and with no amount are left out.
    const TContender* c = Model.FindContender(1, 0);
    EXPECT_EQ(c->TradedCount(), 2);
    EXPECT_DOUBLE_EQ(c->TradedUpdated.Value, Clock().Now().Value);
    // No refresh follows the answer, so the rows must already carry the new volume once the fetch
    // has settled.
    const TLadderRows& r = Feed.Rows(0);
    EXPECT_DOUBLE_EQ(r.TradedTotal, 400);
    EXPECT_DOUBLE_EQ(r.TradedMax, 300);
    EXPECT_DOUBLE_EQ(r.Rungs[static_cast<std::size_t>(LadderRowOfPrice(r, 2.52))].Traded, 300);

    // Within a second of the last poll nothing starts; then the third ladder's turn.
    Feed.RefreshLadders();
    EXPECT_FALSE(Feed.TradedVolumeRunning());
    Clock_->Advance(1);
    Requests = TLadderFeed::TradedVolumeBusy;  // a busy second waits
    Feed.RefreshLadders();
    EXPECT_FALSE(Feed.TradedVolumeRunning());
    Requests = 0;
    Feed.RefreshLadders();
    SettleVolume();
    ASSERT_EQ(Volume.Count(), 2);
    // The turn passes over the unticked second ladder to the third, which shows selection 3.
    EXPECT_EQ(Volume.Calls[1], 3);

    // Selection 1: total matched 1000 against 400 cached, but fetched 1 s ago.
    Clock_->Advance(9);
    Feed.RefreshLadders();
    EXPECT_EQ(Volume.Count(), 2);
    Clock_->Advance(1.5);
    Volume.Text = "2.5;500\r\n2.52;505";
    Feed.RefreshLadders();
    SettleVolume();
    ASSERT_EQ(Volume.Count(), 3);
    // The answer replaces the cached lines: 500 + 505 = 1005, not 1405.
    EXPECT_DOUBLE_EQ(Model.FindContender(1, 0)->TradedSum(), 1005);
    // Old, but grown by less than 1 %: not again.
    Model.FindContender(1, 0)->TotalMatched = 1010;
    Model.FindContender(3, 0)->TotalMatched = 400;
    // Long enough to make both volumes old, so that too little growth is the only reason left for
    // not asking.
    Clock_->Advance(20);
    Feed.RefreshLadders();
    EXPECT_FALSE(Feed.TradedVolumeRunning());
    EXPECT_EQ(Volume.Count(), 3);

    // Unticking clears the ladder's volume; the selection keeps it.
    Feed.TradedVolumeToggled(0, false);
    EXPECT_FALSE(Options.TradedVolumeLadder1);
    EXPECT_DOUBLE_EQ(Feed.Rows(0).TradedTotal, 0);
    EXPECT_EQ(LadderCell(Feed.Rows(0), LadderRowOfPrice(Feed.Rows(0), 2.5), 5).Text, "");
}

TEST_F(LadderFeedTest, AFailedOrStaleVolumeAnswerChangesNothing) {
    Volume.Fail = true;
    Feed.RefreshLadders();
    SettleVolume();
    // The exception ends inside the fetch: it does not reach the test, and no lines are stored.
    EXPECT_EQ(Model.FindContender(1, 0)->TradedCount(), 0);
    // The next refresh may try again, a second later.
    Volume.Fail = false;
    Clock_->Advance(1);
    Feed.RefreshLadders();
    // The fetch has to be under way before the market changes, or there would be no late answer to
    // drop.
    ASSERT_TRUE(Feed.TradedVolumeRunning());
    Market(11000002, 2);  // the answer comes for a market no longer shown
    SettleVolume();
    // The new market has a selection 1 too. An answer matched by selection alone would land on it,
    // so the market has to be compared as well.
    EXPECT_EQ(Model.FindContender(1, 0)->TradedCount(), 0);
    EXPECT_EQ(Volume.Count(), 2);
}

TEST(LadderFullDepth, OnlyWhileTheLadderTabShowsAnOddsMarket) {
    TMarketModel model;
    test::TDeskEventsStub events;
    TMarketDisplay d(model, events);
    // Atomic because the price calls may be made away from the test's thread.
    std::atomic<int> three{0}, full{0};
    auto answer = [](std::string& sel, std::string& mkt, std::string& prices) {
        TMarketRecord rec;
        rec.MarketId = 1;
        rec.Status = "ACTIVE";
        rec.NumberOfWinners = 1;
        mkt = WriteMarketRecord(rec);
        sel = WriteSelectionLine({5, 0, "Runner", 0});
        // No prices are needed: the test looks only at which of the two calls was made.
        prices.clear();
        return true;
    };
    d.GetPrices = TMarketDisplay::PricesFromTexts(
        [&](std::int64_t, std::int64_t, std::string& s, std::string& m, std::string& p) {
            ++three;
            return answer(s, m, p);
        },
        false);
    d.GetPricesFull = TMarketDisplay::PricesFromTexts(
        [&](std::int64_t, std::int64_t, std::string& s, std::string& m, std::string& p) {
            ++full;
            return answer(s, m, p);
        },
        true);
    d.GetOrderInfo = [](std::int64_t, std::string&) { return false; };
    TBFMenuItem m;
    m.MarketId = 1;
    m.MarketKey = 1;
    m.MarketType = mtOdds;
    // The first three cases lack one or both of the switches, and the last two have both but the
    // wrong market type. Only the fourth meets all three conditions.
    const struct {
        bool Enhanced, TabActive;
        TMarketType Type;
        bool Full;
    } cases[] = {{false, false, mtOdds, false}, {true, false, mtOdds, false},
                 {false, true, mtOdds, false},  {true, true, mtOdds, true},
                 {true, true, mtAH, false},     {true, true, mtLine, false}};
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case makes every choice a different market. The two switches are set
        // before the choice, which is what starts the request.
        m.MarketId = ++n;
        m.MarketType = c.Type;
        d.EnhancedLadder = c.Enhanced;
        d.LadderTabActive = c.TabActive;
        const int before = full;
        d.ChooseMarket(m, "x");
        // Waiting here keeps a late call of one case out of the next one's count.
        ASSERT_TRUE(WaitFor([&] { return !d.MarketRefreshRunning(); }));
        EXPECT_EQ(full - before, c.Full ? 1 : 0) << n;
    }
    // One request per case: five of the ordinary depth and one full. A case that asked for both
    // would make the sum larger.
    EXPECT_EQ(three + full, n);
}
