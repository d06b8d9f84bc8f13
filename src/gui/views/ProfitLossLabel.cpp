/*
 * Turns figures into coloured text runs and paints them one after another on a QLabel. Each setter
 * compares first and rebuilds the runs only on a change; SetRuns then stores them, gives their
 * joined text to QLabel for sizing and queues a repaint. Painting reads only the stored runs.
 */
#include "gui/views/ProfitLossLabel.h"

#include <QPainter>

namespace torvex {

QColor PLRunColour(TPLColour colour, const QPalette& palette) {
    switch (colour) {
    case TPLColour::Green: return QColor(0, 128, 0);
    case TPLColour::Red: return QColor(255, 0, 0);
    case TPLColour::Black: return Qt::black;
    case TPLColour::GrayText: return palette.color(QPalette::Disabled, QPalette::WindowText);
    default: return palette.color(QPalette::WindowText);
    }
}

void PaintPLRuns(QPainter& p, const QRect& rect, const TPLRuns& runs, Qt::Alignment alignment,
                 const QPalette& palette) {
    const QFontMetrics fm(p.font());
    // The y passed to drawText is the baseline, hence the ascent. Centred in 30 pixels, a font 16
    // high with an ascent of 12 gets its baseline at 7 + 12 = 19.
    int y = rect.top() + fm.ascent();
    if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - fm.descent();
    int x = rect.left();
    for (const TPLRun& run : runs) {
        const QString t = QString::fromStdString(run.Text);
        p.setPen(PLRunColour(run.Colour, palette));
        p.drawText(QPoint(x, y), t);
        // The next run starts where this one ends; nothing wraps or is shortened.
        x += fm.horizontalAdvance(t);
    }
}

TPLRunsLabel::TPLRunsLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TPLRunsLabel::SetRuns(TPLRuns runs) {
    // The caption test lets a first call through even if its runs equal the empty default.
    if (runs == FRuns && !text().isEmpty())
        return;
    FRuns = std::move(runs);
    // The caption sizes the label; the runs paint it.
    setText(QString::fromStdString(CaptionOf(FRuns)));
    update();
}

// Does not call QLabel's own painting, which would draw the caption again in a single colour.
void TPLRunsLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (autoFillBackground())
        p.fillRect(rect(), palette().color(backgroundRole()));
    p.setFont(font());
    PaintPLRuns(p, contentsRect(), FRuns, alignment(), palette());
}

// Builds the runs for the initial zero figures, so the label has content before any setter is
// called.
TProfitLossLabel::TProfitLossLabel(QWidget* parent) : TPLRunsLabel(parent) { Rebuild(); }

void TProfitLossLabel::Rebuild() { SetRuns(ProfitLossLabelRuns(FWin, FLoss, FSign)); }

void TProfitLossLabel::SetPLIfWin(double value) {
    if (value != FWin) {
        FWin = value;
        Rebuild();
    }
}

void TProfitLossLabel::SetPLIfLoss(double value) {
    if (value != FLoss) {
        FLoss = value;
        Rebuild();
    }
}

void TProfitLossLabel::SetCurrencySign(const std::string& sign) {
    if (sign != FSign) {
        FSign = sign;
        Rebuild();
    }
}

// Takes both figures together so that a change in both rebuilds once.
void TProfitLossLabel::SetFigures(double ifWin, double ifLoss) {
    if (ifWin == FWin && ifLoss == FLoss)
        return;
    FWin = ifWin;
    FLoss = ifLoss;
    Rebuild();
}

TWhatIfPLLabel::TWhatIfPLLabel(QWidget* parent) : TPLRunsLabel(parent) {
    SetRuns(WhatIfPLLabelRuns(F));
}

void TWhatIfPLLabel::SetFigures(const TWhatIfPLFigures& figures) {
    if (figures == F)
        return;
    F = figures;
    SetRuns(WhatIfPLLabelRuns(F));
}

}  // namespace torvex
