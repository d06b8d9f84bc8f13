/*
 * Runs the real main window over a fake exchange, with the market's texts held as strings in the
 * fixture. SetUp stores the options, makes the window, replaces the display's fetch functions with
 * ones that copy those strings, and logs in. Football writes a standard market into the strings. A
 * test calls ShowMarket first, then changes the strings and calls Refresh to have them fetched
 * again. The strings are shared with the fetch thread, so they are read and written under Lock.
 */
#pragma once

// The main window logged in to a scripted exchange whose market fetch is a
// stub: a football market of three selections, shown at the default size.
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "support/BetText.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frGrid.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace torvex::test {

// Spelled as its two UTF-8 bytes, so it does not depend on the encoding of the source file.
inline const std::string Pound = "\xC2\xA3";

// Puts CR LF between the lines and none after the last: "a" and "b" give "a\r\nb", and an empty
// list gives an empty string. The separator depends on the text so far, so an empty first line
// leaves no trace.
inline std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += (s.empty() ? "" : "\r\n") + l;
    return s;
}

class TStubMarketWindow : public ::testing::Test {
protected:
    TAppProfile Profile{"main-market"};
    TFakeExchange Exchange;
    std::unique_ptr<TMainForm> Form;
    std::vector<QString> Opened;

    // What the stubbed exchange answers; read on the fetch thread.
    std::mutex Lock;
    // Football fills the first three; OrderInfo is left to the test.
    std::string Selections, Market, Prices, OrderInfo;

    // Options of an earlier run, set before the window is made.
    virtual void BeforeWindow() {}

    void SetUp() override {
        // Runs before the three login options below are set, so an override cannot change those.
        BeforeWindow();
        AppOptions->UserName = "demo";
        AppOptions->Password = Exchange.Password;
        AppOptions->RememberPassword = true;
        AppOptions->Save();
        Form = std::make_unique<TMainForm>(nullptr, Exchange.Backend());
        Form->ConfirmClose = [] { return true; };
        Form->ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
        Form->OpenInBrowser = [this](const QUrl& url) { Opened.push_back(url.toString()); };
        Form->MarketMenu1->Model().SetMyMarketsPath(Profile.Dir + "/MyMarkets.dat");
        TMarketDisplay& d = Form->Desk().Display();
        // All three texts are copied under one lock, so a fetch cannot pair new selections with
        // old prices.
        const auto texts = [this](std::int64_t, std::int64_t, std::string& sel, std::string& mkt,
                                  std::string& prices) {
            std::scoped_lock l(Lock);
            sel = Selections;
            mkt = Market;
            prices = Prices;
            return true;
        };
        // Both fetches read the same strings and differ only in the flag.
        d.GetPrices = TMarketDisplay::PricesFromTexts(texts, false);
        d.GetPricesFull = TMarketDisplay::PricesFromTexts(texts, true);
        d.GetOrderInfo = [this](std::int64_t, std::string& text) {
            std::scoped_lock l(Lock);
            text = OrderInfo;
            return true;
        };
        // The strings are filled before the login, so no fetch after it finds them unset.
        Football();
        Form->resize(1016, 684);
        Form->show();
        Form->cmdLoginLogout->trigger();
        ASSERT_TRUE(WaitFor([&] { return Form->Session().SessionLoggedIn() && !Form->LoginBusy(); }));
    }
    void TearDown() override {
        if (Form) {
            EXPECT_TRUE(Form->close());
        }
        // The window must go here, while Lock and the strings still exist. They are declared after
        // Form, so member destruction alone would remove them first, under the fetch functions
        // that use them.
        Form.reset();
    }

    // `layTicks`: how many ticks the best lay is above the best back.
    void Football(int winners = 1, int layTicks = 1) {
        // A test may call this with the window open, while a fetch is reading.
        std::scoped_lock l(Lock);
        const char* names[] = {"Arsenal", "Chelsea", "The Draw"};
        const double backs[] = {2.1, 3.6, 3.4};
        std::vector<std::string> s, p;
        for (int i = 0; i < 3; ++i) {
            s.push_back(WriteSelectionLine({101 + i, 0, names[i], 0}));
            TPriceLine line;
            line.SelectionId = 101 + i;
            // One tick size serves the whole ladder, chosen by the best back: 0.02 for 2.1, 0.05
            // for 3.6 and 3.4.
            const double b = backs[i], tick = b < 3 ? 0.02 : 0.05;
            for (int k = 0; k < 3; ++k) {
                // Backs step down from the best and lays step up. For Arsenal with layTicks 1 the
                // backs are 2.1, 2.08, 2.06 and the lays 2.12, 2.14, 2.16; with layTicks 0 the
                // best lay equals the best back.
                line.Back[k] = {b - k * tick, 120.0 + 85 * k + 40 * i};
                line.Lay[k] = {b + (k + layTicks) * tick, 95.0 + 70 * k + 25 * i};
            }
            line.LastMatchedPrice = b;
            p.push_back(WritePriceLine(line));
        }
        Selections = Join(s);
        Prices = Join(p);
        TMarketRecord r;
        // The same id as in Descriptor(), so the record belongs to the market ShowMarket chooses.
        r.MarketId = 11000001;
        r.Status = "ACTIVE";
        r.NumberOfWinners = winners;
        r.Currency = "GBP";
        r.TotalMatched = 12345.67;
        Market = WriteMarketRecord(r);
    }

    static TBFMenuItem Descriptor() {
        TBFMenuItem d;
        d.MarketId = 11000001;
        d.MarketKey = 0;
        d.Name = "Arsenal v Chelsea - Match Odds";
        d.MarketType = mtOdds;
        d.StartTime = TDateTime::Encode(2026, 1, 2, 15, 0);
        d.ListedTime = TDateTime::Encode(2026, 1, 2, 15, 0);
        return d;
    }

    void ShowMarket() {
        Form->Desk().Display().ChooseMarket(Descriptor(), "Football - Arsenal v Chelsea - Match Odds");
        // Choosing only starts the fetch, so both the panels and the end of the fetch are awaited.
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(WaitFor([&] {
            return Form->MarketPanelsShown() && !Form->Desk().Display().MarketRefreshRunning();
        }));
        QApplication::processEvents();
    }
    void Refresh() {
        Form->Desk().Display().RefreshMarket(false, false);
        ASSERT_TRUE(WaitFor([&] { return !Form->Desk().Display().MarketRefreshRunning(); }));
    }
    TMarketView* View() { return Form->GridFrame()->Grid(); }
    void Render(const char* name) {
        // Lets pending layout and paint events run, so the picture shows the latest state.
        QApplication::processEvents();
        Form->grab().save(QString::fromStdString(RenderDir()) + "/" + name);
    }
};


}  // namespace torvex::test
