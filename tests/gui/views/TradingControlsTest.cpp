// The trading controls as a user drives them: typing, arrow keys and spin
// buttons on the numeric edits, the stake buttons, the collapse panel, the
// arrow and the P&L labels, with renders for review.
#include "gui/views/BFArrow.h"
#include "gui/views/CollapsePanel.h"
#include "gui/views/ProfitLossLabel.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"
#include "gui/views/frOddsEdit.h"
#include "gui/views/frStakeButtons.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

using namespace torvex;
using namespace torvex::test;

namespace {

// An edit in a window with a second widget to move the focus to.
template <class TEdit>
struct TEditHost {
    // Declared by value, and the parent of both edits, so its destructor deletes them; neither
    // pointer may be deleted by hand.
    QWidget Window;
    TEdit* Edit;
    QLineEdit* Other;
    // Counts calls of OnChange. Tests set it back to zero after their set-up, so that just the
    // user's own changes are counted.
    int Changes = 0;
    TEditHost() {
        auto* h = new QHBoxLayout(&Window);
        Edit = new TEdit(&Window);
        Other = new QLineEdit(&Window);
        h->addWidget(Edit);
        h->addWidget(Other);
        // The lambda holds this host's address, which stays good because the QWidget member rules
        // out copying the struct.
        Edit->OnChange = [this] { ++Changes; };
        Window.show();
        // Qt gives the keyboard focus to a widget only in the active window. Without this,
        // setFocus would not move the focus and leaving a box would commit nothing.
        QApplication::setActiveWindow(&Window);
    }
    // The keyword template is needed because Edit has a dependent type; without it the < would be
    // parsed as a comparison.
    QLineEdit* Line() { return Edit->template findChild<QLineEdit*>(); }
    // Types into the box and leaves it.
    void Type(const QString& text) {
        Edit->setFocus();
        // With the old text selected, the first accepted key replaces it instead of adding to it.
        Line()->selectAll();
        // An empty text has no keys to send, so Backspace removes the selection instead.
        if (text.isEmpty())
            QTest::keyClick(Line(), Qt::Key_Backspace);
        else
            QTest::keyClicks(Line(), text);
        // Taking the focus away is what commits the text, so Value, the shown text and Changes can
        // be checked as soon as Type returns.
        Other->setFocus();
        QApplication::processEvents();
    }
    void ClickSpin(bool up) {
        // The style is asked where its buttons are, so no pixel position is fixed here. The option
        // has to describe the spin box as the edit lays it out, or the click would land beside the
        // button.
        QStyleOptionSpinBox opt;
        opt.initFrom(Edit);
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        opt.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect r = Edit->style()->subControlRect(QStyle::CC_SpinBox, &opt,
                                                      up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, Edit);
        QTest::mouseClick(Edit, Qt::LeftButton, {}, r.center());
    }
};

}  // namespace

TEST(TradingControls, OddsEditTypedTextArrowKeysAndSpinButtons) {
    TEditHost<TOddsEdit> h;
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1.01);
    // Steps are 0.02 wide here: 2.03 lies halfway between 2.02 and 2.04 and goes down, while 2.031
    // below is nearer to 2.04.
    h.Type("2.03");
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 2.02) << "a tie in the 0.02 range rounds down";
    EXPECT_EQ(h.Line()->text(), "2.02") << "the box shows the price it holds";
    EXPECT_EQ(h.Changes, 1);
    h.Type("2.031");
    EXPECT_EQ(h.Line()->text(), "2.04");
    h.Type("abc");  // refused keys: the box keeps its text
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 2.04);
    EXPECT_EQ(h.Line()->text(), "2.04");
    h.Type("");
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 2.04);
    EXPECT_EQ(h.Line()->text(), "2.04") << "an emptied box shows the kept value again";
    // The two changes are 2.02 and 2.04; neither the refused letters nor the emptied box raised
    // one.
    EXPECT_EQ(h.Changes, 2);

    // The step size changes at 2.0, which makes it a good start: up goes to 2.02, the first down
    // returns to 2.0, and the second takes the smaller step to 1.99.
    h.Edit->SetValue(2.0);
    h.Edit->setFocus();
    QTest::keyClick(h.Line(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 2.02);
    QTest::keyClick(h.Line(), Qt::Key_Down);
    QTest::keyClick(h.Line(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1.99);
    h.ClickSpin(true);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 2.0);
    h.ClickSpin(false);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1.99);

    // Typed and not yet committed, then the spin: the typed value is read first.
    h.Edit->setFocus();
    h.Line()->selectAll();
    QTest::keyClicks(h.Line(), "999");
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1.99) << "nothing is committed while typing";
    // A step from the held 1.99 would give 2.0, so 1000 shows that the typed 999 was taken up
    // first.
    QTest::keyClick(h.Line(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1000);
    // 1000 is the top price and 1.01 the bottom one; a step beyond either leaves the value where
    // it is.
    QTest::keyClick(h.Line(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1000);
    h.Edit->SetValue(1.01);
    h.ClickSpin(false);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), 1.01);
    h.Type("1500");
    EXPECT_EQ(h.Line()->text(), "1000");
}

TEST(TradingControls, FloatAndIntEditsCommitOnLeavingAndEnter) {
    TEditHost<TFloatEdit> f;
    f.Edit->SetMax(999999);
    f.Edit->SetValue(15);
    f.Changes = 0;
    // Clearing "15" and typing "1" stores nothing until the box is left.
    f.Edit->setFocus();
    f.Line()->selectAll();
    QTest::keyClick(f.Line(), Qt::Key_Backspace);
    // The box now reads "1" while the edit still holds 15.
    QTest::keyClicks(f.Line(), "1");
    EXPECT_DOUBLE_EQ(f.Edit->Value(), 15);
    EXPECT_EQ(f.Changes, 0);
    // These keys follow the "1" already there, making "12,5". The comma counts as a decimal point,
    // and Return commits without the focus moving.
    QTest::keyClicks(f.Line(), "2,5");
    QTest::keyClick(f.Line(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(f.Edit->Value(), 12.5);
    EXPECT_EQ(f.Changes, 1);
    f.Type("12.50");
    EXPECT_EQ(f.Changes, 1) << "an equal value raises nothing";

    TEditHost<TIntEdit> i;
    i.Edit->SetMin(1);
    i.Edit->SetMax(99);
    i.Changes = 0;
    i.Type("150");
    EXPECT_EQ(i.Edit->Value(), 99);
    EXPECT_EQ(i.Line()->text(), "99");
    // The value has to stay 99: the text is neither cut to 4 nor read as 45 with the point
    // dropped.
    i.Type("4.5");
    EXPECT_EQ(i.Edit->Value(), 99) << "not a whole number: refused";
    i.Edit->setEnabled(false);
    EXPECT_FALSE(i.Line()->isEnabled());
}

namespace {

// A money or price edit changes by one step at a time, and only on purpose:
// a wheel passing over it without the focus, PageUp and PageDown change
// nothing; Ctrl with an arrow or the wheel is one step, not ten.
template <class TEdit>
void ExpectOnlyDeliberateSteps(const char* name, double start, double oneUp, double oneDown) {
    // Three edit types run the same checks, so a failure has to say which one it came from.
    SCOPED_TRACE(name);
    TEditHost<TEdit> h;
    h.Edit->SetValue(start);
    // The delta is in eighths of a degree, 120 to a usual notch. The event is sent straight to the
    // edit, wherever the focus is, and is handled before sendEvent returns.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF at(h.Edit->width() / 2.0, h.Edit->height() / 2.0);
        QWheelEvent e(at, h.Edit->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(h.Edit, &e);
    };
    h.Other->setFocus();
    // The two turns differ in size so that they could not cancel out: if both counted, the value
    // would end one step lower.
    wheel(120);
    wheel(-240);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), start) << "a wheel passing by";
    EXPECT_FALSE(h.Edit->hasFocus());

    // Keys go where the focus is: the edit itself.
    h.Edit->setFocus();
    // Everything below depends on the focus. A failed ASSERT leaves just this helper, so the
    // caller still goes on to its next edit type.
    ASSERT_EQ(QApplication::focusWidget(), h.Edit);
    for (int key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QTest::keyClick(h.Edit, static_cast<Qt::Key>(key));
        EXPECT_DOUBLE_EQ(h.Edit->Value(), start) << "page key " << key;
    }
    QTest::keyClick(h.Edit, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), oneUp) << "Ctrl+Up";
    QTest::keyClick(h.Edit, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), start) << "Ctrl+Down";
    // In the box: a notch a step, in whole or in parts, Ctrl or not.
    wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), oneUp) << "Ctrl+wheel";
    // Parts of a notch add up: three times -40 makes -120, one step down. Nothing may be left
    // over, or the full notch that follows could move the value too far.
    wheel(-40);
    wheel(-40);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), oneUp) << "two thirds of a notch";
    wheel(-40);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), start) << "three thirds";
    wheel(-120);
    EXPECT_DOUBLE_EQ(h.Edit->Value(), oneDown);
}

}  // namespace

TEST(TradingControls, EditsChangeOnlyByDeliberateSingleSteps) {
    ExpectOnlyDeliberateSteps<TFloatEdit>("stake", 5, 6, 4);
    ExpectOnlyDeliberateSteps<TIntEdit>("ticks", 5, 6, 4);
    // Starting at 2.0 gives different steps each way, 0.02 up and 0.01 down.
    ExpectOnlyDeliberateSteps<TOddsEdit>("price", 2.0, 2.02, 1.99);
}

TEST(TradingControls, StakeButtonsOneActiveAndEveryClickReported) {
    TStakeButtonsFrame f;
    EXPECT_EQ(f.size(), QSize(206, 58));
    int clicks = 0;
    f.OnStakeButtonClick = [&](TStakeButtonsFrame&) { ++clicks; };
    EXPECT_EQ(f.ActiveButton(), sb1);
    EXPECT_TRUE(f.Button(0)->font().bold());
    // Kept as an image because QImage compares by its pixels, which QPixmap does not offer.
    const QImage activeUp = f.Button(0)->UpGlyph().toImage();
    QTest::mouseClick(f.Button(0), Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "the active button reports its click again";
    EXPECT_EQ(f.Button(0)->UpGlyph().toImage(), activeUp);
    QTest::mouseClick(f.Button(6), Qt::LeftButton);
    EXPECT_EQ(f.ActiveButton(), sbNET);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(f.Button(0)->font().bold());
    EXPECT_NE(f.Button(0)->UpGlyph().toImage(), activeUp);
    EXPECT_EQ(f.Button(6)->UpGlyph().width(), 64);
    EXPECT_TRUE(f.Button(6)->font().bold());
    // Button 0 lost its bold font when it stopped being active; button 6 must not.
    f.SetActiveButton(sb3);
    EXPECT_TRUE(f.Button(6)->font().bold()) << "NET stays bold";
    f.SetButtonCaption(6, "12.5");
    EXPECT_EQ(f.Button(6)->text(), "12.5");
    f.grab().save(QString::fromStdString(RenderDir() + "/stake-buttons.png"));
}

TEST(TradingControls, CollapsePanelStepsAndButtonArea) {
    // From 100 down to the header plus one, 21, is 79. The sizes between fit moves of 79/5 = 15.8
    // with the fraction dropped: 15, 31 and 47 off the start, then straight to the end. Expanding
    // adds the same amounts to 21.
    EXPECT_EQ(TCollapsePanel::CollapseSizes(100, 20, 4, true), (std::vector<int>{100, 85, 69, 53, 21}));
    EXPECT_EQ(TCollapsePanel::CollapseSizes(100, 20, 4, false), (std::vector<int>{21, 36, 52, 68, 100}));
    // No steps means no sizes between: 100, then 17 + 1 = 18.
    EXPECT_EQ(TCollapsePanel::CollapseSizes(100, 17, 0, true), (std::vector<int>{100, 18}));

    QWidget host;
    auto* v = new QVBoxLayout(&host);
    auto* p = new TCollapsePanel(&host);
    v->addWidget(p);
    host.resize(200, 100);
    host.show();
    // Negative settings are held at zero. With no steps and no delay, the height can be checked
    // straight after the click.
    p->SetCollapseSteps(-3);
    p->SetCollapseDelay(-1);
    EXPECT_EQ(p->CollapseSteps(), 0);
    EXPECT_EQ(p->CollapseDelay(), 0);
    p->SetHeaderSize(17);
    int events = 0;
    p->OnCollapseExpand = [&](TCollapsePanel&) { ++events; };
    const int expanded = p->height();
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(p->Collapsed()) << "the header outside the button does nothing";
    QTest::mouseClick(p, Qt::RightButton, {}, p->ButtonRect().center());
    EXPECT_TRUE(p->Collapsed());
    EXPECT_EQ(p->height(), 18);
    EXPECT_EQ(p->ExpandedSize(), expanded);
    p->SetCollapsed(false);
    EXPECT_EQ(p->height(), expanded);
    // One event came from the click and one from SetCollapsed, so a change made by code is
    // reported too.
    EXPECT_EQ(events, 2);
}

TEST(TradingControls, ArrowBitmapSizeAndPlacement) {
    TBFArrow a;
    a.resize(17, 17);
    a.SetArrowDirection(TArrowDirection::adBottom);
    EXPECT_EQ(a.ArrowImage().size(), QSize(17, 17));
    EXPECT_EQ(a.DrawOrigin(), QPoint(0, 0));
    // Each edge line takes one pixel: 17 - 1 = 16 both ways, and the image starts at (1, 1) to
    // leave room for them.
    a.SetEdges(edLeft | edTop);
    EXPECT_EQ(a.ArrowImage().size(), QSize(16, 16));
    EXPECT_EQ(a.DrawOrigin(), QPoint(1, 1));
    const QImage shot = a.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 8), QColor(Qt::white)) << "a white line left";
    EXPECT_EQ(shot.pixelColor(8, 0), QColor(Qt::white)) << "and above";
    EXPECT_EQ(shot.pixelColor(1, 8), QColor(133, 133, 133)) << "then the grey frame";

    // Pointing down: the lowest white row inside the ring is the head's tip
    // (narrow), the highest is the end of the bar (wide).
    TBFArrow big;
    big.resize(34, 34);
    big.SetArrowDirection(TArrowDirection::adBottom);
    const QImage img = big.ArrowImage();
    std::vector<int> whitePerRow;
    for (int y = 3; y < 31; ++y) {
        int n = 0;
        for (int x = 3; x < 31; ++x)
            n += img.pixelColor(x, y) == Qt::white;
        // Empty rows are left out so that front and back are the arrow's own first and last rows.
        if (n > 0)
            whitePerRow.push_back(n);
    }
    // Must come before front and back, which are undefined on an empty vector.
    ASSERT_GE(whitePerRow.size(), 10u);
    EXPECT_LE(whitePerRow.back(), 2) << "the tip";
    EXPECT_GE(whitePerRow.front(), 4) << "the bar";
    QWidget strip;
    auto* h = new QHBoxLayout(&strip);
    for (auto d : {TArrowDirection::adLeft, TArrowDirection::adRight, TArrowDirection::adTop, TArrowDirection::adBottom}) {
        auto* x = new TBFArrow(&strip);
        x->setFixedSize(34, 34);
        x->SetArrowDirection(d);
        h->addWidget(x);
    }
    strip.grab().save(QString::fromStdString(RenderDir() + "/arrows.png"));
}

TEST(TradingControls, ProfitLossLabelsTextAndColours) {
    TProfitLossLabel pl;
    pl.SetCurrencySign("\xC2\xA3");
    // The literal is split because a hex escape takes in every hex digit after it; unsplit, the 0
    // would become part of the escape.
    EXPECT_EQ(pl.text().toStdString(), "\xC2\xA3" "0,\xC2\xA3" "0");
    pl.SetFigures(20, -10);
    EXPECT_EQ(pl.text().toStdString(), "\xC2\xA3" "20.00,-\xC2\xA3" "10.00");
    // The count is asserted before indexing. The gain is the first run and the loss the last, with
    // one run between them.
    ASSERT_EQ(pl.Runs().size(), 3u);
    EXPECT_EQ(pl.Runs()[0].Colour, TPLColour::Green);
    EXPECT_EQ(pl.Runs()[2].Colour, TPLColour::Red);

    TWhatIfPLLabel w;
    TWhatIfPLFigures f;
    f.CurrencySign = "\xC2\xA3";
    f.ShowFuturePL = true;
    f.FuturePL = -4.5;
    w.SetFigures(f);
    EXPECT_TRUE(w.text().startsWith(QString::fromUtf8("\xC2\xBB "))) << w.text().toStdString();
    f.PL = 12;
    w.SetFigures(f);
    EXPECT_EQ(w.text().toStdString(), "\xC2\xA3" "12.00 \xC2\xBB -\xC2\xA3" "4.50");
    QWidget host;
    auto* v = new QVBoxLayout(&host);
    v->addWidget(&pl);
    v->addWidget(&w);
    host.grab().save(QString::fromStdString(RenderDir() + "/pl-labels.png"));
    v->removeWidget(&pl);
    v->removeWidget(&w);
    // Adding the labels to the layout made them children of host, which is destroyed before them.
    // Left there, these stack objects would be deleted by host and then destroyed again.
    pl.setParent(nullptr);
    w.setParent(nullptr);
}
