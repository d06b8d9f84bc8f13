// The view settings dialog against a real grid: its changes show at once,
// Cancel gives the grid its old look back (rendered before, during, after),
// OK stores only what changed, and the resets and placement.
#include "gui/settings/fmViewSettings.h"

#include "core/platform/Clock.h"
#include "gui/views/ColorButton.h"
#include "gui/views/frGrid.h"
#include "support/MemoryVault.h"
#include "support/TestUtil.h"
#include "support/WidgetChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <fstream>

using namespace torvex;
using namespace torvex::test;

namespace {

const std::string SettingsKey = std::string(TorvexRegistryKey) + "\\Settings";

// Builds three back prices going down and three lay prices going up in steps of 0.02. For a back
// of 2.1 that is 2.10, 2.08, 2.06 against 2.12, 2.14, 2.16, with 2.1 also as the last matched
// price.
void AddRow(TMarketModel& m, std::int64_t id, const std::string& name, double back, int row) {
    auto c = std::make_unique<TContender>();
    c->SelectionId = id;
    c->Name = name;
    c->RowIndex = row;
    c->SetBackPrice(back, 150);
    c->SetBackPrice(back - 0.02, 320);
    c->SetBackPrice(back - 0.04, 90);
    c->SetLayPrice(back + 0.02, 40);
    c->SetLayPrice(back + 0.04, 410);
    c->SetLayPrice(back + 0.06, 260);
    c->LastMatchedPrice = back;
    m.AddContender(std::move(c));
}

// Returns the raw bytes on disk, so the store must be flushed before the call.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ViewSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manual clock keeps time under the test's control, so it can't cause a difference
        // between two pictures that are compared pixel by pixel.
        SetClock(Time);
        Store = std::make_shared<TRegistryStore>(TempDir("view-settings") + "/torvex.reg");
        SetSettingsStore(Store);
        Options = std::make_unique<TOptions>(Store, std::make_shared<TMemoryVault>());
        Options->Load();
        Options->Save();  // a profile in use: its unpublished values are stored
        Store->Flush();
        Model.MarketId = 11000001;
        AddRow(Model, 1, "Arsenal", 2.1, 0);
        AddRow(Model, 2, "Chelsea", 2.9, 1);
        AddRow(Model, 3, "The Draw", 3.4, 2);
        Frame = std::make_unique<TGridFrame>(Model);
        // Room for the header and the three rows added above, plus 30 pixels.
        Frame->resize(720, TGridFrame::HeaderHeight + 3 * TMarketView::RowHeight + 30);
        Frame->ApplyOptions(*Options);
        Frame->Grid()->UpdateScrollBars();
        Frame->UpdateSelectionCount();
        Frame->BookPercentages();
        Frame->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The frame was built on Model and uses the global clock and store settings' surroundings,
        // so it goes first, while these are still in place.
        Frame.reset();
        Store->Flush();
        SetSettingsStore(nullptr);
        SetClock(nullptr);
    }
    QImage Render(const std::string& name) {
        // Handles pending repaints first, so the picture shows the latest options. Tests compare
        // the returned image; the PNG is just a copy to look at.
        QApplication::processEvents();
        const QImage img = Frame->grab().toImage();
        img.save(QString::fromStdString(RenderDir() + "/" + name + ".png"));
        return img;
    }
    // The colour in the middle of the best back cell of the first row.
    QColor BackCell(const QImage& img) {
        const auto c = Frame->Grid()->GetColumnBounds();
        // The point is 3 pixels inside the cell's left edge and 8 below the row's middle. It has
        // to stay on bare background, because the tests compare the colour exactly.
        return img.pixelColor(c[4].Left + 3, TGridFrame::HeaderHeight + TMarketView::RowHeight / 2 + 8);
    }
    bool RunDialog(QWidget* button, const std::function<void(TViewSettingsForm&)>& drive) {
        // Queued before the modal call, so it runs inside the dialog's event loop; `drive` has to
        // close the dialog for RunDialog to return.
        QTimer::singleShot(0, [drive] {
            TViewSettingsForm* form = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TViewSettingsForm*>(w); f && f->isVisible())
                    form = f;
            ASSERT_NE(form, nullptr);
            drive(*form);
        });
        // Each preview is counted and applied to the real grid, so tests can check both how often
        // it came and what it did.
        return ShowViewSettingsDialog(button, *Options, [this](const TOptions& o) {
            ++Previews;
            Frame->ApplyOptions(o);
        });
    }

    std::shared_ptr<TManualClock> Time = std::make_shared<TManualClock>();
    std::shared_ptr<TRegistryStore> Store;
    std::unique_ptr<TOptions> Options;
    TMarketModel Model;
    std::unique_ptr<TGridFrame> Frame;
    int Previews = 0;
};

}  // namespace

TEST_F(ViewSettingsTest, ChangesShowOnTheGridAtOnceAndCancelPutsTheOldLookBack) {
    Store->Flush();
    const std::string fileBefore = ReadAll(Store->Path());
    const QImage before = Render("view-settings-1-before");
    // Unticking the box below is a real change only if the grid shows it now.
    ASSERT_TRUE(Frame->Grid()->ShowWoM);

    QImage during;
    QColor duringCell;
    const bool ok = RunDialog(nullptr, [&](TViewSettingsForm& f) {
        EXPECT_EQ(Previews, 0);  // loading previews nothing
        // Colours are written blue, green, red: 0x40C0FF is red FF, green C0, blue 40.
        f.btnBackColor->ChooseColor(0x40C0FF);  // orange
        f.chkShowWoM->setChecked(false);
        f.chkShowPriceCharts->setChecked(false);
        // Three edits, one preview each.
        EXPECT_EQ(Previews, 3);
        // Rendered while the dialog is still open, so the picture shows the preview and not a
        // stored result.
        during = Render("view-settings-2-during");
        duringCell = BackCell(during);
        EXPECT_EQ(Frame->Grid()->BackColor, 0x40C0FFu);
        EXPECT_FALSE(Frame->Grid()->ShowWoM);
        f.btnCancel->click();
    });
    EXPECT_FALSE(ok);
    const QImage after = Render("view-settings-3-after");

    EXPECT_EQ(BackCell(before), ToQColor(0xE9E1D2));
    EXPECT_EQ(duringCell, ToQColor(0x40C0FF));
    // Shows that the pictures do react to the settings; without it, the equality below would prove
    // little.
    EXPECT_NE(before, during);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Frame->Grid()->ShowWoM);
    EXPECT_EQ(Options->BackColor, 0xE9E1D2u);
    Store->Flush();
    // The whole file is compared, with no key left out, so a cancelled dialog may not write
    // anything at all.
    EXPECT_EQ(ReadAll(Store->Path()), fileBefore);
}

TEST_F(ViewSettingsTest, OkStoresOnlyWhatChangedAndTheGridKeepsIt) {
    const auto before = Store->ValueNames(SettingsKey);
    const bool ok = RunDialog(nullptr, [](TViewSettingsForm& f) {
        f.btnLayColor->ChooseColor(0xC0C0FF);
        // This pair ends where it began, so WoMHighlight must be missing from the list of added
        // names below.
        f.chkWoMHighlight->setChecked(true);
        f.chkWoMHighlight->setChecked(false);  // and back: no change
        f.edWoMThreshold->setValue(150);
        f.btnOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Options->LayColor, 0xC0C0FFu);
    EXPECT_EQ(Options->WoMHighlightThreshold, 150);
    EXPECT_EQ(Frame->Grid()->LayColor, 0xC0C0FFu);
    Store->Flush();
    std::vector<std::string> added;
    for (const auto& n : Store->ValueNames(SettingsKey))
        if (std::find(before.begin(), before.end(), n) == before.end())
            added.push_back(n);
    std::sort(added.begin(), added.end());
    // Neither name was in the key after SetUp's Save, which is why both count as new.
    EXPECT_EQ(added, (std::vector<std::string>{"LayColor", "WoMHighlightThreshold"}));
    Render("view-settings-4-ok");
}

TEST_F(ViewSettingsTest, ResetsBringTheDefaultColoursBackAndPreviewThem) {
    // Changed in memory only; the form reads them from Options when it is built.
    Options->BackColor = 0x0000FF;
    Options->LayColor = 0x00FF00;
    Options->WoMColorIfPriceLengthens = 0;
    Options->WoMColorIfPriceShortens = 0;
    TViewSettingsForm form(*Options);
    std::vector<TColor> previewed;
    // Overwritten on each call, so it holds the latest preview only.
    form.Preview = [&](const TOptions& o) { previewed = {o.BackColor, o.LayColor, o.WoMColorIfPriceLengthens}; };
    form.btnResetGridColours->click();
    EXPECT_EQ(form.btnBackColor->Color(), 0xE9E1D2u);
    EXPECT_EQ(form.btnLayColor->Color(), 0xDBCBEAu);
    // The third colour is still 0: the grid reset leaves the WoM colours alone.
    EXPECT_EQ(previewed, (std::vector<TColor>{0xE9E1D2, 0xDBCBEA, 0}));
    form.btnResetWoMColours->click();
    EXPECT_EQ(form.btnWoMLengthens->Color(), 0x6AFF6Au);
    EXPECT_EQ(form.btnWoMShortens->Color(), 0x6A6AFFu);
    // The second preview still carries the grid colours from the first reset, so a preview
    // contains all edits so far and not just the last one.
    EXPECT_EQ(previewed, (std::vector<TColor>{0xE9E1D2, 0xDBCBEA, 0x6AFF6A}));
    EXPECT_EQ(Options->BackColor, 0x0000FFu);  // nothing stored before OK
}

TEST_F(ViewSettingsTest, OpensJustRightOfItsButtonAndFitsItsDefaultSize) {
    QWidget host;
    host.setGeometry(40, 40, 300, 200);
    auto* button = new QPushButton("Settings...", &host);
    button->setGeometry(20, 30, 90, 24);
    host.show();
    QApplication::processEvents();
    TViewSettingsForm form(*Options);
    // Placed before it is shown, so the dialog doesn't appear elsewhere and then jump.
    form.PlaceBeside(button);
    form.show();
    QApplication::processEvents();
    // The button's top right corner on the screen: 20 + 90 = 110 across and 30 down from the
    // host's own origin. The dialog is compared by its outer frame, title bar included.
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    EXPECT_EQ(form.frameGeometry().topLeft(), corner);
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(form.chkShowWoM->toolTip(), "Show \"Weight of Money\"");
    EXPECT_EQ(ClippedWidgets(&form).join("\n").toStdString(), "");
    EXPECT_TRUE(form.grab().save(QString::fromStdString(RenderDir()) + "/view-settings-dialog.png"));
}
