#pragma once

#include "core/charts/MyChartUnit.h"

#include <string>
#include <vector>

// Series of a chart: their points, extents, visible range and pixel mapping.
// Painting lives in gui/charts/MyChartSeries.h, so that the maths and the
// indicators run without a display.
namespace torvex {

class TMyChartFunc;

struct TMyChartExtents final {
    double MinX = 0;
    double MaxX = 0;
    double MinY = 0;
    double MaxY = 0;
};

class TMyChartSeries {
public:
    TMyChartSeries();
    virtual ~TMyChartSeries();
    TMyChartSeries(const TMyChartSeries&) = delete;
    TMyChartSeries& operator=(const TMyChartSeries&) = delete;

    std::string Name;

    TColor Color() const { return FColor; }
    double PenWidth() const { return FPenWidth; }
    bool ShowLastValueMark() const { return FShowLastValueMark; }
    bool Visible() const { return FVisible; }
    void SetColor(TColor v);
    void SetPenWidth(double v);
    void SetShowLastValueMark(bool v);
    void SetVisible(bool v);

    // Attaching resets the axes to the chart's BottomAxis and LeftAxis.
    TMyChartModel* Chart() const { return FChart; }
    void SetChart(TMyChartModel* chart);
    TMyChartAxis* HorizAxis() const { return FHorizAxis; }
    TMyChartAxis* VertAxis() const { return FVertAxis; }
    void SetHorizAxis(TMyChartAxis* axis);
    void SetVertAxis(TMyChartAxis* axis);

    int Count() const { return FCount; }
    bool Updating() const { return FUpdateCount > 0; }
    void BeginUpdate();
    void EndUpdate();

    int FirstVisible() const { return FFirstVisible; }
    int LastVisible() const { return FLastVisible; }
    const TMyChartExtents& Extents() const { return FExtents; }
    const TMyChartExtents& VisibleExtents() const { return FVisibleExtents; }
    // One point beyond each end of the visible range, so lines reach the edge.
    bool DrawRange(int& from, int& to) const;

    TMyChartFunc* Function() const { return FFunction; }

    virtual double XValue(int i) const = 0;
    virtual double HighValue(int i) const = 0;
    virtual double LowValue(int i) const = 0;
    virtual double OpenValue(int i) const = 0;
    virtual double CloseValue(int i) const = 0;
    virtual void CalcExtents();
    virtual void CalcVisibleExtents();
    virtual bool GetBarWidth(double& width) const;
    virtual void UpdatingChanged(bool updating);
    virtual void Changed();
    virtual void Delete(int i) = 0;
    virtual void Clear();

    void UpdateVisibleRange();
    TChartPoint ValueToPoint(double x, double y) const;
    // The index of the first point with x >= v (Count() when none).
    int FindFirstAtOrAfter(double x) const;

    void MarkDirty();

protected:
    // The next CalcExtents passes over every point again (after a deletion,
    // or a change of what the values mean).
    void InvalidateExtents() { FExtentsCount = 0; }
    // Before point i goes: keeps the extents when the last point goes without
    // holding an extreme value (the chart window redoes its last bars often).
    void PointLeaving(int i);

    int FCount = 0;

private:
    friend class TMyChartFunc;
    friend class TMyChartModel;
    void AddUser(TMyChartFunc* f);
    void RemoveUser(TMyChartFunc* f);

    TColor FColor = clBlue;
    double FPenWidth = 1.0;
    bool FShowLastValueMark = false;
    bool FVisible = true;
    TMyChartModel* FChart = nullptr;
    TMyChartAxis* FHorizAxis = nullptr;
    TMyChartAxis* FVertAxis = nullptr;
    int FUpdateCount = 0;
    int FFirstVisible = -1;
    int FLastVisible = -1;
    TMyChartExtents FExtents;
    int FExtentsCount = 0;  // points the extents cover; appends only extend them
    TMyChartExtents FVisibleExtents;
    TMyChartFunc* FFunction = nullptr;        // the indicator that writes into this series
    std::vector<TMyChartFunc*> FUsers;        // indicators reading this series
};

// Begins an update on each series added and ends them in reverse order when
// it goes, so that each recomputes its extents and redraws once.
class TSeriesUpdates final {
public:
    TSeriesUpdates() = default;
    TSeriesUpdates(const TSeriesUpdates&) = delete;
    TSeriesUpdates& operator=(const TSeriesUpdates&) = delete;
    void Add(TMyChartSeries* s) {
        if (s) {
            s->BeginUpdate();
            FSeries.push_back(s);
        }
    }
    ~TSeriesUpdates() {
        for (auto it = FSeries.rbegin(); it != FSeries.rend(); ++it)
            (*it)->EndUpdate();
    }

private:
    std::vector<TMyChartSeries*> FSeries;
};

// Records grow by 1000 at a time and never shrink, so reloads do not reallocate.
template <class TRec>
class TMyChartStore {
public:
    void Push(int count, const TRec& r) {
        if (count >= static_cast<int>(Recs.size()))
            Recs.resize(Recs.size() + 1000);
        Recs[count] = r;
    }
    void Remove(int count, int i) {
        for (int k = i; k + 1 < count; ++k)
            Recs[k] = Recs[k + 1];
    }
    std::vector<TRec> Recs;
};

class TMyChartLineSeries : public TMyChartSeries {
public:
    struct TRec {
        double X, Y;
    };
    void Add(double x, double y);
    double XValue(int i) const override { return FData.Recs[i].X; }
    double HighValue(int i) const override { return FData.Recs[i].Y; }
    double LowValue(int i) const override { return FData.Recs[i].Y; }
    double OpenValue(int i) const override { return FData.Recs[i].Y; }
    double CloseValue(int i) const override { return FData.Recs[i].Y; }
    double YValue(int i) const { return FData.Recs[i].Y; }
    void Delete(int i) override;

    bool ShowPoints = false;
    TColor PointsColor = clNavy;
    int PointWidth = 3;
    int PointHeight = 3;

private:
    TMyChartStore<TRec> FData;
};

enum TMyChartCandleStyle { csCandleBar, csCandleStick, csLine };

class TMyChartOHLCSeries : public TMyChartSeries {
public:
    struct TRec {
        double X, Open, High, Low, Close;
    };
    // The parameter order is the one the chart window feeds: open, close, high, low.
    void Add(double x, double open, double close, double high, double low);
    double XValue(int i) const override { return FData.Recs[i].X; }
    double HighValue(int i) const override { return FData.Recs[i].High; }
    double LowValue(int i) const override { return FData.Recs[i].Low; }
    double OpenValue(int i) const override { return FData.Recs[i].Open; }
    double CloseValue(int i) const override { return FData.Recs[i].Close; }
    void Delete(int i) override;
    bool GetBarWidth(double& width) const override;

    int CandleWidth = 4;
    TColor UpCloseColor = clLime;
    TColor DownCloseColor = clRed;

private:
    TMyChartStore<TRec> FData;
};

class TMyChartCandleSeries : public TMyChartOHLCSeries {
public:
    TMyChartCandleSeries();
    TMyChartCandleStyle CandleStyle = csCandleStick;
    TColor UpCloseBorderColor = clBlack;
    TColor DownCloseBorderColor = clBlack;
    TColor UpCloseShadowColor = clBlack;
    TColor DownCloseShadowColor = clBlack;
};

class TMyChartVolumeSeries : public TMyChartSeries {
public:
    struct TRec {
        double X, Value;
    };
    void Add(double x, double value);
    double XValue(int i) const override { return FData.Recs[i].X; }
    double HighValue(int i) const override;
    double LowValue(int i) const override;
    double OpenValue(int i) const override { return FData.Recs[i].Value; }
    double CloseValue(int i) const override { return FData.Recs[i].Value; }
    void Delete(int i) override;
    bool GetBarWidth(double& width) const override;

    int BarWidth = 1;
    bool UseYOrigin = false;
    double YOrigin = 0;

    void CalcExtents() override;

private:
    TMyChartStore<TRec> FData;
    bool FExtentsUseYOrigin = false;
    double FExtentsYOrigin = 0;
};

}  // namespace torvex
