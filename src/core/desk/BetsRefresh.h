#pragma once

// The "My Bets" tab and the "Account" group without their widgets: the bets
// refresh after every market refresh and bet request, the bets cache, the
// rows of the pending, unmatched and matched lists as data (with every hidden
// sub-item the commands and the grid read), what each row draws, and the
// balance. Runs on the UI thread; only the two fetches run on job threads.

#include "core/desk/BetCommands.h"
#include "core/desk/BetListRows.h"
#include "core/desk/DeskEvents.h"
#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TMarketDisplay;
class TMarketModel;
class TOptions;
class TPendingBet;
class TProfitFigures;

// What a bets refresh asks of the book of trading pairs and pending bets.
// The bets come parsed: a refresh reads the exchange's text once.
class IBetsBook {
public:
    virtual ~IBetsBook() = default;
    // Some bet of AwaitedBets belongs to the market.
    virtual bool AwaitsBetIn(std::int64_t marketId) const = 0;
    virtual std::vector<std::int64_t> RecentlyAmendedBets() const = 0;
    virtual void ForgetAmendedBet(std::int64_t betId) = 0;
    virtual void CheckPendingBets(std::int64_t marketId, std::int64_t marketKey,
                                  const std::vector<TBetRecord>& matched,
                                  const std::vector<TBetRecord>& unmatched) = 0;
    virtual void ReconcilePairs(std::int64_t marketId, const std::vector<TBetRecord>& unmatched,
                                const std::vector<TBetRecord>& matched) = 0;
    // The market's pending bets in the order they were recorded.
    virtual std::vector<TPendingBet*> PendingBets(std::int64_t marketId) const = 0;
};

class TNullBetsBook final : public IBetsBook {
public:
    bool AwaitsBetIn(std::int64_t) const override { return false; }
    std::vector<std::int64_t> RecentlyAmendedBets() const override { return {}; }
    void ForgetAmendedBet(std::int64_t) override {}
    void CheckPendingBets(std::int64_t, std::int64_t, const std::vector<TBetRecord>&,
                          const std::vector<TBetRecord>&) override {}
    void ReconcilePairs(std::int64_t, const std::vector<TBetRecord>&,
                        const std::vector<TBetRecord>&) override {}
    std::vector<TPendingBet*> PendingBets(std::int64_t) const override { return {}; }
};

// One row of a list.
struct TBetRow final {
    TListedBetKind Kind = TListedBetKind::Unmatched;
    std::string Caption;  // the selection's name as the grid shows it
    double Price = 0;
    double Stake = 0;
    std::int64_t BetId = 0;  // 0 on a pending row
    TBidType Side = btBack;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TDateTime Time;  // placed (unmatched) or matched (matched)
    std::int64_t TriggerBetId = 0;  // pending: placed once this bet is matched
    TBetPersistence Persistence = bpNone;  // not shown on matched rows
    TBookId PendingId = 0;  // a pending row: the trade book's id of the leg
    bool Selected = false;

    // bet id, price and stake: what keeps a row selected across refills.
    std::string SelectionKey() const;
};

// "hh:nn d-mmm-yy", e.g. "09:05 3-Feb-26".
std::string BetTimeText(TDateTime t);
// The stake of a stake text: the symbol dropped, then every character other
// than digits, "." and ","; 0 when nothing is left.
double StakeFromText(const std::string& text, const std::string& symbol);

// Row height of a list, from "Bet Info" and the market's in-play state.
int BetRowHeight(TBetList list, bool betInfo, bool inPlay);

class TBetsRefresh final {
public:
    // Null book: one that keeps nothing. Null figures: the grid's profit
    // figures are someone else's business.
    TBetsRefresh(TMarketModel& model, TOptions& options, IDeskEvents& events, IBetsBook* book = nullptr,
                 TProfitFigures* figures = nullptr);
    ~TBetsRefresh();
    TBetsRefresh(const TBetsRefresh&) = delete;
    TBetsRefresh& operator=(const TBetsRefresh&) = delete;

    void SetBook(IBetsBook* book);

    // The exchange calls, run on the job thread; the facade unless a test puts
    // in its own.
    std::function<bool(std::int64_t key, std::int64_t id, bool force, std::string& matched,
                       std::string& unmatched)>
        GetBets;
    std::function<bool(std::string& text)> GetBalance;

    // What the window tells us.
    std::string CurrencySymbol;
    // The window shows market panels (the funds label needs them).
    bool MarketPanelsShown = false;

    // ---- Bets
    void RefreshBets(bool force);
    bool BetsRefreshRunning() const { return Running; }
    // No fetch starts for `ms`: one asked for meanwhile starts when the time
    // is up (the trade book's pause while a bet is missing from the lists).
    void HoldFor(int ms);
    TDateTime BetsRefreshTime() const { return RefreshTime; }
    int BetsFetchCount() const { return Fetches; }

    // The bets last fetched, whichever market they were for.
    struct TBetsCache {
        bool Valid = false;
        std::int64_t MarketId = 0, MarketKey = 0;
        std::vector<TBetRecord> Unmatched, Matched;
    };
    const TBetsCache& Cache() const { return BetsCache; }
    // The bets the lists show now (none after a market change).
    const std::vector<TBetRecord>& LastUnmatchedApplied() const { return LastUnmatchedBets; }
    const std::vector<TBetRecord>& LastMatchedApplied() const { return LastMatchedBets; }

    // A new market: empty lists, and the next fetch applies whatever it brings.
    void MarketChanged();
    // "Consolidated" toggled: the matched list is refilled at once.
    void SetConsolidated(bool value);
    // The pending list again from the book (after a pending bet changed).
    void RefillPendingList();
    // The completion's applying step with the bets in hand (also for benchmarks).
    void ApplyBets(std::int64_t marketId, std::int64_t marketKey,
                   const std::vector<TBetRecord>& unmatched,
                   const std::vector<TBetRecord>& matched);

    const std::vector<TBetRow>& Rows(TBetList list) const;
    // What a list shows: row height, drawings and cells.
    TBetListView View(TBetList list) const;
    void SetSelected(TBetList list, const std::vector<int>& rows);
    std::vector<TListedBet> Listed(TBetList list) const;
    std::vector<TListedBet> SelectedListed(TBetList list) const;

    // The grid's questions, answered from the matched rows.
    void OnGetSelectionPL(std::int64_t selectionId, std::int64_t asianLineId, double& PLW,
                          double& PLL) const;
    bool OnCheckMatched(std::int64_t selectionId, std::int64_t asianLineId) const;

    int RowHeight(TBetList list) const;
    TBetRowDrawing Drawing(TBetList list, int row) const;

    // ---- Balance
    // The "Refresh" button passes true: it began a wait cursor that the
    // completion ends; started otherwise, the refresh owns no cursor.
    void RefreshBalance(bool fromButton = false);
    bool BalanceRefreshRunning() const { return BalanceRunning; }
    bool CanRefreshBalance(bool loggedIn) const { return loggedIn && !BalanceRunning; }
    const std::string& BalanceCaption() const { return BalanceLabel; }
    TFundsLabel FundsLabel() const;
    void Logout();

private:
    struct TShared;
    TMarketModel& Model;
    TOptions& FOptions;
    IDeskEvents& Events;
    TNullBetsBook NullBook;
    IBetsBook* Book;
    TProfitFigures* Figures;
    std::shared_ptr<TShared> Shared;

    bool Running = false;
    bool Force = false;
    TDateTime HoldUntil;
    bool HeldRefresh = false, HeldForce = false;
    int Fetches = 0;
    TDateTime RefreshTime;
    TBetsCache BetsCache;
    // The bet texts last applied; none after a market change, so that the
    // next fetch applies whatever it brings.
    bool Applied = false;
    std::string LastUnmatched, LastMatched;
    std::vector<TBetRecord> LastUnmatchedBets, LastMatchedBets;
    std::vector<TBetRow> PendingRows, UnmatchedRows, MatchedRows;

    bool BalanceRunning = false;
    bool BalanceFromButton = false;
    std::vector<std::pair<std::int64_t, double>> Funds;  // market key, funds
    std::string BalanceLabel = "Total balance:";

    const TOptions& Options() const { return FOptions; }
    bool MarketInPlay() const;
    std::vector<TBetRow>& RowsOf(TBetList list);
    void Changed(TBetList list);
    struct TFetched;
    void BetsDone(const std::string& error, std::int64_t id, std::int64_t key, const TFetched& f);
    void BalanceDone(const std::string& error, const std::string& text);
    void FillUnmatched(const std::vector<TBetRecord>& bets);
    void FillMatched(const std::vector<TBetRecord>& bets);
    TListedBet ListedOf(const TBetRow& row) const;
};

}  // namespace torvex
