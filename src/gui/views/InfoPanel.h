#pragma once

// The strip above a ladder: weight of money, implied probability, last price
// matched and total matched, in four equal cells.

#include "core/desk/LadderRows.h"

#include <QWidget>

namespace torvex {

class TOptions;

class TInfoPanel final : public QWidget {
public:
    explicit TInfoPanel(QWidget* parent = nullptr);

    const TInfoFigures& Figures() const { return F; }
    void SetFigures(const TInfoFigures& figures);  // repaints only on a change

    TInfoPanelStyle Style;
    TColor WoMColorIfPriceLengthens = 65280;
    TColor WoMColorIfPriceShortens = 255;
    int VertCellPadding() const { return VPad; }
    void SetVertCellPadding(int value);
    // The weight-of-money settings of the options.
    void ApplyOptions(const TOptions& o);

    // What each cell shows.
    TInfoPanelTexts Texts() const { return InfoPanelTexts(F, Style); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TInfoFigures F;
    int VPad = 3;
    void Measure();
};

}  // namespace torvex
