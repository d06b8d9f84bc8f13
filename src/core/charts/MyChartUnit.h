#pragma once

#include "core/charts/MyChartMath.h"
#include "core/platform/Errors.h"

#include <memory>
#include <string>
#include <vector>

// The chart's model: margins, colours, the four fixed axes and the custom
// ones, and the list of attached series. It knows the client size and how
// wide a label is, so that pixel mapping and tick placement are plain maths;
// the widget (gui/charts/MyChartUnit.h) derives from it and paints.
namespace torvex {

class EMyChartException : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

enum TMyChartAxisMode {
    amManualMinMax,
    amAutoMinMax,
    amAutoMinMaxVisible,
    amAutoMinMaxVisibleSymmetric
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

struct TMyChartFont final {
    std::string Name = "Tahoma";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clBlack;
    bool Bold = false;
    bool operator==(const TMyChartFont&) const = default;
};

struct TChartSize final {
    int Cx = 0;
    int Cy = 0;
};

struct TChartPoint final {
    int X = 0;
    int Y = 0;
    bool operator==(const TChartPoint&) const = default;
};

class TMyChartModel;
class TMyChartAxis;
class TMyChartSeries;

class TMyChartGrid final {
public:
    explicit TMyChartGrid(TMyChartAxis* axis) : FAxis(axis) {}
    bool Visible() const { return FVisible; }
    TColor Color() const { return FColor; }
    TPenStyle Style() const { return FStyle; }
    void SetVisible(bool v);
    void SetColor(TColor v);
    void SetStyle(TPenStyle v);
    void Assign(const TMyChartGrid& o);

private:
    void Changed();
    TMyChartAxis* FAxis;
    bool FVisible = true;
    TColor FColor = clSilver;
    TPenStyle FStyle = psDot;
};

class TMyChartAxis final {
public:
    TMyChartAxis(TMyChartModel* chart, bool horizontal, bool otherSide, bool fixed);
    TMyChartAxis(const TMyChartAxis&) = delete;
    TMyChartAxis& operator=(const TMyChartAxis&) = delete;

    TMyChartModel* Chart() const { return FChart; }
    bool IsFixed() const { return FFixed; }

    bool Visible() const { return FVisible; }
    bool Horizontal() const { return FHorizontal; }
    bool OtherSide() const { return FOtherSide; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    int MinOffset() const { return FMinOffset; }
    int MaxOffset() const { return FMaxOffset; }
    int StartPosition() const { return FStartPosition; }
    int EndPosition() const { return FEndPosition; }
    TMyChartAxisMode AxisMode() const { return FAxisMode; }
    bool DateTime() const { return FDateTime; }
    const std::string& DateTimeFormat() const { return FDateTimeFormat; }
    const std::string& ValueFormat() const { return FValueFormat; }
    // Values of a thousand and more labelled "12.5K", "1.25M": money
    // matched fits the margin the prices leave.
    bool ShortThousands() const { return FShortThousands; }
    int TickLength() const { return FTickLength; }
    int MinorTickLength() const { return FMinorTickLength; }
    int MinorTickCount() const { return FMinorTickCount; }
    TColor AxisColor() const { return FAxisColor; }
    TColor TickColor() const { return FTickColor; }
    bool FullLength() const { return FFullLength; }
    const TMyChartFont& LabelsFont() const { return FLabelsFont; }
    TMyChartGrid& Grid() { return FGrid; }
    const TMyChartGrid& Grid() const { return FGrid; }

    void SetVisible(bool v);
    // Fixed axes refuse both: their role is their identity.
    void SetHorizontal(bool v);
    void SetOtherSide(bool v);
    void SetMin(double v);
    void SetMax(double v);
    void SetMinMax(double min, double max);
    void SetMinOffset(int v);
    void SetMaxOffset(int v);
    void SetStartPosition(int v);
    void SetEndPosition(int v);
    void SetAxisMode(TMyChartAxisMode v);
    void SetDateTime(bool v);
    void SetDateTimeFormat(const std::string& v);
    void SetValueFormat(const std::string& v);
    void SetShortThousands(bool v);
    void SetTickLength(int v);
    void SetMinorTickLength(int v);
    void SetMinorTickCount(int v);
    void SetAxisColor(TColor v);
    void SetTickColor(TColor v);
    void SetFullLength(bool v);
    void SetLabelsFont(const TMyChartFont& v);
    // Copies every setting but the role (Horizontal, OtherSide).
    void Assign(const TMyChartAxis& o);

    void Rescale();
    double ValueToPixelF(double v) const;
    int ValueToPixel(double v) const;
    bool GetExtendedRange(double& low, double& high) const;

    // Tick placement on the current client size; false when the axis has no room.
    bool ComputeTicks(TTicks& ticks) const;
    double UsableLength() const;
    int LabelSize() const;
    std::string FormatLabel(double v) const;

    void MarkDirty();

private:
    friend class TMyChartModel;
    friend class TMyChartGrid;
    void ApplyMinMax(double min, double max);
    void AfterHorizontalChange();

    TMyChartModel* FChart;
    bool FFixed;
    bool FVisible = false;
    bool FHorizontal;
    bool FOtherSide;
    double FMin = 0;
    double FMax = 1e-10;
    int FMinOffset = 0;
    int FMaxOffset = 0;
    int FStartPosition = 0;
    int FEndPosition = 100;
    TMyChartAxisMode FAxisMode = amManualMinMax;
    bool FDateTime = false;
    std::string FDateTimeFormat = "hh:nn:ss";
    std::string FValueFormat = "0.###";
    bool FShortThousands = false;
    int FTickLength = 4;
    int FMinorTickLength = 2;
    int FMinorTickCount = 4;
    TColor FAxisColor = clBlack;
    TColor FTickColor = clBlack;
    bool FFullLength = false;
    TMyChartFont FLabelsFont;
    TMyChartGrid FGrid;
};

// The owned collection of custom axes.
class TMyChartAxes final {
public:
    explicit TMyChartAxes(TMyChartModel* chart) : FChart(chart) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    TMyChartAxis* Items(int i) const { return FItems.at(i).get(); }
    TMyChartAxis* Add(bool horizontal = false, bool otherSide = false);
    void Delete(int i);
    void Clear();
    int IndexOf(const TMyChartAxis* axis) const;

private:
    TMyChartModel* FChart;
    std::vector<std::unique_ptr<TMyChartAxis>> FItems;
};

class TMyChartModel {
public:
    TMyChartModel();
    virtual ~TMyChartModel();
    TMyChartModel(const TMyChartModel&) = delete;
    TMyChartModel& operator=(const TMyChartModel&) = delete;

    int MarginLeft() const { return FMarginLeft; }
    int MarginRight() const { return FMarginRight; }
    int MarginTop() const { return FMarginTop; }
    int MarginBottom() const { return FMarginBottom; }
    TColor Color() const { return FColor; }
    TColor BorderColor() const { return FBorderColor; }
    TColor FrameColor() const { return FFrameColor; }
    void SetMarginLeft(int v);
    void SetMarginRight(int v);
    void SetMarginTop(int v);
    void SetMarginBottom(int v);
    void SetColor(TColor v);
    void SetBorderColor(TColor v);
    void SetFrameColor(TColor v);

    TMyChartAxis* LeftAxis() { return &FLeftAxis; }
    TMyChartAxis* TopAxis() { return &FTopAxis; }
    TMyChartAxis* RightAxis() { return &FRightAxis; }
    TMyChartAxis* BottomAxis() { return &FBottomAxis; }
    const TMyChartAxis* LeftAxis() const { return &FLeftAxis; }
    const TMyChartAxis* TopAxis() const { return &FTopAxis; }
    const TMyChartAxis* RightAxis() const { return &FRightAxis; }
    const TMyChartAxis* BottomAxis() const { return &FBottomAxis; }
    TMyChartAxes& CustomAxes() { return FCustomAxes; }
    const TMyChartAxes& CustomAxes() const { return FCustomAxes; }
    bool OwnsAxis(const TMyChartAxis* axis) const;

    // Axes are kept in stored descriptions by name: "LeftAxis", ..., "Custom_Axis1".
    std::string AxisName(const TMyChartAxis* axis) const;
    TMyChartAxis* AxisByName(const std::string& name, TMyChartAxis* fallback);

    int SeriesCount() const { return static_cast<int>(FSeries.size()); }
    TMyChartSeries* Series(int i) const { return FSeries.at(i); }

    // Something visible changed: the picture is redrawn before the next paint.
    virtual void MarkDirty() { FDirty = true; }
    bool Dirty() const { return FDirty; }
    void ClearDirty() { FDirty = false; }

    // The client area; the widget answers with its real size.
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    virtual bool HasWindow() const { return true; }
    void SetClientSize(int w, int h);
    // The size of a label in a font; the widget measures with its font metrics.
    virtual TChartSize MeasureText(const std::string& text, const TMyChartFont& font) const;

    // Screen-density scaling of margins, label fonts and axis offsets by m/d.
    void ScaleBy(int m, int d);

    bool Destroying() const { return FDestroying; }

    // Every axis: fixed ones in drawing order (left, bottom, top, right), then custom ones.
    std::vector<TMyChartAxis*> AllAxes();

protected:
    // Runs the model's teardown early, while a derived widget still exists.
    void DetachAllSeries();

private:
    friend class TMyChartSeries;
    friend class TMyChartAxes;
    friend class TMyChartAxis;
    void AddSeries(TMyChartSeries* s);
    void RemoveSeries(TMyChartSeries* s);
    void AxisRemoved(TMyChartAxis* axis);
    void AxisRoleChanged(TMyChartAxis* axis);

    int FMarginLeft = 32;
    int FMarginRight = 16;
    int FMarginTop = 16;
    int FMarginBottom = 24;
    TColor FColor = clWhite;
    TColor FBorderColor = clBlack;
    TColor FFrameColor = clBlack;
    int FWidth = 320;
    int FHeight = 240;
    bool FDirty = true;
    bool FDestroying = false;
    TMyChartAxis FLeftAxis;
    TMyChartAxis FTopAxis;
    TMyChartAxis FRightAxis;
    TMyChartAxis FBottomAxis;
    TMyChartAxes FCustomAxes;
    std::vector<TMyChartSeries*> FSeries;
};

}  // namespace torvex
