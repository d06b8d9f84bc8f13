#pragma once

// The two P&L labels: TProfitLossLabel shows one bet's two outcomes
// ("win,loss"), TWhatIfPLLabel a selection's P&L and, while a dialog's bets
// are on the market, what it would become. Texts and colours come from the
// core (PLUtils); these only paint the coloured runs.

#include "core/trading/PLUtils.h"

#include <QLabel>

namespace torvex {

QColor PLRunColour(TPLColour colour, const QPalette& palette);
// Draws the runs left to right from rect's left, vertically by `alignment`.
void PaintPLRuns(QPainter& p, const QRect& rect, const TPLRuns& runs, Qt::Alignment alignment,
                 const QPalette& palette);

class TPLRunsLabel : public QLabel {
public:
    explicit TPLRunsLabel(QWidget* parent = nullptr);
    const TPLRuns& Runs() const { return FRuns; }

protected:
    void SetRuns(TPLRuns runs);
    void paintEvent(QPaintEvent* e) override;

private:
    TPLRuns FRuns;
};

class TProfitLossLabel final : public TPLRunsLabel {
public:
    explicit TProfitLossLabel(QWidget* parent = nullptr);

    double PLIfWin() const { return FWin; }
    double PLIfLoss() const { return FLoss; }
    const std::string& CurrencySign() const { return FSign; }
    void SetPLIfWin(double value);
    void SetPLIfLoss(double value);
    void SetCurrencySign(const std::string& sign);
    void SetFigures(double ifWin, double ifLoss);

private:
    double FWin = 0, FLoss = 0;
    std::string FSign;
    void Rebuild();
};

class TWhatIfPLLabel final : public TPLRunsLabel {
public:
    explicit TWhatIfPLLabel(QWidget* parent = nullptr);

    const TWhatIfPLFigures& Figures() const { return F; }
    // Every figure at once (a ladder sets them per refresh); repaints when
    // something differs.
    void SetFigures(const TWhatIfPLFigures& figures);

private:
    TWhatIfPLFigures F;
};

}  // namespace torvex
