#pragma once

#include "core/charts/MyChartFuncs.h"

class QPainter;

// The drawing of indicators that draw in place of their series: level lines,
// and for threshold indicators (RSI, CCI) the curve with the areas beyond the
// levels filled.
namespace torvex {

void DrawChartFunction(QPainter& p, const TMyChartModel& chart, const TMyChartFunc& f);
void DrawLevelLines(QPainter& p, const TMyChartModel& chart, const TCustomLevelFunc& f);
void DrawThreshold(QPainter& p, const TMyChartModel& chart, const TCustomThresholdFunc& f);

}  // namespace torvex
