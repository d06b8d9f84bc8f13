#pragma once

#include "core/charts/MyChartSeriesData.h"

class QPainter;

// The painting of the series of core/charts/MyChartSeriesData.h: lines with
// points, OHLC bars, candlesticks and volume bars, over the drawing range only.
namespace torvex {

void DrawChartSeries(QPainter& p, const TMyChartModel& chart, const TMyChartSeries& s);
void DrawLineSeries(QPainter& p, const TMyChartLineSeries& s);
void DrawOHLCSeries(QPainter& p, const TMyChartOHLCSeries& s);
void DrawVolumeSeries(QPainter& p, const TMyChartModel& chart, const TMyChartVolumeSeries& s);

// Rectangle(l, t, r, b) as the program draws it: right and bottom edges excluded.
void DrawRectExcl(QPainter& p, int l, int t, int r, int b);

}  // namespace torvex
