// Dutching through the bet commands against the practice exchange: the
// dialog's logic fills the order, the exchange matches it, and the stakes
// and results are those worked by hand.

#include "BetCommandsFixture.h"

#include "core/desk/BetItemsDialogs.h"
#include "core/exchange/BFParseUtils.h"
#include "support/PracticeControl.h"

#include <map>

using namespace torvex;
using namespace torvex::test;

namespace {

class DutchingPracticeTest : public BetCommandsFixture {
protected:
    void SetUp() override {
        for (const TPracticeMarket& market : Control.Markets()) {
            if (market.Status != 2 || market.Name != "Win" || market.StartTime < "2026-01-01T12:30" ||
                market.Selections.size() < 3)
                continue;
            Model.MarketId = market.Id;
            Ids.assign(market.Selections.begin(), market.Selections.begin() + 3);
            break;
        }
        ASSERT_EQ(Ids.size(), 3u);
        // Backers can take 200 at 3, 4 and 5; the rows show those prices.
        const double prices[] = {3.0, 4.0, 5.0};
        for (int i = 0; i < 3; ++i) {
            Control.SetBook(Ids[i], {{FormatDecimal(prices[i]), "200"}}, {});
            AddRow(Ids[i], "Runner " + std::to_string(i + 1));
            Model.Contenders(i)->SetBackPrice(prices[i], 200);
        }
        StartQueue(Server.BaseUrl());
    }

    // Matched stake per selection of our orders, and each order's price.
    std::map<std::int64_t, double> Matched(std::map<std::int64_t, double>* price = nullptr) {
        std::map<std::int64_t, double> out;
        for (const TPracticeOrder& order : Control.Orders()) {
            out[order.SelectionId] += order.Matched;
            if (price)
                (*price)[order.SelectionId] = order.Price;
        }
        return out;
    }

    // Runs the dutching command with a dialog that `fill` sets up.
    void Dutch(const std::function<void(TDutchingDialogModel&)>& fill) {
        Events.Dutching = [this, fill](TMultiBetDialog& d) {
            TDutchingDialogModel m(Model, Options, d.Side, {"\xC2\xA3", 2.0});
            fill(m);
            // What the grid shows under each row while the dialog is open.
            for (std::int64_t id : Ids) {
                double pl = 0, w = 0, l = 0;
                EXPECT_TRUE(Model.GetWhatIfPL(0, id, pl, w, l));
                WhatIf.push_back(pl);
            }
            d.OrderText = m.OrderText(d.PersistenceIndex);
            return m.SubmitEnabled();
        };
        Commands.Dutching(btBack);
        ASSERT_TRUE(WaitFor([this] { return AllDone(); }));
        EXPECT_TRUE(Errors.empty()) << Errors[0];
        EXPECT_FALSE(Model.HasWhatIfBets()) << "the dialog's what-if goes with it";
    }

    TPracticeServer Server;
    TPracticeControl Control{Server};
    std::vector<std::int64_t> Ids;
    std::vector<double> WhatIf;
};

}  // namespace

TEST_F(DutchingPracticeTest, RequiredProfitOfTenIsMatchedAtThreeFourAndFive) {
    Dutch([](TDutchingDialogModel& m) {
        m.SetRequiredProfit(true);
        m.SetRequiredProfitValue(10);
    });
    std::map<std::int64_t, double> price;
    auto matched = Matched(&price);
    // (10 + S) / o with S = 10 x B / (1 - B), B = 1/3 + 1/4 + 1/5: 15.38, 11.54, 9.23.
    EXPECT_DOUBLE_EQ(matched[Ids[0]], 15.38);
    EXPECT_DOUBLE_EQ(matched[Ids[1]], 11.54);
    EXPECT_DOUBLE_EQ(matched[Ids[2]], 9.23);
    EXPECT_DOUBLE_EQ(price[Ids[0]], 3.0);
    EXPECT_DOUBLE_EQ(price[Ids[2]], 5.0);
    // If each wins: 15.38 x 2 - 20.77, 11.54 x 3 - 24.61, 9.23 x 4 - 26.92.
    EXPECT_EQ(WhatIf, (std::vector<double>{9.99, 10.01, 10.0}));
}

TEST_F(DutchingPracticeTest, StakeAvailableOfHundredIsMatchedAcrossThreeSelections) {
    Dutch([](TDutchingDialogModel& m) {
        m.SetRequiredProfit(false);
        m.SetStakeAvailable(100);
    });
    auto matched = Matched();
    EXPECT_DOUBLE_EQ(matched[Ids[0]], 42.55);
    EXPECT_DOUBLE_EQ(matched[Ids[1]], 31.91);
    EXPECT_DOUBLE_EQ(matched[Ids[2]], 25.53);
    // 42.55 x 2 - 57.44, 31.91 x 3 - 68.08, 25.53 x 4 - 74.46.
    EXPECT_EQ(WhatIf, (std::vector<double>{27.66, 27.65, 27.66}));
}
