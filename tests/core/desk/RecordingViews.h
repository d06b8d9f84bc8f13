/*
 * One object stands in for all seven views: All hands the desk the same object under each
 * interface, and a test then reads the public fields. A call leaves its mark in one or more ways:
 * the last value overwrites a field, an entry is added to a log, or a counter goes up. Dialogs
 * answer at once, confirmations with ConfirmAnswer and the others with a refusal, so no test waits
 * for a user. Nothing is locked, so the desk's calls and the test's reads belong on one thread.
 */
#pragma once

// Every view of the trading desk, remembering what it was told: what stands
// where the window would in the desk's own tests.

#include "core/desk/DeskViews.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/TradingDesk.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvex::test {

// Every view of the desk, remembering what it was told.
struct TRecordingViews final : IStatusView,
                               IMarketView,
                               IBetListsView,
                               IDeskDialogs,
                               IAlertPlayer,
                               ILadderView,
                               IPositionsView {
    std::array<std::string, 7> Status;
    // Begins minus ends: 0 means each wait cursor shown was taken away again, and a negative value
    // means an end without a begin.
    int WaitCursor = 0;
    int StateChanges = 0;
    // The delay last asked for, or -1 when no refresh is armed; stopping the timer puts the -1
    // back.
    int TimerArmedMs = -1;
    bool StartTimeTimer = false;
    int HeaderChanges = 0;
    int DataChanges = 0;
    std::string Caption;
    // A list has an entry only once it has been pushed, even if it was pushed empty.
    std::map<TBetList, TBetListView> Lists;
    std::string Balance;
    TFundsLabel Funds;
    std::vector<std::string> Errors;
    std::vector<std::string> Confirmations;
    std::vector<TTradingPairRow> Pairs;
    std::vector<std::pair<int, int>> Beeps;
    int LadderChanges = 0;
    std::map<int, TLadderRows> Ladders;  // what each ladder was last given
    std::optional<TMarketHeader> Header;  // the header last pushed
    int ListPushes = 0;
    std::vector<std::string> Order;  // grid repaints (after the figures) and ladder pushes
    bool ConfirmAnswer = true;
    // What the trader changes in a single bet's dialog before OK (an amendment's price).
    std::function<void(TSingleConfirm&)> EditSingle;
    std::vector<TPositionRow> Positions;  // the rows last pushed
    int PositionPushes = 0;

    // The bounds-checked at throws for a panel outside 0 to 6, so a wrong index fails the test
    // instead of writing past the array.
    void SetStatusText(int panel, const std::string& text) override { Status.at(panel) = text; }
    void BeginWaitCursor() override { ++WaitCursor; }
    void EndWaitCursor() override { --WaitCursor; }
    void DeskStateChanged() override { ++StateChanges; }
    void ArmRefreshTimer(int ms) override { TimerArmedMs = ms; }
    void StopRefreshTimer() override { TimerArmedMs = -1; }
    void SetStartTimeTimer(bool on) override { StartTimeTimer = on; }
    void MarketHeaderChanged(const TMarketHeader& header) override {
        ++HeaderChanges;
        Header = header;
    }
    // Brings no data with it. Its entry in Order is what lets a test see whether the figures were
    // repainted before or after a ladder push.
    void MarketDataChanged() override {
        ++DataChanges;
        Order.push_back("figures");
    }
    void SetCaption(const std::string& name) override { Caption = name; }
    void CloseChartWindows() override {}
    void BetListChanged(TBetList list, const TBetListView& rows) override {
        Lists[list] = rows;
        ++ListPushes;
    }
    void BetRowHeightsChanged(bool) override {}
    void AccountChanged(const std::string& balance, const TFundsLabel& funds) override {
        Balance = balance;
        Funds = funds;
    }
    void TradingPairsChanged(std::vector<TTradingPairRow> rows) override { Pairs = std::move(rows); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    // The same answer as a login dialog that was cancelled.
    std::optional<TLoginData> AskLogin(const TLoginData&) override { return std::nullopt; }
    // The edit runs first, so the order line logged, like the values the desk gets back, already
    // has the trader's change. The line is logged even when the answer is no.
    bool ConfirmSingle(TSingleConfirm& a) override {
        if (EditSingle)
            EditSingle(a);
        Confirmations.push_back(a.OrderLine);
        return ConfirmAnswer;
    }
    // Both legs go into one entry, so one dialog counts as one confirmation.
    bool ConfirmDual(TDualConfirm& a) override {
        Confirmations.push_back(a.BackLine + "|" + a.LayLine);
        return ConfirmAnswer;
    }
    bool ConfirmCloseTrade(TCloseTradeConfirm& a) override {
        Confirmations.push_back(a.OrderLine);
        return ConfirmAnswer;
    }
    bool OpenDutching(TMultiBetDialog&) override { return false; }
    bool OpenMultiBet(TMultiBetDialog&) override { return false; }
    void PlayAlert(const TAlertSound&) override {}
    void Beep(int hz, int ms) override { Beeps.emplace_back(hz, ms); }
    // Keeps the last rows for each ladder, while the counter and Order record every push, repeats
    // included.
    void LadderChanged(int index, const TLadderRows& rows) override {
        ++LadderChanges;
        Ladders[index] = rows;
        Order.push_back("ladder");
    }
    void LadderPageChanged(const TLadderPageState&) override {}
    void PositionsChanged(const std::vector<TPositionRow>& rows) override {
        Positions = rows;
        ++PositionPushes;
    }

    // The pointers do not own anything: this object has to outlive the desk it is given to.
    TDeskViews All() { return {this, this, this, this, this, this, this}; }
    // The row of a market, null without one.
    const TPositionRow* PositionOf(std::int64_t marketId) const {
        // The pointer leads into Positions, which the next push replaces, so it has to be looked
        // up again after each one.
        for (const TPositionRow& r : Positions)
            if (r.MarketId == marketId)
                return &r;
        return nullptr;
    }

    // Gives 0 both for a list never pushed and for one pushed empty; ListPushes helps to tell them
    // apart. It uses find because operator[] would add an entry and is not available in a const
    // method.
    std::size_t Rows(TBetList l) const {
        auto it = Lists.find(l);
        return it == Lists.end() ? 0 : it->second.Rows.size();
    }
};

}  // namespace torvex::test
