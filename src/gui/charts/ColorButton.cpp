/*
 * Builds a tool button that paints its current colour as a swatch beside its caption and drops
 * down a grid of preset colours, plus a dialog for others. Both ways of choosing end in Pick,
 * which stores the colour through SetColor and then calls OnChange. A direct SetColor from code
 * repaints without that callback.
 */
#include "gui/charts/ColorButton.h"

#include "gui/charts/MyChartUnit.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWidgetAction>

namespace torvex {

const std::vector<TColor>& TChartColorButton::Palette() {
    static const std::vector<TColor> colours{
        clBlack, clMaroon, clGreen,  0x008080, clNavy, clPurple, clTeal,  clGray,
        clSilver, clRed,   clLime,   0x00FFFF, clBlue, 0xFF00FF, 0xFFFF00, clWhite,
        0xC89600, 0x0080FF, 0x808000, 0xFF8080, 0x8080FF, 0xA0A0A4, 0xF0FBFF, 0xC0DCC0,
    };
    return colours;
}

TChartColorButton::TChartColorButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    FMenu = new QMenu(this);
    auto* grid = new QWidget(FMenu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    const auto& colours = Palette();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(18, 18);
        swatch->setAutoRaise(true);
        swatch->setStyleSheet(QString("background-color: %1; border: 1px solid #808080;")
                                  .arg(ToQColor(colours[i]).name()));
        // The lambda outlives the loop, so it holds its own copy of the colour.
        const TColor c = colours[i];
        connect(swatch, &QToolButton::clicked, this, [this, c] {
            // A click on a widget inside a QWidgetAction does not close the menu by itself.
            FMenu->close();
            Pick(c);
        });
        // Eight swatches to a row: index 10 lands in row 1, column 2.
        layout->addWidget(swatch, static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    auto* action = new QWidgetAction(FMenu);
    action->setDefaultWidget(grid);
    FMenu->addAction(action);
    FMenu->addSeparator();
    FMenu->addAction("Other...", this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(FColor), this, text().remove('&'));
        // A cancelled dialog returns an invalid colour, and the old one stays.
        if (c.isValid())
            Pick(FromQColor(c));
    });
    setMenu(FMenu);
}

void TChartColorButton::SetColor(TColor c) {
    if (c == FColor)
        return;
    FColor = c;
    update();
}

void TChartColorButton::Pick(TColor c) {
    // Compared before SetColor, which overwrites FColor; afterwards the two would be equal and
    // OnChange would never run.
    const bool changed = c != FColor;
    SetColor(c);
    if (changed && OnChange)
        OnChange();
}

QSize TChartColorButton::sizeHint() const {
    const QSize s = QToolButton::sizeHint();
    return {s.width() + 28, std::max(s.height(), 22)};
}

void TChartColorButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The style draws only the button itself; the caption is painted below, to the right of the
    // swatch.
    opt.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
    const QRect r = rect().adjusted(4, 4, -4, -4);
    // Centred in height: a button 22 high leaves r 14 high, so the swatch starts one pixel below
    // its top.
    const QRect swatch(r.left(), r.top() + (r.height() - 12) / 2, 20, 12);
    p.setPen(isEnabled() ? QColor(64, 64, 64) : QColor(160, 160, 160));
    p.setBrush(isEnabled() ? ToQColor(FColor) : QColor(220, 220, 220));
    p.drawRect(swatch);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(r.adjusted(26, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

}  // namespace torvex
