#pragma once

// The desk classes wired among themselves as the trading desk wires them,
// against a practice exchange and without a window: the market display's
// price refresh runs the stop loss, the bets refresh runs the trade book and
// then the guards, and every completion's forced refresh goes to the bets
// refresh. The test drives the refresh cycle by hand with Cycle().

#include "DeskEventsStub.h"
#include "core/desk/BetCommands.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/Guards.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/TradeBook.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/TransQueueUnit.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeServer.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace torvex::test {

// The queue's time-out for calls other than placing and changing bets, short
// so that a test can outwait it.
constexpr int RigQueueCallTimeoutMs = 3000;

inline QJsonDocument RigJson(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

inline double RigNumber(const QJsonValue& v) {
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

class DeskRig : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        SetClock(ClockRef);
        Server = std::make_unique<TPracticeServer>();
        // Books stay exactly as the test sets them.
        Server->Control("config", "{\"life\":false,\"flow\":false}");
        TEndpoints e = Saved;
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server->BaseUrl();
        ExchangeSetEndpoints(e);
        double minStake = 0;
        std::string code;
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, code, Symbol));
        for (auto m : RigJson(Server->Control("markets")).array()) {
            const auto market = m.toObject();
            if (market["status"].toInt() != 2 || market["startTime"].toString() < "2026-01-01T12:30")
                continue;
            Market.MarketId = market["id"].toInteger();
            Market.MarketKey = 1;
            Market.Name = market["name"].toString().toStdString();
            Market.MarketType = mtOdds;
            Selection = market["selections"].toArray()[0].toObject()["id"].toInteger();
            break;
        }
        ASSERT_NE(Selection, 0);
        Book({{"3", "100"}}, {{"3.05", "100"}});

        Options.ManualConfirm = false;
        Options.ManualBackStake = 10;
        Options.ManualLayStake = 10;
        Options.ManualTrading = true;
        Options.ManualOffset = 1;
        Options.ManualSmartBets = false;
        Options.PlaceBetsConsecutively = false;
        Options.ConfirmStopLoss = false;
        Options.StopLoss = false;
        Options.Safety = 2;
        Options.PlaceStopAt = 5;
        Wire();
        TQueueLogin login = DemoQueueLogin(Server->BaseUrl(), &Manager);
        login.Endpoints->CallTimeoutMs = RigQueueCallTimeoutMs;
        Desk.StartQueue(login);

        Display.LoggedIn = true;
        Display.CurrencySymbol = Symbol;
        Display.ChooseMarket(Market, "Practice / " + Market.Name);
        Settle();
        ASSERT_TRUE(Model.FindContender(Selection, 0));
    }
    void TearDown() override {
        Desk.StopQueue();
        WaitFor([] { return RunningJobCount() == 0 && TTransQueueThread::RunningWorkers() == 0; },
                20000);
        if (Server)
            ExchangeLogout();
        ExchangeSetEndpoints(Saved);
        SetClock(nullptr);
    }

    // As the trading desk connects the desk classes.
    void Wire() {
        Desk.InplayDelay = [this] { return Model.InplayDelay; };
        Desk.FindResetCount = [this](std::int64_t id, int& count) {
            TContender* c = Model.FindContender(id, 0);
            if (c)
                count = c->ResetCount;
            return c != nullptr;
        };
        Events.OnOrderCallCompleted = [this] { Bets.RefreshBets(true); };
        Events.OnBetsWanted = [this] { Bets.RefreshBets(true); };
        Events.OnFillOrKillPlaced = [this](std::int64_t key, std::int64_t id, TDateTime at, std::int64_t bet) {
            Guards.StartFillOrKillWatch(key, id, at, bet);
        };
        Events.FetchStarted = [this] { return Bets.BetsRefreshTime(); };
        Events.OnShowError = [this](const std::string& e) { Errors.push_back(e); };
        Events.Uncertain = [this](TBookId pairId) { return Guards.CloseUncertain(pairId); };
        Events.OnCloseMayHaveReached = [this](const TUncertainClose& u) { Guards.AddUncertainClose(u); };
        Events.OnDisplay = [this] { return Model.MarketId != 0; };
        Events.CloseTrade = [](TCloseTradeConfirm&) { return true; };
        Events.OnStopLossSent = [this] { ++Beeps; };
        Bets.CurrencySymbol = Symbol;
        Bets.FollowDisplay(Display);
        Bets.FillOrKillLeft = [this](std::int64_t id, double& s) {
            return Guards.FillOrKillLeft(id, s);
        };
        Bets.OnBetsFetched = [this](bool applied) {
            // The trade book's grace for bets gone from the lists counts
            // fetches: lists that stay the same must still be looked at.
            if (!applied)
                TradeBook.ReconcilePairs(Bets.Cache().MarketId, Bets.LastUnmatchedApplied(),
                                         Bets.LastMatchedApplied());
            Guards.AfterBetsRefresh(Bets.Cache().MarketKey, Bets.Cache().MarketId,
                                    Bets.Listed(TBetList::Unmatched), Bets.Listed(TBetList::Matched),
                                    applied);
        };
        Display.OnMarketApplied = [this] {
            Bets.RefreshBets(true);
            Guards.CheckStopLoss();
        };
    }

    // Waits until nothing runs: fetches, requests, and the refreshes they force.
    void Settle() {
        ASSERT_TRUE(WaitFor(
            [this] {
                return !Display.MarketRefreshRunning() && !Bets.BetsRefreshRunning() &&
                       Desk.InFlightRequests().empty() && RunningJobCount() == 0;
            },
            30000))
            << "prices " << Display.MarketRefreshRunning() << ", bets "
            << Bets.BetsRefreshRunning() << ", requests " << Desk.InFlightRequests().size()
            << ", jobs " << RunningJobCount();
    }
    // One tick of the window's refresh timer a second later: prices (and the
    // stop loss), then the bets (and the book and the guards).
    void Cycle() {
        ClockRef->Advance(1);
        Display.RefreshMarket(false, false);
        Settle();
        // A bets refresh forced while one ran was dropped: ask again.
        Bets.RefreshBets(true);
        Settle();
    }

    void Book(const std::vector<std::pair<const char*, const char*>>& toBack,
              const std::vector<std::pair<const char*, const char*>>& toLay) {
        auto side = [](const std::vector<std::pair<const char*, const char*>>& levels) {
            std::string s = "[";
            for (const auto& [price, stake] : levels)
                s += std::string(s.size() > 1 ? "," : "") + "[\"" + price + "\",\"" + stake + "\"]";
            return s + "]";
        };
        Server->Control("selection/book", "{\"selectionId\":" + std::to_string(Selection) +
                                              ",\"toBack\":" + side(toBack) +
                                              ",\"toLay\":" + side(toLay) + "}");
    }
    void Money(int polarity, const char* price, const char* stake) {
        Server->Control("selection/money", "{\"selectionId\":" + std::to_string(Selection) +
                                               ",\"polarity\":" + std::to_string(polarity) +
                                               ",\"price\":\"" + price + "\",\"stake\":\"" +
                                               stake + "\"}");
    }
    void Fault(const std::string& operation, const std::string& kind, const std::string& more = "") {
        Server->Control("faults/add", "{\"operation\":\"" + operation + "\",\"kind\":\"" + kind +
                                          "\"" + more + "}");
    }

    struct TPracticeOrder {
        std::int64_t Id = 0;
        std::int64_t Sequence = 0;
        int Polarity = 0;
        double Price = 0, Unmatched = 0, Matched = 0, Cancelled = 0;
    };
    std::vector<TPracticeOrder> Orders() {
        std::vector<TPracticeOrder> out;
        for (auto v : RigJson(Server->Control("orders", "{\"user\":\"demo\"}")).array()) {
            const auto o = v.toObject();
            out.push_back({o["id"].toInteger(), o["sequenceNumber"].toInteger(),
                           o["polarity"].toInt(), RigNumber(o["price"]), RigNumber(o["unmatched"]),
                           RigNumber(o["matched"]), RigNumber(o["cancelled"])});
        }
        return out;
    }
    // Orders of one side at one price.
    std::vector<TPracticeOrder> OrdersAt(int polarity, double price) {
        std::vector<TPracticeOrder> out;
        for (const TPracticeOrder& o : Orders())
            if (o.Polarity == polarity && std::abs(o.Price - price) < 0.001)
                out.push_back(o);
        return out;
    }
    int Row() { return Model.IndexOfContender(Model.FindContender(Selection, 0)); }
    TTradingPairs* Pairs() { return TradeBook.FindTradingPairs(Market.MarketId); }

    // Each rig an hour after the last: the shared clients' request accounting
    // outlives a test, and seconds counted twice would hold calls back.
    static TDateTime NextStart() {
        static int rigs = 0;
        return TDateTime::Encode(2026, 1, 1, 13) + SecondsToDays(3600.0 * rigs++);
    }
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>(NextStart());
    std::unique_ptr<TPracticeServer> Server;
    TEndpoints Saved = ExchangeEndpoints();
    TDataRequestManager Manager;
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("deskrig") + "/s.reg")};
    TMarketModel Model;
    TDeskEventsStub Events;
    TRequestDesk Desk{&Options};
    TTradeBook TradeBook{Model, Desk, Options, Events};
    TBetCommands Commands{Model, Desk, Options, Events, Events, &TradeBook};
    TGuards Guards{Model, Desk, TradeBook, Options, Events};
    TMarketDisplay Display{Model};
    TBetsRefresh Bets{Model, &Options, &TradeBook};
    TBFMenuItem Market;
    std::string Symbol;
    std::int64_t Selection = 0;
    std::vector<std::string> Errors;
    int Beeps = 0;
};

}  // namespace torvex::test
