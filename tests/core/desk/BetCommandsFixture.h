/*
 * Runs TBetCommands against a real market model, options and request desk, and keeps everything it
 * reports for a test to check. A test adds rows, calls StartQueue if requests have to go out, and
 * gives commands; the outcomes arrive in TRecordingBook and in the callbacks set on the events
 * stub, which fill the fixture's lists and counters. The UI dispatcher and the clock are set for
 * the whole process, so the destructor first stops the queue and waits for its threads, and only
 * then clears them.
 */
#pragma once

// A desk with bet commands and no window: a market model with rows, a
// request desk, a trade book that records what it is told, and the window's
// answers (errors, refreshes, confirmations) collected for the test.

#include "DeskEventsStub.h"
#include "core/desk/BetCommands.h"
#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "core/trading/BetUtils.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace torvex::test {

// The Record and Apply calls are only noted, in the order they come. The Find and Delete calls
// answer from PendingBets and Pairs, which the test fills itself.
class TRecordingBook : public ITradeBook {
public:
    struct TPlaced {
        std::string Result;
        bool Consecutive = false;
    };
    struct TPendingCall {
        std::string PendingLine;
        TPlacedBetLine Trigger;
    };
    struct TAmendCall {
        std::int64_t MarketId = 0;
        std::string AmendLine, Result;
    };
    std::vector<TPlaced> Placed;
    std::vector<TPendingCall> PendingCalls;
    std::vector<std::string> CancelResults;
    std::vector<TAmendCall> Amends;
    std::vector<std::unique_ptr<TPendingBet>> PendingBets;

    void RecordPlacedBets(const TPlaceBetsReq& r, bool consecutive) override {
        Placed.push_back({r.Result, consecutive});
    }
    // Nothing is added to PendingBets here, so FindPendingBet does not find a bet merely because
    // it was recorded.
    void RecordPendingBet(const TPlaceBetsReq&, const std::string& line,
                          const TPlacedBetLine& trigger) override {
        PendingCalls.push_back({line, trigger});
    }
    void ApplyCancelResults(std::int64_t, const std::string& text, bool) override {
        CancelResults.push_back(text);
    }
    void ApplyAmendResult(std::int64_t marketId, const std::string& line,
                          const std::string& result) override {
        Amends.push_back({marketId, line, result});
    }
    // The book keeps ownership; the pointer is good until DeletePendingBet erases that bet. An
    // unknown id gives null.
    TPendingBet* FindPendingBet(TBookId id) override {
        auto it = std::find_if(PendingBets.begin(), PendingBets.end(),
                               [id](const auto& p) { return p->Id == id; });
        return it == PendingBets.end() ? nullptr : it->get();
    }
    bool DeletePendingBet(TBookId id) override {
        auto it = std::find_if(PendingBets.begin(), PendingBets.end(),
                               [id](const auto& p) { return p->Id == id; });
        if (it == PendingBets.end())
            return false;
        PendingBets.erase(it);
        return true;
    }
    // The pairs of Pairs.MarketId.
    TTradingPairs Pairs;
    // Holds the pairs of a single market, so any other market id gives null even if the pair id
    // exists.
    TTradingPair* FindPair(std::int64_t marketId, TBookId id) override {
        return marketId == Pairs.MarketId ? Pairs.FindById(id) : nullptr;
    }
};

// One for the whole run, never destroyed: a job thread may still be inside
// Post when a test ends.
inline TQueueDispatcher& BetCommandsDispatcher() {
    // A local static in an inline function is one object for the whole program, built on first
    // use.
    static TQueueDispatcher* d = new TQueueDispatcher;
    return *d;
}

class BetCommandsFixture : public ::testing::Test {
protected:
    BetCommandsFixture()
        : Options(std::make_shared<TRegistryStore>(TempDir("betcmds") + "/settings.reg"), nullptr),
          Desk(Options, Events), Commands(Model, Desk, Options, Events, Events, &Book) {
        // Set before a test can start the queue, so work posted from other threads has somewhere
        // to go and time is under the test's control.
        SetUiDispatcher(&BetCommandsDispatcher());
        SetClock(ClockRef);
        Options.ManualConfirm = false;
        Options.WithdrawalBackBets = opt::wbReprice;
        Options.WithdrawalLayBets = opt::wbDoNothing;
        Model.MarketId = 11000001;
        Model.MarketKey = 0;
        Model.EventName = "14:30 Ascot";
        // The delay is read from the model at each call, so a test can change InplayDelay after
        // setup.
        Events.Delay = [this] { return Model.InplayDelay; };
        // For an unknown selection this returns false and leaves count as it was.
        Events.Reset = [this](std::int64_t id, int& count) {
            TContender* c = Model.FindContender(id, 0);
            if (!c)
                return false;
            count = c->ResetCount;
            return true;
        };
        Events.OnShowError = [this](const std::string& e) { Errors.push_back(e); };
        // A bet call back: a forced bets fetch and the ladders; a book change:
        // the pending list and the trading bets.
        Events.OnOrderCallCompleted = [this] {
            ++BetsRefreshes;
            ++LadderRefreshes;
        };
        // Raises only the bets counter, while a completed order call raises the ladder counter
        // too, so a test can tell the two apart.
        Events.OnBetsWanted = [this] { ++BetsRefreshes; };
        Events.OnBookChanged = [this] {
            ++PendingRefills;
            ++TradingRefreshes;
        };
        Events.OnDisplay = [this] { return Model.MarketId != 0; };
        Events.OnFillOrKillPlaced = [this](std::int64_t, std::int64_t, TDateTime, std::int64_t betId) {
            FoKWatches.push_back(betId);
        };
        // The copy is stored before EditSingle runs: Singles shows what was asked, while the
        // caller gets the edited values and ConfirmAnswer. The dual confirmation works the same
        // way.
        Events.Single = [this](TSingleConfirm& s) {
            Singles.push_back(s);
            if (EditSingle)
                EditSingle(s);
            return ConfirmAnswer;
        };
        Events.Dual = [this](TDualConfirm& d) {
            Duals.push_back(d);
            if (EditDual)
                EditDual(d);
            return ConfirmAnswer;
        };
    }
    ~BetCommandsFixture() override {
        Desk.StopQueue();
        // Workers and jobs may still use the members, so they must be gone before those are
        // destroyed. A timeout is reported as a failure, but the teardown goes on.
        EXPECT_TRUE(WaitFor([] {
            return TTransQueueThread::RunningWorkers() == 0 && RunningJobCount() == 0;
        }));
        SetClock(nullptr);
        SetUiDispatcher(nullptr);
    }

    // The login points to Manager, which is declared above Desk and so outlives it.
    void StartQueue(const std::string& url) {
        const TQueueLogin login = DemoQueueLogin(url, &Manager);
        Desk.StartQueue(login);
    }

    // The model takes over the contender; the result is the index of the new last row.
    int AddRow(std::int64_t selectionId, const std::string& name, std::int64_t asianLineId = 0) {
        auto c = std::make_unique<TContender>();
        c->SelectionId = selectionId;
        c->Name = name;
        c->SetAsianLineId(asianLineId);
        Model.AddContender(std::move(c));
        return Model.ContenderCount() - 1;
    }

    // Also true before anything was sent, so it tells something only after a command has issued a
    // request.
    bool AllDone() { return Desk.InFlightRequests().empty(); }

    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TDataRequestManager Manager;
    // The order of these members matters: Commands refers to the model, desk, options, events and
    // book, so it comes after them and is destroyed first.
    TOptions Options;
    TMarketModel Model;
    TDeskEventsStub Events;
    TRequestDesk Desk;
    TRecordingBook Book;
    TBetCommands Commands;

    std::vector<std::string> Errors;
    int BetsRefreshes = 0, LadderRefreshes = 0, PendingRefills = 0, TradingRefreshes = 0;
    std::vector<std::int64_t> FoKWatches;
    std::vector<TSingleConfirm> Singles;
    std::vector<TDualConfirm> Duals;
    bool ConfirmAnswer = true;
    std::function<void(TSingleConfirm&)> EditSingle;
    std::function<void(TDualConfirm&)> EditDual;
};

// A line that does not parse fails the test but does not stop it, and the order is returned as the
// parser left it.
inline TOrderLine ReadOrder(const std::string& line) {
    TOrderLine o;
    EXPECT_TRUE(ParseOrderLine(line, o)) << line;
    return o;
}

}  // namespace torvex::test
