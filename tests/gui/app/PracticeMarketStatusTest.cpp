// A market the exchange stops trading, in the window: the exchange answers
// GetPrices with MarketNeitherSuspendedNorActive, which is an answer, not a
// silence. Over, it is shown as such and asked once a minute; not open yet,
// it says so and is asked at the refresh rate until it opens.
#include "PracticeWindow.h"

#include <QLabel>

using namespace torvex;
using namespace torvex::test;

namespace {

class PracticeMarketStatusTest : public PracticeWindow {
protected:
    void Status(int status) { Control->SetMarketStatus(MarketId, status); }
    QLabel* StatusLabel() { return Form->findChild<QLabel*>("lblMarketStatus"); }
    QLabel* StaleLabel() { return Form->findChild<QLabel*>("lblStale"); }
    // Lets the window run for `ms` of real time.
    static void Run(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(PracticeMarketStatusTest, AFinishedMarketIsShownAsSuchAndOneNotOpenKeepsBeingAsked) {
    ASSERT_NE(StatusLabel(), nullptr);
    EXPECT_FALSE(StatusLabel()->isVisible());

    // Completed: said in the page bar and over the grid; no "Old prices" however long.
    Status(4);
    ASSERT_TRUE(WaitFor([&] { return StatusLabel()->isVisible(); }, 20000));
    EXPECT_EQ(StatusLabel()->text(), "Completed");
    EXPECT_TRUE(Model().UnAvailable);
    const std::int64_t mark = LogNext();
    Run(4000);  // past the stale mark's 3 s at a 0.5 s refresh
    EXPECT_FALSE(StaleLabel()->isVisible());
    EXPECT_EQ(Count(Calls(mark), "GetPrices"), 0);  // once a minute, not at the refresh rate
    EXPECT_TRUE(Form->Desk().CanRefreshMarket());  // "Refresh" still asks at once

    // Not open yet: said so, and asked at the refresh rate so that the opening is seen.
    Status(1);
    Form->Desk().RefreshMarketClicked();
    ASSERT_TRUE(WaitFor([&] { return StatusLabel()->text() == "Not open yet"; }, 20000));
    EXPECT_TRUE(Model().NotOpenYet);
    EXPECT_FALSE(Model().UnAvailable);
    const std::int64_t mark2 = LogNext();
    Run(2000);
    EXPECT_GE(Count(Calls(mark2), "GetPrices"), 2);
    EXPECT_FALSE(StaleLabel()->isVisible());

    // It opens: prices, and the word goes.
    Status(2);
    ASSERT_TRUE(WaitFor([&] { return !StatusLabel()->isVisible(); }, 20000));
    EXPECT_GT(Model().ContenderCount(), 0);
    EXPECT_FALSE(Model().NotOpenYet);
    EXPECT_TRUE(Errors.empty());
}

}  // namespace
