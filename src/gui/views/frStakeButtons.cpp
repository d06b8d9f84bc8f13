/*
 * Lays out, paints and switches a row of seven picture buttons, one of them active. PlaceButtons
 * sets the geometry, redraws the shared pictures when a size changes and ends in RefreshButtons,
 * which gives each button its pictures and font according to FActive. Clicks pass through
 * ButtonClick, which updates FActive before it calls the owner. The button index ties everything
 * together: it selects the place, the caption and, by cast, the TStakeButton value.
 */
#include "gui/views/frStakeButtons.h"

#include "core/exchange/BFParseUtils.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// Left, Top and Width are pixels at the design width of 206. Only the horizontal ones are scaled
// later.
struct TButtonPlace {
    const char* Name;
    int Left, Top, Width;
    const char* Caption;
};
constexpr TButtonPlace kPlaces[7] = {
    {"btnStake1", 0, 1, 40, "2"},   {"btnStake2", 41, 1, 40, "5"},  {"btnStake3", 82, 1, 40, "10"},
    {"btnStake4", 0, 30, 40, "20"}, {"btnStake5", 41, 30, 40, "50"}, {"btnStake6", 82, 30, 40, "100"},
    {"btnNET", 142, 1, 64, "NET"},
};
// Two rows fill the design height: the second starts at 30 and ends at 30 + 28 = 58.
constexpr int kButtonHeight = 28;
// Below this the captions of big stakes no longer fit their buttons.
constexpr int kMinWidth = 150;

// A rounded button lit from the top left (or, pressed, from the bottom right).
QPixmap ButtonImage(int w, int h, QColor face, bool down) {
    // A new pixmap has undefined content, so it is filled first; the white stays visible outside
    // the rounded corners.
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
    QLinearGradient g(0, 0, w, h);
    const QColor light = face.lighter(125), dark = face.darker(125);
    g.setColorAt(0, down ? dark : light);
    g.setColorAt(0.5, face);
    g.setColorAt(1, down ? light : dark);
    p.fillPath(path, g);
    p.setPen(face.darker(160));
    p.drawPath(path);
    return pm;
}

}  // namespace

// RefreshButtons relies on this order: index 0 or 2 for up, 1 or 3 for down, the higher pair for
// the active button.
std::array<QPixmap, 4> TStakeButtonsFrame::ButtonImages(int w, int h) {
    const QColor grey(214, 214, 214), yellow(255, 214, 64);
    return {ButtonImage(w, h, grey, false), ButtonImage(w, h, grey, true), ButtonImage(w, h, yellow, false),
            ButtonImage(w, h, yellow, true)};
}

TStakeButtonsFrame::TStakeButtonsFrame(QWidget* parent) : TLadderStakeRow(parent) {
    setObjectName("StakeButtonsFrame");
    setFixedHeight(DesignHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    for (int i = 0; i < 7; ++i) {
        const TButtonPlace& place = kPlaces[i];
        auto* b = new TPicButton(this);
        b->setObjectName(place.Name);
        b->setProperty("Tag", i);
        b->setText(place.Caption);
        connect(b, &QToolButton::clicked, this, [this, i] { ButtonClick(i); });
        FButtons[static_cast<std::size_t>(i)] = b;
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so the buttons are
    // placed here explicitly.
    resize(DesignWidth, DesignHeight);
    PlaceButtons();
}

QSize TStakeButtonsFrame::minimumSizeHint() const { return {kMinWidth, DesignHeight}; }

void TStakeButtonsFrame::resizeEvent(QResizeEvent*) { PlaceButtons(); }

// The design places at 206 and wider ("NET" kept at the right edge); scaled
// in proportion below that.
void TStakeButtonsFrame::PlaceButtons() {
    // At width 150 the scale is 150 / 206 = 0.728: btnStake2 runs from 41 to 81, scaled to 30 and
    // 59, and "NET" is 47 wide, starting at 103. Narrower frames are laid out as if 150 wide.
    const int w = std::max(width(), kMinWidth);
    const double scale = std::min(1.0, static_cast<double>(w) / DesignWidth);
    auto at = [scale](int x) { return static_cast<int>(std::lround(x * scale)); };
    for (int i = 0; i < 7; ++i) {
        const TButtonPlace& place = kPlaces[i];
        const int left = i == 6 ? w - at(place.Width) : at(place.Left);
        // Both edges are scaled and rounded from design positions, so rounding errors do not add
        // up along the row.
        const int right = i == 6 ? w : at(place.Left + place.Width);
        FButtons[static_cast<std::size_t>(i)]->setGeometry(left, place.Top, right - left, kButtonHeight);
    }
    const QSize small = FButtons[0]->size(), big = FButtons[6]->size();
    // The default pixmaps have size 0 by 0, so the first call draws them; later calls redraw only
    // after a width change.
    if (FSmall[0].size() != small)
        FSmall = ButtonImages(small.width(), small.height());
    if (FBig[0].size() != big)
        FBig = ButtonImages(big.width(), big.height());
    RefreshButtons();
}

TPicButton* TStakeButtonsFrame::Button(int index) const {
    return index >= 0 && index < 7 ? FButtons[static_cast<std::size_t>(index)] : nullptr;
}

void TStakeButtonsFrame::SetButtonCaption(int index, const QString& text) {
    if (TPicButton* b = Button(index))
        b->setText(text);
}

// Sets captions and the active button without calling the click callbacks, so an update from the
// owner does not come back as a click.
void TStakeButtonsFrame::ShowStakes(const std::array<double, 6>& stakes, const std::string& netCaption,
                                    TStakeButton active) {
    for (int i = 0; i < 6; ++i)
        SetButtonCaption(i, QString::fromStdString(FormatDecimal(stakes[static_cast<std::size_t>(i)])));
    SetButtonCaption(6, QString::fromStdString(netCaption));
    SetActiveButton(active);
}

void TStakeButtonsFrame::SetActiveButton(TStakeButton button) {
    if (button == FActive)
        return;
    FActive = button;
    RefreshButtons();
}

void TStakeButtonsFrame::RefreshButtons() {
    for (int i = 0; i < 7; ++i) {
        TPicButton* b = FButtons[static_cast<std::size_t>(i)];
        const auto& images = i == 6 ? FBig : FSmall;
        // The cast needs the TStakeButton values to run in button order from 0.
        const bool active = i == static_cast<int>(FActive);
        b->SetUpGlyph(images[active ? 2 : 0]);
        b->SetDownGlyph(images[active ? 3 : 1]);
        QFont f = font();
        f.setBold(active || i == 6);
        b->setFont(f);
        b->update();
    }
}

// FActive changes first, so both callbacks already see the new button.
void TStakeButtonsFrame::ButtonClick(int tag) {
    SetActiveButton(static_cast<TStakeButton>(tag));
    if (OnStakeButtonClick)
        OnStakeButtonClick(*this);
    if (OnButtonClick)
        OnButtonClick(FActive);
}

}  // namespace torvex
