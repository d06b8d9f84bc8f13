// A trader's click to the exchange: the time from a left press and release
// on the grid's best back price (the main window logged in, "Confirm" off,
// "Swap" on so that every bet is a lay that rests below the best lay price)
// to the PlaceOrdersNoReceipt arriving at the (in-process) practice exchange,
// beside a bare keep-alive POST of the same bytes over libcurl. The window
// settles between clicks (the bets refresh that each completion starts has
// run) and then idles for a moment, as between a trader's clicks.
//
// A send after a pause costs several times one made back to back (caches and
// idle cores go cold), so the click case also times a bare POST made in the
// same conditions, between its clicks: "bare_median_us" is the like-for-like
// figure, BM_BarePostToArrival (back to back) the transport's floor.
//
// The cases run in the order given: --order=click,bare (the default) or
// --order=bare,click.
#include "BenchLimits.h"
#include "PracticeBench.h"
#include "SteadyAllocator.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/AppFixture.h"
#include "gui/app/fmMain.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frGrid.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <stdexcept>

using namespace torvex;
using namespace torvex::bench;

namespace {

constexpr int kIterations = 500;
constexpr int kBestBack = 4;
constexpr int kIdleMs = 20;

// The window logged in to the exchange with its first market on display.
struct TWindowSide {
    test::TAppProfile Profile{"bench-click"};
    std::unique_ptr<TMainForm> Form;
    int Row = -1;

    explicit TWindowSide(TExchangeSide& ex) {
        TOptions& o = *AppOptions;
        o.ApiUrl0 = o.ApiUrl1 = o.WebUrl = o.DataUrl = ex.Url();
        o.UserName = o.Password = "bench";
        o.RememberPassword = true;
        // No price refresh of its own between the clicks.
        o.ManualTimeInterval = 3600;
        o.ManualConfirm = false;
        o.ManualSwap = true;
        o.ManualTrading = false;
        o.FillOrKill = false;
        o.Save();
        Form = std::make_unique<TMainForm>();
        Form->ConfirmClose = [] { return true; };
        Form->ShowErrorBox = [](const std::string& text) { throw std::runtime_error("error shown: " + text); };
        Form->resize(1016, 684);
        Form->show();
        Form->cmdLoginLogout->trigger();
        if (!test::WaitFor([&] { return !Form->LoginBusy(); }, 20000) || !Form->Session().SessionLoggedIn())
            throw std::runtime_error("the window did not log in");
        TBFMenuItem m;
        m.MarketId = ex.Market;
        m.Name = "Bench market";
        Form->Desk().Display().ChooseMarket(m, "Bench market");
        TMarketModel& model = Form->Desk().Model();
        if (!test::WaitFor(
                [&] {
                    if (!Form->MarketPanelsShown() || model.ContenderCount() == 0)
                        return false;
                    Row = model.IndexOfContender(model.FindContender(ex.Selection, 0));
                    return Row >= 0 && Grid().GetPrice(kBestBack, Row) > 1;
                },
                20000))
            throw std::runtime_error("the market did not show a back price");
        Settle();
    }
    ~TWindowSide() {
        Form->close();
        Form.reset();
    }

    TMarketView& Grid() { return *Form->GridFrame()->Grid(); }

    // No request in flight, no bets refresh or other job running.
    void Settle() {
        TTradingDesk& desk = Form->Desk();
        test::WaitFor(
            [&] {
                return desk.Requests().InFlightRequests().empty() && !desk.Bets().BetsRefreshRunning() &&
                       RunningJobCount() == 0;
            },
            20000);
        QApplication::processEvents();
    }

    // Serves the window's events for a while, as between a trader's clicks.
    static void Idle() {
        const auto end = SteadyClock::now() + std::chrono::milliseconds(kIdleMs);
        while (SteadyClock::now() < end) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A press and release on the best back price; the time to the arrival.
    double ClickOnce(TExchangeSide& ex) {
        const TGridColumns cols = Grid().GetColumnBounds();
        const auto& c = cols[kBestBack];
        const QPoint at(c.Left + c.Width / 2 - Grid().HorzOffset(),
                        Row * TMarketView::RowHeight + TMarketView::RowHeight / 2 - Grid().VertOffset());
        ex.ArrivedNs = 0;
        const auto start = SteadyClock::now();
        QTest::mousePress(Grid().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Grid().viewport(), Qt::LeftButton, {}, at);
        if (!test::WaitFor([&] { return ex.ArrivedNs.load() != 0; }, 20000))
            throw std::runtime_error("the click's bet never arrived");
        const double seconds = SecondsSince(start, ex.ArrivedNs.load());
        Settle();
        return seconds;
    }
};

void BM_ClickToArrival(benchmark::State& state) {
    TExchangeSide ex;
    TWindowSide window(ex);
    window.ClickOnce(ex);  // the queue's first call opens its connection
    TBarePoster poster(ex);
    std::vector<double> bare;
    {
        TTimes times(state);
        for (auto _ : state) {
            window.Idle();
            times.Add(window.ClickOnce(ex));
            window.Idle();
            bare.push_back(poster.Post(true));
            window.Settle();
        }
    }
    std::sort(bare.begin(), bare.end());
    state.counters["bare_median_us"] = bare[bare.size() / 2] * 1e6;
    state.counters["bare_p90_us"] = bare[bare.size() * 9 / 10] * 1e6;
    state.counters["ratio"] = state.counters["median_us"] / state.counters["bare_median_us"];
}

// The bytes of a click's request, sent bare.
void BM_BarePostToArrival(benchmark::State& state) {
    TExchangeSide ex;
    {
        TWindowSide window(ex);
        window.ClickOnce(ex);
    }
    BarePostTimes(state, ex, true);
}

}  // namespace

int main(int argc, char** argv) {
    SteadyAllocator();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    bool bareFirst = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--order=bare,click") == 0 || std::strcmp(argv[i], "--order=click,bare") == 0) {
            bareFirst = std::strcmp(argv[i], "--order=bare,click") == 0;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    auto click = [] {
        benchmark::RegisterBenchmark("BM_ClickToArrival", BM_ClickToArrival)
            ->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);
    };
    auto bare = [] {
        benchmark::RegisterBenchmark("BM_BarePostToArrival", BM_BarePostToArrival)
            ->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);
    };
    if (bareFirst) {
        bare();
        click();
    } else {
        click();
        bare();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
