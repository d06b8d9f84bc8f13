/*
 * Paints four bordered cells from the current figures and style. New figures or options only
 * schedule a repaint, while a new font or padding goes through Measure, which also fixes the
 * height again. The cell texts are built from the figures at paint time, so nothing has to be kept
 * in step with them.
 */
#include "gui/views/InfoPanel.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/LadderView.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace torvex {

TInfoPanel::TInfoPanel(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setFamily("Tahoma");
    f.setPointSize(8);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(128, sizeHint().height());
    Measure();
}

void TInfoPanel::SetFigures(const TInfoFigures& figures) {
    if (figures == F)
        return;
    F = figures;
    update();
}

void TInfoPanel::SetVertCellPadding(int value) {
    VPad = std::max(0, value);
    Measure();
}

void TInfoPanel::ApplyOptions(const TOptions& o) {
    Style.WoMType = o.WoMType;
    Style.HighlightIfExceeds = o.WoMHighlightIfExceeds;
    Style.HighlightThreshold = o.WoMHighlightThreshold;
    WoMColorIfPriceLengthens = o.WoMColorIfPriceLengthens;
    WoMColorIfPriceShortens = o.WoMColorIfPriceShortens;
    update();
}

QSize TInfoPanel::sizeHint() const {
    // Text height, padding above and below, and one pixel for the closing outline: a font 13
    // pixels high with padding 3 gives 20.
    return QSize(128, QFontMetrics(font()).height() + 2 * VPad + 1);
}

void TInfoPanel::Measure() {
    setFixedHeight(sizeHint().height());
    update();
}

void TInfoPanel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Measure();
}

void TInfoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TInfoPanelTexts t = Texts();
    const QString texts[4] = {QString::fromStdString(t.WoM), QString::fromStdString(t.Probability),
                              QString::fromStdString(t.LastPrice),
                              QString::fromStdString(t.TotalMatched)};
    const int w = width(), h = height();
    for (int i = 0; i < 4; ++i) {
        // Both edges come from the same formula, so rounding leaves no gap between cells. A width
        // of 130 gives edges 0, 32, 65, 97 and 130.
        const int left = i * w / 4, right = (i + 1) * w / 4;
        const QRect cell(left, 0, right - left, h - 1);  // the outline is one pixel wider
        QColor fill = Qt::white;
        // Only the first cell can be coloured, and it stays white while it has no text.
        if (i == 0 && !t.WoM.empty() && t.WoMFill != TWoMFill::White)
            fill = ToQColor(t.WoMFill == TWoMFill::Lengthens ? WoMColorIfPriceLengthens
                                                             : WoMColorIfPriceShortens);
        p.setPen(Qt::black);
        p.setBrush(fill);
        // The outline reaches one pixel past the rectangle, which would put the last cell's right
        // edge outside the widget, so that cell is made narrower.
        p.drawRect(i == 3 ? cell.adjusted(0, 0, -1, 0) : cell);
        if (texts[i].isEmpty())
            continue;
        QFont f = font();
        f.setBold(i == 2);
        DrawFittedText(p, cell, texts[i], f);
    }
}

}  // namespace torvex
