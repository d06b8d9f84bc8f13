#pragma once

#include "core/charts/MyChartSeriesData.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Technical indicators. Each reads the points of its DataSource and appends
// its results to its ParentSeries (and extra series of its own); a call
// computes only the missing points, a full call starts again.
namespace torvex {

enum TValueSrc { vsOpen, vsHigh, vsLow, vsClose };
enum TMAType { mtEMA, mtSMA };

std::string MATypeName(TMAType t);  // "EMA", "SMA"

// One published property, read and written as text for the indicator file.
struct TFuncProperty final {
    std::string Name;
    std::function<std::string()> Get;
    std::function<void(const std::string&)> Set;
};

class TMyChartFunc {
public:
    TMyChartFunc();
    virtual ~TMyChartFunc();
    TMyChartFunc(const TMyChartFunc&) = delete;
    TMyChartFunc& operator=(const TMyChartFunc&) = delete;

    std::string Name;

    double Period() const { return FPeriod; }
    TColor Color() const { return FColor; }
    double PenWidth() const { return FPenWidth; }
    bool ShowLastValueMark() const { return FShowLastValueMark; }
    // These redraw the chart but do not recalculate.
    void SetPeriod(double v);
    void SetColor(TColor v);
    void SetPenWidth(double v);
    void SetShowLastValueMark(bool v);

    TMyChartLineSeries* ParentSeries() const { return FParent; }
    void SetParentSeries(TMyChartLineSeries* s);
    TMyChartSeries* DataSource() const { return FSource; }
    void SetDataSource(TMyChartSeries* s);

    virtual bool OwnsDrawing() const { return false; }
    virtual std::string GetDescription() const = 0;
    virtual std::string ClassName() const = 0;
    virtual void ClearResults();
    void Calculate(bool full);

    // Result series besides the parent (bands, signal, histogram) that the chart shows.
    const std::vector<TMyChartSeries*>& ExtraSeries() const { return FExtra; }
    // Series of running state (averages), never shown.
    const std::vector<TMyChartSeries*>& StateSeries() const { return FState; }

    // Published properties, in a stable order, as text.
    std::vector<std::pair<std::string, std::string>> GetProperties() const;
    bool SetProperty(const std::string& name, const std::string& value);
    // Copies every published property of another function of the same class.
    void AssignProperties(const TMyChartFunc& other);

protected:
    // Appends the results for the missing input points; runs inside updates.
    virtual void DoCalculate(int period) = 0;
    // The averages divide by the period: a period of 0 leaves no result.
    virtual bool DividesByPeriod() const { return true; }
    virtual void StyleExtras() {}
    virtual void DefineProperties(std::vector<TFuncProperty>& props) const;
    template <class TSeries>
    TSeries* AddExtra(bool shown);
    void Redraw();

    TMyChartLineSeries* FParent = nullptr;
    TMyChartSeries* FSource = nullptr;

private:
    friend class TMyChartSeries;
    void SeriesDestroyed(TMyChartSeries* s);

    double FPeriod = 1.0;
    TColor FColor = clBlack;
    double FPenWidth = 0;
    bool FShowLastValueMark = true;
    std::vector<std::unique_ptr<TMyChartSeries>> FOwned;
    std::vector<TMyChartSeries*> FExtra;
    std::vector<TMyChartSeries*> FState;
};

template <class TSeries>
TSeries* TMyChartFunc::AddExtra(bool shown) {
    auto s = std::make_unique<TSeries>();
    TSeries* raw = s.get();
    (shown ? FExtra : FState).push_back(raw);
    if (!shown)
        raw->SetVisible(false);
    FOwned.push_back(std::move(s));
    return raw;
}

class TValueSrcFunc : public TMyChartFunc {
public:
    TValueSrc ValueSrc() const { return FValueSrc; }
    void SetValueSrc(TValueSrc v);

protected:
    double Src(int i) const;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;

private:
    TValueSrc FValueSrc = vsClose;
};

class TMAFunc : public TValueSrcFunc {};

class TMovingAverageFunc : public TMAFunc {
public:
    TMovingAverageFunc();
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TMovingAverageFunc"; }

protected:
    void DoCalculate(int period) override;
};

class TExpMovAveFunc : public TMAFunc {
public:
    TExpMovAveFunc();
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TExpMovAveFunc"; }

protected:
    void DoCalculate(int period) override;
    bool DividesByPeriod() const override { return false; }
};

class TStdDevFunc : public TMAFunc {
public:
    TStdDevFunc();
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TStdDevFunc"; }

protected:
    void DoCalculate(int period) override;
};

class TBollingerBandsFunc : public TMAFunc {
public:
    TBollingerBandsFunc();
    double Deviation() const { return FDeviation; }
    void SetDeviation(double v);
    TMyChartLineSeries* LowerBand() const { return FLower; }
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TBollingerBandsFunc"; }

protected:
    void DoCalculate(int period) override;
    void StyleExtras() override;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;

private:
    double FDeviation = 2;
    TMyChartLineSeries* FLower;
};

class TEnvelopeFunc : public TMAFunc {
public:
    TEnvelopeFunc();
    double Deviation() const { return FDeviation; }
    void SetDeviation(double v);
    TMAType MAType() const { return FMAType; }
    // Another average makes the old results meaningless: all three are cleared.
    void SetMAType(TMAType v);
    TMyChartLineSeries* LowerBand() const { return FLower; }
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TEnvelopeFunc"; }

protected:
    void DoCalculate(int period) override;
    bool DividesByPeriod() const override { return FMAType == mtSMA; }
    void StyleExtras() override;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;

private:
    double FDeviation = 0.02;
    TMAType FMAType = mtSMA;
    TMyChartLineSeries* FLower;
    TMyChartLineSeries* FEma;
};

class TMACDFunc : public TValueSrcFunc {
public:
    TMACDFunc();
    double Period2() const { return FPeriod2; }
    double Period3() const { return FPeriod3; }
    void SetPeriod2(double v);
    void SetPeriod3(double v);
    TColor MACDSignalColor() const { return FSignal->Color(); }
    TColor HistogramColor() const { return FHistogram->Color(); }
    void SetMACDSignalColor(TColor v) { FSignal->SetColor(v); }
    void SetHistogramColor(TColor v) { FHistogram->SetColor(v); }
    TMyChartLineSeries* Signal() const { return FSignal; }
    TMyChartVolumeSeries* Histogram() const { return FHistogram; }
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TMACDFunc"; }

protected:
    void DoCalculate(int period) override;
    bool DividesByPeriod() const override { return false; }
    void StyleExtras() override;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;

private:
    double FPeriod2 = 12;
    double FPeriod3 = 9;
    TMyChartLineSeries* FSignal;
    TMyChartVolumeSeries* FHistogram;
    TMyChartLineSeries* FEmaSlow;
    TMyChartLineSeries* FEmaFast;
};

class TCustomLevelFunc : public TMyChartFunc {
public:
    TCustomLevelFunc();
    bool OwnsDrawing() const override { return UseFunctionDraw; }
    bool UseFunctionDraw = true;
    bool ShowLevels = true;
    double TopLevel = 0;
    double BottomLevel = 0;
    TColor TopLevelColor = 0xFF8080;
    TColor BottomLevelColor = 0x8080FF;

protected:
    void DefineProperties(std::vector<TFuncProperty>& props) const override;
};

class TCustomThresholdFunc : public TCustomLevelFunc {
public:
    bool FillAboveBelow = true;
    TColor TopFillColor = clBlue;
    TColor BottomFillColor = clRed;

protected:
    void DefineProperties(std::vector<TFuncProperty>& props) const override;
};

class TRSIFunc : public TCustomThresholdFunc {
public:
    TRSIFunc();
    TMAType MAType = mtEMA;
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TRSIFunc"; }

protected:
    void DoCalculate(int period) override;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;

private:
    TMyChartLineSeries* FAvgGain;
    TMyChartLineSeries* FAvgLoss;
};

class TCCIFunc : public TCustomThresholdFunc {
public:
    TCCIFunc();
    double Constant = 0.015;
    double VertAxisMin = -300;
    double VertAxisMax = 300;
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TCCIFunc"; }

protected:
    void DoCalculate(int period) override;
    void DefineProperties(std::vector<TFuncProperty>& props) const override;
};

class TCloneLineFunc : public TMyChartFunc {
public:
    TCloneLineFunc();
    std::string GetDescription() const override { return "CloneLineFunc"; }
    std::string ClassName() const override { return "TCloneLineFunc"; }

protected:
    void DoCalculate(int period) override;
    bool DividesByPeriod() const override { return false; }
};

class TWoMFunc : public TCloneLineFunc {
public:
    TWoMFunc();
    std::string GetDescription() const override { return "WoM"; }
    std::string ClassName() const override { return "TWoMFunc"; }
};

// The class registry the indicator file relies on: a new function by class name
// (nullptr for an unknown one).
std::unique_ptr<TMyChartFunc> CreateChartFunc(const std::string& className);
std::vector<std::string> ChartFuncClassNames();

// The drawing of a threshold curve split at its two level lines: plain
// segments between the levels, and the parts beyond them as polygons closed
// along the level line.
struct TThresholdPart final {
    enum TKind { tkLine, tkAbove, tkBelow };
    TKind Kind = tkLine;
    std::vector<TChartPoint> Polygon;   // tkAbove/tkBelow: the filled area
    std::vector<TChartPoint> Polyline;  // the curve itself, in the series colour
};

// `pts` are pixel points in order; above means y < yT, below y > yB.
std::vector<TThresholdPart> BuildThresholdParts(const std::vector<TChartPoint>& pts, int yT,
                                                int yB);

}  // namespace torvex
