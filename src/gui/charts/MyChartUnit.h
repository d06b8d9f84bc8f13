#pragma once

#include "core/charts/MyChartSeriesData.h"
#include "gui/views/CtrlUtils.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace torvex {

QFont ToQFont(const TMyChartFont& f);
Qt::PenStyle ToQtPenStyle(TPenStyle s);

// The chart control: the model of core/charts plus a widget that paints it
// into an off-screen picture, redrawn only after something changed.
class TMyChart : public QWidget, public TMyChartModel {
    Q_OBJECT
public:
    explicit TMyChart(QWidget* parent = nullptr);
    ~TMyChart() override;

    void MarkDirty() override;
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    bool HasWindow() const override { return true; }
    TChartSize MeasureText(const std::string& text, const TMyChartFont& font) const override;

    QSize sizeHint() const override { return {320, 240}; }

    // The picture as it is now on screen, redrawn first when dirty.
    const QImage& Picture();
    // Redraws the picture unconditionally (what a dirty paint does).
    void RedrawPicture();

    // What the last redraw placed: label boxes of the axes and last-value
    // marks, and how many redraws there were (for checks of the layout).
    struct TLabelBox {
        QRect Rect;
        const void* Owner;  // the axis, or the series of a last-value mark
        bool Mark;
    };
    const std::vector<TLabelBox>& LabelRects() const { return FLabelRects; }
    int RedrawCount() const { return FRedrawCount; }

    std::function<void()> OnDblClick;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void DrawAxis(QPainter& p, const TMyChartAxis& a);
    void DrawLastValueMark(QPainter& p, const TMyChartSeries& s);
    const QFont& CachedFont(const TMyChartFont& f) const;

    QImage FPicture;
    std::vector<TLabelBox> FLabelRects;
    int FRedrawCount = 0;
    mutable TMyChartFont FFontKey;
    mutable QFont FFont;
    mutable bool FFontValid = false;
};

}  // namespace torvex
