// The refresh cycle against the practice exchange: the real client and wire.
// Closing a market is not something the practice exchange can show (a closed
// market answers GetPrices with an error), so that case is in the stubbed test.
#include "DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

class MarketDisplayPracticeTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    TEndpoints Saved = ExchangeEndpoints();
    TMarketModel Model;
    test::TDeskEventsStub Events;
    std::unique_ptr<TMarketDisplay> D;
    QJsonObject Market;  // a football match-odds market of the practice tree

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        TEndpoints e = Saved;
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server->BaseUrl();
        ExchangeSetEndpoints(e);
        double minStake = 0;
        std::string code, symbol;
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, code, symbol));
        D = std::make_unique<TMarketDisplay>(Model, Events);
        D->LoggedIn = true;
        D->CurrencySymbol = symbol;
        const auto all = QJsonDocument::fromJson(QByteArray::fromStdString(Server->Control("markets"))).array();
        for (const auto& v : all) {
            const QJsonObject m = v.toObject();
            if (m["name"].toString() == "Match Odds") {
                Market = m;
                break;
            }
        }
        ASSERT_FALSE(Market.isEmpty());
    }
    void TearDown() override {
        WaitFor([] { return RunningJobCount() == 0; });
        D.reset();
        ExchangeLogout();
        ExchangeSetEndpoints(Saved);
    }
    TBFMenuItem Descriptor(const QJsonObject& m) const {
        TBFMenuItem d;
        d.MarketId = m["id"].toInteger();
        d.MarketKey = 1;
        d.Name = m["name"].toString().toStdString();
        d.MarketType = mtOdds;
        return d;
    }
    void Settle() { ASSERT_TRUE(WaitFor([this] { return !D->MarketRefreshRunning(); }, 20000)); }
    std::string Json(const char* key, qint64 v, const std::string& more = "") const {
        return "{\"" + std::string(key) + "\":" + std::to_string(v) + more + "}";
    }
};

}  // namespace

TEST_F(MarketDisplayPracticeTest, LoadsWithdrawsGoesInRunningAndSurvivesAFault) {
    const TBFMenuItem d = Descriptor(Market);
    D->ChooseMarket(d, "Football / Match Odds");
    Settle();
    ASSERT_TRUE(D->DisplayedMarket());
    const int runners = static_cast<int>(Market["selections"].toArray().size());
    ASSERT_EQ(Model.ContenderCount(), runners);
    EXPECT_EQ(D->Header().SelectionCount, "(" + std::to_string(runners) + ")");
    EXPECT_EQ(D->Header().TotalMatched.rfind("Total Matched: \xC2\xA3", 0), 0u);

    // The same market again: no fetch.
    D->ChooseMarket(d, "Football / Match Odds");
    EXPECT_EQ(D->FetchCount(), 1);

    // Withdrawn by the exchange: the row goes.
    const qint64 gone = Market["selections"].toArray()[1].toObject()["id"].toInteger();
    Server->Control("selection/withdraw", Json("selectionId", gone, ",\"deductionFactor\":\"12.5\""));
    D->TimerTick();
    Settle();
    EXPECT_EQ(Model.ContenderCount(), runners - 1);
    EXPECT_EQ(Model.FindContender(gone, 0), nullptr);
    EXPECT_EQ(Model.WithdrawalSequenceNumber, 1);

    // In running with each delay.
    for (int delay : {1, 3, 6}) {
        Server->Control("market/inrunning",
                        Json("marketId", d.MarketId, ",\"inRunning\":true,\"delaySeconds\":" + std::to_string(delay)));
        D->TimerTick();
        Settle();
        EXPECT_EQ(Model.InplayDelay, delay);
        EXPECT_EQ(D->Header().Delay.Background, DelayLabelFor(delay).Background) << delay;
    }

    // A failing fetch keeps the rows; the next tick recovers.
    Server->Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"http500\",\"count\":1}");
    D->TimerTick();
    Settle();
    EXPECT_EQ(Model.ContenderCount(), runners - 1);
    Server->Control("market/suspend", Json("marketId", d.MarketId));
    D->TimerTick();
    Settle();
    EXPECT_TRUE(Model.Suspended);
}

TEST_F(MarketDisplayPracticeTest, AnotherMarketChosenDuringAFetchWins) {
    const auto all = QJsonDocument::fromJson(QByteArray::fromStdString(Server->Control("markets"))).array();
    QJsonObject other;
    for (const auto& v : all)
        if (v.toObject()["name"].toString() == "Match Odds" && v.toObject()["id"] != Market["id"])
            other = v.toObject();
    ASSERT_FALSE(other.isEmpty());
    Server->Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"delay\",\"ms\":300,\"count\":1}");
    D->ChooseMarket(Descriptor(Market), "a");
    D->ChooseMarket(Descriptor(other), "b");
    ASSERT_TRUE(WaitFor([this] { return D->DisplayedMarket() && !D->MarketRefreshRunning(); }, 20000));
    EXPECT_EQ(D->DisplayedMarket()->MarketId, other["id"].toInteger());
    const qint64 sel = other["selections"].toArray()[0].toObject()["id"].toInteger();
    EXPECT_NE(Model.FindContender(sel, 0), nullptr);
    EXPECT_EQ(D->FetchCount(), 2);
}
