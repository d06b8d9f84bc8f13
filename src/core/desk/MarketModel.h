#pragma once

// The displayed market's state: its selections, price history and what-if
// figures, with the computations the grid shows (weight of money, favourite
// ranks, book percentages). The grid paints it; the desk reads and writes it.

#include "core/charts/PriceHistory.h"
#include "core/exchange/ContenderTypes.h"
#include "core/platform/DateTime.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/PLUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvex {

// ---- Price history: TPriceValue, TPriceData, TEventPriceData, TPriceListener
// live in core/charts/PriceHistory.h, which the chart window reads too.

// ---- Weight of money

struct TWoMValue final {
    bool HasValue = false;
    double W = 0;  // new style: percent the heavier side exceeds the lighter, signed
    double R = 0;  // old style: ratio of heavier to lighter side
    double D = 0;  // old style: back sum minus lay sum
    bool operator==(const TWoMValue&) const = default;
};
// Back and lay sums of the levels the type picks.
void WoMSums(const TBaseContender& c, TWoMType type, double& backSum, double& laySum);
// The same from the three amounts of each side, best first.
void WoMSums(const double back[3], const double lay[3], TWoMType type, double& backSum,
             double& laySum);
TWoMValue CalcWoM(const TBaseContender& c, TWoMType type, bool oldStyle);

// ---- Favourite ranks and the book

// Rank per row (same order as `rows`), -1 for none.
std::vector<int> FavouriteRanks(const std::vector<TContender*>& rows, bool jointCoFavs);

struct TBookPercentages final {
    double Back = 0;
    double Lay = 0;
};
TBookPercentages BookPercentages(const std::vector<TContender*>& rows);
// "0.#" followed by "%".
std::string BookPercentText(double value);

// ---- What-if figures per selection

struct TWhatIfDeltaRec final {
    double Win = 0;
    double Placed = 0;
    double NotPlaced = 0;
};

// A prospective bet reduced to what the grid needs: its two outcomes.
struct TWhatIfOutcome final {
    std::int64_t SelectionId = 0;
    double Win = 0;   // result if the selection wins
    double Lose = 0;  // result if it loses
};

// ---- The model

class TMarketModel final {
public:
    TMarketModel();
    ~TMarketModel();
    TMarketModel(const TMarketModel&) = delete;
    TMarketModel& operator=(const TMarketModel&) = delete;

    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    std::string EventName;
    std::string CurrencySymbol;  // of the account, for the amounts shown
    bool Suspended = false;
    bool UnAvailable = false;
    bool Stale = false;  // no refresh has succeeded for a while: the prices are old
    // The exchange answers that the market neither trades nor is suspended, and
    // its event's tree does not say it is over: not open yet (or not known).
    bool NotOpenYet = false;
    bool PlaceMarket = false;
    bool AHMarket = false;
    int MarketTypeVariant = 0;
    int NumberOfWinners = 0;
    int InplayDelay = 0;
    int WithdrawalSequenceNumber = 0;
    double Comission = 0;
    double ComissionDiscount = 0;
    double TotalMatched = 0;   // the market's, as the last refresh had it
    std::string MarketTitle;   // the market's title as the main window shows it

    // Rows
    int ContenderCount() const { return static_cast<int>(Rows.size()); }
    TContender* Contenders(int index) const;  // null when out of range
    std::vector<TContender*> ContenderList() const;
    void AddContender(std::unique_ptr<TContender> c);
    void ClearContenders();
    void DeleteContender(int index);
    int IndexOfContender(const TContender* c) const;
    TContender* FindContender(std::int64_t selectionId, std::int64_t asianLineId) const;

    // Weight of money of a row with the given options.
    TWoMValue WoMOf(int index, TWoMType type, bool oldStyle) const;
    // Rank of each row, -1 for none (none at all while suspended is the painter's call).
    std::vector<int> FavouritePositions(bool jointCoFavs) const;
    int FavouritePosition(int index, bool jointCoFavs) const;

    // History
    TWoMType SnapshotWoMType = wmType1;  // the WoM stored with each snapshot
    void AddPriceSnapshot(std::int64_t marketId, std::int64_t marketKey);
    TEventPriceData* History(std::int64_t marketId) const;
    TEventPriceData* CurrentHistory() const { return History(MarketId); }
    std::function<void()> OnPricesUpdated;
    std::function<void()> OnInvalidate;
    int AddPriceListener(TPriceListener l);  // returns a handle for removal
    void RemovePriceListener(int handle);

    // What-if
    void RecalcWhatIf(const std::vector<TWhatIfOutcome>& bets);
    void ClearWhatIf() { WhatIf.clear(); }
    bool HasWhatIfBets() const { return !WhatIf.empty(); }
    const TWhatIfDeltaRec* WhatIfDelta(std::int64_t selectionId, std::int64_t asianLineId) const;

    // The prospective bets of an open confirmation dialog. AddWhatIfBet only
    // records; RecalcWhatIf rebuilds the deltas from the recorded bets and
    // raises OnWhatIfChanged; ClearWhatIfBets drops bets and deltas and
    // raises it too.
    void AddWhatIfBet(std::int64_t selectionId, TBidType side, double odds, double stake);
    void RecalcWhatIf();
    void ClearWhatIfBets();
    // Replaces the recorded bets and recalculates.
    void SetWhatIfBets(const std::vector<TWhatIfBet>& bets);
    const std::vector<TWhatIfBet>& WhatIfBets() const { return PendingWhatIf; }
    // The row's figure after the prospective bets: place market PL 0 and the
    // placed / not-placed figures plus their deltas, other markets PL = win
    // figure plus delta. False without the row or its delta.
    bool GetWhatIfPL(std::int64_t asianLineId, std::int64_t selectionId, double& PL, double& PLIfWin,
                     double& PLIfLose) const;
    std::function<void()> OnWhatIfChanged;

private:
    std::vector<std::unique_ptr<TContender>> Rows;
    std::vector<std::unique_ptr<TEventPriceData>> Histories;
    std::vector<std::pair<int, TPriceListener>> Listeners;
    int NextListener = 1;
    struct TWhatIfEntry {
        std::int64_t SelectionId;
        std::int64_t AsianLineId;
        TWhatIfDeltaRec Delta;
    };
    std::vector<TWhatIfEntry> WhatIf;
    std::vector<TWhatIfBet> PendingWhatIf;
    TWhatIfDeltaRec& TouchWhatIf(std::int64_t selectionId, std::int64_t asianLineId);
};

}  // namespace torvex
