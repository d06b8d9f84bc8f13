// torvex-day: a whole trading day of the real trading desk against a practice
// exchange it starts itself, on a clock it drives (the client's and the
// exchange's move together, a second at a time), with a seeded script of a
// trader's gestures and faults sprinkled among them. At the end it reconciles
// the client's picture with the exchange's books and prints a summary; the
// exit code is non-zero when they disagree.

#include "day/HeadlessViews.h"
#include "day/Reconcile.h"

#include "core/desk/TradingDesk.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/MemoryVault.h"
#include "support/PracticeControl.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

using namespace torvex;
using namespace torvex::day;
using torvex::test::TPracticeControl;
using torvex::test::TPracticeFault;
using torvex::test::TPracticeMarket;
using torvex::test::TPracticeServer;

namespace {

// The defaults are a six-hour day with faults and no limit on real time; main overwrites them from
// the command line and turns away a day of zero or negative length.
struct TArgs {
    unsigned Seed = 1;
    double Hours = 6;  // from 12:00 on the exchange's day
    double MinutesWall = 0;  // 0: no budget
    bool Faults = true;
    bool Verbose = false;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: torvex-day [--seed N] [--hours H | --until hh:mm] [--minutes-wall M]\n"
                 "                  [--faults on|off] [--verbose]\n");
    // 2 marks a bad command line, apart from the 1 of a day that did not reconcile or that ended
    // in an exception.
    return 2;
}

using Steady = std::chrono::steady_clock;

// Real time, which runs on whatever the manual clock says. The waits and the wall budget are
// measured with it because the day's clock stands still while the UI thread waits.
double SecondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// Holds both sides of the day: the practice exchange, the desk with its headless views, and the
// record that collects what each of them says. Run drives it on one thread, a second at a time;
// the desk's jobs work on others and hand their results back through ProcessUiCalls.
class TDay final {
public:
    TDay(const TArgs& args, const std::string& dir)
        : Args(args),
          Rng(args.Seed),
          Options(std::make_shared<TRegistryStore>(dir + "/settings.reg"),
                  std::make_shared<torvex::test::TMemoryVault>()) {}

    int Run();

private:
    TArgs Args;
    // One generator feeds both gestures and faults, so an added or dropped draw changes the rest
    // of the script for a given seed. Which draws are made also depends on what the desk shows at
    // that moment.
    std::mt19937_64 Rng;
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 1, 12));
    // Members are destroyed in reverse order, so Desk goes before Views, Options, Control and
    // Server. Keep Desk declared after them: if Run ends early by an exception, the desk is still
    // taken down while the things it refers to exist.
    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TPracticeControl> Control;
    TOptions Options;
    THeadlessViews Views;
    std::unique_ptr<TTradingDesk> Desk;
    TDayRecord Record;
    // The exchange's clock in Unix milliseconds, as its last advance answered. Say, the choice of
    // a market and the gesture times read it; it is 0 until the first Second.
    std::int64_t ExchangeMs = 0;
    // Where the next ReadLog goes on in the exchange's log, so that an entry is not counted twice.
    std::int64_t LogMark = 0;
    // Counted down by Step while logged out. LogoutForAWhile sets it to 5 to 90; at 0 the login is
    // due and waits for the desk to be idle; -1 means that no countdown is pending.
    int ReloginIn = -1;
    // The markets whose picture the client is asked for, one a second in turn.
    std::size_t PictureTurn = 0;
    bool PictureRunning = false;  // seconds until the trader logs in again; -1 logged in or logging in
    std::size_t ErrorsSeen = 0;

    // Both ends are included, so an index into n items is drawn from 0 to n - 1. lo must not
    // exceed hi, which is why callers turn away empty lists before they draw.
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(Rng) < p; }
    void Say(const char* what, const std::string& detail = {});

    bool Idle() const;
    void Pump(int capMs);
    void Second(bool picture = false);
    void Step();
    void CollectBets();
    void Placed(const TRequest& request);
    void TakePicture();
    void ReadLog();

    // The script's gestures.
    void SetTradingOptions();
    bool ChooseMarket();
    void GridClick();
    void LadderClick();
    void LadderMove();
    void GreenUp();
    void CloseTrade();
    void CancelSome();
    void MultiBet();
    void InjectFault();
    void LogoutForAWhile();

    void WindDown();
};

void TDay::Say(const char* what, const std::string& detail) {
    if (!Args.Verbose)
        return;
    // Seconds since midnight UTC. For example 45296 prints as 12:34:56: 45296 / 3600 is 12, 45296
    // / 60 % 60 is 754 % 60 = 34, and 45296 % 60 is 56.
    const std::int64_t s = (ExchangeMs / 1000) % 86400;
    std::printf("%02lld:%02lld:%02lld %s %s\n", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), what, detail.c_str());
}

// Nothing of the desk runs (the picture's job aside).
bool TDay::Idle() const {
    // The picture's job is in RunningJobCount but is not the desk's, so one job is allowed for
    // while it runs. Without that, a slow picture would keep Pump waiting until its cap and hold
    // up a login in Step.
    return !Desk->Display().MarketRefreshRunning() && !Desk->Bets().BetsRefreshRunning() &&
           !Desk->Bets().BalanceRefreshRunning() && Desk->Requests().InFlightRequests().empty() &&
           RunningJobCount() == (PictureRunning ? 1 : 0) && !Desk->LoginBusy();
}

// Serves the UI thread until the desk has nothing running, or for `capMs` of
// real time: a call held by a fault lets the day go on meanwhile.
void TDay::Pump(int capMs) {
    const auto start = Steady::now();
    for (;;) {
        // Finished jobs deliver their results here, so calls are served before Idle is asked;
        // otherwise work that is already done would still look like it was running.
        ProcessUiCalls();
        if (Idle() || SecondsSince(start) * 1000 > capMs)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// One second of the day: the client's clock in quarters (the fill-or-kill
// timer's period), the exchange's clock, then the window's timers.
void TDay::Second(bool picture) {
    for (int q = 0; q < 4; ++q) {
        ClockRef->AdvanceMs(250);
        // Ticked after each 250 ms step, so the desk sees four ticks at four different times in a
        // second, and none while logged out.
        if (Desk->LoggedIn())
            Desk->FillOrKillTick();
        ProcessUiCalls();
        // Early in the second: the order poll's pacing (half a second) is
        // over before the desk's own poll at its end.
        if (q == 0 && picture) {
            TakePicture();
            const auto start = Steady::now();
            // The wait is in real time, at most 2 seconds, with the client's clock held at the
            // first quarter. A picture that takes longer is left running; PictureRunning then
            // keeps TakePicture from starting a second one.
            while (PictureRunning && SecondsSince(start) < 2) {
                ProcessUiCalls();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
    }
    // The exchange was started with a manual clock, so this call is what moves it on. Its time is
    // taken from the answer rather than counted here, which keeps ExchangeMs equal to the
    // exchange's own.
    const QJsonObject clock =
        QJsonDocument::fromJson(QByteArray::fromStdString(Server->Control("clock/advance", "{\"seconds\":1}")))
            .object();
    ExchangeMs = clock["unixMs"].toInteger();
    if (Views.StartTimeTimer)
        Desk->StartTimeTick();
    if (Views.RefreshDue && Clock().Now() >= *Views.RefreshDue) {
        // Cleared before the tick, so that a new due time set during the tick is kept. Clearing it
        // afterwards would erase that time and the refreshing would stop.
        Views.RefreshDue.reset();
        Desk->RefreshTimerTick();
    }
}

// Run calls this after each second's Pump, because the cache holds one market at a time and a
// market switch replaces it. emplace keeps the first market noted for a bet id, and a record
// without an id is skipped.
void TDay::CollectBets() {
    const auto& cache = Desk->Bets().Cache();
    if (!cache.Valid)
        return;
    for (const auto* list : {&cache.Unmatched, &cache.Matched})
        for (const TBetRecord& r : *list)
            if (r.BetId)
                Record.SeenBets.emplace(r.BetId, cache.MarketId);
}

// The client's own record of what it placed: the bet ids of each placement's
// answer, as the request is done.
void TDay::Placed(const TRequest& request) {
    const auto* place = dynamic_cast<const TPlaceReq*>(&request);
    if (!place)
        return;
    // Counted before the answer is read, so a placement whose answer was lost or unreadable still
    // counts as a request, though it adds no bet ids.
    ++Record.PlacementRequests;
    ForEachLine(place->Result, [&](std::string_view line) {
        TPlacedBetLine placed;
        if (ParsePlacedBetLine(line, placed) && placed.BetId)
            Record.PlacedBets.emplace(placed.BetId, place->MarketKey2);
    });
}

// The client's picture of one market it has bets in, in turn, read from its
// order poll on a job thread.
void TDay::TakePicture() {
    // One picture at a time: the flag is set here on the UI thread and cleared there by the
    // completion, so it needs no lock.
    if (PictureRunning || !Desk->LoggedIn())
        return;
    std::set<std::int64_t> markets;
    for (const auto& [bet, market] : Record.SeenBets)
        markets.insert(market);
    for (const auto& [bet, market] : Record.PlacedBets)
        markets.insert(market);
    if (const auto& shown = Desk->Display().DisplayedMarket())
        markets.insert(shown->MarketId);
    if (markets.empty())
        return;
    // The set is sorted by market id and the turn walks round it: with three markets, turns 0, 1,
    // 2, 3 take the first, second, third and first again. The set is built anew each time, so a
    // market added in between may shift whose turn comes next.
    auto it = markets.begin();
    std::advance(it, static_cast<long>(PictureTurn++ % markets.size()));
    const std::int64_t market = *it;
    // Shared between the two lambdas: the job fills them on its thread and the completion reads
    // them afterwards. The job itself captures nothing of this object, so Record is touched on the
    // UI thread alone.
    auto picture = std::make_shared<TDayRecord::TPicture>();
    auto ok = std::make_shared<bool>(false);
    PictureRunning = true;
    RunJob(
        [market, picture, ok] {
            std::string matched, unmatched;
            // Forced: the poll's pacing would hold the call lock, and the desk's refresh behind it.
            *ok = ExchangeGetBets(1, market, true, matched, unmatched);
            picture->Matched = ParseBetRecords(matched);
            picture->Unmatched = ParseBetRecords(unmatched);
        },
        [this, market, picture, ok](const std::string&) {
            // Cleared whether or not the call succeeded, or no further picture would ever be
            // taken. A failed call leaves the market's earlier picture in the record.
            PictureRunning = false;
            if (*ok)
                Record.TakePicture(market, *picture);
        });
}

void TDay::ReadLog() {
    const auto log = Control->Log(LogMark);
    LogMark = log.Next;
    Record.AddLog(log.Entries);
}

void TDay::SetTradingOptions() {
    Options.ManualTrading = Chance(0.5);
    Options.ManualOffset = Uniform(1, 4);
    Options.PlaceBetsConsecutively = Chance(0.5);
    // Depends on the line above, and the trailing stop on this one: a stop comes only with manual
    // trading, a trailing one only with a stop. That makes a stop in 0.5 * 0.4 = 20% of draws and
    // a trailing one in 10%. Because && stops early, fewer random numbers are used when trading is
    // off.
    Options.StopLoss = Options.ManualTrading && Chance(0.4);
    Options.TrailingSL = Options.StopLoss && Chance(0.5);
    Options.Safety = Uniform(1, 3);
    Options.PlaceStopAt = Uniform(2, 6);
    Options.FillOrKill = Chance(0.2);
    Options.FillOrKillDelay = Uniform(3, 10);
    Options.ManualBackStake = Uniform(2, 10);
    Options.ManualLayStake = Uniform(2, 10);
    Options.UseKeepBets = Chance(0.3);
}

// A market about to start or running: a race or a match the trader follows.
bool TDay::ChooseMarket() {
    std::vector<TPracticeMarket> pick;
    for (const TPracticeMarket& m : Control->Markets()) {
        if (m.Status != 2 || m.Selections.size() < 2)
            continue;
        const QDateTime start = QDateTime::fromString(QString::fromStdString(m.StartTime), Qt::ISODate);
        // Minutes until the start, negative once it has passed. At 14:00 a market of 14:30 gives
        // 30 and is taken; at 14:50 it gives exactly -20 and no longer is.
        const double minutes = (start.toMSecsSinceEpoch() - ExchangeMs) / 60000.0;
        if (minutes > -20 && minutes < 45)
            pick.push_back(m);
    }
    if (pick.empty())
        return false;
    const TPracticeMarket& m = pick[static_cast<std::size_t>(Uniform(0, static_cast<int>(pick.size()) - 1))];
    TNewBFMenuItem node;
    node.ItemId = m.Id;
    node.ItemName = m.Name;
    node.ProductId = 1;
    node.MarketType = mtOdds;
    node.Kind = 2;
    Say("market", m.Name + " " + m.StartTime);
    ++Record.Gestures["market switch"];
    Desk->ChooseMarket(node);
    return true;
}

void TDay::GridClick() {
    TMarketModel& model = Desk->Model();
    if (model.ContenderCount() == 0)
        return;
    // The row is drawn from the model as it stands now, and Step has served no UI calls since, so
    // the row and the price passed on below belong to the same book.
    const int row = Uniform(0, model.ContenderCount() - 1);
    const TContender* c = model.Contenders(row);
    const bool back = Chance(0.5);
    const int depth = Uniform(1, 3);
    const double price = back ? c->BackPrice(depth) : c->LayPrice(depth);
    // A price of zero or less means there is nothing to click at that depth. The gesture is
    // dropped before it is counted, so the tally holds the clicks that reached the desk.
    if (price <= 0)
        return;
    // The options are drawn afresh before the click, because the desk holds a reference to them
    // and they must be in place when it handles it.
    SetTradingOptions();
    Say("grid click", std::to_string(c->SelectionId) + (back ? " back " : " lay ") + std::to_string(price) +
                          (Options.ManualTrading ? " trading" : "") + (Options.StopLoss ? " stop" : "") +
                          (Options.FillOrKill ? " fok" : ""));
    ++Record.Gestures["grid click"];
    Record.Gesture(ExchangeMs);
    // Columns lie on both sides of 5: back depths 1 to 3 give 4, 3 and 2, and lay depths 1 to 3
    // give 6, 7 and 8.
    Desk->GridCellClick(back ? 5 - depth : 5 + depth, row, price);
}

void TDay::LadderClick() {
    TMarketModel& model = Desk->Model();
    if (model.ContenderCount() == 0)
        return;
    const TContender* c = model.Contenders(Uniform(0, model.ContenderCount() - 1));
    const std::int64_t selection = c->SelectionId;
    // The ladder is put on the selection first, so that the click that follows meets a ladder
    // showing the same selection.
    Desk->LadderSelectionChosen(0, selection, 0);
    // A price near the best of either side.
    const bool backSide = Chance(0.5);
    const double price = backSide ? c->BackPrice(Uniform(1, 3)) : c->LayPrice(Uniform(1, 3));
    if (price <= 0)
        return;
    SetTradingOptions();
    TLadderClick click;
    click.Column = Chance(0.5) ? 1 : 3;
    click.Price = price;
    click.HasSelection = true;
    click.SelectionId = selection;
    click.Reversed = Options.ReverseLadder;
    click.Stake = {true, static_cast<double>(Uniform(2, 6))};
    Say("ladder click", std::to_string(selection) + " " + std::to_string(price));
    ++Record.Gestures["ladder click"];
    Record.Gesture(ExchangeMs);
    Desk->LadderClick(0, click);
}

// A dragged stake: one of the displayed market's unmatched bets to a price
// of its selection's book.
void TDay::LadderMove() {
    const auto& bets = Desk->Bets().LastUnmatchedApplied();
    if (bets.empty())
        return;
    const TBetRecord& bet = bets[static_cast<std::size_t>(Uniform(0, static_cast<int>(bets.size()) - 1))];
    // The bet list and the model are refreshed separately, so a bet's selection may be missing
    // from the model; then there is no book to take a price from.
    const TContender* c = Desk->Model().FindContender(bet.SelectionId, bet.AsianLineId);
    if (!c)
        return;
    const double to = Chance(0.5) ? c->BackPrice(Uniform(1, 3)) : c->LayPrice(Uniform(1, 3));
    // A move to the bet's own price would change nothing, so it is not counted as a gesture.
    if (to <= 0 || to == bet.Price)
        return;
    TLadderMove move{bet.SelectionId, bet.AsianLineId, bet.Side, bet.Price, to};
    Say("ladder move", std::to_string(bet.BetId) + " to " + std::to_string(to));
    ++Record.Gestures["ladder move"];
    Record.Gesture(ExchangeMs);
    Desk->LadderMoveBets(0, move);
}

void TDay::GreenUp() {
    const auto& matched = Desk->Bets().LastMatchedApplied();
    if (matched.empty())
        return;
    const TBetRecord& bet = matched[static_cast<std::size_t>(Uniform(0, static_cast<int>(matched.size()) - 1))];
    ++Record.Gestures["green-up"];
    Record.Gesture(ExchangeMs);
    if (Chance(0.5)) {
        const int row = Desk->Model().IndexOfContender(Desk->Model().FindContender(bet.SelectionId, 0));
        if (row < 0)
            return;
        Say("green-up", std::to_string(bet.SelectionId));
        Desk->GreenUpClick(row);
    } else {
        Say("ladder green-up", std::to_string(bet.SelectionId));
        Desk->LadderSelectionChosen(0, bet.SelectionId, 0);
        Desk->LadderGreenUp(0);
    }
}

void TDay::CloseTrade() {
    if (Views.Pairs.empty())
        return;
    const auto& pair = Views.Pairs[static_cast<std::size_t>(Uniform(0, static_cast<int>(Views.Pairs.size()) - 1))];
    // CanCloseTrade and CloseTrade take no pair, they go by the desk's focus and selection. Both
    // must therefore be set before asking.
    Desk->SetBetsFocus(TBetsFocus::TradingBets);
    Desk->SetSelectedPair(pair.PairId);
    if (!Desk->CanCloseTrade())
        return;
    Say("close trade", pair.Name);
    ++Record.Gestures["close trade"];
    Record.Gesture(ExchangeMs);
    Desk->CloseTrade();
}

void TDay::CancelSome() {
    // Three times in ten everything is cancelled, otherwise one random row. Neither way calls
    // Record.Gesture, since that list is for gestures that may place orders.
    if (Chance(0.3)) {
        if (!Desk->CanCancelAll())
            return;
        Say("cancel all");
        ++Record.Gestures["cancel all"];
        Desk->CancelAll();
        return;
    }
    const auto& rows = Desk->Bets().Rows(TBetList::Unmatched);
    if (rows.empty())
        return;
    Desk->SetBetsFocus(TBetsFocus::Unmatched);
    Desk->SetSelectedBets(TBetList::Unmatched, {Uniform(0, static_cast<int>(rows.size()) - 1)});
    if (!Desk->CanCancelSelected())
        return;
    Say("cancel selected");
    ++Record.Gestures["cancel"];
    Desk->CancelSelected();
}

void TDay::MultiBet() {
    if (!Desk->CanDutch())
        return;
    const TBidType side = Chance(0.5) ? btBack : btLay;
    // Noted once for both branches, before the desk is called, so that the time recorded is not
    // later than the orders it leads to.
    Record.Gesture(ExchangeMs);
    if (Chance(0.6)) {
        Views.DutchStake = Uniform(4, 12);
        Say("dutching", side == btBack ? "back" : "lay");
        ++Record.Gestures["dutching"];
        Desk->Dutching(side);
    } else {
        Say(side == btBack ? "back all" : "lay all");
        ++Record.Gestures[side == btBack ? "back all" : "lay all"];
        Desk->MultiBets(side);
    }
}

// A fault of the matrix on one of the client's calls.
void TDay::InjectFault() {
    static const char* const operations[] = {"PlaceOrdersNoReceipt", "UpdateOrdersNoReceipt", "CancelOrders",
                                             "GetPrices",            "ListOrdersChangedSince", "ListBootstrapOrders",
                                             "GetAccountBalances"};
    struct TKind {
        const char* Name;
        TPracticeFault Fault;
    };
    // The kind is drawn independently of the operation, so each of the 12 kinds can meet each of
    // the 7 operations.
    static const TKind kinds[] = {
        {"http500", {.Kind = "http500"}},
        {"http 503", {.Kind = "http", .Code = 503}},
        {"soapFault", {.Kind = "soapFault"}},
        {"close", {.Kind = "close"}},
        {"drop", {.Kind = "drop"}},
        {"drop run", {.Kind = "drop", .Run = true}},
        {"reset", {.Kind = "reset"}},
        {"malformed", {.Kind = "malformed"}},
        {"malformed run", {.Kind = "malformed", .Run = true}},
        {"gzipTruncated", {.Kind = "gzipTruncated"}},
        {"delay run", {.Kind = "delay", .Ms = 6000, .Run = true}},
        {"406 block", {.Kind = "status", .Code = 406}},
    };
    const TKind& k = kinds[Uniform(0, static_cast<int>(std::size(kinds)) - 1)];
    const std::string op = operations[Uniform(0, static_cast<int>(std::size(operations)) - 1)];
    // A copy, since the table is shared by all later draws and the delay below may be changed for
    // this one.
    TPracticeFault f = k.Fault;
    // Of the operations above, GetAccountBalances is the one this applies to: the others contain
    // "Orders" or are GetPrices. Its 4000 ms lies between the 3000 ms and 5000 ms time-outs set in
    // Run; the remaining operations keep 6000 ms, which is past both.
    if (f.Kind == "delay" && op.find("Orders") == std::string::npos && op != "GetPrices")
        f.Ms = 4000;  // past the calls' shortened time-out, and short of the order calls'
    Control->AddFault(op, f);
    ++Record.Faults[k.Name];
    Say("fault", op + " " + k.Name);
}

void TDay::LogoutForAWhile() {
    Say("logout");
    ++Record.Gestures["logout"];
    Desk->Logout();
    ReloginIn = Uniform(5, 90);
}

// One second's worth of the trader: mostly watching, now and then a gesture.
void TDay::Step() {
    // A login under way is left alone; gestures and a second login both wait until it has ended.
    if (Desk->LoginBusy())
        return;
    if (!Desk->LoggedIn()) {
        if (ReloginIn == -1 && Desk->LastLoginFailed())
            Say("login failed", Views.Status[0] + " | " + Views.Status[1] + " | " + Views.Status[2]);
        // With ReloginIn at 5, four calls return here and the fifth brings it to 0 and goes on. It
        // then stays at 0, and the login is tried again each second until the desk is idle. A
        // failed login leaves -1, so the next attempt follows without a countdown.
        if (ReloginIn > 0 && --ReloginIn > 0)
            return;
        if (!Idle() || Desk->BackgroundWorkRunning())
            return;
        Say("login");
        ++Record.Gestures["login"];
        ReloginIn = -1;
        Desk->Login();
        return;
    }
    // With no market, or one whose contenders have not arrived, there is nothing to click. A
    // choice is made with a chance of 0.2 a second, about five seconds on average, and not while a
    // refresh may still bring the contenders.
    if (!Desk->Display().DisplayedMarket() || Desk->Model().ContenderCount() == 0) {
        if (!Desk->Display().MarketRefreshRunning() && Chance(0.2))
            ChooseMarket();
        return;
    }
    // About 1.5 faults a minute of the day. With faults off no number is drawn here, so the same
    // seed then gives a different run of gestures.
    if (Args.Faults && Chance(1.0 / 40))
        InjectFault();
    if (!Chance(1.0 / 12))
        return;
    // About five draws a minute get this far. The bounds are cumulative, so a share is the
    // difference to the one before: grid clicks 28%, ladder clicks 42 - 28 = 14%, and a logout the
    // last 3%. A gesture that finds nothing to act on does nothing.
    const int roll = Uniform(0, 99);
    if (roll < 28)
        GridClick();
    else if (roll < 42)
        LadderClick();
    else if (roll < 50)
        LadderMove();
    else if (roll < 58)
        GreenUp();
    else if (roll < 66)
        CloseTrade();
    else if (roll < 75)
        CancelSome();
    else if (roll < 83)
        MultiBet();
    else if (roll < 97)
        ChooseMarket();
    else
        LogoutForAWhile();
}

// Heap in use by the allocator, and the resident set.
TMemory Memory() {
    TMemory m;
    m.Heap = MallocInUse();
    m.Rss = ResidentBytes();
    return m;
}

void TDay::WindDown() {
    // The trader stops and the faults end: whatever was held finishes.
    Control->ClearFaults();
    // Thirty seconds without Step, so no new gestures; the clocks still move, and timers and held
    // calls can run out before the books are compared.
    for (int i = 0; i < 30; ++i) {
        Second();
        Pump(2000);
    }
    // The day may end during a logout, but the final pictures are read through the client's own
    // calls. A login is therefore tried for up to 30 more seconds.
    if (!Desk->LoggedIn()) {
        Desk->Login();
        for (int i = 0; i < 30 && (Desk->LoginBusy() || !Desk->LoggedIn()); ++i) {
            Second();
            Pump(2000);
        }
    }
}

// Sets up the exchange, the clock and the desk, plays the day, winds down, reads both sides' final
// state, closes the desk, and returns 0 when the record reconciles and 1 when it does not.
int TDay::Run() {
    Server = std::make_unique<TPracticeServer>(
        std::vector<std::string>{"--clock", "manual", "--seed", std::to_string(Args.Seed)});
    Control = std::make_unique<TPracticeControl>(*Server);
    Control->Configure({.Life = true, .Flow = true, .TradesPageSize = std::nullopt});
    SetClock(ClockRef);
    // The time-outs shortened, so that a held call costs seconds of the day.
    TEndpoints e = ExchangeEndpoints();
    e.CallTimeoutMs = 3000;
    e.OrderTimeoutMs = 5000;
    ExchangeSetEndpoints(e);

    Options.UserName = Views.User;
    Options.Password = Views.Password;
    Options.ApiUrl0 = Options.ApiUrl1 = Options.WebUrl = Options.DataUrl = Server->BaseUrl();
    Options.ManualConfirm = false;
    Options.ConfirmStopLoss = false;
    Options.ConfirmGreeningUp = false;
    Options.ManualSmartBets = false;
    Views.Options = &Options;
    // The desk takes the views in its constructor and the views need the desk, so the views get
    // their pointer back afterwards, before the first login.
    Desk = std::make_unique<TTradingDesk>(Views.All(), Options);
    Views.Desk = Desk.get();
    // The handler is noexcept, so an exception that left it would end the program; whatever Placed
    // throws is swallowed here.
    Desk->Requests().OnReleased = [this](const TRequest& r) noexcept {
        try {
            Placed(r);
        } catch (...) {
        }
    };

    const auto wallStart = Steady::now();
    const int seconds = static_cast<int>(Args.Hours * 3600);
    // The heap's baseline is taken after a fifth of the day, at most half an hour, so that caches
    // filled at the start do not count as growth. Six hours give min(4320, 1800) = 1800 seconds,
    // one hour gives 720.
    const int warmUp = std::min(seconds / 5, 1800);
    Desk->Login();
    Pump(20000);
    bool outOfTime = false;
    for (int s = 0; s < seconds; ++s) {
        // A picture is asked for every third second, so ten markets take about half a minute to go
        // round.
        Second(s % 3 == 0);
        Step();
        Pump(1500);
        CollectBets();
        if (s == warmUp)
            Record.Warm = Memory();
        if (s % 60 == 59) {
            ReadLog();
            for (; ErrorsSeen < Views.Errors.size(); ++ErrorsSeen)
                Say("message", Views.Errors[ErrorsSeen]);
        }
        // Running out of the budget ends the script but not the check: the wind-down and the
        // reconciliation below still run on what was recorded so far.
        if (Args.MinutesWall > 0 && SecondsSince(wallStart) > Args.MinutesWall * 60) {
            outOfTime = true;
            Record.SecondsRun = s + 1;
            break;
        }
        Record.SecondsRun = s + 1;
    }
    WindDown();
    CollectBets();
    // Measured before the final pictures are fetched, so that their memory is not taken for growth
    // over the day.
    Record.End = Memory();
    Record.Messages = static_cast<int>(Views.Errors.size());

    // The client's clock goes on from here: the order poll's pacing and the
    // queue's shutdown limit run on it.
    std::atomic<bool> down{false};
    // Second is no longer called, so without this thread the manual clock would stand still and
    // waits measured on it would never end. It runs about fifty times as fast as real time: 250 ms
    // for each 5 ms slept.
    std::thread ticker([&] {
        while (!down) {
            ClockRef->AdvanceMs(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // The client's final picture of every market it traded: its order
    // poll's stored orders.
    ReadLog();
    Record.ExchangeOrders = Control->Orders();
    // Three sources, because each can know a market the others lack: an order whose answer was
    // lost, for instance, may be at the exchange without being among the placed bets.
    std::set<std::int64_t> markets;
    for (const auto& [bet, market] : Record.SeenBets)
        markets.insert(market);
    for (const auto& o : Record.ExchangeOrders)
        markets.insert(o.MarketId);
    for (const auto& [bet, market] : Record.PlacedBets)
        markets.insert(market);
    for (std::int64_t market : markets) {
        std::string matched, unmatched;
        // On failure the picture taken during the day, if there is one, stands.
        if (!ExchangeGetBets(1, market, true, matched, unmatched))
            continue;
        TDayRecord::TPicture picture;
        picture.Matched = ParseBetRecords(matched);
        picture.Unmatched = ParseBetRecords(unmatched);
        Record.TakePicture(market, picture);
    }
    Record.ReadMarkets(*Server, *Control);

    // Logout and close as the window does.
    const auto closing = Steady::now();
    // Polled for at most 60 seconds of real time. If the desk has not settled by then, the counts
    // below record what was still running.
    while (!Desk->CloseSettled() && SecondsSince(closing) < 60) {
        ProcessUiCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Record.InFlightAtEnd = static_cast<int>(Desk->Requests().InFlightRequests().size());
    Record.JobsAtEnd = RunningJobCount();
    Record.QueuePendingAtEnd =
        Desk->Requests().Queue() ? static_cast<int>(Desk->Requests().Queue()->PendingRequests().size()) : 0;
    Record.BackgroundAtEnd = Desk->BackgroundWorkRunning();
    // Destroyed while the ticker still runs, because the queue's shutdown limit needs a moving
    // clock. The counts above have to be read before this, and the ticker is joined before the
    // clock is taken away.
    Desk.reset();
    down = true;
    ticker.join();
    SetClock(nullptr);

    Record.WallSeconds = SecondsSince(wallStart);
    Record.OutOfTime = outOfTime;
    const bool ok = Record.Reconcile();
    Record.Print(Args.Seed, stdout);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    TArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            // The exception is caught in the loop below and ends in the usage text, as do the ones
            // std::stoul and std::stod throw for text that is not a number.
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--seed")
                args.Seed = static_cast<unsigned>(std::stoul(value()));
            else if (a == "--hours")
                args.Hours = std::stod(value());
            else if (a == "--until") {
                const std::string v = value();
                int h = 0, m = 0;
                if (std::sscanf(v.c_str(), "%d:%d", &h, &m) != 2 || h < 12 || h > 23 || m < 0 || m > 59)
                    return Usage();
                // The day starts at 12:00, so 18:30 gives 6 + 30 / 60.0 = 6.5 hours. 12:00 itself
                // gives 0 and is turned away after the loop.
                args.Hours = (h - 12) + m / 60.0;
            } else if (a == "--minutes-wall")
                args.MinutesWall = std::stod(value());
            else if (a == "--faults") {
                const std::string v = value();
                if (v != "on" && v != "off")
                    return Usage();
                args.Faults = v == "on";
            } else if (a == "--verbose")
                args.Verbose = true;
            else
                return Usage();
        } catch (const std::exception&) {
            return Usage();
        }
    }
    if (args.Hours <= 0)
        return Usage();

    // Settings, data and cache folders of its own: nothing reaches the
    // user's profile, and the keyring is one in memory.
    const char* bin = std::getenv("TORVEX_BINARY_DIR");
    const std::filesystem::path base = std::filesystem::path(bin ? bin : std::filesystem::temp_directory_path().string()) /
                                       ("torvex-day-" + std::to_string(::getpid()));
    // A process id can be used again, so a folder left by an earlier run is emptied first.
    std::filesystem::remove_all(base);
    for (const auto& [var, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                   std::pair{"XDG_CACHE_HOME", "cache"}}) {
        std::filesystem::create_directories(base / sub);
        // Set before QCoreApplication and TDay exist, so that whatever looks up these folders
        // later finds the private ones.
        setenv(var, (base / sub).c_str(), 1);
    }
    int code = 1;
    {
        QCoreApplication app(argc, argv);
        try {
            // Lives inside the try block, so the day and its desk are gone before ExchangeFinalize
            // runs, while the application object still exists.
            TDay day(args, base.string());
            code = day.Run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "torvex-day: %s\n", e.what());
            code = 1;
        }
        ExchangeFinalize();
    }
    std::error_code ignored;
    // The error code overload does not throw on a file system error, so a folder that cannot be
    // removed does not change the day's exit code.
    std::filesystem::remove_all(base, ignored);
    return code;
}
