// The dutching and back all / lay all dialogs without widgets: rows from
// the market, the stored choices, what-if bets on the market while open,
// and the order text.
#include "core/desk/BetItemsDialogs.h"

#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

class BetItemsDialogs : public ::testing::Test {
protected:
    BetItemsDialogs() {
        Options.WithdrawalBackBets = opt::wbCancel;
        Options.WithdrawalLayBets = opt::wbReprice;
    }
    // Rows at best back / best lay prices (0 for none).
    void Rows(std::initializer_list<std::pair<double, double>> prices) {
        std::int64_t id = 101;
        for (auto [back, lay] : prices) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = id++;
            c->Name = "Runner " + std::to_string(id - 101);
            if (back > 0)
                c->SetBackPrice(back, 50);
            if (lay > 0)
                c->SetLayPrice(lay, 50);
            Model.AddContender(std::move(c));
        }
    }
    double WhatIf(std::int64_t id) {
        double pl = 0, w = 0, l = 0;
        EXPECT_TRUE(Model.GetWhatIfPL(0, id, pl, w, l)) << id;
        return pl;
    }
    TOptions Options{std::make_shared<TRegistryStore>(test::TempDir("betitems") + "/settings.reg"), nullptr};
    TMarketModel Model;
    TBetItemsSession Session{"\xC2\xA3", 2.0};
};

}  // namespace

TEST_F(BetItemsDialogs, RequiredProfitDutchFeedsTheMarketsWhatIfUntilClosed) {
    Rows({{3.0, 3.05}, {4.0, 4.1}, {5.0, 5.1}});
    Options.DutchingType = dtRequiredProfit;
    Options.RequiredProfit = 10;
    int changes = 0;
    Model.OnWhatIfChanged = [&] { ++changes; };
    {
        TDutchingDialogModel m(Model, Options, btBack, Session);
        ASSERT_TRUE(m.RequiredProfit());
        ASSERT_TRUE(m.Result().Valid);
        ASSERT_EQ(m.Items().size(), 3u);
        EXPECT_DOUBLE_EQ(m.Items()[0].Stake, 15.38);
        EXPECT_DOUBLE_EQ(m.Items()[1].Stake, 11.54);
        EXPECT_DOUBLE_EQ(m.Items()[2].Stake, 9.23);
        EXPECT_EQ(m.Result().TotalStakeText, "\xC2\xA3" "36.15");
        EXPECT_EQ(m.Result().Book.Text, "78.3%");
        // By hand: 15.38 x 2 - 20.77 = 9.99; 11.54 x 3 - 24.61 = 10.01; 9.23 x 4 - 26.92 = 10.
        EXPECT_DOUBLE_EQ(WhatIf(101), 9.99);
        EXPECT_DOUBLE_EQ(WhatIf(102), 10.01);
        EXPECT_DOUBLE_EQ(WhatIf(103), 10.0);
        EXPECT_TRUE(m.SubmitEnabled());
        EXPECT_EQ(m.OrderText(1), "101;3;15.38;B;0;IP;CANCEL;0\r\n102;4;11.54;B;0;IP;CANCEL;0\r\n"
                                  "103;5;9.23;B;0;IP;CANCEL;0");

        // Excluding a row recomputes the others for the same profit.
        m.SetIncluded(1, false);
        EXPECT_EQ(Model.WhatIfBets().size(), 2u);
        double pl = 0, w = 0, l = 0;
        EXPECT_FALSE(Model.GetWhatIfPL(0, 999, pl, w, l)) << "no such row";
        m.SelectNone();
        EXPECT_FALSE(Model.HasWhatIfBets());
        EXPECT_FALSE(m.SubmitEnabled());
        EXPECT_TRUE(m.SelectAllEnabled());
        m.SelectAll();
        EXPECT_TRUE(Model.HasWhatIfBets());
    }
    EXPECT_FALSE(Model.HasWhatIfBets()) << "closing the dialog clears the grid's what-if";
    EXPECT_TRUE(Model.WhatIfBets().empty());
    EXPECT_GT(changes, 3);
}

TEST_F(BetItemsDialogs, StakeAvailableChoiceIsStoredAndExceededBookIsRefused) {
    Rows({{3.0, 0}, {4.0, 0}, {5.0, 0}});
    Options.DutchingType = dtRequiredProfit;
    TDutchingDialogModel m(Model, Options, btBack, Session);
    m.SetRequiredProfit(false);
    EXPECT_EQ(Options.DutchingType, dtStakeAvailable);
    m.SetStakeAvailable(100);
    EXPECT_DOUBLE_EQ(Options.StakeAvailable, 100);
    EXPECT_DOUBLE_EQ(m.Items()[0].Stake, 42.55);
    EXPECT_DOUBLE_EQ(m.Items()[1].Stake, 31.91);
    EXPECT_DOUBLE_EQ(m.Items()[2].Stake, 25.53);

    // Swap moves a back price one tick up; Swap All reads "some".
    m.SetSwap(0, true);
    EXPECT_DOUBLE_EQ(m.Items()[0].Price, 3.05);
    EXPECT_EQ(m.SwapAll(), TSwapAllState::Some);
    m.SetSwapAll(false);
    EXPECT_DOUBLE_EQ(m.Items()[0].Price, 3.0);

    // 2, 2 and 3: book 133.3 %, nothing is computed and Submit stays off.
    m.SetPrice(0, 2.0);
    m.SetPrice(1, 2.0);
    m.SetPrice(2, 3.0);
    EXPECT_FALSE(m.Result().Valid);
    EXPECT_EQ(m.Result().Notice, TNotice::Shown);
    EXPECT_NE(m.Result().NoticeText.find("less than 100%"), std::string::npos);
    EXPECT_FALSE(m.SubmitEnabled());
    EXPECT_FALSE(Model.HasWhatIfBets());
}

TEST_F(BetItemsDialogs, LiveOddsFollowTheMarketAndLockThePriceEdits) {
    Rows({{3.0, 3.1}, {4.0, 4.2}});
    TDutchingDialogModel m(Model, Options, btLay, Session);
    EXPECT_FALSE(m.Items()[0].Included) << "lay dutching starts with nothing included";
    m.SetIncluded(0, true);
    EXPECT_TRUE(m.PriceEditable(0));
    EXPECT_FALSE(m.PriceEditable(1));
    m.SetLiveOdds(true);
    EXPECT_TRUE(Options.DutchingLiveOdds);
    EXPECT_FALSE(m.PriceEditable(0));
    Model.Contenders(0)->SetLayPrice(3.1, 0);
    Model.Contenders(0)->SetLayPrice(3.2, 50);
    m.PricesUpdated();
    EXPECT_DOUBLE_EQ(m.Items()[0].Price, 3.2);
    m.SetLiveOdds(false);
    Model.Contenders(0)->SetLayPrice(3.3, 50);
    m.PricesUpdated();
    EXPECT_DOUBLE_EQ(m.Items()[0].Price, 3.2) << "without Live Odds the prices stay";
}

TEST_F(BetItemsDialogs, BackAllSetStakeOnSomeRowsAndPlaceTotals) {
    Rows({{3.0, 0}, {4.0, 0}, {5.0, 0}, {6.0, 0}, {0, 0}});
    Options.MultiBetStake = 0;
    TMultiBetDialogModel m(Model, Options, btBack, Session);
    EXPECT_FALSE(m.Items()[4].Included) << "a row without a back price starts excluded";
    EXPECT_DOUBLE_EQ(m.Items()[4].Price, 1000);
    EXPECT_FALSE(m.SubmitEnabled());
    EXPECT_FALSE(Model.HasWhatIfBets()) << "no stake, no what-if";

    m.SetIncluded(1, false);
    m.SetAllStake(10);
    EXPECT_DOUBLE_EQ(Options.MultiBetStake, 10);
    m.ApplyAllStake();
    EXPECT_EQ(m.Result().TotalStakeText, "\xC2\xA3" "30");
    EXPECT_TRUE(m.SubmitEnabled());
    EXPECT_EQ(m.OrderText(0), "101;3;10;B;0;NONE;CANCEL;0\r\n103;5;10;B;0;NONE;CANCEL;0\r\n"
                              "104;6;10;B;0;NONE;CANCEL;0");
    // If 101 wins: 20 - 10 - 10 = 0; if 104 wins: 50 - 20 = 30.
    EXPECT_DOUBLE_EQ(WhatIf(101), 0);
    EXPECT_DOUBLE_EQ(WhatIf(104), 30);

    m.SetAllOdds(2.51);
    EXPECT_DOUBLE_EQ(m.AllOdds(), 2.51);
    m.ApplyAllOdds();
    EXPECT_DOUBLE_EQ(m.Items()[0].Price, 2.51);
    m.SetStake(0, 0);
    EXPECT_EQ(SplitLines(m.OrderText(0)).size(), 2u) << "a row with stake 0 sends nothing";
}

TEST_F(BetItemsDialogs, PlaceMarketTotalsByNumberOfPlacedSelections) {
    Rows({{3.0, 0}, {4.0, 0}, {5.0, 0}, {6.0, 0}});
    Model.PlaceMarket = true;
    Model.NumberOfWinners = 3;
    TDutchingDialogModel m(Model, Options, btBack, Session);
    EXPECT_FALSE(m.RequiredProfit()) << "a place market dutches a stake";
    EXPECT_FALSE(m.TypeControls().RequiredProfitEnabled);
    EXPECT_NE(m.ExceededText().find("less than 300%"), std::string::npos);
    m.SetStakeAvailable(100);
    ASSERT_TRUE(m.Result().ShowPlacedTotals);
    const auto& cols = m.Result().PlacedTotals;
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].Caption, "0 selections placed");
    EXPECT_EQ(cols[1].Caption, "1 selection placed");
    EXPECT_EQ(cols[0].Text, "-");
    EXPECT_EQ(cols[1].Text, "-");
    EXPECT_EQ(cols[2].Text, "-");
    EXPECT_NE(cols[3].Text, "-");
    // Place what-if moves only the selection's own pair.
    double pl = 1, w = 0, l = 0;
    ASSERT_TRUE(Model.GetWhatIfPL(0, 101, pl, w, l));
    EXPECT_DOUBLE_EQ(pl, 0);
    const TBetItem& first = m.Items()[0];
    EXPECT_DOUBLE_EQ(w, CleanMoney(first.Stake * (first.Price - 1)));
    EXPECT_DOUBLE_EQ(l, -first.Stake);
}
