/*
 * Keeps the scroll position in Top and Left, counted in the units of LineCount and ContentWidth,
 * and treats Qt's scroll bars as a display of it. Derived classes supply the sizes and limits;
 * UpdateScrollBars must run whenever these change, to clamp the position and refit the bars. Bar
 * actions, the wheel and callers go through VScroll or HScroll, which clamp the target, set the
 * bars and repaint. Two flags stop the bars' own signals from feeding back into this.
 */
#include "gui/views/ScrollBoxUnit.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace torvex {

TCustomScrollBox::TCustomScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { BarAction(true, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { BarAction(false, action); });
}

int TCustomScrollBox::ClientHeight() const { return viewport()->height(); }
int TCustomScrollBox::ClientWidth() const { return viewport()->width(); }

// A page is LineCount less MaxTopLine: with 100 lines and a last top of 91 it is 9, so from 50
// this goes to 41 and PageDownLine to 59.
int TCustomScrollBox::PageUpLine() const { return std::max(0, Top + MaxTopLine() - LineCount()); }

int TCustomScrollBox::PageDownLine() const {
    return std::min(MaxTopLine(), Top + LineCount() - MaxTopLine());
}

void TCustomScrollBox::UpdateScrollBars() {
    // Changing the bars can show or hide one, which resizes the viewport and leads back here
    // through resizeEvent; the nested call returns at once.
    if (Updating)
        return;
    Updating = true;
    const int n = LineCount();
    const int m = MaxTopLine();
    // After lines are removed the old position may lie past the new end.
    Top = std::max(0, std::min(Top, m));
    Vert.Min = 0;
    Vert.Max = std::max(0, n - 1);
    // Chosen so that Max - Page + 1 is the last position again: for 100 lines and m = 91, Page is
    // 9 and 99 - 9 + 1 = 91.
    Vert.Page = Vert.Max - m + 1;
    Vert.Pos = Top;
    const int w = ContentWidth();
    const int l = MaxLeftPos();
    Left = std::max(0, std::min(Left, l));
    Horz.Min = 0;
    Horz.Max = std::max(0, w - 1);
    Horz.Page = Horz.Max - l + 1;
    Horz.Pos = Left;
    ApplyBars();
    Updating = false;
}

// Qt's bars hold the last position as their maximum; a bar shows only while
// there is somewhere to scroll, as a page smaller than the range does.
void TCustomScrollBox::ApplyBars() {
    // Setting range and value makes Qt call scrollContentsBy, which would otherwise read
    // half-updated bars back into Top and Left.
    Applying = true;
    QScrollBar* v = verticalScrollBar();
    // With nowhere to scroll the range is 0 to 0, and the as-needed policy hides the bar.
    v->setRange(0, std::max(0, Vert.Max - Vert.Page + 1));
    v->setPageStep(std::max(1, Vert.Page));
    v->setSingleStep(1);
    v->setValue(Vert.Pos);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, Horz.Max - Horz.Page + 1));
    h->setPageStep(std::max(1, Horz.Page));
    h->setSingleStep(1);
    h->setValue(Horz.Pos);
    Applying = false;
}

void TCustomScrollBox::SetScrollPos(QPoint pos) {
    Left = std::max(0, std::min(pos.x(), MaxLeftPos()));
    Top = std::max(0, std::min(pos.y(), MaxTopLine()));
    Vert.Pos = Top;
    Horz.Pos = Left;
    ApplyBars();
    viewport()->update();
}

void TCustomScrollBox::VScroll(TScrollCode code, int pos) {
    int target = Top;
    switch (code) {
    case scLineUp: target = std::max(0, Top - 1); break;
    case scLineDown: target = std::min(MaxTopLine(), Top + 1); break;
    case scPageUp: target = PageUpLine(); break;
    case scPageDown: target = PageDownLine(); break;
    case scThumbPosition:
    case scThumbTrack: target = pos; break;
    case scOther: break;
    }
    // Thumb positions come from outside and may be beyond either end.
    target = std::max(0, std::min(target, MaxTopLine()));
    if (target == Top)
        return;
    Top = target;
    Vert.Pos = Top;
    ApplyBars();
    // Paints at once instead of queuing, so each step of a series is drawn before the next.
    viewport()->repaint();
}

void TCustomScrollBox::HScroll(TScrollCode code, int pos) {
    const int maxLeft = MaxLeftPos();
    int target = Left;
    switch (code) {
    case scLineUp: target = Left - 1; break;
    case scLineDown: target = Left + 1; break;
    // A page keeps one unit of overlap: for a content width of 300 and a last position of 200 a
    // page is 100, and from 150 this goes to 51.
    case scPageUp: target = std::max(0, Left + maxLeft - ContentWidth() + 1); break;
    case scPageDown: target = std::min(maxLeft, Left + ContentWidth() - maxLeft - 1); break;
    case scThumbPosition:
    case scThumbTrack: target = pos; break;
    case scOther: break;
    }
    target = std::max(0, std::min(target, maxLeft));
    if (target == Left)
        return;
    Left = target;
    Horz.Pos = Left;
    ApplyBars();
    viewport()->repaint();
}

// A bar's own step rules are replaced by ours: the result of the action is
// put back into the bar before it applies it.
void TCustomScrollBox::BarAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    TScrollCode code = scOther;
    int pos = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderToMinimum: code = scThumbPosition; pos = 0; break;
    case QAbstractSlider::SliderToMaximum: code = scThumbPosition; pos = bar->maximum(); break;
    case QAbstractSlider::SliderMove: code = scThumbTrack; pos = bar->sliderPosition(); break;
    default: return;
    }
    if (vertical)
        VScroll(code, pos);
    else
        HScroll(code, pos);
    // Needed even if nothing moved: the bar has already worked out its own new position and would
    // apply that.
    bar->setSliderPosition(vertical ? Top : Left);
}

void TCustomScrollBox::scrollContentsBy(int, int) {
    if (Applying)
        return;
    // A bar moved by other means (keyboard on the bar, accessibility).
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    // After BarAction the bars already agree with Top and Left, so nothing is done twice.
    if (v != Top || h != Left) {
        Top = std::max(0, std::min(v, MaxTopLine()));
        Left = std::max(0, std::min(h, MaxLeftPos()));
        Vert.Pos = Top;
        Horz.Pos = Left;
        viewport()->update();
    }
}

void TCustomScrollBox::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    PaintContent(p);
}

void TCustomScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The limits depend on the viewport size, so the position is clamped again after each resize.
    UpdateScrollBars();
}

void TCustomScrollBox::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    // A purely sideways wheel movement scrolls the lines too.
    const int delta = d.y() != 0 ? d.y() : d.x();
    // A line per notch, however the notch arrives.
    const int notches = Wheel.Take(delta);
    // A negative count scrolls down; VScroll stops at either end, so surplus notches have no
    // effect.
    for (int i = 0; i < std::abs(notches); ++i)
        VScroll(notches < 0 ? scLineDown : scLineUp);
    event->accept();
}

}  // namespace torvex
