/*
 * Draws charts off screen and checks them by label rectangles, axis ranges, redraw counts and
 * single pixels, saving many of the pictures as PNG files. The rendering tests mostly build seeded
 * candles with MakeMarket, load them into PriceChart, attach indicators to it or to a Pane below
 * it, and then pass the chart to ExpectTidyLabels. The control's behaviour is mostly tested on
 * PixelChart, whose fixed ranges let ValueToPixel name the exact pixel to read. Charts, series and
 * indicators are linked by plain pointers, so each chart is declared before what is attached to it
 * and is destroyed after it.
 */
#include "gui/charts/MyChartFuncs.h"
#include "gui/charts/MyChartPanel.h"
#include "gui/charts/MyChartSeries.h"
#include "gui/charts/MyChartUnit.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

using namespace torvex;

namespace {

// Time values count days, so one second is 1/86400 and offsets in seconds are multiplied by this.
constexpr double kSec = 1.0 / 86400;

// The order here is open, high, low, close, whereas the series' Add takes open, close, high, low.
// Pass the fields by name when copying a candle into a series.
struct Candle {
    double x, o, h, l, c, vol;
};

// A minute-bar market around odds of 2.5, moving by ladder ticks of 0.02.
std::vector<Candle> MakeMarket(int n, unsigned seed = 7) {
    // A fixed seed repeats the same market on every run. The standard fixes the engine's numbers
    // but not those of the distributions, so another library may give other prices; for this
    // reason the tests check loose bounds and not exact prices.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-3, 3), wick(0, 2), vol(20, 900);
    std::vector<Candle> out;
    const double start = TDateTime::Encode(2026, 3, 14, 14, 0, 0).Value;
    double price = 2.5;
    for (int i = 0; i < n; ++i) {
        const double o = price;
        // A step of 3 takes 2.50 to 2.56. Rounding to cents stops binary errors from adding up
        // over many candles, and the floor keeps each close at 1.5 or more.
        price = std::max(1.5, std::round((price + step(rng) * 0.02) * 100) / 100);
        const double c = price;
        // Wicks start from the outer ends of the body and are 0, 0.02 or 0.04 long, so high is
        // never below open or close and low is never above them.
        const double h = std::max(o, c) + wick(rng) * 0.02, l = std::min(o, c) - wick(rng) * 0.02;
        // Each candle sits in the middle of its minute: the first is at 14:00:30 and the next at
        // 14:01:30. Its open is the close before it, so there are no gaps in price.
        out.push_back({start + (i * 60 + 30) * kSec, o, h, l, c, static_cast<double>(vol(rng))});
    }
    return out;
}

// The price chart as the selection window lays it out: candles over a volume
// pane, price on the right with a mirror on the left.
struct PriceChart {
    // Members are destroyed in reverse order, so the two series that point to the chart go before
    // it. Keep the chart first.
    TMyChart chart;
    TMyChartCandleSeries price;
    TMyChartVolumeSeries volume;
    TMyChartAxis* volAxis;
    TMyChartAxis* volMirror;

    PriceChart(int w, int h, const std::vector<Candle>& data, bool withVolume = true) {
        chart.resize(w, h);
        chart.SetMarginLeft(40);
        chart.SetMarginRight(48);
        chart.SetMarginTop(8);
        chart.SetMarginBottom(24);
        TMyChartAxis* b = chart.BottomAxis();
        b->SetDateTime(true);
        b->SetDateTimeFormat("hh:nn");
        TMyChartAxis* r = chart.RightAxis();
        r->SetVisible(true);
        r->SetMinOffset(7);
        r->SetMaxOffset(7);
        // Price takes the axis from 0 to 70 and volume from 75 to 100, which leaves a gap of 5
        // between the panes. Without volume, price gets the full height.
        r->SetEndPosition(withVolume ? 70 : 100);
        r->SetAxisMode(amAutoMinMaxVisible);
        TMyChartAxis* l = chart.LeftAxis();
        l->SetMinOffset(7);
        l->SetMaxOffset(7);
        l->SetEndPosition(withVolume ? 70 : 100);
        volMirror = chart.CustomAxes().Add();
        volAxis = chart.CustomAxes().Add(false, true);
        // The mirror gets the same offsets, positions and format as the real volume axis;
        // otherwise equal ranges would still put their labels at different heights.
        for (TMyChartAxis* a : {volAxis, volMirror}) {
            a->SetVisible(withVolume);
            a->SetMinOffset(7);
            a->SetMaxOffset(7);
            a->SetStartPosition(75);
            a->SetEndPosition(100);
            a->SetValueFormat("0");
        }
        // Both volume axes span the same range, so a second grid would repeat the lines of the
        // first.
        volMirror->Grid().SetVisible(false);
        volAxis->SetAxisMode(amAutoMinMaxVisible);

        price.SetChart(&chart);
        price.SetVertAxis(r);
        price.SetShowLastValueMark(true);
        price.CandleWidth = 5;
        volume.SetChart(&chart);
        volume.SetVertAxis(volAxis);
        volume.SetColor(0xC89600);
        volume.BarWidth = 3;
        volume.SetVisible(withVolume);

        price.BeginUpdate();
        volume.BeginUpdate();
        for (const Candle& c : data) {
            price.Add(c.x, c.o, c.c, c.h, c.l);
            volume.Add(c.x, c.vol);
        }
        volume.EndUpdate();
        price.EndUpdate();
        // This comes after the data is in, because the right axis and the volume axis take their
        // ranges from the visible bars and Mirror then reads them.
        ShowLast(data, 60);
    }

    void ShowLast(const std::vector<Candle>& data, int bars) {
        // Half a minute past the last candle's centre is the end of its minute, so the last candle
        // is not cut in half. For 150 candles the last is at 16:29:30, the end is 16:30:00, and 60
        // bars start the view at 15:30:00. The data must not be empty.
        const double end = data.back().x + 30 * kSec;
        chart.BottomAxis()->SetMinMax(end - bars * 60 * kSec, end);
        Mirror();
    }

    // Copies the ranges as they are at this moment. Call it again after anything that can move the
    // automatic axes, such as a shift in time or a new overlay, or the left labels will disagree
    // with the right ones.
    void Mirror() {
        chart.LeftAxis()->SetMinMax(chart.RightAxis()->Min(), chart.RightAxis()->Max());
        volMirror->SetMinMax(volAxis->Min(), volAxis->Max());
    }
};

// An indicator pane below the price chart, as the window adds one.
struct Pane {
    TMyChart chart;
    TMyChartLineSeries result;
    // The margins of 40 and 48 equal those of PriceChart, so at the same width a given time falls
    // in the same pixel column in both. The time range is copied once and does not follow later
    // scrolling. The ranges of the value axes are left to the test, since they depend on the
    // indicator.
    Pane(int w, int h, const TMyChartAxis& time) {
        chart.resize(w, h);
        chart.SetMarginLeft(40);
        chart.SetMarginRight(48);
        chart.SetMarginTop(4);
        chart.SetMarginBottom(24);
        chart.RightAxis()->SetVisible(true);
        for (TMyChartAxis* a : {chart.LeftAxis(), chart.RightAxis()}) {
            a->SetMinOffset(7);
            a->SetMaxOffset(7);
            a->SetValueFormat("0.##");
        }
        chart.BottomAxis()->SetDateTime(true);
        chart.BottomAxis()->SetDateTimeFormat("hh:nn");
        chart.BottomAxis()->SetMinMax(time.Min(), time.Max());
        result.SetChart(&chart);
        result.SetVertAxis(chart.RightAxis());
        result.SetShowLastValueMark(true);
    }
};

// Saves the chart's own picture, which does not include child widgets. The overlay test grabs the
// widget instead, because its panels are children of the chart.
std::string Save(TMyChart& chart, const std::string& name) {
    const std::string path = test::RenderDir() + "/" + name + ".png";
    chart.Picture().save(QString::fromStdString(path));
    return path;
}

// Labels lie inside the control and do not overlap one another on an axis.
void ExpectTidyLabels(TMyChart& chart, const char* what) {
    // Adds `what` to each failure message below, since several tests share this helper.
    SCOPED_TRACE(what);
    // The rectangles are a product of drawing, so the picture is redrawn first to make them match
    // the present state of the axes.
    chart.RedrawPicture();
    const auto& rects = chart.LabelRects();
    // With no labels at all, the loops below would pass without having checked anything.
    ASSERT_FALSE(rects.empty());
    const QRect inside = chart.rect();
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRect& r = rects[i].Rect;
        EXPECT_TRUE(inside.contains(r))
            << "label " << i << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // A last-value mark may cover an axis label; axis labels never meet.
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (!rects[i].Mark && !rects[j].Mark) {
                EXPECT_FALSE(r.intersects(rects[j].Rect)) << "labels " << i << " and " << j << " overlap";
            }
    }
}

TEST(ChartRender, CandleChartWithVolumePane) {
    const auto data = MakeMarket(150);
    PriceChart pc(640, 400, data);
    // Prices scale to the visible candles only.
    EXPECT_GT(pc.chart.RightAxis()->Min(), 1.4);
    // Volumes run from 20 to 900, so a volume series tied to the price axis by mistake would push
    // this span far beyond 2.
    EXPECT_LT(pc.chart.RightAxis()->Max() - pc.chart.RightAxis()->Min(), 2);
    pc.price.SetVisible(true);
    ExpectTidyLabels(pc.chart, "candles");
    Save(pc.chart, "chart_candles_volume");
}

TEST(ChartRender, LineChartWithPoints) {
    TMyChart chart;
    chart.resize(480, 300);
    chart.SetMarginLeft(40);
    chart.SetMarginRight(20);
    chart.LeftAxis()->SetAxisMode(amAutoMinMax);
    chart.LeftAxis()->SetMinOffset(7);
    chart.LeftAxis()->SetMaxOffset(7);
    chart.BottomAxis()->SetDateTime(true);
    chart.BottomAxis()->SetAxisMode(amAutoMinMax);
    TMyChartLineSeries line;
    line.SetChart(&chart);
    line.ShowPoints = true;
    line.SetPenWidth(1);
    const double t0 = TDateTime::Encode(2026, 3, 14, 15, 2, 0).Value;
    double price = 3.4;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> step(-2, 2);
    line.BeginUpdate();
    // Forty points 7 seconds apart cover 273 seconds, from 15:02:00 to 15:06:33, so the time
    // labels have to suit a range of a few minutes that does not end on a whole one.
    for (int i = 0; i < 40; ++i) {
        price = std::round((price + step(rng) * 0.05) * 100) / 100;
        line.Add(t0 + i * 7 * kSec, price);
    }
    line.EndUpdate();
    ExpectTidyLabels(chart, "line");
    Save(chart, "chart_line_points");
}

TEST(ChartRender, OHLCChart) {
    const auto data = MakeMarket(80, 11);
    TMyChart chart;
    chart.resize(560, 320);
    chart.SetMarginLeft(44);
    chart.SetMarginRight(20);
    TMyChartOHLCSeries bars;
    bars.SetChart(&chart);
    bars.CandleWidth = 6;
    bars.UpCloseColor = clGreen;
    chart.LeftAxis()->SetAxisMode(amAutoMinMaxVisible);
    chart.LeftAxis()->SetMinOffset(7);
    chart.LeftAxis()->SetMaxOffset(7);
    chart.LeftAxis()->SetValueFormat("0.00");
    chart.BottomAxis()->SetDateTime(true);
    chart.BottomAxis()->SetDateTimeFormat("hh:nn");
    bars.BeginUpdate();
    for (const Candle& c : data)
        bars.Add(c.x, c.o, c.c, c.h, c.l);
    bars.EndUpdate();
    // Starting at candle 20 leaves the first twenty off the left edge, so the value axis has
    // hidden candles to ignore. Half a minute on either side keeps the outermost bars whole.
    chart.BottomAxis()->SetMinMax(data[20].x - 30 * kSec, data.back().x + 30 * kSec);
    ExpectTidyLabels(chart, "ohlc");
    Save(chart, "chart_ohlc");
}

TEST(ChartRender, OverlayIndicatorsOnThePriceChart) {
    const auto data = MakeMarket(150);
    PriceChart pc(640, 400, data);
    TBollingerBandsFunc bol;
    TMyChartLineSeries bolSeries;
    bolSeries.SetChart(&pc.chart);
    bolSeries.SetVertAxis(pc.chart.RightAxis());
    // The indicator needs a series to write to and a source to read from before Calculate is
    // called. The same order is used for the other indicators here.
    bol.SetParentSeries(&bolSeries);
    bol.SetDataSource(&pc.price);
    bol.Calculate(true);
    TExpMovAveFunc ema;
    TMyChartLineSeries emaSeries;
    emaSeries.SetChart(&pc.chart);
    emaSeries.SetVertAxis(pc.chart.RightAxis());
    ema.SetPeriod(10);
    ema.SetParentSeries(&emaSeries);
    ema.SetDataSource(&pc.price);
    ema.Calculate(true);
    // The test sets up just the one series passed as parent. The lower band has to take over its
    // chart and axis, or it would be drawn on another scale than the prices.
    EXPECT_EQ(bol.LowerBand()->Chart(), &pc.chart);
    EXPECT_EQ(bol.LowerBand()->VertAxis(), pc.chart.RightAxis());
    // The bands can reach beyond the candles and widen the right axis, so the left one is copied
    // again.
    pc.Mirror();

    TMyChartPanel label1(&pc.chart), label2(&pc.chart);
    label1.SetDataString(QString::fromStdString(bol.GetDescription()));
    label1.SetColor(bol.Color());
    label2.SetDataString(QString::fromStdString(ema.GetDescription()));
    label2.SetColor(ema.Color());
    label1.move(pc.chart.MarginLeft() + 1, pc.chart.MarginTop() + 1);
    // The text must be set before this line, because the panel's width follows from it. right() is
    // the last column inside the panel, so adding 2 leaves one column free: a panel at 41 that is
    // 100 wide ends at 140, and the next starts at 142.
    label2.move(label1.geometry().right() + 2, pc.chart.MarginTop() + 1);
    ExpectTidyLabels(pc.chart, "overlay");
    const std::string path = test::RenderDir() + "/chart_overlay_bollinger_ema.png";
    pc.chart.grab().save(QString::fromStdString(path));
}

TEST(ChartRender, RSIPaneWithLevelsAndFills) {
    const auto data = MakeMarket(150);
    // This chart is not drawn here; it supplies the candles and the time range for the pane.
    PriceChart pc(640, 300, data, false);
    Pane pane(640, 140, *pc.chart.BottomAxis());
    // RSI lies between 0 and 100, so 10 is left free at each end and a curve at its limit does not
    // touch the frame.
    for (TMyChartAxis* a : {pane.chart.LeftAxis(), pane.chart.RightAxis()})
        a->SetMinMax(-10, 110);
    TRSIFunc rsi;
    rsi.SetPeriod(9);
    rsi.SetParentSeries(&pane.result);
    rsi.SetDataSource(&pc.price);
    rsi.Calculate(true);
    // An RSI that produced no points would still leave a pane with tidy labels, so the result is
    // checked before the drawing.
    ASSERT_GT(pane.result.Count(), 0);
    ExpectTidyLabels(pane.chart, "rsi");
    Save(pane.chart, "chart_pane_rsi");
    // The level lines are where they should be, in their colours.
    const QImage img = pane.chart.Picture();
    // The test sets no level itself, so 70 relies on the indicator's default top level.
    const int y70 = pane.chart.RightAxis()->ValueToPixel(70);
    // Two pixels inside the plot, clear of the frame line at the margin.
    const int x = pane.chart.MarginLeft() + 2;
    EXPECT_EQ(FromQColor(img.pixelColor(x, y70)), rsi.TopLevelColor);
}

TEST(ChartRender, CCIAndMACDPanes) {
    const auto data = MakeMarket(150, 5);
    PriceChart pc(640, 300, data, false);
    Pane cciPane(640, 140, *pc.chart.BottomAxis());
    TCCIFunc cci;
    // The fixed range comes from the indicator's own fields, so a change to its defaults changes
    // the pane with it.
    for (TMyChartAxis* a : {cciPane.chart.LeftAxis(), cciPane.chart.RightAxis()})
        a->SetMinMax(cci.VertAxisMin, cci.VertAxisMax);
    cci.SetParentSeries(&cciPane.result);
    cci.SetDataSource(&pc.price);
    cci.Calculate(true);
    ExpectTidyLabels(cciPane.chart, "cci");
    Save(cciPane.chart, "chart_pane_cci");

    Pane macdPane(640, 140, *pc.chart.BottomAxis());
    macdPane.chart.RightAxis()->SetAxisMode(amAutoMinMaxVisible);
    TMACDFunc macd;
    macd.SetParentSeries(&macdPane.result);
    macd.SetDataSource(&pc.price);
    macd.Calculate(true);
    macd.Histogram()->BarWidth = 3;
    // Copied after Calculate, because the right axis is automatic and has no MACD values to fit
    // before that.
    macdPane.chart.LeftAxis()->SetMinMax(macdPane.chart.RightAxis()->Min(),
                                         macdPane.chart.RightAxis()->Max());
    ExpectTidyLabels(macdPane.chart, "macd");
    Save(macdPane.chart, "chart_pane_macd");
}

TEST(ChartRender, DegenerateRangesStayReadable) {
    // One candle on automatic axes: a second either side, prices 0.01 either side.
    TMyChart chart;
    chart.resize(400, 240);
    chart.SetMarginLeft(44);
    chart.SetMarginRight(30);
    chart.BottomAxis()->SetDateTime(true);
    chart.BottomAxis()->SetAxisMode(amAutoMinMax);
    chart.LeftAxis()->SetAxisMode(amAutoMinMax);
    TMyChartCandleSeries one;
    one.SetChart(&chart);
    const double t = TDateTime::Encode(2026, 3, 14, 15, 0, 0).Value;
    // All four prices are equal and there is a single time, so both axes start from a range of
    // zero width and would divide by zero if it were not widened.
    one.Add(t, 2.0, 2.0, 2.0, 2.0);
    ExpectTidyLabels(chart, "one candle");
    // Whole seconds only: "hh:nn:ss" labels never repeat.
    TTicks ticks;
    ASSERT_TRUE(chart.BottomAxis()->ComputeTicks(ticks));
    // Step is in days, so multiplying by 86400 gives seconds. The tolerance allows for the
    // rounding of such a small fraction.
    EXPECT_NEAR(ticks.Step * 86400, 1, 1e-6);
    Save(chart, "chart_one_candle");

    // A flat market over an hour with a huge volume axis beside it.
    TMyChart flat;
    flat.resize(400, 240);
    flat.SetMarginLeft(44);
    // Wider than the 30 used above, because the labels on this side have seven digits.
    flat.SetMarginRight(64);
    flat.BottomAxis()->SetDateTime(true);
    flat.BottomAxis()->SetDateTimeFormat("hh:nn");
    flat.BottomAxis()->SetAxisMode(amAutoMinMax);
    flat.LeftAxis()->SetAxisMode(amAutoMinMax);
    flat.RightAxis()->SetVisible(true);
    flat.RightAxis()->SetAxisMode(amAutoMinMax);
    flat.RightAxis()->SetValueFormat("0");
    TMyChartLineSeries line;
    TMyChartVolumeSeries vol;
    line.SetChart(&flat);
    vol.SetChart(&flat);
    vol.SetVertAxis(flat.RightAxis());
    vol.SetColor(0xC89600);
    line.BeginUpdate();
    vol.BeginUpdate();
    for (int i = 0; i < 60; ++i) {
        line.Add(t + i * 60 * kSec, 3.45);
        // Volumes climb from 2,000,000 to 7,900,000 while the price stays at 3.45, so one axis has
        // no spread at all and the other has very long labels.
        vol.Add(t + i * 60 * kSec, 2e6 + i * 1e5);
    }
    vol.EndUpdate();
    line.EndUpdate();
    ExpectTidyLabels(flat, "flat");
    Save(flat, "chart_flat_huge_volume");
}

// ---- behaviour of the control ----

TEST(ChartWidget, PictureIsRedrawnOnlyAfterAChange) {
    TMyChart chart;
    chart.resize(300, 200);
    TMyChartLineSeries s;
    s.SetChart(&chart);
    s.Add(1, 1);
    chart.Picture();
    // The count is taken after the first picture and later values are compared with it, so redraws
    // during setup do not matter.
    const int n = chart.RedrawCount();
    chart.Picture();
    chart.repaint();
    EXPECT_EQ(chart.RedrawCount(), n);
    // A new point and a new size must each cost exactly one more redraw by the time the picture is
    // read.
    s.Add(2, 3);
    chart.Picture();
    EXPECT_EQ(chart.RedrawCount(), n + 1);
    chart.resize(310, 200);
    chart.Picture();
    EXPECT_EQ(chart.RedrawCount(), n + 2);
}

// A small chart with a known geometry: 0..10 on both axes over 100 x 100 pixels.
struct PixelChart {
    TMyChart chart;
    PixelChart() {
        // The extra 48 and 40 pixels are room for the margins, which are left at their defaults.
        // The plot is 100 by 100 only while those defaults add up to these sums; one unit on
        // either axis is then 10 pixels.
        chart.resize(100 + 32 + 16, 100 + 16 + 24);
        // Hidden axes keep grid lines and labels away from the pixels being tested, but their
        // ranges still place the series.
        chart.LeftAxis()->SetVisible(false);
        chart.BottomAxis()->SetVisible(false);
        chart.BottomAxis()->SetMinMax(0, 10);
        chart.LeftAxis()->SetMinMax(0, 10);
    }
    // Asks for the picture anew on each call, so it sees the latest drawing. After a change to a
    // plain field of a series, call MarkDirty first, or the old picture may be read.
    QColor At(int x, int y) { return chart.Picture().pixelColor(x, y); }
};

TEST(ChartWidget, FlatCandleIsAHorizontalLine) {
    PixelChart pc;
    TMyChartCandleSeries s;
    s.SetChart(&pc.chart);
    s.CandleWidth = 6;
    s.UpCloseBorderColor = clRed;
    s.Add(5, 5, 5, 5, 5);  // open = close = high = low
    const int x = pc.chart.BottomAxis()->ValueToPixel(5), y = pc.chart.LeftAxis()->ValueToPixel(5);
    // An even width has no middle pixel: 6 is split into three pixels to the left of the centre,
    // the centre itself and two to the right. Open equal to close counts as an up candle, hence
    // the up border's colour.
    for (int dx = -3; dx <= 2; ++dx)
        EXPECT_EQ(FromQColor(pc.At(x + dx, y)), clRed) << dx;
    // White just above and below shows that the candle is one pixel high, not an empty box with
    // two edges.
    EXPECT_EQ(FromQColor(pc.At(x, y - 1)), clWhite);
    EXPECT_EQ(FromQColor(pc.At(x, y + 1)), clWhite);
}

TEST(ChartWidget, CandleBodiesAndWicks) {
    PixelChart pc;
    TMyChartCandleSeries s;
    s.SetChart(&pc.chart);
    s.CandleWidth = 5;
    s.UpCloseColor = clLime;
    s.DownCloseColor = clRed;
    // The arguments after x are open, close, high and low. This body spans 4 to 6 and its wicks
    // reach 8 and 2, so value 5 is inside the body and value 7 meets the wick alone.
    s.Add(3, 4, 6, 8, 2);  // up
    s.Add(7, 6, 4, 8, 2);  // down
    const auto& h = *pc.chart.BottomAxis();
    const auto& v = *pc.chart.LeftAxis();
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(3), v.ValueToPixel(5))), clLime);
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(7), v.ValueToPixel(5))), clRed);
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(3), v.ValueToPixel(7))), clBlack);  // wick
    // Two pixels to the side is still within a body 5 wide, but at value 7 there is just the thin
    // wick, so the background shows.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(3) + 2, v.ValueToPixel(7))), clWhite);
}

TEST(ChartWidget, CandleStylesBarAndLine) {
    PixelChart pc;
    TMyChartCandleSeries s;
    s.SetChart(&pc.chart);
    s.CandleWidth = 5;
    s.UpCloseColor = clGreen;
    s.Add(2, 4, 6, 8, 2);
    // Closes at 6 like the first candle, so the line between the two closes is level and can be
    // tested halfway, at x = 5.
    s.Add(8, 6, 6, 8, 2);
    const auto& h = *pc.chart.BottomAxis();
    const auto& v = *pc.chart.LeftAxis();
    s.CandleStyle = csCandleBar;
    // Setting the style does not by itself ask for a redraw, so the chart is told here.
    pc.chart.MarkDirty();
    // Open tick to the left, close tick to the right, in the up colour.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(2) - 2, v.ValueToPixel(4))), clGreen);
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(2) + 2, v.ValueToPixel(6))), clGreen);
    // Open is 4 and close is 6, so the right side at height 4 must be empty. A tick drawn across
    // both sides would fail here.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(2) + 2, v.ValueToPixel(4))), clWhite);
    s.CandleStyle = csLine;
    // Setting the colour also brings on the redraw that the new style needs, so no MarkDirty
    // follows.
    s.SetColor(clRed);  // the close line's pen
    // A level line through the closes, nothing of the bars.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(5), v.ValueToPixel(6))), clRed);
    // Value 7 lies between the first candle's low of 2 and high of 8, so a bar left over from the
    // previous style would show at this pixel.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(2), v.ValueToPixel(7))), clWhite);
}

TEST(ChartWidget, VolumeOfZeroDrawsNothingWithoutOrigin) {
    PixelChart pc;
    TMyChartVolumeSeries s;
    s.SetChart(&pc.chart);
    s.SetColor(clRed);
    s.BarWidth = 3;
    s.Add(5, 0);
    s.Add(7, 4);
    const QImage img = pc.chart.Picture();
    const int x5 = pc.chart.BottomAxis()->ValueToPixel(5);
    const int base = pc.chart.height() - pc.chart.MarginBottom();
    // The loop leaves out the top and bottom rows of the plot, where the frame is drawn, and
    // checks each row between them.
    for (int y = pc.chart.MarginTop() + 1; y < base; ++y)
        EXPECT_EQ(FromQColor(img.pixelColor(x5, y)), clWhite) << y;
    const int x7 = pc.chart.BottomAxis()->ValueToPixel(7);
    // The second bar shows that the white column above is due to the zero and not to a series that
    // draws nothing. Two pixels above the base is well inside a bar 40 pixels high.
    EXPECT_EQ(FromQColor(img.pixelColor(x7, base - 2)), clRed);
}

TEST(ChartWidget, LastValueMarkOnlyInsideTheRange) {
    PixelChart pc;
    // Makes room for the mark to the left of the plot. The plot shrinks below 100 pixels in width,
    // so positions are taken from the axis and not counted by hand.
    pc.chart.SetMarginLeft(40);
    TMyChartLineSeries s;
    s.SetChart(&pc.chart);
    s.SetShowLastValueMark(true);
    s.SetColor(clNavy);
    s.Add(1, 5);
    pc.chart.RedrawPicture();
    // The axes are hidden and add no labels, so the one rectangle must be the mark. ASSERT is used
    // because the pixel test below means nothing without it.
    ASSERT_EQ(pc.chart.LabelRects().size(), 1u);
    EXPECT_EQ(FromQColor(pc.At(pc.chart.MarginLeft() - 4, pc.chart.LeftAxis()->ValueToPixel(5))),
              clNavy);
    // The mark follows the last value added, not the last one in view: the 5 is still in range,
    // yet no mark may remain.
    s.Add(2, 50);  // beyond the manual range: no mark
    pc.chart.RedrawPicture();
    EXPECT_TRUE(pc.chart.LabelRects().empty());
}

TEST(ChartWidget, GridLineOnTheFrameEdgeIsNotDrawn) {
    PixelChart pc;
    pc.chart.BottomAxis()->SetVisible(true);
    pc.chart.BottomAxis()->Grid().SetColor(clRed);
    // A dashed or dotted line could have a gap at the tested row, so a solid one is needed to read
    // its colour at a single pixel.
    pc.chart.BottomAxis()->Grid().SetStyle(psSolid);
    pc.chart.SetFrameColor(clBlue);
    const QImage img = pc.chart.Picture();
    // Halfway down the plot, well clear of the top and bottom frame lines, which would hide the
    // colour of a vertical line.
    const int mid = pc.chart.MarginTop() + 50;
    // Ticks at 0 and 10 lie on the frame: the frame keeps its colour.
    EXPECT_EQ(FromQColor(img.pixelColor(pc.chart.MarginLeft(), mid)), clBlue);
    EXPECT_EQ(FromQColor(img.pixelColor(pc.chart.width() - pc.chart.MarginRight(), mid)), clBlue);
    // Inner ticks have their grid lines.
    TTicks t;
    ASSERT_TRUE(pc.chart.BottomAxis()->ComputeTicks(t));
    // The first tick is the one on the frame, so one step further is the first that must have a
    // line.
    const int x = pc.chart.BottomAxis()->ValueToPixel(t.First + t.Step);
    EXPECT_EQ(FromQColor(img.pixelColor(x, mid)), clRed);
}

TEST(ChartWidget, ThresholdFillsAboveTheTopLevel) {
    PixelChart pc;
    pc.chart.LeftAxis()->SetMinMax(0, 100);
    TMyChartLineSeries out;
    TRSIFunc rsi;
    out.SetChart(&pc.chart);
    // Feed the result series directly: a curve wholly above 70.
    out.Add(2, 80);
    out.Add(5, 90);
    out.Add(8, 85);
    // No data source is set and Calculate is not called. Being linked to the series is enough for
    // the indicator to paint its fills, so the curve can be chosen by hand.
    rsi.SetParentSeries(&out);
    rsi.TopFillColor = clRed;
    const auto& v = *pc.chart.LeftAxis();
    const auto& h = *pc.chart.BottomAxis();
    // Inside the polygon, between the level and the curve.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(5), v.ValueToPixel(75))), clRed);
    // Below the level: nothing filled.
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(5), v.ValueToPixel(50))), clWhite);
    rsi.FillAboveBelow = false;
    // FillAboveBelow is a plain field, so without this call the old picture with its fill would be
    // read again.
    pc.chart.MarkDirty();
    EXPECT_EQ(FromQColor(pc.At(h.ValueToPixel(5), v.ValueToPixel(75))), clWhite);
}

TEST(ChartWidget, PanelSizesToItsTextAndRunsTheDefaultItem) {
    TMyChartPanel panel;
    panel.SetDataString("RSI(14,EMA)");
    // Measures with the panel's own font, so the expected sizes hold whatever font the machine
    // provides.
    const QFontMetrics fm(panel.font());
    EXPECT_EQ(panel.width(), fm.horizontalAdvance("RSI(14,EMA)") + 5);
    EXPECT_EQ(panel.height(), fm.height() + 4);
    panel.SetDraw3D(false);
    // The raised look adds 5 to the width and 4 to the height of the text, the flat one 3 and 1.
    // The size has to follow the switch at once, without the text being set again.
    EXPECT_EQ(panel.width(), fm.horizontalAdvance("RSI(14,EMA)") + 3);
    EXPECT_EQ(panel.height(), fm.height() + 1);

    QMenu menu;
    int runs = 0;
    QAction* props = menu.addAction("Properties...");
    QObject::connect(props, &QAction::triggered, [&] { ++runs; });
    // A double click runs the menu's default action, so the menu needs one before the click below.
    menu.setDefaultAction(props);
    panel.SetPopupMenu(&menu);
    QTest::mouseDClick(&panel, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The panel is recorded in a static member, which lets a menu shared by several panels find
    // out which of them it was run for.
    EXPECT_EQ(TMyChartPanel::PopupComponent(), &panel);

    // The raised look was switched off above and has to be back on for the edges to be drawn.
    panel.SetDraw3D(true);
    panel.SetColor(clMaroon);
    const QImage img = panel.grab().toImage();
    // The raised edge is lighter at the top left and darker at the bottom right. The last pixel is
    // at width - 1 and height - 1, since counting starts at 0.
    EXPECT_EQ(FromQColor(img.pixelColor(0, 0)), LightenColor(clMaroon, 50));
    EXPECT_EQ(FromQColor(img.pixelColor(panel.width() - 1, panel.height() - 1)),
              DarkenColor(clMaroon, 50));
    const std::string path = test::RenderDir() + "/chart_panel.png";
    img.save(QString::fromStdString(path));
}

}  // namespace
