/*
 * Builds a three-contender market in memory and drives it by hand, so that a test decides the
 * time, prices and money a chart window sees. SetUp swaps the global clock for a manual one.
 * Market calls Snapshot once per refresh, which moves that clock, writes to Model and adds to its
 * history, and Open puts a window on the same Model. TearDown closes the windows first, while
 * Model still exists, then puts the shared options back for the next test.
 */
#pragma once

// A market model with a price history and a profile of its own, for the
// chart window's tests: options, window places and "Functions.dat" live in a
// fresh folder per test.
#include "core/desk/MarketModel.h"
#include "core/platform/Clock.h"
#include "core/settings/OptionsUnit.h"
#include "gui/charts/fmSelectionChartNew.h"
#include "support/TestUtil.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace torvex::test {

class TChartWindowFixture : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> ManualClock =
        std::make_shared<TManualClock>(TDateTime::Encode(2026, 3, 14, 14, 0, 0));
    TMarketModel Model;
    std::string Dir;
    TOptions SavedOptions;
    std::string SavedDataUrl = AppOptions->DataUrl;

    void SetUp() override {
        Dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
        // AppOptions is shared by the whole process, so a copy is taken before a test changes it.
        // DataUrl is kept apart from this copy, taken when the fixture is constructed.
        SavedOptions.Assign(*AppOptions);
        SetClock(ManualClock);
        Model.MarketId = 77;
        Model.MarketKey = 1;
        Model.MarketTitle = "14:30 Ascot / Win";
        const char* names[] = {"Night Harbour", "Copper Key", "Lantern Bay"};
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 100 + i;
            c->Name = names[i];
            c->LastMatchedPrice = 2.0 + i;
            Model.AddContender(std::move(c));
        }
    }
    void TearDown() override {
        CloseAllSelectionCharts();
        SetClock(nullptr);
        AppOptions->Assign(SavedOptions);
        AppOptions->DataUrl = SavedDataUrl;
    }

    // One refresh: each selection's price and money, then the snapshot.
    void Snapshot(double price, double total, double advanceSeconds = 5) {
        ManualClock->Advance(advanceSeconds);
        for (int i = 0; i < Model.ContenderCount(); ++i) {
            TContender* c = Model.Contenders(i);
            c->LastMatchedPrice = std::round((price + i) * 100) / 100;
            c->TotalMatched = total * (i + 1);
        }
        // The three contenders get 1, 2 and 3 times total, which sums to 6 times; another number
        // of contenders needs another factor here.
        Model.TotalMatched = total * 6;
        Model.AddPriceSnapshot(Model.MarketId, Model.MarketKey);
    }

    // A wavy market of `count` refreshes `step` seconds apart.
    void Market(int count, double step = 5) {
        for (int i = 0; i < count; ++i) {
            const double wave = std::sin(i / 23.0) * 0.25 + std::sin(i / 7.0) * 0.06 + i * 0.0008;
            // Busier while the price moves fast, some quiet refreshes.
            const double busy = std::fabs(std::cos(i / 23.0)) * 12 + ((i * 7) % 5 == 0 ? 0 : 2);
            // Total lives in the fixture, so a second call goes on from the money already matched,
            // while the wave starts again at i = 0. The very first refresh adds 12, taking 1000 to
            // 1012 at a price of 2.6.
            Total += std::round(busy * 100) / 100;
            Snapshot(std::round((2.6 + wave) * 100) / 100, Total, step);
        }
    }
    double Total = 1000;

    TSelectionChartNewForm* Open(std::int64_t selection = 100) {
        TSelectionChartSession s;
        s.CurrencyCode = "GBP";
        s.CurrencySymbol = "\xC2\xA3";
        return OpenSelectionChart(nullptr, Model, Model.MarketId, selection, 0, s);
    }

    static void Save(QWidget& w, const std::string& name) {
        const QImage img = w.grab().toImage();
        ASSERT_TRUE(img.save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    }
};

}  // namespace torvex::test
