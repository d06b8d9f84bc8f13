// The "In-Play Progress" window: its countdown on a manual clock, its lines,
// and its going with the last line.

#include "core/desk/InPlayProgress.h"
#include "core/platform/Clock.h"
#include "core/settings/RegistryStore.h"
#include "gui/app/fmInPlayProgress.h"
#include "support/TestUtil.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace torvex;

namespace {

// The settings store and the clock are process-wide, so each test installs its own pair and takes
// both out again. A test moves time by advancing the manual clock and then calling Tick on the
// window.
class InPlayProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsStore(std::make_shared<TRegistryStore>(test::TempDir("inplay") + "/torvex.reg"));
        SetClock(ClockRef);
    }
    void TearDown() override {
        SetClock(nullptr);
        SetSettingsStore(nullptr);
    }

    // Gives "(closed)" when there is no window and an empty string when the window has no such
    // line, so a failed expectation tells the two apart without touching a null form.
    std::string Caption(int line = 0) {
        return Window.Form() ? Window.Form()->Captions().value(line).toStdString() : "(closed)";
    }

    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TInPlayProgress Model;
    // Built on Model, so it must be declared after it: members are destroyed in reverse order,
    // which takes the window down first.
    TInPlayProgressWindow Window{Model};
};

}  // namespace

TEST_F(InPlayProgressTest, CountsDownTheDelayAndClosesWithTheLastLine) {
    auto place = std::make_shared<TPlaceBetsReq>();
    Model.AddLine(place, 5);
    ASSERT_NE(Window.Form(), nullptr);
    EXPECT_TRUE(Window.Form()->isVisible());
    EXPECT_EQ(Window.Form()->windowTitle(), "In-Play Progress");
    EXPECT_TRUE(Window.Form()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Caption(), "Please wait. Placing bet(s)");
    Window.Form()->Tick();
    EXPECT_EQ(Caption(), "Please wait. Placing bet(s)");  // not started yet

    place->StartTime = Clock().Now();  // the queue starts it
    // The caption shows the delay less the whole seconds gone: at 0 and 0.5 seconds it reads 5, at
    // 1.0 it reads 4. Zero has its own second, at 5.0 and 5.5, so the bare caption comes only
    // after six seconds.
    for (int left = 5; left >= 0; --left) {
        Window.Form()->Tick();
        EXPECT_EQ(Caption(), "Placing bet(s) in " + std::to_string(left) + " seconds");
        ClockRef->Advance(0.5);
        Window.Form()->Tick();
        EXPECT_EQ(Caption(), "Placing bet(s) in " + std::to_string(left) + " seconds");
        ClockRef->Advance(0.5);
    }
    Window.Form()->Tick();
    EXPECT_EQ(Caption(), "Placing bet(s)");

    Model.RemoveLine(place.get());
    EXPECT_EQ(Window.Form(), nullptr);
}

TEST_F(InPlayProgressTest, NewLinesGoOnTopAndTheWindowGrowsButNeverShrinks) {
    auto place = std::make_shared<TPlaceBetsReq>();
    auto cancel = std::make_shared<TCancelBetsReq>();
    auto amend = std::make_shared<TAmendBetReq>();
    Model.AddLine(place, 3);
    const int one = Window.Form()->height();
    Model.AddLine(cancel, 9);  // the window keeps the delay it was made with
    Model.AddLine(amend, 9);
    EXPECT_EQ(Model.Delay(), 3);
    EXPECT_EQ(Window.Form()->height(), 3 * one);

    // With one second gone, the delay of 3 leaves 2 for the place and amend lines; had the later 9
    // been taken they would read 8. The cancel line shows no countdown.
    place->StartTime = cancel->StartTime = amend->StartTime = Clock().Now();
    ClockRef->Advance(1);
    Window.Form()->Tick();
    const QStringList expected = {"Amending bet(s) in 2 seconds", "Canceling bet(s)",
                                  "Placing bet(s) in 2 seconds"};
    EXPECT_EQ(Window.Form()->Captions(), expected);

    // Only the width changes, as the height is compared again below.
    Window.Form()->resize(240, Window.Form()->height());
    Window.Form()->grab().save(QString::fromStdString(test::RenderDir() + "/inplay_progress.png"));

    Model.RemoveLine(cancel.get());
    EXPECT_EQ(Window.Form()->height(), 3 * one);
    EXPECT_EQ(Window.Form()->Captions().size(), 2);

    // A started request whose time lies ahead of the clock still waits.
    amend->StartTime = Clock().Now() + SecondsToDays(10);
    Window.Form()->Tick();
    EXPECT_EQ(Caption(0), "Please wait. Amending bet(s)");

    Model.RemoveLine(place.get());
    Model.RemoveLine(amend.get());
    EXPECT_EQ(Window.Form(), nullptr);

    // A new window captures the delay again.
    Model.AddLine(place, 8);
    EXPECT_EQ(Model.Delay(), 8);
}
