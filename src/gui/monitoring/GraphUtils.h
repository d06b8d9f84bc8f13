#pragma once

// A bar graph of values per second: the newest bar at the right, as many
// older ones as fit, a time label every ten seconds and a scale from 0 to
// the tallest bar on screen.

#include "core/platform/DateTime.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace torvex {

struct TBarItem final {
    TDateTime Time;  // the second the bar stands for
    double Value = 0;
};

class TBarGraph : public QWidget {
public:
    explicit TBarGraph(QWidget* parent = nullptr);

    int ItemWidth() const { return FItemWidth; }
    void SetItemWidth(int value);
    int ItemSpace() const { return FItemSpace; }
    void SetItemSpace(int value);
    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& value);

    void AddItem(TDateTime time, double value);
    void SetValue(int index, double value);
    int Count() const { return static_cast<int>(Items.size()); }
    const TBarItem& Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }

    QSize sizeHint() const override { return {200, 50}; }

    // What a paint draws at the current size and font (the tests read it).
    struct TText {
        QRect Rect;
        QString Text;
    };
    struct TTick {
        int X = 0, Y = 0, Length = 0;
    };
    struct TLayout {
        QRect Plot;      // inside the margins; its left and bottom edges are drawn
        int First = 0;   // the oldest item shown
        double Max = 0;  // the tallest shown value
        std::vector<QRect> Bars;
        std::vector<TTick> TimeTicks;    // downwards from the bottom edge
        std::vector<TText> TimeLabels;
        std::vector<TTick> ScaleTicks;   // leftwards from the left edge
        std::vector<TText> ScaleLabels;
    };
    TLayout Layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FItemWidth = 5;
    int FItemSpace = 1;
    QColor FBarColor = QColor(0, 128, 0);
    std::vector<TBarItem> Items;
};

}  // namespace torvex
