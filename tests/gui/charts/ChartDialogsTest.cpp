// "Chart Settings" and the indicators' properties dialogs.
#include "core/charts/MyChartFuncs.h"
#include "core/settings/OptionsUnit.h"
#include "gui/charts/ColorButton.h"
#include "gui/charts/fmChartSettings.h"
#include "gui/charts/fmFuncProperties.h"
#include "gui/views/HelpLink.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace torvex;
using namespace torvex::test;

namespace {

// The ASSERT returns from this helper alone, so after a failed save the calling test still goes on
// to its next render.
void SaveRender(QWidget& w, const std::string& name) {
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
}

// Runs `act` on the modal dialog once it is up.
void WhenModal(std::function<void(QDialog&)> act) {
    // A zero timer fires from the event loop, and the loop that runs next is the one the modal
    // dialog spins. WhenModal must therefore be called before the function that opens the dialog,
    // because that function does not return until `act` has clicked a button.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

class ChartDialogsTest : public ::testing::Test {
protected:
    // Runs before each test and points the configuration and data directories at a folder named
    // after that test. Settings on the user's machine, or left by another test, then cannot change
    // the defaults that the expectations rely on. The last argument 1 replaces a value already set
    // in the environment.
    void SetUp() override {
        const std::string dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    }
};

}  // namespace

TEST_F(ChartDialogsTest, ChoosingLowAsSourceStoresVsLowInEveryDialog) {
    const char* classes[] = {"TMovingAverageFunc", "TExpMovAveFunc", "TBollingerBandsFunc",
                             "TEnvelopeFunc",      "TStdDevFunc",    "TMACDFunc"};
    for (const char* name : classes) {
        auto f = CreateChartFunc(name);
        auto form = CreateFuncForm(*f, nullptr);
        ASSERT_NE(form, nullptr) << name;
        auto* src = dynamic_cast<TSrcValueFuncForm*>(form.get());
        // The pointer cast yields null for a form of another type, so this checks that all six
        // classes share the source-value form. ASSERT stops the test before `src` is used.
        ASSERT_NE(src, nullptr) << name;
        EXPECT_EQ(src->cbSource->currentText(), "Close") << name;
        src->cbSource->setCurrentText("Low");
        form->SaveTo(*f);
        // A cast to a reference throws std::bad_cast instead of giving null, so a class without a
        // value source fails here as well.
        EXPECT_EQ(dynamic_cast<TValueSrcFunc&>(*f).ValueSrc(), vsLow) << name;
    }
    // The captions by class.
    struct {
        const char* Class;
        const char* Caption;
    } const captions[] = {
        {"TMovingAverageFunc", "SMA Properties"}, {"TExpMovAveFunc", "EMA Properties"},
        {"TBollingerBandsFunc", "Bollinger Bands Properties"}, {"TEnvelopeFunc", "Envelope Properties"},
        {"TStdDevFunc", "StdDev Properties"},    {"TMACDFunc", "MACD properties"},
        {"TRSIFunc", "RSI Properties"},          {"TCCIFunc", "CCI Properties"},
        {"TWoMFunc", "Function Properties"},
    };
    for (const auto& c : captions) {
        auto f = CreateChartFunc(c.Class);
        // The temporary form lives until the end of the full expression, long enough for its title
        // to be compared.
        EXPECT_EQ(CreateFuncForm(*f, nullptr)->windowTitle(), c.Caption);
    }
}

TEST_F(ChartDialogsTest, CancelLeavesTheIndicatorAsItWasAndOkWritesEveryControl) {
    TMACDFunc macd;
    // A snapshot of all the reported properties, so that a cancelled edit is checked as a whole
    // and not just in the three controls touched below.
    const auto before = macd.GetProperties();
    WhenModal([](QDialog& d) {
        auto& f = dynamic_cast<TMACDFuncForm&>(d);
        f.sePeriod->setValue(40);
        f.seFastPeriod->setValue(5);
        // The enumerator serves as a row number in the combo box. The edit is cancelled, so the
        // row matters little as long as it is a change.
        f.cbSource->setCurrentIndex(vsHigh);
        f.btnCancel->click();
    });
    EXPECT_FALSE(EditIndicatorProperties(nullptr, macd));
    EXPECT_EQ(macd.GetProperties(), before);

    // The same `macd` is edited again. Since the cancelled run left it untouched, the values
    // checked below can come only from this second dialog.
    WhenModal([](QDialog& d) {
        auto& f = dynamic_cast<TMACDFuncForm&>(d);
        f.sePeriod->setValue(40);
        f.seFastPeriod->setValue(5);
        f.seSignalPeriod->setValue(3);
        f.sePenWidth->setValue(4);
        f.cbShowLastValueMark->setChecked(true);
        f.btnSignalColor->SetColor(0x00AA00);
        f.btnOK->click();
    });
    EXPECT_TRUE(EditIndicatorProperties(nullptr, macd));
    EXPECT_EQ(macd.Period(), 40);
    EXPECT_EQ(macd.Period2(), 5);
    EXPECT_EQ(macd.Period3(), 3);
    EXPECT_EQ(macd.PenWidth(), 4);
    EXPECT_TRUE(macd.ShowLastValueMark());
    EXPECT_EQ(macd.MACDSignalColor(), 0x00AA00u);

    // The envelope's average and deviation; CCI's constant, levels and axis.
    TEnvelopeFunc env;
    auto ef = CreateFuncForm(env, nullptr);
    // The typed reference and `ef` name the same form: the controls are reached through the
    // derived type, while SaveTo is called through the owning pointer.
    auto& e = dynamic_cast<TEnvFuncForm&>(*ef);
    EXPECT_EQ(e.cbMAType->currentText(), "SMA");
    e.cbMAType->setCurrentText("EMA");
    e.seDeviation->setValue(0.05);
    ef->SaveTo(env);
    EXPECT_EQ(env.MAType(), mtEMA);
    EXPECT_DOUBLE_EQ(env.Deviation(), 0.05);
    TCCIFunc cci;
    auto cf = CreateFuncForm(cci, nullptr);
    auto& c = dynamic_cast<TCCIFuncForm&>(*cf);
    // The box needs at least three decimals to hold this default. A double spin box rounds to its
    // decimals, so with two of them 0.015 could not come back unchanged.
    EXPECT_DOUBLE_EQ(c.seConstant->value(), 0.015);
    // A spin box clamps what it is given to its range. With the usual minimum of 0, the -500 and
    // -250 set below would both turn into 0.
    EXPECT_EQ(c.seBottomLevel->minimum(), -10000);
    c.seAxisMin->setValue(-500);
    c.seBottomLevel->setValue(-250);
    cf->SaveTo(cci);
    EXPECT_EQ(cci.VertAxisMin, -500);
    EXPECT_EQ(cci.BottomLevel, -250);
}

TEST_F(ChartDialogsTest, LevelControlsFollowTheirCheckBoxes) {
    TRSIFunc rsi;
    auto form = CreateFuncForm(rsi, nullptr);
    auto& f = dynamic_cast<TRSIFuncForm&>(*form);
    EXPECT_EQ(f.cbMAType->currentText(), "EMA");
    // The fill colours need both boxes checked, while the other controls follow Levels alone. In
    // the third row Fill is checked but Levels is not, so the fill colours must stay disabled.
    struct {
        bool Levels, Fill;
        bool LevelsOn, FillsOn;
    } const cases[] = {{true, true, true, true}, {true, false, true, false},
                       {false, true, false, false}, {false, false, false, false}};
    // One form goes through all the rows, so each row also tests the change from the state before
    // it. setChecked works on a disabled box too, which lets the last row clear Fill while Levels
    // is off.
    for (const auto& k : cases) {
        f.cbShowLevels->setChecked(k.Levels);
        f.cbFillAboveBelow->setChecked(k.Fill);
        EXPECT_EQ(f.seTopLevel->isEnabled(), k.LevelsOn);
        EXPECT_EQ(f.btnBottomLevelColor->isEnabled(), k.LevelsOn);
        EXPECT_EQ(f.cbFillAboveBelow->isEnabled(), k.LevelsOn);
        EXPECT_EQ(f.btnTopFillColor->isEnabled(), k.FillsOn);
        EXPECT_EQ(f.btnBottomFillColor->isEnabled(), k.FillsOn);
    }
    // Weight of money shows its appearance only.
    TWoMFunc wom;
    auto wf = CreateFuncForm(wom, nullptr);
    EXPECT_EQ(wf->PageControl->count(), 1);
    EXPECT_EQ(wf->PageControl->tabText(0), "Appearance");
}

TEST_F(ChartDialogsTest, ResetToDefaultIsOnExactlyWhileItsPageDiffers) {
    TOptions o;
    TChartSettingsForm form;
    form.LoadFrom(o);
    for (int page = 0; page < 5; ++page)
        EXPECT_FALSE(form.ResetButtons[static_cast<size_t>(page)]->isEnabled()) << page;
    // The "Line Chart" page: price blue, points navy, pen width 1, points shown.
    struct {
        TColor Price, Points;
        int Pen;
        bool Show;
        bool Enabled;
    } const lines[] = {
        {clBlue, clNavy, 1, true, false}, {clRed, clNavy, 1, true, true}, {clBlue, clBlack, 1, true, true},
        {clBlue, clNavy, 2, true, true},  {clBlue, clNavy, 1, false, true},
    };
    // Each row after the first differs from the defaults in one value, so a comparison that forgot
    // a field would fail on its own row. A fresh TOptions keeps one row's change out of the next.
    for (const auto& k : lines) {
        TOptions x;
        x.PriceColor = k.Price;
        x.PricePointsColor = k.Points;
        x.PricePenWidth = k.Pen;
        x.ShowPoints = k.Show;
        form.LoadFrom(x);
        EXPECT_EQ(form.ResetButtons[3]->isEnabled(), k.Enabled) << k.Price << " " << k.Pen << " " << k.Show;
        EXPECT_EQ(form.btnPricePoints->isEnabled(), k.Show);
    }
    // The form still holds the last row, in which just the points check box differs. The click has
    // to check it again and then disable its own button.
    form.ResetButtons[3]->click();
    EXPECT_EQ(form.btnPrice->Color(), clBlue);
    EXPECT_TRUE(form.cbShowPoints->isChecked());
    EXPECT_FALSE(form.ResetButtons[3]->isEnabled());

    // A page's reset touches that page only.
    TOptions changed;
    // The two colours belong to different pages. Resetting page 0 must bring back the white
    // background and leave 0x202020 in place, both in the controls and in what SaveTo writes.
    changed.BackgroundColor = 0x101010;
    changed.ChartVolumeColor = 0x202020;
    form.LoadFrom(changed);
    EXPECT_TRUE(form.ResetButtons[0]->isEnabled());
    form.ResetButtons[0]->click();
    EXPECT_EQ(form.btnBackground->Color(), clWhite);
    EXPECT_EQ(form.btnVolume->Color(), 0x202020u);
    TOptions out;
    form.SaveTo(out);
    EXPECT_EQ(out.BackgroundColor, clWhite);
    EXPECT_EQ(out.ChartVolumeColor, 0x202020u);

    QString topic;
    // The handler captures the local `topic` by reference, so it has to be removed before the test
    // returns, or a later help request would write to a dead variable.
    SetHelpHandler([&](const QString& t) {
        topic = t;
        return true;
    });
    form.btnHelp->click();
    EXPECT_EQ(topic, "Torvex.chm::/ChartSettingsDialog.htm");
    SetHelpHandler(nullptr);
}

TEST_F(ChartDialogsTest, OkWritesTheColoursAndCancelKeepsThem) {
    TOptions o;
    WhenModal([](QDialog& d) {
        auto& f = dynamic_cast<TChartSettingsForm&>(d);
        f.btnGrid->SetColor(0x00FF00);
        f.sePenWidth->setValue(3);
        f.btnCancel->click();
    });
    EXPECT_FALSE(ShowChartSettingsDialog(nullptr, o));
    // The edited green must not arrive here: the options still hold the default grid colour, which
    // also makes them a clean start for the OK run.
    EXPECT_EQ(o.GridColor, clSilver);
    WhenModal([](QDialog& d) {
        auto& f = dynamic_cast<TChartSettingsForm&>(d);
        f.btnGrid->SetColor(0x00FF00);
        f.sePenWidth->setValue(3);
        f.btnOK->click();
    });
    EXPECT_TRUE(ShowChartSettingsDialog(nullptr, o));
    EXPECT_EQ(o.GridColor, 0x00FF00u);
    EXPECT_EQ(o.PricePenWidth, 3);
}

TEST_F(ChartDialogsTest, RendersEveryDialogAtItsDefaultSize) {
    TOptions o;
    {
        TChartSettingsForm form;
        form.LoadFrom(o);
        // The names are listed in page order, because the loop index picks both the page and the
        // file name.
        const char* pages[] = {"general", "candles", "bars", "line", "volume"};
        for (int i = 0; i < 5; ++i) {
            form.PageControl->setCurrentIndex(i);
            SaveRender(form, std::string("dialog_chart_settings_") + pages[i]);
        }
    }
    for (const std::string& name : ChartFuncClassNames()) {
        auto f = CreateChartFunc(name);
        auto form = CreateFuncForm(*f, nullptr);
        if (!form)
            continue;  // the window's own clone line has no dialog
        SaveRender(*form, "dialog_" + name + "_parameters");
        // A form with a single page gets just the first image, since there is no page 1 to switch
        // to.
        if (form->PageControl->count() > 1) {
            form->PageControl->setCurrentIndex(1);
            SaveRender(*form, "dialog_" + name + "_appearance");
        }
    }
}
