/*
 * Exercises the chart model without a window: axes that scale themselves, the mapping from values
 * to pixels, and series with their extents. Most tests attach a local series to a 400 x 300 chart,
 * add points and read the outcome back through an axis. Data thus flows from Add into the series'
 * extents and on to an axis in an automatic mode, and BeginUpdate holds that flow back until
 * EndUpdate. Later tests use a series or a chart alone, to check the extents, tick steps and
 * labels by themselves.
 */
#include "core/charts/MyChartSeriesData.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

// One second in days, the unit of a date-time axis.
constexpr double kSec = 1.0 / 86400;

// 400 x 300 client, margins 32/16/16/24: plot 352 x 260.
struct ChartFixture : ::testing::Test {
    TMyChartModel chart;
    // The default margins stay in force, so the plot runs from x = 32 to 384 and from y = 16 to
    // 276; the pixel values expected below rest on these edges.
    ChartFixture() { chart.SetClientSize(400, 300); }
};

TEST_F(ChartFixture, AutomaticAxisWidensAZeroRange) {
    TMyChartLineSeries s;
    s.SetChart(&chart);
    chart.LeftAxis()->SetAxisMode(amAutoMinMax);
    chart.BottomAxis()->SetAxisMode(amAutoMinMax);
    // A single point gives both axes a range of zero width, which is widened by 0.01 to each side.
    s.Add(1, 5);
    EXPECT_NEAR(chart.LeftAxis()->Min(), 4.99, 1e-12);
    EXPECT_NEAR(chart.LeftAxis()->Max(), 5.01, 1e-12);

    // The X value 1 now counts as a day, and the widening becomes one second to each side instead
    // of 0.01.
    chart.BottomAxis()->SetDateTime(true);
    chart.BottomAxis()->Rescale();
    EXPECT_NEAR(chart.BottomAxis()->Min(), 1 - kSec, 1e-12);
    EXPECT_NEAR(chart.BottomAxis()->Max(), 1 + kSec, 1e-12);
}

TEST_F(ChartFixture, AutomaticAxisWithoutSeriesIsZeroPlusMinusAHundredth) {
    chart.LeftAxis()->SetAxisMode(amAutoMinMax);
    EXPECT_NEAR(chart.LeftAxis()->Min(), -0.01, 1e-12);
    EXPECT_NEAR(chart.LeftAxis()->Max(), 0.01, 1e-12);
}

TEST_F(ChartFixture, AxisRulesAndTheirMessages) {
    // Written as try and catch because the message text is checked too, which EXPECT_THROW cannot
    // do. FAIL leaves the test if nothing was thrown.
    try {
        chart.BottomAxis()->SetAxisMode(amAutoMinMaxVisible);
        FAIL();
    } catch (const EMyChartException& e) {
        EXPECT_STREQ(e.what(), "Unable to set amAutoMinMaxVisible for horizontal axis.");
    }
    try {
        chart.TopAxis()->SetAxisMode(amAutoMinMaxVisibleSymmetric);
        FAIL();
    } catch (const EMyChartException& e) {
        EXPECT_STREQ(e.what(), "Unable to set amAutoMinMaxVisibleSymmetric for horizontal axis.");
    }
    // A refused mode must leave the old one in place, so the check has to come before the
    // assignment.
    EXPECT_EQ(chart.BottomAxis()->AxisMode(), amManualMinMax);
    try {
        chart.LeftAxis()->SetHorizontal(true);
        FAIL();
    } catch (const EMyChartException& e) {
        EXPECT_STREQ(e.what(), "Unable to change this property for default axes.");
    }
    // The right axis is already on the other side: changing that is refused, while setting the
    // value it has is accepted.
    EXPECT_THROW(chart.RightAxis()->SetOtherSide(false), EMyChartException);
    EXPECT_NO_THROW(chart.RightAxis()->SetOtherSide(true));

    // With no chart there is no client size to map a value onto, so the call must throw rather
    // than use the null pointer.
    TMyChartAxis lone(nullptr, true, false, false);
    try {
        lone.ValueToPixel(1);
        FAIL();
    } catch (const EMyChartException& e) {
        EXPECT_STREQ(e.what(), "There is no TMyChart instance associated with the axis");
    }
    TMyChartLineSeries s;
    try {
        s.ValueToPoint(1, 1);
        FAIL();
    } catch (const EMyChartException& e) {
        EXPECT_STREQ(e.what(), "Axes are not assigned!");
    }
}

TEST_F(ChartFixture, SettingMinMaxSwapsAndKeepsAMinimalSpan) {
    TMyChartAxis* a = chart.LeftAxis();
    a->SetMinMax(10, 2);
    EXPECT_EQ(a->Min(), 2);
    EXPECT_EQ(a->Max(), 10);
    // Equal ends are spread by 1e-10 so that mapping values to pixels never divides by zero.
    a->SetMinMax(3, 3);
    EXPECT_EQ(a->Min(), 3);
    EXPECT_NEAR(a->Max() - a->Min(), 1e-10, 1e-15);
    a->SetAxisMode(amAutoMinMax);
    a->SetMinMax(100, 200);  // ignored outside manual mode
    EXPECT_NE(a->Min(), 100);
}

TEST_F(ChartFixture, PixelMappingHonoursOffsetsAndBands) {
    TMyChartAxis* b = chart.BottomAxis();
    b->SetMinMax(0, 100);
    EXPECT_EQ(b->ValueToPixel(0), 32);
    EXPECT_EQ(b->ValueToPixel(100), 384);
    // Half of the 352 pixel plot after the left margin: 32 + 176.
    EXPECT_DOUBLE_EQ(b->ValueToPixelF(50), 208);
    // Offsets take pixels from the ends of the axis: 0 moves to 32 + 10, 100 moves to 384 - 6, and
    // 336 pixels are left for the range.
    b->SetMinOffset(10);
    b->SetMaxOffset(6);
    EXPECT_EQ(b->ValueToPixel(0), 42);
    EXPECT_EQ(b->ValueToPixel(100), 378);
    double lo, hi;
    // The extended range gives the values at the plot's own edges. One pixel is 100 / 336 units,
    // so 10 pixels before Min come to about -2.98.
    ASSERT_TRUE(b->GetExtendedRange(lo, hi));
    EXPECT_NEAR(lo, -100.0 * 10 / 336, 1e-9);
    EXPECT_NEAR(hi, 100 + 100.0 * 6 / 336, 1e-9);

    // A price band over the top 70 %: Max at the top, Min at 70 % down.
    TMyChartAxis* r = chart.RightAxis();
    r->SetMinMax(0, 10);
    r->SetEndPosition(70);
    EXPECT_EQ(r->ValueToPixel(10), 16);
    EXPECT_EQ(r->ValueToPixel(0), 16 + 182);
    // Positions are percentages and are clamped to 0..100 rather than refused.
    r->SetStartPosition(-5);
    r->SetEndPosition(150);
    EXPECT_EQ(r->StartPosition(), 0);
    EXPECT_EQ(r->EndPosition(), 100);
    // Ties go to the even pixel.
    TMyChartAxis* l = chart.LeftAxis();
    // A span of 260 on 260 pixels makes one unit one pixel, so half units fall exactly between two
    // pixels.
    l->SetMinMax(0, 260);
    EXPECT_EQ(l->ValueToPixel(0.5), 276);  // 275.5 -> 276
    EXPECT_EQ(l->ValueToPixel(1.5), 274);  // 274.5 -> 274
}

TEST_F(ChartFixture, AxisNamesRoundTrip) {
    TMyChartAxis* c1 = chart.CustomAxes().Add();
    TMyChartAxis* c2 = chart.CustomAxes().Add(true);
    EXPECT_EQ(chart.AxisName(chart.RightAxis()), "RightAxis");
    EXPECT_EQ(chart.AxisName(c2), "Custom_Axis2");
    EXPECT_EQ(chart.AxisByName("Custom_Axis1", nullptr), c1);
    EXPECT_EQ(chart.AxisByName("TopAxis", nullptr), chart.TopAxis());
    // A name that matches no axis returns the fallback passed in. Custom names count from 1, so
    // both 3 with two axes and 0, which would become index -1, have to be caught.
    EXPECT_EQ(chart.AxisByName("Custom_Axis3", chart.LeftAxis()), chart.LeftAxis());
    EXPECT_EQ(chart.AxisByName("Custom_Axis0", chart.LeftAxis()), chart.LeftAxis());
    EXPECT_EQ(chart.AxisByName("Nonsense", chart.BottomAxis()), chart.BottomAxis());
}

TEST_F(ChartFixture, SeriesFallBackToDefaultAxes) {
    TMyChartLineSeries s;
    TMyChartModel other;
    s.SetChart(&chart);
    EXPECT_EQ(s.HorizAxis(), chart.BottomAxis());
    EXPECT_EQ(s.VertAxis(), chart.LeftAxis());
    // An unsuitable axis does not throw; the series answers with the chart's default for that role
    // instead.
    s.SetVertAxis(chart.TopAxis());  // not vertical
    EXPECT_EQ(s.VertAxis(), chart.LeftAxis());
    s.SetHorizAxis(other.TopAxis());  // another chart's
    EXPECT_EQ(s.HorizAxis(), chart.BottomAxis());
    TMyChartAxis* custom = chart.CustomAxes().Add();
    s.SetVertAxis(custom);
    EXPECT_EQ(s.VertAxis(), custom);
    custom->SetHorizontal(true);  // its old role is gone
    EXPECT_EQ(s.VertAxis(), chart.LeftAxis());
    s.SetVertAxis(chart.RightAxis());
    TMyChartAxis* c2 = chart.CustomAxes().Add();
    s.SetVertAxis(c2);
    // The index counts from 0, so this removes c2, the axis the series is using. The series must
    // let go of it, or it would be left with a dangling pointer.
    chart.CustomAxes().Delete(1);
    EXPECT_EQ(s.VertAxis(), chart.LeftAxis());
    // Detaching works both ways: the series has no axes left to fall back on, and the chart drops
    // it from its list.
    s.SetChart(nullptr);
    EXPECT_EQ(s.HorizAxis(), nullptr);
    EXPECT_EQ(chart.SeriesCount(), 0);
}

TEST_F(ChartFixture, ExtentsFollowAddDeleteAndUpdates) {
    TMyChartOHLCSeries s;
    s.SetChart(&chart);
    // The arguments run X, open, close, high, low, so 1.7 is the high and 1.4 the low.
    s.Add(10, 1.5, 1.6, 1.7, 1.4);
    EXPECT_EQ(s.Extents().MinX, 10);
    EXPECT_EQ(s.Extents().MaxX, 10);
    EXPECT_EQ(s.Extents().MinY, 1.4);
    EXPECT_EQ(s.Extents().MaxY, 1.7);
    EXPECT_EQ(s.OpenValue(0), 1.5);
    EXPECT_EQ(s.CloseValue(0), 1.6);
    s.BeginUpdate();
    s.Add(11, 1.6, 1.9, 2.0, 1.55);
    s.Add(12, 1.9, 1.8, 1.95, 1.3);
    EXPECT_EQ(s.Extents().MaxX, 10);  // not before the update ends
    s.EndUpdate();
    EXPECT_EQ(s.Extents().MaxX, 12);
    EXPECT_EQ(s.Extents().MinY, 1.3);
    // The removed point held the lowest low, 1.3, so the minimum returns to 1.4 from the first
    // point, while the high of 2.0 at X = 11 stays.
    s.Delete(2);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Extents().MaxX, 11);
    EXPECT_EQ(s.Extents().MinY, 1.4);
    EXPECT_EQ(s.Extents().MaxY, 2.0);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Extents().MaxY, 0);
}

TEST_F(ChartFixture, StorageGrowsPastItsBlocks) {
    TMyChartLineSeries s;
    s.BeginUpdate();
    for (int i = 0; i < 2500; ++i)
        s.Add(i, i * 2);
    s.EndUpdate();
    EXPECT_EQ(s.Count(), 2500);
    EXPECT_EQ(s.YValue(2499), 4998);
    // Removing the first point shifts the others down by one, and the minimum X, which it held,
    // must be found again.
    s.Delete(0);
    EXPECT_EQ(s.XValue(0), 1);
    EXPECT_EQ(s.Extents().MinX, 1);
}

TEST_F(ChartFixture, VisibleRangeIsFoundWithOnePointBeyondEachEnd) {
    TMyChartLineSeries s;
    s.SetChart(&chart);
    s.BeginUpdate();
    for (int i = 0; i < 100; ++i)
        s.Add(i, i % 7);
    s.EndUpdate();
    chart.BottomAxis()->SetMinMax(20.5, 30.5);
    EXPECT_EQ(s.FirstVisible(), 21);
    EXPECT_EQ(s.LastVisible(), 31);  // first point at or after the end
    int from, to;
    // Drawing takes one more point on each side, 20 and 32, so that a line reaches the edges of
    // the plot instead of stopping at the outermost visible points.
    ASSERT_TRUE(s.DrawRange(from, to));
    EXPECT_EQ(from, 20);
    EXPECT_EQ(to, 32);
    EXPECT_EQ(s.VisibleExtents().MinX, 21);
    EXPECT_EQ(s.VisibleExtents().MaxX, 31);

    // A vertical axis on visible data follows the horizontal one.
    chart.LeftAxis()->SetAxisMode(amAutoMinMaxVisible);
    // Only the horizontal axis is moved here; the left axis has to rescale as a consequence.
    chart.BottomAxis()->SetMinMax(49.5, 50.5);  // points 50 (1) and 51 (2)
    EXPECT_EQ(chart.LeftAxis()->Min(), 1);
    EXPECT_EQ(chart.LeftAxis()->Max(), 2);
    chart.LeftAxis()->SetAxisMode(amAutoMinMaxVisibleSymmetric);
    // The symmetric mode mirrors the larger magnitude around zero: data from 1 to 2 gives -2..2.
    EXPECT_EQ(chart.LeftAxis()->Min(), -2);
    EXPECT_EQ(chart.LeftAxis()->Max(), 2);

    // Entirely off to the right: nothing visible, nothing drawn.
    chart.BottomAxis()->SetMinMax(200, 300);
    EXPECT_EQ(s.FirstVisible(), -1);
    EXPECT_FALSE(s.DrawRange(from, to));
}

TEST_F(ChartFixture, BarsJustOutsideTheAxisStillCount) {
    TMyChartCandleSeries s;
    s.SetChart(&chart);
    s.CandleWidth = 8;  // 8 px of 352 over a span of 10: about 0.227 per bar
    s.Add(10, 1, 2, 2, 1);
    // Half a bar, about 0.114, reaches right of the point at 10. The bar ends near 10.114, so it
    // still shows when the axis starts at 10.1 but not at 10.2.
    chart.BottomAxis()->SetMinMax(10.1, 20.1);
    EXPECT_EQ(s.FirstVisible(), 0);
    chart.BottomAxis()->SetMinMax(10.2, 20.2);
    EXPECT_EQ(s.FirstVisible(), -1);
    double w;
    ASSERT_TRUE(s.GetBarWidth(w));
    EXPECT_NEAR(w, 8 * 10.0 / 352, 1e-12);
}

TEST_F(ChartFixture, VolumeBarsAroundAnOrigin) {
    TMyChartVolumeSeries v;
    v.Add(1, -3);
    v.Add(2, 5);
    // Without the origin, Low is 0 and High is the value itself, even when negative.
    EXPECT_EQ(v.LowValue(1), 0);
    EXPECT_EQ(v.HighValue(0), -3);
    // With the origin the bar spans from 0 to the value in sorted order, so for -3 the value
    // becomes the low and 0 the high.
    v.UseYOrigin = true;
    EXPECT_EQ(v.LowValue(0), -3);
    EXPECT_EQ(v.HighValue(0), 0);
    EXPECT_EQ(v.LowValue(1), 0);
    EXPECT_EQ(v.HighValue(1), 5);
}

TEST_F(ChartFixture, HiddenAndUpdatingSeriesDoNotScaleAxes) {
    TMyChartLineSeries a, b;
    a.SetChart(&chart);
    b.SetChart(&chart);
    chart.LeftAxis()->SetAxisMode(amAutoMinMax);
    a.Add(0, 1);
    a.Add(1, 2);
    b.Add(0, 100);
    EXPECT_EQ(chart.LeftAxis()->Max(), 100);
    b.SetVisible(false);
    EXPECT_EQ(chart.LeftAxis()->Max(), 2);
    b.SetVisible(true);
    b.BeginUpdate();
    // A series in the middle of an update is passed over even by an explicit Rescale. EndUpdate
    // then brings its 100 back without another call.
    chart.LeftAxis()->Rescale();
    EXPECT_EQ(chart.LeftAxis()->Max(), 2);
    b.EndUpdate();
    EXPECT_EQ(chart.LeftAxis()->Max(), 100);
}

TEST_F(ChartFixture, ChangesMarkTheChartDirty) {
    TMyChartLineSeries s;
    s.SetChart(&chart);
    // Cleared after attaching, so that the flag seen next can come only from Add.
    chart.ClearDirty();
    s.Add(1, 1);
    EXPECT_TRUE(chart.Dirty());
    chart.ClearDirty();
    chart.SetMarginLeft(chart.MarginLeft());  // same value: nothing changes
    EXPECT_FALSE(chart.Dirty());
    // The grid belongs to an axis, so its change has to travel up to the chart.
    chart.LeftAxis()->Grid().SetColor(clRed);
    EXPECT_TRUE(chart.Dirty());
}

TEST_F(ChartFixture, DestroyingTheChartDetachesSeries) {
    TMyChartLineSeries s;
    {
        // The inner scope destroys the chart while the series lives on. The chart must clear the
        // series' link, or the Add below would reach into a destroyed object.
        TMyChartModel temp;
        s.SetChart(&temp);
        s.Add(1, 2);
    }
    EXPECT_EQ(s.Chart(), nullptr);
    EXPECT_EQ(s.HorizAxis(), nullptr);
    s.Add(2, 3);  // still usable as data
    EXPECT_EQ(s.Count(), 2);
}

TEST_F(ChartFixture, AxisTicksOnTheClientSize) {
    TMyChartAxis* l = chart.LeftAxis();
    l->SetMinMax(0, 1);
    TTicks t;
    ASSERT_TRUE(l->ComputeTicks(t));
    // Pixel rows grow downwards, so the higher value has the smaller coordinate and the difference
    // is positive.
    EXPECT_GE((l->ValueToPixelF(t.First) - l->ValueToPixelF(t.First + t.Step)), l->LabelSize());
    // The margins alone need 48 x 40 pixels, so no plot area remains.
    chart.SetClientSize(40, 30);  // no room at all
    EXPECT_FALSE(l->ComputeTicks(t));
}

TEST_F(ChartFixture, ScalingForScreenDensity) {
    chart.LeftAxis()->SetMinOffset(7);
    chart.ScaleBy(2, 1);
    EXPECT_EQ(chart.MarginLeft(), 64);
    EXPECT_EQ(chart.MarginBottom(), 48);
    EXPECT_EQ(chart.LeftAxis()->MinOffset(), 14);
    // Font heights are negative and keep their sign when scaled.
    EXPECT_EQ(chart.LeftAxis()->LabelsFont().Height, -22);
}

}  // namespace

namespace {

TEST(ChartExtents, AppendsExtendAndDeletionsRecount) {
    TMyChartLineSeries s;
    s.Add(1, 5);
    s.Add(2, 9);
    s.Add(3, 1);
    EXPECT_EQ(s.Extents().MaxY, 9);
    EXPECT_EQ(s.Extents().MinY, 1);
    s.Delete(1);  // the maximum goes
    EXPECT_EQ(s.Extents().MaxY, 5);
    s.Add(4, 7);
    EXPECT_EQ(s.Extents().MaxY, 7);
    EXPECT_EQ(s.Extents().MaxX, 4);
    s.Clear();
    // The first point after Clear must set the extents afresh; widening the zeros left by Clear
    // would give a minimum X of 0.
    s.Add(10, 3);
    EXPECT_EQ(s.Extents().MinX, 10);
    EXPECT_EQ(s.Extents().MaxY, 3);

    TMyChartVolumeSeries v;
    v.Add(1, -4);
    v.Add(2, 6);
    EXPECT_EQ(v.Extents().MinY, 0);
    v.UseYOrigin = true;
    // The new value 1 cannot bring in -4 by itself. After the switch of UseYOrigin the add must
    // recount the earlier points, whose lows have changed.
    v.Add(3, 1);
    EXPECT_EQ(v.Extents().MinY, -4);
}

}  // namespace

namespace {

TEST(ChartExtents, DeletingTheLastPointKeepsOrRecountsCorrectly) {
    TMyChartOHLCSeries s;
    const double rows[][4] = {{1, 1, 3, 0.5}, {2, 2, 2.5, 1.5}, {2, 2, 9, 1}, {3, 3, 3.1, 2.9}};
    for (int i = 0; i < 4; ++i)
        s.Add(i, rows[i][0], rows[i][1], rows[i][2], rows[i][3]);
    // Its range 2.9..3.1 lies within 0.5..9, so the Y extents stand and only the maximum X steps
    // back, from 3 to 2.
    s.Delete(3);  // inside the extremes
    EXPECT_EQ(s.Extents().MaxX, 2);
    EXPECT_EQ(s.Extents().MaxY, 9);
    // The 9 goes with this point, and the highest of the two remaining highs is 3.
    s.Delete(2);  // held the maximum
    EXPECT_EQ(s.Extents().MaxY, 3);
    EXPECT_EQ(s.Extents().MinY, 0.5);
    EXPECT_EQ(s.Extents().MaxX, 1);
    s.Add(5, 1, 1, 1, 1);
    EXPECT_EQ(s.Extents().MaxX, 5);
}

}  // namespace

namespace {

TEST(ChartAxisTicks, DateTimeStepStaysWholeSecondsUnlessLabelsShowMilliseconds) {
    TMyChartModel chart;
    chart.SetClientSize(600, 200);
    TMyChartAxis* b = chart.BottomAxis();
    b->SetDateTime(true);
    const double t = TDateTime::Encode(2026, 3, 14, 15, 0, 0).Value;
    b->SetMinMax(t, t + 2.0 / 86400);
    TTicks ticks;
    ASSERT_TRUE(b->ComputeTicks(ticks));
    // Two seconds on a wide axis have room for finer steps, but neighbouring labels would then
    // read the same unless the format shows milliseconds.
    EXPECT_NEAR(ticks.Step * 86400, 1, 1e-6);
    b->SetDateTimeFormat("nn:ss.zzz");
    ASSERT_TRUE(b->ComputeTicks(ticks));
    EXPECT_LT(ticks.Step * 86400, 1);
}

TEST(ChartAxisLabels, ShortThousandsLabelLargeAmountsWithTheirSuffix) {
    TMyChartModel chart;
    TMyChartAxis* a = chart.RightAxis();
    // The suffix starts at exactly 1000, changes to M in the millions and keeps the sign, while
    // the digits before it stay unrounded: 12500 gives 12.5K.
    const struct {
        double Value;
        const char* Plain;
        const char* Short;
    } cases[] = {{0, "0", "0"},           {2.5, "2.5", "2.5"},        {999, "999", "999"},
                 {1000, "1000", "1K"},    {12500, "12500", "12.5K"},  {250000, "250000", "250K"},
                 {1250000, "1250000", "1.25M"}, {-40000, "-40000", "-40K"}};
    for (const auto& c : cases) {
        // The axis is shared by the cases, so each pass has to switch the setting back off first.
        a->SetShortThousands(false);
        EXPECT_EQ(a->FormatLabel(c.Value), c.Plain) << c.Value;
        a->SetShortThousands(true);
        EXPECT_EQ(a->FormatLabel(c.Value), c.Short) << c.Value;
    }
    // Carried over with the rest of the axis's settings.
    TMyChartModel other;
    other.RightAxis()->Assign(*a);
    EXPECT_TRUE(other.RightAxis()->ShortThousands());
}

}  // namespace
