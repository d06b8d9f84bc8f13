// The fault matrix: every order operation and every refresh of the desk under
// every fault the exchange or the network can produce, against the practice
// exchange, the client's clock manual. For every cell: nothing placed twice,
// no call that may have reached the exchange sent again (cancels may go
// again), the lists equal to the exchange's orders one bets refresh after the
// fault ends, one message for an order the trader placed that was refused or
// whose outcome is unknown, none for a data refresh or the automation.
//
// The table, one row per operation, one letter per fault:
//
//   fault:            500 503 soap close drop dropRun reset malformed gzipCut
//                     timeOutRun refused rateLimit hung gone
//   L  the exchange acted and the answer was lost: one message; what it did
//      shows at the next bets refresh; nothing sent again.
//   R  the exchange did nothing: one message; nothing at the exchange.
//   P  a pending leg: one message; the leg is at the exchange exactly once in
//      the end (placed again only when the lists show the first did not take).
//   A  the automation: no message; its cancel goes again until done; its
//      closing bet goes once and is at the exchange exactly once in the end.
//   S  a data refresh: no message; the old data stays, the next success
//      catches up (prices are marked old after 3 s of silence).
//   -  does not apply: the reason is in NotApplicable.
//
//   operation            SOAP operation faulted    500 503 sf cl dr dR rs ml gz to rf 406 hg gn
//   click                PlaceOrdersNoReceipt       R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   pending leg          PlaceOrdersNoReceipt       P   P  P  P  P  P  P  P  P  P  P  A   A  A
//   amend (dialog)       UpdateOrdersNoReceipt      R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   amend (drag)         UpdateOrdersNoReceipt      R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   cancel               CancelOrders               R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   Cancel All           CancelOrders               R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   stop loss: cancel    CancelOrders               A   A  A  A  A  A  A  A  A  A  A  A   A  A
//   stop loss: close     PlaceOrdersNoReceipt       A   A  A  A  A  A  A  A  A  A  A  A   A  A
//   Close Trade          PlaceOrdersNoReceipt       R   R  R  R  R  L  L  R  L  L  R  R*  L* R*
//   green-up             PlaceOrdersNoReceipt       R   R  R  R  R  L  L  R  L  L  R  R   L  R
//   fill-or-kill cancel  CancelOrders               A   A  A  A  A  A  A  A  A  A  A  A   A  A
//   bets: bootstrap      ListBootstrapOrders        S   S  S  S  S  S  S  S  S  S  S  -   -  -
//   bets: changes        ListOrdersChangedSince     S   S  S  S  S  S  S  S  S  S  S  S   S  S
//   prices               GetPrices                  S   S  S  S  S  S  S  S  S  S  S  S   S  S
//   balance              GetAccountBalances         S   S  S  S  S  S  S  S  S  S  S  S   S  S
//
// A pending leg goes at the check after a good bets refresh: the rate limit,
// the hung and the missing exchange hold the refresh, so the leg goes once
// they are over, with nothing to say. Close Trade (*): the rate limit, the
// hang and the outage meet its cancel first: refused, nothing placed; hung,
// the cancel goes through late and nothing is placed.
//
// "refused" is a ReturnStatus the exchange gives that operation (RefusedCode);
// "rateLimit" is the exchange's own 406 block after 21 data requests in one
// second of its clock: the client then holds its data requests for at least
// the block's 10 s, sends none, and the page bar says so once.

#include "DeskRig.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

using namespace torvex;
using namespace torvex::test;

namespace {

enum EFault : int {
    F500,
    F503,
    FSoap,
    FClose,
    FDrop,
    FDropRun,
    FReset,
    FMalformed,
    FGzipCut,
    FTimeOutRun,
    FRefused,
    FRateLimit,
    FHung,
    FGone,
    FaultCount
};
const char* const FaultNames[FaultCount] = {"http500",   "http503",   "soapFault",     "close",
                                            "drop",      "dropRun",   "reset",         "malformed",
                                            "gzipCut",   "timeOutRun", "refused",      "rateLimit",
                                            "hung",      "gone"};

// The client's time-outs for the matrix, and how long the slow faults last:
// each outlasts the time-outs so that the client gives up first.
constexpr int MatrixTimeoutMs = 1000;
constexpr int DelayMs = 1700;
constexpr int HangMs = 1700;
constexpr int GoneMs = 1500;

// One row of the table.
struct TOperation {
    const char* Name;
    const char* SoapOperation;
    int RefusedCode;
    const char* Row;  // one letter per fault, as in the table above
};

const TOperation Click{"click", "PlaceOrdersNoReceipt", 128, "RRRRRLLRLLRRLR"};
const TOperation PendingLeg{"pending leg", "PlaceOrdersNoReceipt", 241, "PPPPPPPPPPPAAA"};
const TOperation AmendDialog{"amend (dialog)", "UpdateOrdersNoReceipt", 22, "RRRRRLLRLLRRLR"};
const TOperation AmendDrag{"amend (drag)", "UpdateOrdersNoReceipt", 21, "RRRRRLLRLLRRLR"};
const TOperation Cancel{"cancel", "CancelOrders", 293, "RRRRRLLRLLRRLR"};
const TOperation CancelAll{"Cancel All", "CancelOrders", 2, "RRRRRLLRLLRRLR"};
const TOperation StopCancel{"stop loss: cancel", "CancelOrders", 293, "AAAAAAAAAAAAAA"};
const TOperation StopClose{"stop loss: close", "PlaceOrdersNoReceipt", 128, "AAAAAAAAAAAAAA"};
const TOperation CloseTrade{"Close Trade", "PlaceOrdersNoReceipt", 128, "RRRRRLLRLLRRLR"};
const TOperation GreenUp{"green-up", "PlaceOrdersNoReceipt", 241, "RRRRRLLRLLRRLR"};
const TOperation FokCancel{"fill-or-kill cancel", "CancelOrders", 293, "AAAAAAAAAAAAAA"};
const TOperation BetsBootstrap{"bets: bootstrap", "ListBootstrapOrders", 2, "SSSSSSSSSSS---"};
const TOperation BetsChanges{"bets: changes", "ListOrdersChangedSince", 2, "SSSSSSSSSSSSSS"};
const TOperation Prices{"prices", "GetPrices", 1, "SSSSSSSSSSSSSS"};
const TOperation Balance{"balance", "GetAccountBalances", 2, "SSSSSSSSSSSSSS"};

// Why a cell does not apply.
const std::map<std::pair<std::string, int>, const char*> NotApplicable = {
    {{"bets: bootstrap", FRateLimit},
     "the bootstrap runs right after a login, and a blocked account cannot log in: the login "
     "fails with its own status-bar message before any bets are asked for"},
    {{"bets: bootstrap", FHung}, "as with the rate limit: the login meets the hung exchange first"},
    {{"bets: bootstrap", FGone}, "as with the rate limit: the login meets the missing exchange first"},
};

// The calls whose answers are data: the client holds them after a 406.
bool IsDataCall(const std::string& operation) {
    return operation == "GetPrices" || operation == "ListOrdersChangedSince" ||
           operation == "ListBootstrapOrders" || operation == "ListSelectionTrades" ||
           operation == "GetAccountBalances";
}

// Whether a fault lets the spoiled call act at the exchange.
bool FaultRuns(int fault) {
    return fault == FDropRun || fault == FReset || fault == FGzipCut || fault == FTimeOutRun ||
           fault == FHung;
}

class FaultMatrix : public DeskRig {
protected:
    FaultMatrix() {
        CallTimeoutMs = MatrixTimeoutMs;
        OrderTimeoutMs = MatrixTimeoutMs;
    }

    void SetUp() override {
        DeskRig::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const TPracticeMarket& m : Control->Markets())
            if (m.Id == Market.MarketId)
                Selections = m.Selections;
        Options.ManualTimeInterval = 1;
    }

    // ---- Each cell on a selection of its own, the books still.
    void NextSelection() {
        Selection = Selections[static_cast<std::size_t>(Cells++) % Selections.size()];
        Book({{"3", "100"}}, {{"3.05", "100"}});
    }

    // ---- The fault, set off just before the operation's faulted step.
    void Arm(const TOperation& op, int fault) {
        const std::string o = op.SoapOperation;
        switch (fault) {
        case F500: Fault(o, {.Kind = "http500"}); break;
        case F503: Fault(o, {.Kind = "http", .Code = 503}); break;
        case FSoap: Fault(o, {.Kind = "soapFault"}); break;
        case FClose: Fault(o, {.Kind = "close"}); break;
        case FDrop: Fault(o, {.Kind = "drop"}); break;
        case FDropRun: Fault(o, {.Kind = "drop", .Run = true}); break;
        case FReset: Fault(o, {.Kind = "reset"}); break;
        case FMalformed: Fault(o, {.Kind = "malformed"}); break;
        case FGzipCut: Fault(o, {.Kind = "gzipTruncated"}); break;
        case FTimeOutRun:
            Fault(o, {.Kind = "delay", .Ms = DelayMs, .Run = true});
            ExchangeBackAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(DelayMs);
            break;
        case FRefused: Fault(o, {.Kind = "status", .Code = op.RefusedCode}); break;
        case FRateLimit: BlockTheAccount(); break;
        case FHung:
            Control->Hang(HangMs);
            ExchangeBackAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangMs);
            break;
        case FGone:
            Control->Outage(GoneMs);
            ExchangeBackAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(GoneMs);
            break;
        }
    }

    // The fault ends: the exchange back and answering, its faults cleared;
    // a rate-limit block waited out on both clocks.
    void Disarm(int fault) {
        if (fault == FHung || fault == FGone || fault == FTimeOutRun) {
            // What was held is served once the time is over.
            while (std::chrono::steady_clock::now() < ExchangeBackAt + std::chrono::milliseconds(300)) {
                WaitFor([] { return false; }, 20);
                ClockRef->AdvanceMs(20);
            }
            ASSERT_TRUE(WaitFor(
                [this] {
                    try {
                        Control->LogNext();
                        return true;
                    } catch (...) {
                        return false;
                    }
                },
                10000));
            SettleTicking();
        }
        if (fault == FRateLimit)
            WaitOutTheBlock();
        Control->ClearFaults();
    }

    // Data requests without a tick of the exchange's clock until it blocks
    // the account (21 in one of its seconds); the client holds its own from
    // the first 406.
    void BlockTheAccount() {
        Control->RateLimitOnExchangeClock(true);
        BlockMark = Control->LogNext();
        for (int i = 0; i < 20; ++i) {
            ClockRef->Advance(1);
            Desk->Display().RefreshMarket(false, false);
            Settle();
            Bets().RefreshBets(true);
            Settle();
            if (!Calls406(BlockMark).empty())
                break;
        }
        ASSERT_FALSE(Calls406(BlockMark).empty()) << "the exchange never blocked the account";
        ASSERT_NE(Desk->RequestManager(), nullptr);
        EXPECT_TRUE(Desk->RequestManager()->Held(ClockRef->Now()));
        HeldFrom = ClockRef->Now();
    }
    std::vector<TPracticeCall> Calls406(std::int64_t from) {
        std::vector<TPracticeCall> out;
        for (const TPracticeCall& c : Control->Log(from).Entries)
            if (c.Code == 406)
                out.push_back(c);
        return out;
    }

    // Both clocks on, second by second, the desk's timers running: for ten
    // seconds from the first 406 no data request reaches the exchange and
    // the page bar says why, with one text. Then the refreshes go out again.
    void WaitOutTheBlock() {
        // The exchange's clock keeps step with the client's from the block on.
        std::int64_t advanced = 0;
        auto keepStep = [&] {
            const auto elapsed = std::llround((ClockRef->Now() - HeldFrom) * TDateTime::MsPerDay);
            if (elapsed > advanced)
                Control->AdvanceClockMs(elapsed - advanced);
            advanced = std::max<std::int64_t>(advanced, elapsed);
        };
        keepStep();
        const std::int64_t mark = Control->LogNext();
        std::set<std::string> texts;
        auto second = [&] {
            ClockRef->Advance(1);
            keepStep();
            Desk->RefreshTimerTick();
            Bets().RefreshBets(true);
            Bets().RefreshBalance();
            SettleTicking();
            keepStep();
            Desk->StartTimeTick();
        };
        while (ClockRef->Now() + SecondsToDays(1) <= HeldFrom + SecondsToDays(10)) {
            second();
            texts.insert(Desk->Display().Header().StaleText);
        }
        for (const TPracticeCall& c : Control->Log(mark).Entries)
            EXPECT_FALSE(IsDataCall(c.Operation)) << c.Operation << " sent while held, at " << c.Second;
        EXPECT_EQ(texts, std::set<std::string>{TMarketDisplay::HeldText});
        for (int s = 0; s < 4 && Desk->Display().Header().StaleText == TMarketDisplay::HeldText; ++s)
            second();
        EXPECT_NE(Desk->Display().Header().StaleText, TMarketDisplay::HeldText) << "held for good";
        Control->RateLimitOnExchangeClock(false);
    }

    // Settle with the client's clock going on at the pace of real time, as
    // it does while the client waits for a slow exchange.
    void SettleTicking() {
        for (int i = 0; i < 1500 && !WaitFor([this] { return Settled(); }, 20); ++i)
            ClockRef->AdvanceMs(20);
        Settle();
    }
    bool Settled() {
        return !Desk->Display().MarketRefreshRunning() && !Bets().BetsRefreshRunning() &&
               !Bets().BalanceRefreshRunning() && Requests().InFlightRequests().empty() &&
               RunningJobCount() == 0;
    }
    // The rig's cycle, its waits ticking.
    void Recover() {
        ClockRef->Advance(1);
        Desk->Display().RefreshMarket(false, false);
        SettleTicking();
        Bets().RefreshBets(true);
        SettleTicking();
    }

    // ---- What every cell checks.

    // The client's lists hold the exchange's orders of the market, no more.
    void ExpectListsMatchTheExchange() {
        std::set<std::int64_t> exU, exM, clU, clM;
        for (const TPracticeOrder& o : Orders()) {
            if (o.MarketId != Market.MarketId)
                continue;
            if (o.Unmatched > 0.001)
                exU.insert(o.Id);
            if (o.Matched > 0.001)
                exM.insert(o.Id);
        }
        for (const TBetRow& r : Bets().Rows(TBetList::Unmatched))
            if (r.BetId != 0)
                clU.insert(r.BetId);
        for (const TBetRow& r : Bets().Rows(TBetList::Matched))
            clM.insert(r.BetId);
        EXPECT_EQ(clU, exU) << "unmatched list";
        EXPECT_EQ(clM, exM) << "matched list";
    }

    // No two orders of the cell on one selection, side and price, and no
    // placement or amendment sent again after one that may have acted.
    void ExpectNothingTwice(std::int64_t mark, std::int64_t lastOrderBefore, int fault) {
        std::map<std::tuple<std::int64_t, int, long>, int> placed;
        for (const TPracticeOrder& o : Orders())
            if (o.Id > lastOrderBefore)
                ++placed[{o.SelectionId, o.Polarity, std::lround(o.Price * 100)}];
        for (const auto& [key, n] : placed)
            EXPECT_EQ(n, 1) << "orders at selection " << std::get<0>(key) << " side "
                            << std::get<1>(key) << " price " << std::get<2>(key) / 100.0;
        std::set<std::string> acted;
        for (const TPracticeCall& c : Control->Log(mark).Entries) {
            if (c.Operation != "PlaceOrdersNoReceipt" && c.Operation != "UpdateOrdersNoReceipt")
                continue;
            const std::string key =
                c.Operation + QJsonDocument(c.Fields).toJson(QJsonDocument::Compact).toStdString();
            EXPECT_EQ(acted.count(key), 0u) << "sent again after it may have acted: " << key;
            // A refusal or a fault that ran nothing leaves it free to go again;
            // the time-out's and the hang's calls are served late, and ran.
            const bool refused = c.Code != 0 || c.Injected == "status";
            const bool spoiledWithoutRun = !c.Injected.empty() && c.Injected != "status" &&
                                           c.Injected != "delay" && !FaultRuns(fault);
            if (!refused && !spoiledWithoutRun)
                acted.insert(key);
        }
    }

    std::int64_t LastOrderId() {
        std::int64_t last = 0;
        for (const TPracticeOrder& o : Orders())
            last = std::max(last, o.Id);
        return last;
    }

    // The trader hears once of a refused or uncertain order; a data refresh
    // and the automation say nothing.
    void ExpectMessages(char letter) {
        const bool one = letter == 'L' || letter == 'R' || letter == 'P';
        if (one) {
            ASSERT_EQ(Errors().size(), 1u) << Joined(Errors());
            EXPECT_FALSE(Errors()[0].empty());
        } else {
            EXPECT_TRUE(Errors().empty()) << Joined(Errors());
        }
    }
    static std::string Joined(const std::vector<std::string>& v) {
        std::string s;
        for (const auto& e : v)
            s += "[" + e + "] ";
        return s;
    }

    // ---- One cell: set up, fault, act, the fault ends, recover, check.
    struct TCellSteps {
        std::function<void()> Prepare;  // unfaulted
        std::function<void()> Act;      // the faulted step
        // The operation's own outcome once the fault is gone; `ran`: the
        // faulted call acted at the exchange.
        std::function<void(int fault, bool ran)> Expect;
        int RecoveryCycles = 1;  // the lists must match within one bets refresh
    };
    void RunCell(const TOperation& op, int fault, const TCellSteps& steps) {
        const char letter = op.Row[fault];
        SCOPED_TRACE(std::string(op.Name) + " x " + FaultNames[fault] + " (" + letter + ")");
        if (letter == '-') {
            EXPECT_EQ(NotApplicable.count({op.Name, fault}), 1u) << "a cell left out without its reason";
            return;
        }
        NextSelection();
        Views.Errors.clear();
        CellStart = LastOrderId();
        steps.Prepare();
        if (HasFatalFailure())
            return;
        Settle();
        Views.Errors.clear();
        const std::int64_t lastOrder = LastOrderId();
        const std::int64_t mark = Control->LogNext();
        Arm(op, fault);
        if (HasFatalFailure())
            return;
        steps.Act();
        SettleTicking();
        if (fault != FRateLimit)
            ExpectPricesMarkedOldWhileSilent(op, fault);
        Disarm(fault);
        if (HasFatalFailure())
            return;
        // The fault over: the desk's own cycle catches up.
        for (int i = 0; i < steps.RecoveryCycles; ++i)
            Recover();
        ExpectMessages(letter);
        ExpectNothingTwice(mark, lastOrder, fault);
        ExpectListsMatchTheExchange();
        Desk->StartTimeTick();
        EXPECT_FALSE(Model().Stale) << "prices still marked old after a good refresh";
        EXPECT_EQ(Desk->Display().Header().StaleText, "");
        steps.Expect(fault, letter == 'L' || (letter != 'R' && FaultRuns(fault)));
        if (HasFailure() && !Dumped) {
            // What the exchange saw of the first failing cell, to read the failure by.
            Dumped = true;
            for (const TPracticeCall& c : Control->Log(mark).Entries)
                std::printf("  %s %s code %d %s %s\n", c.Second.c_str(), c.Operation.c_str(), c.Code,
                            c.Injected.c_str(),
                            QJsonDocument(c.Fields).toJson(QJsonDocument::Compact).left(300).constData());
            for (const std::string& e : Errors())
                std::printf("  message: %s\n", e.c_str());
        }
        // What the cell left resting goes, so that the next cell on this
        // selection meets only its own bets.
        if (!Bets().Listed(TBetList::Unmatched).empty()) {
            Commands().CancelAll(Bets().Listed(TBetList::Unmatched));
            Settle();
            Cycle();
        }
        Views.Errors.clear();
    }

    // The cell's own orders of the selection at a side and price.
    std::vector<TPracticeOrder> NewAt(int polarity, double price) {
        std::vector<TPracticeOrder> out;
        for (const TPracticeOrder& o : Control->OrdersAt(polarity, price, Selection))
            if (o.Id > CellStart)
                out.push_back(o);
        return out;
    }

    // A silent data fault that lasts: after three refresh periods (at least
    // 3 s) of no good answer, the prices are marked old. Only the price
    // refresh's own faults silence the prices; the others must leave them fresh.
    void ExpectPricesMarkedOldWhileSilent(const TOperation& op, int fault) {
        if (std::string(op.SoapOperation) != "GetPrices" || fault == FHung || fault == FGone)
            return;
        // From a good refresh, the same fault on every refresh after it.
        Control->ClearFaults();
        Desk->RefreshTimerTick();
        SettleTicking();
        // The cell's fault first (not its slow one again), then 500s.
        if (fault != FTimeOutRun)
            Arm(op, fault);
        Fault("GetPrices", {.Kind = "http500", .Count = 0});
        for (int s = 0; s < 3; ++s) {
            Desk->StartTimeTick();
            EXPECT_FALSE(Model().Stale) << "marked old after " << s << " s";
            ClockRef->Advance(1);
            Desk->RefreshTimerTick();
            Settle();
        }
        Desk->StartTimeTick();
        EXPECT_TRUE(Model().Stale);
        EXPECT_EQ(Desk->Display().Header().StaleText.rfind("Old prices: no answer for ", 0), 0u)
            << Desk->Display().Header().StaleText;
    }

    // ---- What the operations start from.

    // A back of 10 that nobody takes, at a price of the cell's own (a
    // selection serves more than one cell); its id.
    std::int64_t RestingBack(double price = 0) {
        if (price == 0)
            price = RestPrice();
        Options.ManualTrading = false;
        const std::size_t before = Control->OrdersAt(1, price, Selection).size();
        Commands().GridCellClick(2, Row(), price);
        Settle();
        EXPECT_TRUE(Errors().empty()) << Joined(Errors());
        Cycle();
        const auto at = Control->OrdersAt(1, price, Selection);
        EXPECT_EQ(at.size(), before + 1);
        return at.empty() ? 0 : at.back().Id;
    }
    double RestPrice() const { return 990 - 10 * (Cells % 40); }
    TListedBet Listed(std::int64_t betId) {
        for (const TListedBet& l : Bets().Listed(TBetList::Unmatched))
            if (l.BetId == betId)
                return l;
        ADD_FAILURE() << "bet " << betId << " not in the unmatched list";
        return {};
    }
    TPracticeOrder Order(std::int64_t id) {
        for (const TPracticeOrder& o : Orders())
            if (o.Id == id)
                return o;
        ADD_FAILURE() << "no order " << id;
        return {};
    }
    // Back 10 at 3.0 taken at once, its offset lay of 10 at 2.98 resting.
    void OpenTrade() {
        Options.ManualTrading = true;
        Options.ManualOffset = 1;
        Commands().GridCellClick(2, Row(), 3.0);
        Settle();
        ASSERT_TRUE(Errors().empty()) << Joined(Errors());
        Cycle();
        ASSERT_EQ(NewAt(2, 2.98).size(), 1u);
    }
    TBookId PairOf(std::int64_t betId) {
        if (TTradingPairs* pairs = Pairs())
            for (int i = 0; i < pairs->Count(); ++i) {
                const TTradingPair& p = pairs->Items(i);
                for (const TExistingBets* bets : {&p.BackBets, &p.LayBets})
                    for (int j = 0; j < bets->Count(); ++j)
                        if ((*bets)[j].BetRefId() == betId)
                            return p.Id;
            }
        return 0;
    }

    std::vector<std::int64_t> Selections;
    int Cells = 0;
    std::int64_t CellStart = 0;  // the last order before the cell
    bool Dumped = false;
    std::chrono::steady_clock::time_point ExchangeBackAt;
    std::int64_t BlockMark = 0;
    TDateTime HeldFrom;
};

// The trader's own orders.
class FaultMatrixOrders : public FaultMatrix {};
// What the desk does on its own: pending legs, stop loss, fill-or-kill.
class FaultMatrixAutomation : public FaultMatrix {};
// The refreshes: bets, prices, balance.
class FaultMatrixData : public FaultMatrix {};

}  // namespace

TEST_F(FaultMatrixOrders, PriceClick) {
    for (int f = 0; f < FaultCount; ++f) {
        double price = 0;
        RunCell(Click, f,
                {.Prepare = [&] { Options.ManualTrading = false; price = 900 - 10 * f; },
                 .Act = [&] { Commands().GridCellClick(2, Row(), price); },
                 .Expect = [&](int, bool ran) {
                     EXPECT_EQ(NewAt(1, price).size(), ran ? 1u : 0u);
                 }});
    }
}

TEST_F(FaultMatrixOrders, AmendThroughTheDialog) {
    for (int f = 0; f < FaultCount; ++f) {
        std::int64_t id = 0;
        double rest = 0;
        RunCell(AmendDialog, f,
                {.Prepare =
                     [&] {
                         id = RestingBack();
                         rest = RestPrice();
                     },
                 .Act =
                     [&] {
                         Options.ManualConfirm = true;
                         Views.EditSingle = [](TSingleConfirm& s) {
                             TOrderLine o;
                             if (ParseOrderLine(s.OrderLine, o)) {
                                 o.Price = 950;
                                 s.OrderLine = WriteOrderLine(o);
                             }
                         };
                         TBetListsState lists;
                         lists.Focus = TBetsFocus::Unmatched;
                         lists.Selected = {Listed(id)};
                         Commands().AmendBet(lists);
                         Settle();
                         Options.ManualConfirm = false;
                         Views.EditSingle = nullptr;
                     },
                 .Expect = [&](int, bool ran) { EXPECT_DOUBLE_EQ(Order(id).Price, ran ? 950 : rest); }});
    }
}

TEST_F(FaultMatrixOrders, AmendByLadderDrag) {
    for (int f = 0; f < FaultCount; ++f) {
        std::int64_t id = 0;
        double rest = 0;
        RunCell(AmendDrag, f,
                {.Prepare =
                     [&] {
                         id = RestingBack();
                         rest = RestPrice();
                     },
                 .Act =
                     [&] {
                         TLadderMove move;
                         move.SelectionId = Selection;
                         move.Side = btBack;
                         move.OldPrice = rest;
                         move.NewPrice = 1000;
                         Desk->LadderMoveBets(0, move);
                     },
                 .Expect = [&](int, bool ran) { EXPECT_DOUBLE_EQ(Order(id).Price, ran ? 1000 : rest); }});
    }
}

TEST_F(FaultMatrixOrders, CancelSelectedAndCancelAll) {
    for (const TOperation* op : {&Cancel, &CancelAll})
        for (int f = 0; f < FaultCount; ++f) {
            std::int64_t id = 0;
            RunCell(*op, f,
                    {.Prepare = [&] { id = RestingBack(); },
                     .Act =
                         [&] {
                             if (op == &Cancel) {
                                 TBetListsState lists;
                                 lists.Focus = TBetsFocus::Unmatched;
                                 lists.Selected = {Listed(id)};
                                 Commands().CancelSelected(lists);
                             } else {
                                 Commands().CancelAll(Bets().Listed(TBetList::Unmatched));
                             }
                         },
                     .Expect =
                         [&](int, bool ran) {
                             EXPECT_DOUBLE_EQ(Order(id).Unmatched, ran ? 0 : 10);
                             // What is left is the trader's to cancel again; it goes.
                             if (!ran) {
                                 TBetListsState lists;
                                 lists.Focus = TBetsFocus::Unmatched;
                                 lists.Selected = {Listed(id)};
                                 Commands().CancelSelected(lists);
                                 Settle();
                                 EXPECT_DOUBLE_EQ(Order(id).Unmatched, 0);
                                 Views.Errors.clear();
                                 Cycle();
                             }
                         }});
        }
}

TEST_F(FaultMatrixOrders, CloseTradeAndGreenUp) {
    for (int f = 0; f < FaultCount; ++f) {
        // Back 10 at 3.0 with its offset lay of 10 at 2.5, 4 of it taken:
        // the close cancels the other 6 and lays 6 a tick above the best back.
        TBookId pair = 0;
        RunCell(CloseTrade, f,
                {.Prepare =
                     [&] {
                         Options.ManualTrading = true;
                         Options.ManualOffset = 25;
                         Commands().GridCellClick(2, Row(), 3.0);
                         Settle();
                         Book({}, {{"3.05", "100"}});
                         Money(1, "2.5", "4");
                         Book({{"2.9", "100"}}, {{"2.94", "100"}});
                         Cycle();
                         ASSERT_EQ(NewAt(1, 3.0).size(), 1u);
                         pair = PairOf(NewAt(1, 3.0)[0].Id);
                         ASSERT_NE(pair, TBookId{});
                     },
                 .Act = [&] { Commands().CloseTrade(pair); },
                 .Expect =
                     [&](int fault, bool ran) {
                         // Refused or missing, the exchange took no cancel; hung, it
                         // cancelled late and the close never went.
                         const bool cancelled = fault != FRateLimit && fault != FGone;
                         const bool closed = ran && fault != FHung;
                         ASSERT_EQ(NewAt(2, 2.5).size(), 1u);
                         EXPECT_DOUBLE_EQ(NewAt(2, 2.5)[0].Unmatched, cancelled ? 0 : 6);
                         EXPECT_EQ(NewAt(2, 2.92).size(), closed ? 1u : 0u);
                     }});
    }
    for (int f = 0; f < FaultCount; ++f) {
        // Back 10 matched at 3.0; the price falls to 2.5: the green-up lays.
        RunCell(GreenUp, f,
                {.Prepare =
                     [&] {
                         Options.ManualTrading = false;
                         Commands().GridCellClick(2, Row(), 3.0);
                         Settle();
                         Book({{"2.5", "100"}}, {{"2.52", "100"}});
                         Cycle();
                     },
                 .Act = [&] { Desk->GreenUpClick(Row()); },
                 .Expect =
                     [&](int, bool ran) {
                         std::size_t lays = 0;
                         for (const TPracticeOrder& o : Orders())
                             if (o.Id > CellStart && o.SelectionId == Selection && o.Polarity == 2)
                                 ++lays;
                         EXPECT_EQ(lays, ran ? 1u : 0u);
                     }});
    }
}

TEST_F(FaultMatrixAutomation, PendingLeg) {
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceOppositeIfMatched;
    for (int f = 0; f < FaultCount; ++f) {
        // Back 10 at 3.0 taken at once; the lay at 2.98 goes at the next check.
        RunCell(PendingLeg, f,
                {.Prepare =
                     [&] {
                         Options.ManualTrading = true;
                         Options.ManualOffset = 1;
                         Book({}, {{"3.05", "100"}});
                         Commands().GridCellClick(2, Row(), 3.0);
                         Settle();
                         Cycle();
                         ASSERT_EQ(NewAt(1, 3.0).size(), 1u);
                         ASSERT_TRUE(NewAt(2, 2.98).empty());
                         // A layer takes the back: the leg is due. Not before a
                         // block, whose data requests would see it first.
                         if (f != FRateLimit)
                             Money(2, "3", "10");
                     },
                 .Act =
                     [&] {
                         if (f == FRateLimit)
                             Money(2, "3", "10");
                         Cycle();
                     },
                 .Expect = [&](int, bool) { EXPECT_EQ(NewAt(2, 2.98).size(), 1u); },
                 .RecoveryCycles = 12});
    }
}

TEST_F(FaultMatrixAutomation, StopLossCancelAndClose) {
    for (const TOperation* op : {&StopCancel, &StopClose})
        for (int f = 0; f < FaultCount; ++f) {
            // The price moves two ticks against the back: the offset lay is
            // cancelled, then one closing lay goes at the stop price.
            RunCell(*op, f,
                    {.Prepare =
                         [&] {
                             Options.StopLoss = false;
                             OpenTrade();
                             Options.StopLoss = true;
                             if (f != FRateLimit)
                                 Book({{"3", "100"}}, {{"3.1", "100"}});  // two ticks against
                         },
                     .Act =
                         [&] {
                             if (f == FRateLimit)
                                 Book({{"3", "100"}}, {{"3.1", "100"}});
                             Recover();
                         },
                     .Expect =
                         [&](int, bool) {
                             ASSERT_EQ(NewAt(2, 2.98).size(), 1u);
                             EXPECT_DOUBLE_EQ(NewAt(2, 2.98)[0].Cancelled, 10);
                             EXPECT_EQ(NewAt(2, 3.25).size(), 1u);
                             Options.StopLoss = false;
                         },
                     .RecoveryCycles = 12});
        }
}

TEST_F(FaultMatrixAutomation, FillOrKillCancel) {
    Options.FillOrKillDelay = 2;
    for (int f = 0; f < FaultCount; ++f) {
        std::int64_t id = 0;
        RunCell(FokCancel, f,
                {.Prepare =
                     [&] {
                         Options.FillOrKill = true;
                         id = RestingBack();
                     },
                 .Act =
                     [&] {
                         for (int tick = 0; tick < 12; ++tick) {
                             ClockRef->AdvanceMs(250);
                             Desk->FillOrKillTick();
                             SettleTicking();
                         }
                     },
                 .Expect =
                     [&](int, bool) {
                         // The timer goes on: what did not go through goes again.
                         for (int tick = 0; tick < 8 && Order(id).Unmatched > 0; ++tick) {
                             ClockRef->AdvanceMs(250);
                             Desk->FillOrKillTick();
                             SettleTicking();
                         }
                         EXPECT_DOUBLE_EQ(Order(id).Unmatched, 0);
                         Options.FillOrKill = false;
                     },
                 .RecoveryCycles = 4});
    }
}

TEST_F(FaultMatrixData, BetsRefresh) {
    for (int f = 0; f < FaultCount; ++f) {
        // A bet placed meanwhile by another window of the same account shows
        // once the poll gets through.
        RunCell(BetsChanges, f,
                {.Prepare =
                     [&] {
                         RestingBack(5);
                         Money(2, "5", "4");  // a layer takes 4 of it
                     },
                 .Act = [&] { Recover(); },
                 .Expect = [&](int, bool) {}});
    }
    for (int f = 0; f < FaultCount; ++f) {
        RunCell(BetsBootstrap, f,
                {.Prepare =
                     [&] {
                         RestingBack();
                         Desk->Logout();
                         ASSERT_TRUE(WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); }));
                         Settle();
                     },
                 .Act =
                     [&] {
                         Desk->Login();
                         ASSERT_TRUE(WaitFor([this] { return Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
                         Settle();
                         TNewBFMenuItem node;
                         node.ItemId = Market.MarketId;
                         node.ItemName = Market.Name;
                         node.ProductId = static_cast<int>(Market.MarketKey);
                         node.MarketType = mtOdds;
                         node.Kind = 2;
                         Desk->ChooseMarket(node);
                         ASSERT_TRUE(WaitFor([this] { return Desk->Display().DisplayedMarket().has_value(); }, 20000));
                     },
                 .Expect = [&](int, bool) {}});
    }
}

TEST_F(FaultMatrixData, PricesAndBalance) {
    for (int f = 0; f < FaultCount; ++f) {
        RunCell(Prices, f,
                {.Prepare = [&] { Book({{"2.9", "100"}}, {{"2.94", "100"}}); },
                 .Act =
                     [&] {
                         ClockRef->Advance(1);
                         Desk->RefreshTimerTick();
                     },
                 .Expect =
                     [&](int, bool) {
                         const TContender* c = Model().FindContender(Selection, 0);
                         ASSERT_TRUE(c);
                         EXPECT_DOUBLE_EQ(c->BackPrice(1), 2.9);
                         EXPECT_DOUBLE_EQ(c->LayPrice(1), 2.94);
                     }});
    }
    for (int f = 0; f < FaultCount; ++f) {
        RunCell(Balance, f,
                {.Prepare = [&] {},
                 .Act = [&] { Bets().RefreshBalance(); },
                 .Expect = [&](int, bool) {
                     Bets().RefreshBalance();
                     Settle();
                     char text[32];
                     std::snprintf(text, sizeof text, "%.2f", Control->Available());
                     EXPECT_NE(Bets().BalanceCaption().find(text), std::string::npos)
                         << Bets().BalanceCaption() << " vs " << text;
                 }});
    }
}
