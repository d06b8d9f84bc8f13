/*
 * A tool button that shows its colour as a swatch and drops down a grid of palette colours with a
 * dialog entry below. Both ways of choosing end in ChooseColor, which reports real changes through
 * OnChange, while SetColor only updates the display.
 */
#include "gui/views/ColorButton.h"

#include "gui/views/BetfairMarketView.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

namespace torvex {

namespace {

constexpr int SwatchSize = 16;
constexpr int Columns = 8;

QIcon SwatchIcon(TColor color, int size) {
    QPixmap px(size, size);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(ToQColor(color));
    // An outline one pixel wide reaches one pixel past the rectangle's size, hence the size less
    // one.
    p.drawRect(0, 0, size - 1, size - 1);
    return QIcon(px);
}

}  // namespace

// The values have blue in the high byte, so 0x0000FF is red and 0xFF0000 is blue.
const std::vector<TColor>& TColorButton::PaletteColors() {
    // The classic sixteen and a row of light tints that suit cell backgrounds.
    static const std::vector<TColor> colors = {
        0x000000, 0x808080, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080, 0x800080,
        0xFFFFFF, 0xC0C0C0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF,
        0xE9E1D2, 0xDBCBEA, 0x6AFF6A, 0x6A6AFF, 0xF0A0A0, 0xF04040, 0xC0FFFF, 0xFFE0C0};
    return colors;
}

TColorButton::TColorButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(SwatchSize, SwatchSize));
    Menu = new QMenu(this);
    auto* grid = new QWidget(Menu);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    int i = 0;
    for (TColor c : PaletteColors()) {
        auto* b = new QToolButton(grid);
        b->setAutoRaise(true);
        b->setIcon(SwatchIcon(c, SwatchSize));
        b->setIconSize(QSize(SwatchSize, SwatchSize));
        b->setToolTip(ToQColor(c).name());
        connect(b, &QToolButton::clicked, this, [this, c] {
            // A click on a widget inside a menu does not close the menu, so it is closed here,
            // before OnChange can run.
            Menu->close();
            ChooseColor(c);
        });
        // Fills the grid row by row: colour 10 lands in row 1, column 2.
        layout->addWidget(b, i / Columns, i % Columns);
        ++i;
    }
    auto* action = new QWidgetAction(Menu);
    action->setDefaultWidget(grid);
    Menu->addAction(action);
    Menu->addSeparator();
    Menu->addAction("Other...", this, [this] {
        // The caption serves as the dialog's title, without its mnemonic mark. A cancelled dialog
        // returns an invalid colour, and the current one stays.
        const QColor c = QColorDialog::getColor(ToQColor(FColor), this, text().remove('&'));
        if (c.isValid())
            ChooseColor(FromQColor(c));
    });
    setMenu(Menu);
    UpdateSwatch();
}

void TColorButton::SetColor(TColor color) {
    // Dropping the top byte keeps FColor comparable with the masked value in ChooseColor.
    FColor = color & 0xFFFFFF;
    UpdateSwatch();
}

void TColorButton::ChooseColor(TColor color) {
    color &= 0xFFFFFF;
    if (color == FColor)
        return;
    SetColor(color);
    if (OnChange)
        OnChange(FColor);
}

void TColorButton::UpdateSwatch() { setIcon(SwatchIcon(FColor, SwatchSize)); }

}  // namespace torvex
