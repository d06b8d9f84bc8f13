#pragma once

// The rules of the selection chart window without the window: bars built
// from the grid's price history, what the time axis shows, the scroll bar,
// zoom, the view and colour settings, and the indicators with their panes.
// The window (gui/charts/fmSelectionChartNew.h) hands in its chart models
// and shows what this decides.

#include "core/charts/MyChartFuncs.h"
#include "core/charts/PriceHistory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

// The menu choices of the window, as the options keep them.
struct TSelectionChartView final {
    bool ShowGrid = true;
    bool ShowVolume = true;
    bool VertAutoScale = false;        // price axis over the visible data only
    bool VolumeVertAutoScale = true;  // volume axis over the visible data only
    TMyChartCandleStyle LineStyle = csCandleStick;
};

// The chart colours of the options ("Chart Settings").
struct TSelectionChartColors final {
    TColor Background = clWhite;
    TColor Grid = clSilver;
    TColor Border = clWhite;
    TColor Frame = clBlack;
    TColor Axis = clBlack;
    TColor AxisLabel = clBlack;
    TColor AxisTick = clGray;
    TColor UpCloseBody = clLime;
    TColor UpCloseBorder = clBlack;
    TColor UpCloseShadow = clBlack;
    TColor DownCloseBody = clRed;
    TColor DownCloseBorder = clBlack;
    TColor DownCloseShadow = clBlack;
    TColor UpCloseBar = clGreen;
    TColor DownCloseBar = clRed;
    TColor Price = clBlue;
    bool ShowPoints = true;
    TColor PricePoints = clNavy;
    double PricePenWidth = 1;
    TColor Volume = 0xC89600;
};

// The scroll bar in 1/100 s, as the window sets it: positions run from Min to
// Max - Page + 1. Disabled: Min = Max = Page = 1.
struct TChartScrollBar final {
    bool Enabled = false;
    int Min = 1;
    int Max = 1;
    int Page = 1;
    int Position = 1;
    int SmallChange = 1;
    int LargeChange = 1;
    int EndPosition() const { return Max - Page + 1; }
};

// Scroll bar units in a day.
inline constexpr double ScrollUnitsPerDay = 8640000.0;

class TSelectionChart final {
public:
    explicit TSelectionChart(TMyChartModel& priceChart);
    ~TSelectionChart();
    TSelectionChart(const TSelectionChart&) = delete;
    TSelectionChart& operator=(const TSelectionChart&) = delete;

    TMyChartModel& PriceChart() const { return Chart; }
    TMyChartCandleSeries serPrice;   // bars
    TMyChartLineSeries serPrice2;    // tick by tick
    TMyChartVolumeSeries serVolume;
    TMyChartLineSeries serWoM2;      // weight of money, the WoM indicator's input
    TMyChartAxis* VolumeAxis() const;        // custom axis 1, right
    TMyChartAxis* VolumeMirrorAxis() const;  // custom axis 0, left

    // Bars are aligned to the hour: the start of the bar of length `seconds` holding `t`.
    static TDateTime BarStart(TDateTime t, int seconds);
    static std::int64_t BarStartMs(std::int64_t ms, int seconds);

    // Bar length in seconds, 0 for tick by tick. Takes effect with the next reload.
    int BarLength() const { return FBarLength; }
    void SetBarLength(int seconds) { FBarLength = seconds < 0 ? 0 : seconds; }
    bool BarMode() const { return FBarLength > 0; }

    TSelectionChartView View;
    TSelectionChartColors Colors;
    void ApplyView();
    void ApplyColors();  // on the price chart and every pane

    // ---- Data
    // Appends what the history holds beyond the series, rebuilding the last
    // three bars (samples newest first; exact to the millisecond).
    void BuildData(const TPriceData& data);
    // Everything again, showing `spanDays` up to the newest data.
    void FullReload(const TPriceData* data, double spanDays);
    // One more snapshot: new data, indicators, and the view follows the newest
    // data when the scroll bar is at its end (or within 3 s of it) and not held.
    void SnapshotArrived(const TPriceData* data, bool scrollBarHeld);

    // ---- What is visible
    double Span() const;  // of the time axis, in days
    bool HasData() const;
    double DataStart() const;  // first bar's start, or the first tick
    double DataEnd() const;    // last bar's end, or the last tick
    // The time axis of the price chart and every pane.
    void SetVisibleRange(double min, double max);
    void ShowEnd(double spanDays);
    // Left axes take the range of the right ones, the volume mirror that of the volume axis.
    void MirrorAxes();
    int BarWidthPixels() const;
    void UpdateBarWidths();

    // ---- Scroll bar
    const TChartScrollBar& ScrollBar() const { return FScroll; }
    void UpdateScrollBar();
    void ScrollTo(int position);
    // At its end, or within `slack` units of it (a disabled bar is at its end).
    bool ScrollAtEnd(int slack = 0) const;

    // ---- Zoom
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    void ZoomIn();
    void ZoomOut();

    // ---- Time scale
    // The span that keeps as many bars in view with the new length; tick by
    // tick counts as one bar per refresh (`manualInterval` seconds).
    static double ScaledChartWidth(double span, int oldSeconds, int newSeconds,
                                   double manualInterval);
    // Tick by tick draws a line; a bar length turns a line into candles.
    static TMyChartCandleStyle StyleForBarLength(TMyChartCandleStyle style, int seconds);

    // ---- Indicators
    struct TIndicator {
        std::unique_ptr<TMyChartLineSeries> Series;  // declared first: the function goes first
        std::unique_ptr<TMyChartFunc> Func;
        TMyChartModel* Chart = nullptr;  // the price chart or its own pane
        bool OwnPane = false;
    };
    // RSI, CCI, MACD, StdDev and WoM draw in a pane of their own.
    static bool NeedsOwnPane(const TMyChartFunc& f);
    // "Func" followed by the lowest number no indicator uses.
    std::string NextFuncName() const;
    // Links the function to a new result series on `pane` (null: the price
    // chart), calculates it and lays out the margins.
    TIndicator& AddIndicator(std::unique_ptr<TMyChartFunc> f, TMyChartModel* pane);
    // Frees the function and its series; answers the pane's chart, which the
    // window frees, or null for an indicator on the price chart.
    TMyChartModel* DeleteIndicator(const TMyChartFunc* f);
    // After its properties changed: CCI's axis range, a full calculation.
    void IndicatorEdited(const TMyChartFunc* f);
    int IndicatorCount() const { return static_cast<int>(FIndicators.size()); }
    TIndicator& Indicator(int i) { return *FIndicators.at(static_cast<std::size_t>(i)); }
    TIndicator* FindIndicator(const TMyChartFunc* f);
    TIndicator* FirstIndicatorOn(const TMyChartModel* chart);
    std::vector<TMyChartFunc*> Functions() const;
    // The indicator panes, top to bottom.
    std::vector<TMyChartModel*> Panes() const;
    // The price chart and every pane.
    std::vector<TMyChartModel*> Charts() const;
    // Bottom margins: 24 on the lowest chart, 1 on those above it.
    void UpdateMargins();
    void CalculateAll(bool full);

private:
    TMyChartModel& Chart;
    int FBarLength = 0;
    TChartScrollBar FScroll;
    std::vector<std::unique_ptr<TIndicator>> FIndicators;

    void SetupPriceChart();
    void ConfigurePane(TMyChartModel& pane, const TMyChartFunc& f);
    void ApplyChartColors(TMyChartModel& c);
    TMyChartSeries* SourceFor(const TMyChartFunc& f);
    void BuildBars(const TPriceValues& v);
    void BuildTicks(const TPriceValues& v);
    void AppendWoM(const TPriceValues& v);
};

}  // namespace torvex
