/*
 * Builds a whole desk in memory around one market with one selection and lets a test drive it step
 * by step. The constructor wires the event stub back to the guards and to plain counters, then
 * starts the request queue against an exchange that gives no answer. A test sets prices and bets,
 * lets the guards or commands send requests, picks those up with InFlight or Only, and ends them
 * through Complete, which runs the same callback as a real answer. Time comes from a manual clock,
 * and the destructor has to wind the threads down in a fixed order.
 */
#pragma once

// The desk's automation without a window or an exchange: a market model with
// one selection whose best prices the test sets, the trade book, the bet
// commands and the guards over a request desk whose exchange never answers.
// Requests stay in flight until the test completes them by hand, as the queue
// would: with a result text or an error.

#include "DeskEventsStub.h"

#include "core/desk/BetCommands.h"
#include "core/desk/Guards.h"
#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/TradeBook.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/SilentExchange.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torvex::test {

// Being inline, this gives every test source linked together the same dispatcher object, created
// on first use.
inline TQueueDispatcher& GuardsDispatcher() {
    static TQueueDispatcher* d = new TQueueDispatcher;  // a job thread may post after a test
    return *d;
}

class GuardsFixture : public ::testing::Test {
protected:
    static constexpr std::int64_t Market = 9001;
    static constexpr std::int64_t Key = 77;
    static constexpr std::int64_t Sel = 5001;

    // The parts are built in the order the fields are declared, not in the order written here.
    // Events exists before Guards, so its callbacks capture the fixture and reach Guards only when
    // called.
    GuardsFixture()
        : Options(std::make_shared<TRegistryStore>(TempDir("guards") + "/settings.reg"), nullptr),
          Desk(Options, Events), Book(Model, Desk, Options, Events), Commands(Model, Desk, Options, Events, Events, &Book),
          Guards(Model, Desk, Book, Options, Events) {
        SetUiDispatcher(&GuardsDispatcher());
        SetClock(ClockRef);
        // The options the guards depend on are pinned here, so a test states only what it changes.
        Options.WithdrawalBackBets = opt::wbReprice;
        Options.WithdrawalLayBets = opt::wbDoNothing;
        Options.StopLoss = true;
        Options.Safety = 2;
        Options.PlaceStopAt = 5;
        Options.TrailingSL = false;
        Options.AutoSLSmartBets = false;
        Options.ConfirmStopLoss = false;
        Model.MarketId = Market;
        Model.MarketKey = Key;
        Model.EventName = "14:30 Ascot";
        Model.WithdrawalSequenceNumber = 3;
        auto c = std::make_unique<TContender>();
        c->SelectionId = Sel;
        c->Name = "Lucky Star";
        Model.AddContender(std::move(c));
        Events.Delay = [this] { return Model.InplayDelay; };
        Events.FetchStarted = [this] { return FetchStart; };
        Events.OnOrderCallCompleted = [this] { ++ForcedRefreshes; };
        Events.OnBookChanged = [this] { ++PendingRefills; };
        // Each stop loss sent adds one entry, so the size of Beeps counts them. OnBeep runs after
        // the entry is added, which lets a test act in the middle of the guard's work.
        Events.OnStopLossSent = [this] {
            Beeps.push_back({2000, 25});
            if (OnBeep)
                OnBeep();
        };
        Events.OnShowError = [this](const std::string& e) { Errors.push_back(e); };
        Events.Uncertain = [this](TBookId pairId) { return Guards.CloseUncertain(pairId); };
        // Setting Model.MarketId to 0 is how a test takes the market off display.
        Events.OnDisplay = [this] { return Model.MarketId != 0; };
        Events.OnCloseMayHaveReached = [this](const TUncertainClose& u) {
            Guards.AddUncertainClose(u);
        };
        // The queue starts last, once the clock, the dispatcher, the model and the callbacks are
        // in place for its threads.
        const TQueueLogin login = DemoQueueLogin(Exchange.BaseUrl(), &Manager);
        Desk.StartQueue(login);
    }
    ~GuardsFixture() override {
        Desk.Queue()->Terminate();
        // The manual clock does not move by itself, so the shutdown limit has to be passed by hand
        // before the queue is stopped.
        ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
        Desk.StopQueue();
        Exchange.Release();
        // Workers and jobs may still read the clock or post to the dispatcher, so both stay set
        // until the last one has ended. The fields they use are destroyed only after this body.
        EXPECT_TRUE(WaitFor([] {
            return TTransQueueThread::RunningWorkers() == 0 && RunningJobCount() == 0;
        }));
        SetClock(nullptr);
        SetUiDispatcher(nullptr);
    }

    // The selection's best prices; 0 leaves a side empty.
    void Prices(double bestBack, double bestLay) {
        // Both sides are emptied first, so no level of an earlier call survives: Prices(3.0, 0)
        // leaves 100 to back at 3.0 and nothing to lay.
        TContender* c = Model.Contenders(0);
        c->ClearBack();
        c->ClearLay();
        if (bestBack > 0)
            c->SetBackPrice(bestBack, 100);
        if (bestLay > 0)
            c->SetLayPrice(bestLay, 100);
    }

    // One part of a bet of a pair.
    struct TPart {
        std::int64_t BetId;
        TBidType Side;
        double Price, Stake;
        bool Matched;
    };
    // A pair of the market made of bets, each of its parts; parts with the
    // same bet id make one bet.
    TTradingPair& AddPair(const std::vector<TPart>& parts, std::int64_t market = Market) {
        TTradingPair& pair = Book.TradingPairsOf(market).Add();
        for (const TPart& p : parts) {
            // The lookup is within one side. Parts {1, btBack, 3.0, 4, true} and {1, btBack, 3.0,
            // 6, false} become one back bet with a matched 4 and an unmatched 6; the same id on
            // the lay side would be a separate bet.
            TExistingBets& bets = pair.BetsOfSide(p.Side);
            TExistingBet* bet = bets.FindByBetRefId(p.BetId);
            if (!bet)
                bet = &bets.Add();
            TSingleBet& s = bet->SingleBets.Add();
            s.BetRefId = p.BetId;
            s.Matched = p.Matched;
            s.EventId = market;
            s.ContenderId = Sel;
            s.Odds = p.Price;
            s.Stake = p.Stake;
            s.BidType = p.Side;
        }
        return pair;
    }
    // Empties a market's pairs and pending bets the way the book frees them.
    void ClearBook(std::int64_t market = Market) {
        if (TTradingPairs* pairs = Book.FindTradingPairs(market))
            while (!pairs->Empty())
                Book.DeletePair(*pairs, pairs->Count() - 1);
        for (TPendingBet* p : Book.PendingBets(market))
            Book.DeletePendingBet(p->Id);
    }
    TPendingBet& AddPending(std::int64_t trigger, TBidType side, double price, double stake,
                            double triggerStake) {
        TPendingBet& p = Book.PendingBetsOf(Market).Add();
        p.EventId = Market;
        p.ContenderId = Sel;
        p.Odds = price;
        p.Stake = stake;
        p.BidType = side;
        p.FirstBetRef = trigger;
        p.FirstBetStake = triggerStake;
        // The trigger is on the opposite side: a pending lay waits for a back bet.
        p.FirstBetBidType = side == btBack ? btLay : btBack;
        return p;
    }

    // The pointers are borrowed from the desk and hold only while it keeps the requests.
    template <class TReq>
    std::vector<TReq*> InFlight() {
        std::vector<TReq*> out;
        for (const auto& r : Desk.InFlightRequests())
            if (auto* q = dynamic_cast<TReq*>(r.get()))
                out.push_back(q);
        return out;
    }
    // The one request of that kind in flight (fails the test otherwise).
    template <class TReq>
    TReq* Only() {
        auto all = InFlight<TReq>();
        EXPECT_EQ(all.size(), 1u);
        // The count check does not stop the test: with several requests the first is returned,
        // with none a null, which Complete then rejects.
        return all.empty() ? nullptr : all[0];
    }
    // Completes a request as the queue does: result text, then OnDone.
    void Complete(TRequest* request, const std::string& result,
                  std::exception_ptr error = nullptr) {
        // This copy keeps the request alive through OnDone, even if the desk drops its own
        // reference there. A request no longer in flight fails the test before its callback can
        // run twice.
        std::shared_ptr<TRequest> keep;
        for (const auto& r : Desk.InFlightRequests())
            if (r.get() == request)
                keep = r;
        ASSERT_TRUE(keep);
        static_cast<TTransReq&>(*keep).Result = result;
        keep->OnDone(*keep, error);
    }

    static std::string PlacedLine(std::int64_t id, double price, double stake, TBidType side) {
        return WritePlacedBetLine({.BetId = id, .SelectionId = Sel, .Price = price, .Stake = stake,
                                   .Side = side});
    }
    static std::string CancelResult(std::int64_t id, bool cancelled, double price, double stake,
                                    TBidType side) {
        TCancelResultLine c;
        c.BetId = id;
        c.Cancelled = cancelled;
        c.ResultText = cancelled ? "Cancelled" : "Not cancelled";
        c.Price = price;
        c.Stake = stake;
        c.Side = side;
        return WriteCancelResultLine(c);
    }
    static TOrderLine Order(const std::string& line) {
        TOrderLine o;
        EXPECT_TRUE(ParseOrderLine(line, o)) << line;
        return o;
    }
    // The exchange answered and said no, whereas ConnectionLost leaves open whether the request
    // arrived.
    static std::exception_ptr Refused() {
        return std::make_exception_ptr(EExchangeError("Bets refused", 113));
    }
    static std::exception_ptr ConnectionLost() {
        return std::make_exception_ptr(ETransportError("Connection lost"));
    }

    // A row of the bet lists as the bets refresh lists it.
    static TListedBet Row(TListedBetKind kind, std::int64_t id, double price, double stake,
                          TBidType side) {
        TListedBet r;
        r.Kind = kind;
        r.PriceText = FormatDecimal(price);
        // The two bytes are the pound sign in UTF-8; the price text carries no sign.
        r.StakeText = "\xC2\xA3" + FormatDecimal(stake);
        r.BetId = id;
        r.Side = side;
        r.SelectionId = Sel;
        return r;
    }

    // Null when the book has no pairs list for the market, so check it before use.
    TTradingPairs* Pairs() { return Book.FindTradingPairs(Market); }

    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TSilentExchange Exchange;
    TDataRequestManager Manager;
    TOptions Options;
    TMarketModel Model;
    TDeskEventsStub Events;
    TRequestDesk Desk;
    TTradeBook Book;
    TBetCommands Commands;
    TGuards Guards;

    // What the desk is told as the start of the fetch; a test sets it to place a fetch before or
    // after a bet.
    TDateTime FetchStart;
    std::vector<std::string> Errors;
    std::vector<std::pair<int, int>> Beeps;
    std::function<void()> OnBeep;
    int ForcedRefreshes = 0;
    int PendingRefills = 0;
};

}  // namespace torvex::test
