// The statistics window over a request manager whose call log the test
// writes, on a manual clock, and the bar graph's drawing at several sizes.
#include "gui/monitoring/GraphUtils.h"
#include "gui/monitoring/fmAPICallsStats.h"

#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace torvex;
using namespace torvex::test;

namespace {

// Puts a time of day on one fixed date, so the tests differ only in hours, minutes, seconds and
// milliseconds.
TDateTime At(int h, int m, int s, int ms = 0) { return TDateTime::Encode(2026, 5, 2, h, m, s, ms); }

// Each test writes calls straight into the Calls log, moves the manual clock by hand and reads
// what the window made of both. The manager works on the fixture's logs through pointers, so a
// call appended later is seen at the next tick.
class CallStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(Time);
        SetSettingsStore(std::make_shared<TRegistryStore>(TempDir("stats") + "/torvex.reg"));
        // Created on the test's clock: it marks its start as the last second it has seen.
        Manager = std::make_unique<TDataRequestManager>();
        // The address of Calls is also the key under which the logs are attached; TearDown hands
        // the same address to DetachLogs.
        Manager->AttachLogs(&Calls, {&Calls, &Bets, {}});
    }
    // Takes things down in reverse order of dependence: the window was opened over the manager, so
    // it goes first, then the logs are detached and the manager freed. The clock and settings are
    // process-wide and must not leak into the next test.
    void TearDown() override {
        if (TAPICallsStatsForm* f = CallStatisticsForm())
            delete f;
        Manager->DetachLogs(&Calls);
        Manager.reset();
        SetSettingsStore(nullptr);
        SetClock(nullptr);
    }
    void Call(TDateTime t, std::uint8_t kind = ckPrices) { Calls.Append({t, kind}); }

    // Starts half a second into 12:00:00, which shows that the window rounds its start down to a
    // whole second.
    std::shared_ptr<TManualClock> Time = std::make_shared<TManualClock>(At(12, 0, 0, 500));
    TCallLog Calls;
    TTransactionLog Bets;
    std::unique_ptr<TDataRequestManager> Manager;
};

// Reads the bar values in item order, which is oldest second first; Layout().Bars runs the other
// way, from the newest.
std::vector<double> Values(const TBarGraph& g) {
    std::vector<double> v;
    for (int i = 0; i < g.Count(); ++i)
        v.push_back(g.Item(i).Value);
    return v;
}

std::vector<QString> Texts(const std::vector<TBarGraph::TText>& t) {
    std::vector<QString> out;
    for (const auto& x : t)
        out.push_back(x.Text);
    return out;
}

// grab() paints the widget into an image even if it was never shown. The image is returned so that
// a test can also check single pixels.
QImage Render(QWidget& w, const std::string& name) {
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    return shot;
}

}  // namespace

// A second without calls still takes an item, here the single one for 12:00:00, but a value of
// zero gets no bar and no scale.
TEST_F(CallStatsTest, WithNoCallsTheGraphStartsNowAndShowsNoBars) {
    TAPICallsStatsForm* form = ShowCallStatistics(*Manager);
    EXPECT_EQ(TimeMs(form->StartTime()), TimeMs(At(12, 0, 0)));
    EXPECT_EQ(form->BarGraph1->Count(), 1);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(form->BarGraph1->Layout().Bars.empty());
    EXPECT_TRUE(form->BarGraph1->Layout().ScaleLabels.empty());
    // A second with a call gets its bar, and a late second its own.
    Call(At(12, 0, 0, 700), ckPrices);
    Call(At(12, 0, 0, 800), ckPlace);  // bets are not data requests
    // The clock now reads 12:00:02.500, so the graph must hold three seconds: 12:00:00 with its
    // one price call, then two empty ones.
    Time->Advance(2);
    // The tick is called directly, so the result does not depend on when the real timer fires.
    form->Timer1Timer();
    EXPECT_EQ(Values(*form->BarGraph1), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(form->BarGraph1->Layout().Bars.size(), 1u);
    // The label shows the last full second, 12:00:01, and not the 12:00:00 that had the call.
    EXPECT_EQ(form->lblReqPerSec->text(), "0");
}

TEST_F(CallStatsTest, CountsEachSecondAndRecountsOnlyTheLastTwo) {
    Call(At(11, 59, 58, 0));
    // 58.000 and 58.999 belong to the same second, while 59.000 opens the next: a second includes
    // its start and excludes its end.
    Call(At(11, 59, 58, 999));
    Call(At(11, 59, 59, 0));
    Call(At(12, 0, 0, 100));
    TAPICallsStatsForm* form = ShowCallStatistics(*Manager);
    EXPECT_EQ(TimeMs(form->StartTime()), TimeMs(At(11, 59, 58)));
    EXPECT_EQ(Values(*form->BarGraph1), (std::vector<double>{2, 1, 1}));

    // This call lands in a second that already has an item. The tick at 12:00:01.020 must raise
    // that item from 1 to 2 as well as append the new second; counting only the newest second
    // would lose it.
    Call(At(12, 0, 0, 900));
    Call(At(12, 0, 1, 0));
    Time->Set(At(12, 0, 1, 20));
    form->Timer1Timer();
    EXPECT_EQ(Values(*form->BarGraph1), (std::vector<double>{2, 1, 2, 1}));
    // Exactly on the boundary the new second already gets its item, with 0, and 12:00:01 becomes
    // the last full second, hence the "1" in the label.
    Time->Set(At(12, 0, 2, 0));
    form->Timer1Timer();
    EXPECT_EQ(Values(*form->BarGraph1), (std::vector<double>{2, 1, 2, 1, 0}));
    EXPECT_EQ(form->lblReqPerSec->text(), "1");
    // The manager brings its maximum up to date first, and the following tick puts it in the
    // label.
    Manager->UpdateMaxPerSecond();
    form->Timer1Timer();
    EXPECT_EQ(form->lblMaxReqPerSec->text(), "2");  // 12:00:00 had two
}

TEST_F(CallStatsTest, OpenedLongAfterTheFirstCallShowsTheLastFiveMinutes) {
    Call(At(11, 40, 0));
    Call(At(11, 55, 0, 400));
    Call(At(11, 59, 59, 500));
    TAPICallsStatsForm* form = ShowCallStatistics(*Manager);
    EXPECT_EQ(TimeMs(form->StartTime()), TimeMs(At(11, 55, 0)));
    // From 11:55:00 to 12:00:00 with both ends counted: 300 seconds back plus the current one.
    // Item 299 is therefore 11:59:59.
    EXPECT_EQ(form->BarGraph1->Count(), 301);
    // The call at 11:55:00.400 is slightly more than five minutes before 12:00:00.500, yet it
    // counts because the start is rounded down to the whole second. The call at 11:40:00 is left
    // out.
    EXPECT_EQ(form->BarGraph1->Item(0).Value, 1);
    EXPECT_EQ(form->BarGraph1->Item(299).Value, 1);
}

TEST_F(CallStatsTest, OneWindowAtMostAndClosingStartsAfresh) {
    TAPICallsStatsForm* form = ShowCallStatistics(*Manager);
    EXPECT_EQ(form->windowTitle(), "Betdaq Data Requests per second statistics");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->Label1->text(), "Req/Sec:");
    EXPECT_EQ(form->Label1->toolTip(), "The number of data requests per second for Torvex execution.");
    EXPECT_EQ(form->lblReqPerSec->toolTip(), "Betdaq API Calls Per Second");
    EXPECT_EQ(form->Label2->text(), "Max. Req/Sec:");
    EXPECT_EQ(form->Label2->toolTip(), "The maximum number of data requests per second since the program start.");
    EXPECT_EQ(form->lblMaxReqPerSec->toolTip(), "Maximum Betdaq API Calls Per Second");
    EXPECT_EQ(form->btnClose->text(), "&Close");
    EXPECT_EQ(form->Timer1->interval(), 10);
    // A second request hands back the open window instead of making another.
    EXPECT_EQ(ShowCallStatistics(*Manager), form);

    QTest::keyClick(form, Qt::Key_Escape);
    // The window need not be gone when the key press returns, so the test waits for it. From here
    // on the old pointer must not be used.
    ASSERT_TRUE(WaitFor([] { return CallStatisticsForm() == nullptr; }));
    // Moves the clock so that a fresh start, 12:00:03, can be told from the first window's
    // 12:00:00.
    Time->Advance(3);
    TAPICallsStatsForm* again = ShowCallStatistics(*Manager);
    EXPECT_EQ(TimeMs(again->StartTime()), TimeMs(At(12, 0, 3)));
    again->btnClose->click();
    ASSERT_TRUE(WaitFor([] { return CallStatisticsForm() == nullptr; }));
}

TEST_F(CallStatsTest, TallestBarOfOneShowsOnlyTheScaleZeroAndOne) {
    TBarGraph g;
    g.resize(300, 120);
    for (int s = 0; s < 20; ++s)
        g.AddItem(At(12, 0, s), s % 3 == 0 ? 1 : 0);
    const auto l = g.Layout();
    EXPECT_EQ(Texts(l.ScaleLabels), (std::vector<QString>{"0", "1"}));
    ASSERT_EQ(l.ScaleTicks.size(), 2u);
    EXPECT_EQ(l.ScaleTicks[0].Y, l.Plot.bottom());
    EXPECT_EQ(l.ScaleTicks[1].Y, l.Plot.top());
    // Full-height bars reach from the bottom edge to the top of the plot.
    for (const QRect& r : l.Bars) {
        EXPECT_EQ(r.bottom(), l.Plot.bottom() - 1);
        // With the bottom one pixel above the plot's bottom, a height two less than the plot's
        // puts the bar's top one pixel below the plot's top.
        EXPECT_EQ(r.height(), l.Plot.height() - 2);
    }
    // Seconds 0, 3, 6, 9, 12, 15 and 18 have a value of 1; the other thirteen are zero and get no
    // bar.
    EXPECT_EQ(l.Bars.size(), 7u);
}

TEST_F(CallStatsTest, LabelsStayInsideThePlotAndTheNewestBarSitsAtTheRight) {
    // The shapes range from a single item to far more than fit: 500 items of 4 pixels would need
    // 2000 pixels in a widget 120 wide.
    struct {
        int Width, Height, Items;
        double Peak;
    } shapes[] = {{200, 50, 1, 1}, {300, 120, 41, 3}, {300, 120, 400, 20}, {560, 200, 35, 12},
                  {120, 60, 500, 7}, {500, 160, 303, 20}};
    int n = 0;
    for (const auto& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.Width << "x" << s.Height << " " << s.Items);
        TBarGraph g;
        g.SetItemWidth(4);
        g.resize(s.Width, s.Height);
        for (int i = 0; i < s.Items; ++i)
            g.AddItem(At(12, 0, 0) + SecondsToDays(i),
                      std::round(s.Peak * (0.5 + 0.5 * std::sin(i / 7.0))));
        // The sine may round to zero at the last item, which would then have no bar, and
        // Bars.front() would be an older one. Setting the peak there guarantees that the newest
        // item has a bar.
        g.SetValue(s.Items - 1, s.Peak);
        const auto l = g.Layout();
        ASSERT_FALSE(l.Bars.empty());
        // The newest bar: one pixel in from the plot's right end.
        EXPECT_EQ(l.Bars.front().right(), l.Plot.right() - 1);
        for (const QRect& r : l.Bars) {
            EXPECT_GT(r.left(), l.Plot.left());
            EXPECT_LE(r.right(), l.Plot.right());
            EXPECT_GE(r.top(), l.Plot.top());
        }
        for (const auto& t : l.TimeLabels) {
            EXPECT_GE(t.Rect.left(), l.Plot.left()) << t.Text.toStdString();
            EXPECT_LE(t.Rect.right(), l.Plot.right()) << t.Text.toStdString();
            EXPECT_LE(t.Rect.bottom(), s.Height - 1);
        }
        // Time labels run from the newest to the oldest, right to left, so each must end before
        // the previous one begins.
        for (std::size_t i = 1; i < l.TimeLabels.size(); ++i)
            EXPECT_LT(l.TimeLabels[i].Rect.right(), l.TimeLabels[i - 1].Rect.left());
        for (std::size_t i = 1; i < l.ScaleLabels.size(); ++i)
            EXPECT_FALSE(l.ScaleLabels[i].Rect.intersects(l.ScaleLabels[i - 1].Rect));
        for (const auto& t : l.ScaleLabels)
            EXPECT_GE(t.Rect.left(), 0);
        Render(g, "bargraph-" + std::to_string(n++));
    }
}

TEST_F(CallStatsTest, ATimeThatWouldStickOutOfThePlotIsNotDrawn) {
    TBarGraph g;
    g.resize(300, 120);
    for (int s = 0; s <= 40; ++s)
        g.AddItem(At(12, 0, s), 1);
    // 12:00:40 is the newest bar, at the right edge, and 12:00:00 the oldest,
    // 14 pixels in from the left edge: both times would stick out.
    const auto l = g.Layout();
    EXPECT_EQ(Texts(l.TimeLabels), (std::vector<QString>{"12:00:30", "12:00:20", "12:00:10"}));
    int longTicks = 0;
    // Ticks of length 4 are the ones at full ten seconds; the comparison adds 1 for each.
    for (const auto& t : l.TimeTicks)
        longTicks += t.Length == 4;
    EXPECT_EQ(longTicks, 5);  // the tick is drawn all the same
    // One tick for every second item: 12:00:00, 12:00:02 and so on to 12:00:40 make 21.
    EXPECT_EQ(l.TimeTicks.size(), 21u);
}

TEST_F(CallStatsTest, RendersTheWindowWithItsFiguresAndBars) {
    // Second s after 12:00:01 has (7s mod 13) mod 6 calls: at most 5.
    for (int s = 0; s < 240; ++s)
        for (int k = 0; k < (s * 7) % 13 % 6; ++k)
            Call(At(12, 0, 1) + SecondsToDays(s) + MsToDays(k * 100));
    // The calls of a second lie at most 400 ms into it, so at .900 the newest second, 12:04:00,
    // already has all of its calls.
    Time->Set(At(12, 4, 0, 900));
    TAPICallsStatsForm* form = ShowCallStatistics(*Manager);
    Manager->UpdateMaxPerSecond();
    form->Timer1Timer();
    const QImage shot = Render(*form, "apicallsstats");

    EXPECT_EQ(form->lblReqPerSec->text(), "2");  // 12:03:59, s = 238: 1666 mod 13 = 2
    EXPECT_EQ(form->lblMaxReqPerSec->text(), "5");
    const auto l = form->BarGraph1->Layout();
    ASSERT_FALSE(l.ScaleLabels.empty());
    EXPECT_EQ(l.ScaleLabels.back().Text, "5");
    // The newest bar, 12:04:00 (s = 239: 1673 mod 13 = 9, so 3 calls), stands
    // three fifths of the plot high, green on white.
    ASSERT_FALSE(l.Bars.empty());
    // Bar rectangles are relative to the graph, the picture shows the whole window, so the
    // rectangle is shifted by the graph's place in it. The pixel checks below count on one widget
    // unit being one image pixel.
    const QRect newest = l.Bars.front().translated(form->BarGraph1->mapTo(form, QPoint(0, 0)));
    EXPECT_NEAR(newest.height(), (l.Plot.height() - 2) * 3 / 5.0, 1);
    EXPECT_EQ(shot.pixelColor(newest.center()), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(newest.center().x(), newest.top() - 2), QColor(Qt::white));
}
