// The settings dialogs from the main window, with a market on display: the
// Options dialog's view options reach the grid and the ladders on OK and
// Cancel leaves everything as it was; the view settings preview on the grid
// and the ladders while the dialog is open, stay on OK and go on Cancel; the
// ladders start with the stored view options.
#include "StubMarketWindow.h"

#include "core/desk/LadderFeed.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsEditing.h"
#include "gui/app/frTradingBets.h"
#include "gui/settings/fmOptions.h"
#include "gui/settings/fmViewSettings.h"
#include "gui/views/ColorButton.h"
#include "gui/views/GreeningUpButton.h"
#include "gui/views/InfoPanel.h"
#include "gui/views/LadderPage.h"
#include "gui/views/LadderView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frLadder.h"
#include "gui/views/frStakeButtons.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <iterator>

using namespace torvex;
using namespace torvex::test;

namespace {

// Reads the file's bytes as they are, in binary mode so that no line ending is translated before
// two reads are compared. A file that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the default iterator, which marks the end of the stream, so the string
    // is built from everything up to it.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The store's text without the dialogs' remembered places, which closing a
// dialog writes whatever its button.
std::string WithoutPlacements(const std::string& text) {
    std::string out;
    // Holds from one section header to the next, so the lines under a dropped header go with it.
    // Lines ahead of the first header are kept.
    bool skip = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // When the last line has no line break, find gives npos and the minimum cuts it back to
        // the text's length.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        // A section is dropped when its header ends in "Form]": "[OptionsForm]" would go,
        // "[Options]" would stay. The length test comes first because size() - 5 would wrap round
        // on a shorter line.
        if (!line.empty() && line.front() == '[')
            skip = line.size() > 5 && line.compare(line.size() - 5, 5, "Form]") == 0;
        if (!skip)
            out += line + "\n";
        // Steps over the line break. After an unterminated last line this lands one past the
        // text's length, which still ends the loop.
        at = end + 1;
    }
    return out;
}

// The one visible dialog of type T, for a drive run from inside its exec().
template <class T>
T* OpenDialog() {
    // The application's top-level widgets include the main window and may include hidden ones, so
    // both the type and the visibility are tested. Null means that no such dialog is open, and
    // callers must check for it before driving the dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class MainSettingsTest : public TStubMarketWindow {
protected:
    TLadderFrame* Ladder(int i) { return Form->LadderPage->Frame(i); }
    QStringList StakeCaptions(int ladder) {
        QStringList out;
        // If the row is of another type the cast gives null, the loop doesn't run and the list
        // comes back empty, so a comparison with six captions fails instead of crashing.
        auto* row = dynamic_cast<TStakeButtonsFrame*>(Ladder(ladder)->StakeRow());
        for (int b = sb1; row && b <= sb6; ++b)
            out << row->Button(static_cast<TStakeButton>(b))->text();
        return out;
    }
    // Asks the desk's figures, not the painted cell. "none" stands for a row without a green-up
    // caption, so a missing caption can't be mistaken for an amount.
    std::string GridGreenUp(int row) {
        TPLRun caption;
        return Form->Desk().Figures().GreenUpCaption(row, caption) ? caption.Text : "none";
    }
    // Arsenal on show with a position: back 10 at 3.0, lay 5 at 2.5 (12.50 if
    // it wins, -5 if not), best back 2.10, best lay 2.20.
    void MarketWithPosition() {
        Football(1, 5);
        ShowMarket();
        // The bets go in once the market is on show, because a change of market drops the figures.
        // If Arsenal wins: 10 x 2.0 - 5 x 1.5 = 12.50; if not: -10 + 5 = -5. The gap of 17.50 is
        // what the closing lay is worked out from.
        Form->Desk().Figures().SetMatchedBets(
            ParseBetRecords(Bet(1, 101, 3.0, 10, btBack) + "\r\n" + Bet(2, 101, 2.5, 5, btLay)));
        Form->Desk().LadderSelectionChosen(0, 101, 0);
        // The ladders' widgets follow the desk while their tab shows.
        Form->pgMarket->setCurrentWidget(Form->tabLadder);
        QApplication::processEvents();
        ASSERT_EQ(Ladder(0)->Rows().SelectionId, 101);
    }
    // Pending events run first, so that waiting layout and repaint work is in the picture. The
    // returned image is the one grabbed in memory, so comparisons between grabs don't depend on
    // the saved file.
    QImage Grab(QWidget* w, const std::string& name) {
        QApplication::processEvents();
        const QImage img = w->grab().toImage();
        img.save(QString::fromStdString(RenderDir() + "/" + name + ".png"));
        return img;
    }
};

}  // namespace

TEST_F(MainSettingsTest, OptionsDialogChangesTheGridAndTheLaddersAtOnce) {
    MarketWithPosition();
    // The closing lay at the most profitable price, NextTick(2.10) = 2.12:
    // 17.50 / 2.12 = 8.25 locks in 3.25 (12.50 - 8.25 x 1.12 = 3.26, -5 + 8.25 = 3.25).
    EXPECT_EQ(AppOptions->GreeningUpPrice, gpTheBestPossible);
    EXPECT_EQ(GridGreenUp(0), Pound + "3.25");
    // Ladder 0 shows selection 101, the same runner as grid row 0, so the two captions must agree.
    EXPECT_EQ(Ladder(0)->GreenUpButton()->Caption().Text, Pound + "3.25");
    // Weight of money of all three levels: 615 against 495, +24%.
    EXPECT_EQ(Ladder(0)->Info()->Texts().WoM, "+24%");
    EXPECT_EQ(StakeCaptions(0), (QStringList{"2", "5", "10", "20", "50", "100"}));
    EXPECT_EQ(View()->FavCount, 3);

    // The dialog blocks inside trigger(), so the drive is queued beforehand and runs from the
    // dialog's own event loop. Queued after trigger(), it would not run until the dialog had been
    // closed.
    QTimer::singleShot(0, [] {
        TOptionsForm* d = OpenDialog<TOptionsForm>();
        ASSERT_NE(d, nullptr);
        d->rbGreeningUpPrice[gpAvailable]->setChecked(true);
        d->rbWoMType[wmType5]->setChecked(true);
        d->chkDisplayFavPos->setChecked(true);
        d->edPosCount->setValue(2);
        // 1.5 among whole numbers also checks the captions: the fraction is shown, while 4 appears
        // as "4" with no decimals.
        const double stakes[] = {1.5, 4, 8, 15, 30, 75};
        for (std::size_t i = 0; i < 6; ++i)
            d->edStake[i]->SetValue(stakes[i]);
        d->btnOK->click();
    });
    Form->cmdOptions->trigger();

    EXPECT_EQ(AppOptions->GreeningUpPrice, gpAvailable);
    // The closing lay at the best lay, 2.20: 17.50 / 2.20 = 7.95 locks in
    // 2.95 (12.50 - 7.95 x 1.20 = 2.96, -5 + 7.95 = 2.95).
    EXPECT_EQ(GridGreenUp(0), Pound + "2.95");
    EXPECT_EQ(Ladder(0)->GreenUpButton()->Caption().Text, Pound + "2.95");
    // The best amounts only: 120 against 95, +26%.
    EXPECT_EQ(View()->WoMType, wmType5);
    // The percentage is the lead over the other side: (120 - 95) / 95 = 26.3%, where the three
    // levels together gave (615 - 495) / 495 = 24.2%.
    EXPECT_EQ(Ladder(0)->Info()->Texts().WoM, "+26%");
    EXPECT_EQ(View()->FavCount, 2);
    for (int i = 0; i < LadderCount; ++i)
        EXPECT_EQ(StakeCaptions(i), (QStringList{"1.5", "4", "8", "15", "30", "75"})) << i;
    // Stored: a restart finds them.
    Profile.Store->Flush();
    const auto restarted = Profile.ReadAsRestarted();
    EXPECT_EQ(restarted->GreeningUpPrice, gpAvailable);
    EXPECT_EQ(restarted->WoMType, wmType5);
    EXPECT_DOUBLE_EQ(restarted->Stake1, 1.5);
    // MarketWithPosition left the ladder tab in front; the picture of the whole window is meant to
    // show the grid.
    Form->pgMarket->setCurrentWidget(Form->tabGrid);
    Grab(Form.get(), "main-options-applied");
}

TEST_F(MainSettingsTest, CancellingTheOptionsDialogLeavesTheOptionsAndTheWindowAsTheyWere) {
    MarketWithPosition();
    // Writes out anything still pending, so that the text read next is a true baseline. Otherwise
    // a later flush could change the file without the dialog having any part in it.
    Profile.Store->Flush();
    const std::string stored = WithoutPlacements(ReadAll(Profile.Store->Path()));
    TOptions before;
    // Both option sets go into one object, because after the cancel the same object is compared
    // once for each set.
    TOptionSet::OptionsDialog().Copy(*AppOptions, before);
    TOptionSet::ViewSettings().Copy(*AppOptions, before);
    // This grab and the one after the cancel are both taken with the ladder tab current, so they
    // can be compared pixel by pixel.
    const QImage grid = Grab(Form->GridFrame(), "main-options-cancel-before");
    const QStringList stakes = StakeCaptions(0);

    QImage shown;
    QTimer::singleShot(0, [&] {
        TOptionsForm* d = OpenDialog<TOptionsForm>();
        ASSERT_NE(d, nullptr);
        d->edPassword->setText("typed but cancelled");
        d->chkUseProxy->setChecked(true);
        d->edProxyServer->setText("10.0.0.1");
        // The green-up price, weight of money type, position count and first stake entered here
        // differ from those in force (best possible, type 1, 3 and 2), so a value that leaked
        // through Cancel would show in the checks below.
        d->rbGreeningUpPrice[gpAvailable]->setChecked(true);
        d->rbWoMType[wmType7]->setChecked(true);
        d->edPosCount->setValue(1);
        d->edStake[0]->SetValue(99);
        d->pcOptions->setCurrentIndex(0);
        shown = Grab(d, "main-options-dialog");
        d->btnCancel->click();
    });
    Form->cmdOptions->trigger();

    // The image stays null unless the drive reached the dialog. Without this check, unchanged
    // options could simply mean that nothing had been typed.
    EXPECT_FALSE(shown.isNull());
    // Compared with an empty list instead of calling empty(), so that a failure prints the entries
    // that changed.
    EXPECT_EQ(TOptionSet::OptionsDialog().Changed(before, *AppOptions), std::vector<std::string>{});
    EXPECT_TRUE(TOptionSet::ViewSettings().Changed(before, *AppOptions).empty());
    Profile.Store->Flush();
    EXPECT_EQ(WithoutPlacements(ReadAll(Profile.Store->Path())), stored);
    EXPECT_EQ(GridGreenUp(0), Pound + "3.25");
    EXPECT_EQ(Ladder(0)->GreenUpButton()->Caption().Text, Pound + "3.25");
    EXPECT_EQ(StakeCaptions(0), stakes);
    EXPECT_EQ(View()->WoMType, wmType1);
    EXPECT_EQ(Grab(Form->GridFrame(), "main-options-cancel-after"), grid);
}

TEST_F(MainSettingsTest, ViewSettingsPreviewOnTheGridAndLaddersStayOnOkAndGoOnCancel) {
    MarketWithPosition();
    Form->pgMarket->setCurrentWidget(Form->tabGrid);
    // The grid and the ladders are each grabbed with their own tab in front, and the grabs after
    // Cancel repeat that arrangement.
    const QImage gridBefore = Grab(Form->GridFrame(), "main-view-settings-1-grid-before");
    Form->pgMarket->setCurrentWidget(Form->tabLadder);
    const QImage laddersBefore = Grab(Form->LadderPage, "main-view-settings-1-ladders-before");
    Form->pgMarket->setCurrentWidget(Form->tabGrid);
    TOptions before;
    before.Assign(*AppOptions);
    const TColor orange = 0x40C0FF, teal = 0x808000;

    // Each change shows at once, on the grid and on every ladder; a price
    // refresh while the dialog is open keeps the preview.
    auto change = [&](TViewSettingsForm& d, bool refresh) {
        d.btnBackColor->ChooseColor(orange);
        d.btnLayColor->ChooseColor(teal);
        d.chkShowWoM->setChecked(false);
        // Set relative to the stored value, so the box really changes whichever way the ladder
        // stood.
        d.chkReverseLadder->setChecked(!before.ReverseLadder);
        EXPECT_EQ(View()->BackColor, orange);
        EXPECT_EQ(View()->LayColor, teal);
        EXPECT_FALSE(View()->ShowWoM);
        if (refresh)
            Refresh();
        for (int i = 0; i < LadderCount; ++i) {
            EXPECT_EQ(Ladder(i)->Ladder()->BackColor, orange) << i;
            EXPECT_EQ(Ladder(i)->Ladder()->LayColor, teal) << i;
            EXPECT_EQ(Ladder(i)->Ladder()->ReverseLadder(), !before.ReverseLadder) << i;
        }
        EXPECT_EQ(Form->TradingBetsFrame1->BackSideColor(), orange);
        EXPECT_EQ(Form->TradingBetsFrame1->LaySideColor(), teal);
        // Checked a second time because the refresh may have run since the first check.
        EXPECT_EQ(View()->BackColor, orange);
        // The options themselves wait for OK.
        EXPECT_EQ(AppOptions->BackColor, before.BackColor);
        EXPECT_EQ(AppOptions->ReverseLadder, before.ReverseLadder);
    };
    auto expectStored = [&](bool ok) {
        EXPECT_EQ(View()->BackColor, ok ? orange : before.BackColor);
        // Relies on the weight of money being shown at the start: the dialog unticks it, so it is
        // off after OK and on after Cancel.
        EXPECT_EQ(View()->ShowWoM, !ok);
        for (int i = 0; i < LadderCount; ++i) {
            EXPECT_EQ(Ladder(i)->Ladder()->BackColor, ok ? orange : before.BackColor) << i;
            // The inequality flips the old value only on OK: with a reversed ladder before, OK
            // gives true != true, so false, and Cancel gives false != true, so true.
            EXPECT_EQ(Ladder(i)->Ladder()->ReverseLadder(), ok != before.ReverseLadder) << i;
        }
        EXPECT_EQ(Form->TradingBetsFrame1->BackSideColor(), ok ? orange : before.BackColor);
        EXPECT_EQ(Form->TradingBetsFrame1->LaySideColor(), ok ? teal : before.LayColor);
        EXPECT_EQ(AppOptions->BackColor, ok ? orange : before.BackColor);
        EXPECT_EQ(AppOptions->ReverseLadder, ok != before.ReverseLadder);
    };

    QTimer::singleShot(0, [&] {
        TViewSettingsForm* d = OpenDialog<TViewSettingsForm>();
        ASSERT_NE(d, nullptr);
        change(*d, false);
        Grab(Form->GridFrame(), "main-view-settings-2-grid-during");
        Form->pgMarket->setCurrentWidget(Form->tabLadder);
        Grab(Form->LadderPage, "main-view-settings-2-ladders-during");
        // Back to the grid before closing, since the comparison with gridBefore follows without
        // another tab change.
        Form->pgMarket->setCurrentWidget(Form->tabGrid);
        Grab(d, "main-view-settings-dialog");
        d->btnCancel->click();
    });
    Form->btnViewSettings->click();
    expectStored(false);
    EXPECT_TRUE(TOptionSet::ViewSettings().Changed(before, *AppOptions).empty());
    EXPECT_EQ(Grab(Form->GridFrame(), "main-view-settings-3-grid-after-cancel"), gridBefore);
    Form->pgMarket->setCurrentWidget(Form->tabLadder);
    EXPECT_EQ(Grab(Form->LadderPage, "main-view-settings-3-ladders-after-cancel"), laddersBefore);
    Form->pgMarket->setCurrentWidget(Form->tabGrid);

    // The accepted round must come second: it changes the stored options, while the cancelled one
    // needs them still equal to "before".
    QTimer::singleShot(0, [&] {
        TViewSettingsForm* d = OpenDialog<TViewSettingsForm>();
        ASSERT_NE(d, nullptr);
        change(*d, true);
        d->btnOK->click();
    });
    Form->btnViewSettings->click();
    expectStored(true);
    Refresh();  // the next refresh keeps what was stored
    expectStored(true);
    Profile.Store->Flush();
    const auto restarted = Profile.ReadAsRestarted();
    EXPECT_EQ(restarted->BackColor, orange);
    EXPECT_EQ(restarted->LayColor, teal);
    EXPECT_EQ(restarted->ReverseLadder, !before.ReverseLadder);
    EXPECT_FALSE(restarted->ShowWoM);
    Grab(Form->GridFrame(), "main-view-settings-4-grid-after-ok");
    Form->pgMarket->setCurrentWidget(Form->tabLadder);
    Grab(Form->LadderPage, "main-view-settings-4-ladders-after-ok");
}

namespace {

// A profile whose view options were changed in an earlier run.
class MainStoredViewTest : public TStubMarketWindow {
protected:
    // The values are put in place ahead of the window, so the ladders have to pick them up as they
    // start and not through a dialog's OK. The test proves something only while they differ from
    // the defaults.
    void BeforeWindow() override {
        AppOptions->BackColor = 0x40C0FF;
        AppOptions->LayColor = 0x808000;
        AppOptions->ReverseLadder = false;  // on by default
        AppOptions->WoMColorIfPriceLengthens = 0x00A000;
        AppOptions->SmallGraphColor = 0x123456;
    }
};

}  // namespace

TEST_F(MainStoredViewTest, TheLaddersStartWithTheStoredViewOptions) {
    ShowMarket();
    EXPECT_EQ(View()->BackColor, 0x40C0FFu);
    EXPECT_EQ(Form->TradingBetsFrame1->BackSideColor(), 0x40C0FFu);
    EXPECT_EQ(Form->TradingBetsFrame1->LaySideColor(), 0x808000u);
    // No settings dialog is opened in this test, so a ladder that took its colours only from a
    // dialog's changes would fail here. The loop covers every ladder, including those without a
    // chosen selection.
    for (int i = 0; i < LadderCount; ++i) {
        TLadderFrame* f = Form->LadderPage->Frame(i);
        EXPECT_EQ(f->Ladder()->BackColor, 0x40C0FFu) << i;
        EXPECT_EQ(f->Ladder()->LayColor, 0x808000u) << i;
        EXPECT_FALSE(f->Ladder()->ReverseLadder()) << i;
        EXPECT_EQ(f->Info()->WoMColorIfPriceLengthens, 0x00A000u) << i;
        EXPECT_EQ(f->Chart()->Colour, 0x123456u) << i;
    }
}
