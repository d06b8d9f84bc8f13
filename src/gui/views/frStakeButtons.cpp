#include "gui/views/frStakeButtons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace torvex {

namespace {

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

// A rounded button lit from the top left (or, pressed, from the bottom right).
QPixmap ButtonImage(int w, int h, QColor face, bool down) {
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

std::array<QPixmap, 4> TStakeButtonsFrame::ButtonImages(int w, int h) {
    const QColor grey(214, 214, 214), yellow(255, 214, 64);
    return {ButtonImage(w, h, grey, false), ButtonImage(w, h, grey, true), ButtonImage(w, h, yellow, false),
            ButtonImage(w, h, yellow, true)};
}

TStakeButtonsFrame::TStakeButtonsFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("StakeButtonsFrame");
    setFixedSize(206, 58);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    FSmall = ButtonImages(40, 28);
    FBig = ButtonImages(64, 28);
    for (int i = 0; i < 7; ++i) {
        const TButtonPlace& place = kPlaces[i];
        auto* b = new TPicButton(this);
        b->setObjectName(place.Name);
        b->setProperty("Tag", i);
        b->setText(place.Caption);
        b->setGeometry(place.Left, place.Top, place.Width, 28);
        connect(b, &QToolButton::clicked, this, [this, i] { ButtonClick(i); });
        FButtons[static_cast<std::size_t>(i)] = b;
    }
    RefreshButtons();
}

TPicButton* TStakeButtonsFrame::Button(int index) const {
    return index >= 0 && index < 7 ? FButtons[static_cast<std::size_t>(index)] : nullptr;
}

void TStakeButtonsFrame::SetButtonCaption(int index, const QString& text) {
    if (TPicButton* b = Button(index))
        b->setText(text);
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
        const bool active = i == static_cast<int>(FActive);
        b->SetUpGlyph(images[active ? 2 : 0]);
        b->SetDownGlyph(images[active ? 3 : 1]);
        QFont f = font();
        f.setBold(active || i == 6);
        b->setFont(f);
        b->update();
    }
}

void TStakeButtonsFrame::ButtonClick(int tag) {
    SetActiveButton(static_cast<TStakeButton>(tag));
    if (OnStakeButtonClick)
        OnStakeButtonClick(*this);
}

}  // namespace torvex
