/*
 * Sets a header strip above the market view and keeps its labels and panels over the columns they
 * belong to. The strip does not scroll by itself, so UpdateHeader works out the positions from the
 * view's column bounds and horizontal offset; it runs on horizontal scrolling, on a resize of the
 * frame or the viewport, and after new options. The selection count and book percentages are
 * refreshed separately, when UpdateSelectionCount and BookPercentages are called.
 */
#include "gui/views/frGrid.h"

#include "core/settings/OptionsUnit.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace torvex {

namespace {

void Fill(QFrame* f, const QColor& fill) {
    // QLabel derives from QFrame, so the first rule would also box the labels inside the panel;
    // the second takes border and background off them again.
    f->setStyleSheet(QString("QFrame { background: %1; border: 1px solid #a0a0a0; border-radius: 5px; }"
                             "QLabel { border: none; background: transparent; }")
                         .arg(fill.name()));
}

QFrame* Rounded(QWidget* parent, const QColor& fill) {
    auto* f = new QFrame(parent);
    Fill(f, fill);
    return f;
}

}  // namespace

TGridFrame::TGridFrame(TMarketModel& model, QWidget* parent) : QWidget(parent) {
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    Header = new QWidget(this);
    Header->setAutoFillBackground(true);
    View = new TMarketView(model, this);
    lbSelections = new QLabel("Selections:", Header);
    lbCount = new QLabel("(0)", Header);
    QFont bold = f;
    bold.setBold(true);
    pnBack = Rounded(Header, QColor(210, 225, 233));
    pnLay = Rounded(Header, QColor(234, 203, 219));
    lbBack = new QLabel("BACK", pnBack);
    lbLay = new QLabel("LAY", pnLay);
    lbBack->setFont(bold);
    lbLay->setFont(bold);
    lbBack->setAlignment(Qt::AlignCenter);
    lbLay->setAlignment(Qt::AlignCenter);
    lbBackBook = new QLabel(pnBack);
    lbLayBook = new QLabel(pnLay);
    lbBackBook->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbLayBook->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbWoM = new QLabel("WoM", Header);
    lbWoM->setToolTip("Weight of Money");
    lbWoM->setAlignment(Qt::AlignCenter);
    lbWoM->setStyleSheet("QLabel { background: #f0f0f0; border: 1px solid #a0a0a0; border-radius: 5px; }");
    // The hooks go in last: UpdateHeader touches the labels and panels, so they must exist before
    // a scroll or resize can call it.
    View->OnHScroll = [this] { UpdateHeader(); };
    // The columns follow the viewport's width, known only once the view has
    // laid its scroll bars out: the header follows each of its resizes.
    View->viewport()->installEventFilter(this);
}

bool TGridFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == View->viewport() && event->type() == QEvent::Resize)
        UpdateHeader();
    return QWidget::eventFilter(watched, event);
}

void TGridFrame::ApplyOptions(const TOptions& o) {
    View->ApplyOptions(o);
    // The header's swatches show the cells' colours.
    Fill(pnBack, ToQColor(o.BackColor));
    Fill(pnLay, ToQColor(o.LayColor));
    // Comes after the view has its options, because it reads ShowWoM and the column bounds from
    // the view.
    UpdateHeader();
    View->viewport()->update();
}

void TGridFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Header->setGeometry(0, 0, width(), HeaderHeight);
    View->setGeometry(0, HeaderHeight, width(), height() - HeaderHeight);
    View->UpdateScrollBars();
    UpdateHeader();
}

void TGridFrame::UpdateHeader() {
    const auto c = View->GetColumnBounds();
    const int dx = View->HorzOffset();
    // The platform's font may be wider than Tahoma: keep the count clear of the caption.
    const int capW = lbSelections->sizeHint().width();
    lbSelections->setGeometry(6 - dx, 0, capW, HeaderHeight);
    // With a caption 50 wide the count stands at 62; with one 70 wide it moves to 6 + 70 + 4 = 80.
    lbCount->setGeometry(std::max(62, 6 + capW + 4) - dx, 0, 40, HeaderHeight);
    const int top = 4, h = HeaderHeight - 7;
    // Spans columns 2 to 4, one pixel in from the left: with column 2 at 200, column 4 at 300 and
    // 50 wide, and no offset, the panel starts at 201 and is 149 wide, ending at 350.
    pnBack->setGeometry(c[2].Left - dx + 1, top, c[4].Left + c[4].Width - c[2].Left - 1, h);
    pnLay->setGeometry(c[6].Left - dx + 1, top, c[8].Left + c[8].Width - c[6].Left - 1, h);
    lbBack->setGeometry(0, 0, pnBack->width(), h);
    lbLay->setGeometry(0, 0, pnLay->width(), h);
    lbBackBook->setGeometry(6, 0, 60, h);
    lbLayBook->setGeometry(pnLay->width() - 66, 0, 60, h);
    lbWoM->setVisible(View->ShowWoM);
    lbWoM->setGeometry(c[5].Left + 2 - dx, top, c[5].Width - 3, h);
}

void TGridFrame::UpdateSelectionCount() {
    lbCount->setText(QString("(%1)").arg(View->Model().ContenderCount()));
}

void TGridFrame::BookPercentages() {
    // The qualifier is needed, as the member of the same name hides the free function here.
    const auto b = torvex::BookPercentages(View->Model().ContenderList());
    lbBackBook->setText(QString::fromStdString(BookPercentText(b.Back)));
    lbLayBook->setText(QString::fromStdString(BookPercentText(b.Lay)));
}

QString TGridFrame::SelectionCountText() const { return lbCount->text(); }
QString TGridFrame::BackBookText() const { return lbBackBook->text(); }
QString TGridFrame::LayBookText() const { return lbLayBook->text(); }

}  // namespace torvex
