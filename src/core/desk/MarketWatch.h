#pragma once

// The markets the trader has left that still have something to guard (an
// open trading pair, a fill-or-kill watch, a pending leg): each keeps a model
// of its own, its prices are fetched in the background within the request
// budget the displayed market leaves, and its bets are read from the orders
// client's last poll. Which markets are watched is the desk's decision; what
// the guards do with an answer is too (IDeskEvents::GuardedMarketsFetched).
// UI thread only; the fetches run on job threads.

#include "core/desk/BetCommandTypes.h"
#include "core/desk/DeskEvents.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

// One market the desk knows from having shown it, watched or not.
struct TGuardedMarket final {
    TBFMenuItem Item;
    std::string CaptionPath;  // the node's path, to show it again
    bool Watched = false;
    // Its own state while watched; null otherwise (the desk's to lend by id).
    std::unique_ptr<TMarketModel> Model;
    TDateTime NextDue;      // its prices are due again
    TDateTime LastFetched;  // the last answer applied
    int Fetches = 0;        // answers applied while watched
    bool Finished = false;  // the exchange says it does not trade any more
    // Its bets as the orders poll last left them; kept when watching stops,
    // so that the positions still show what became of the trade.
    bool BetsKnown = false;
    bool BetsChanged = false;  // the last read differed from the one before
    std::string UnmatchedText, MatchedText;
    std::vector<TBetRecord> Unmatched, Matched;
};

class TMarketWatch final {
public:
    explicit TMarketWatch(IDeskEvents& events);
    ~TMarketWatch();
    TMarketWatch(const TMarketWatch&) = delete;
    TMarketWatch& operator=(const TMarketWatch&) = delete;

    // The exchange calls, run on the fetch thread; the facade unless a test
    // puts in its own.
    // A guarded market's prices come as the answer's texts (selections,
    // market, prices), read by the watch's own applying step.
    std::function<bool(std::int64_t key, std::int64_t id, std::string& selections, std::string& market,
                       std::string& prices)>
        GetPrices;
    std::function<bool(std::int64_t key, std::int64_t id, std::string& matched, std::string& unmatched)>
        GetStoredBets;

    // Data requests a second the background may take at this refresh time:
    // what the displayed market's prices and the orders polls leave of the
    // threshold, with room for the rest (at least one).
    static int Allowance(int threshold, double refreshSeconds);
    // Seconds between two fetches of one of `markets` guarded markets: the
    // refresh time, or longer when the allowance cannot keep up with it.
    static double PeriodFor(int markets, int threshold, double refreshSeconds);

    // A market the trader chose: known from now on by its id.
    void Remember(const TBFMenuItem& item, const std::string& captionPath);
    const TGuardedMarket* Find(std::int64_t marketId) const;
    // Starts or stops the background fetches of a known market.
    void Watch(std::int64_t marketId);
    void Unwatch(std::int64_t marketId);
    bool Watching(std::int64_t marketId) const;
    std::vector<std::int64_t> Watched() const;
    // Its model while watched and answered at least once; null otherwise.
    const TMarketModel* ModelOf(std::int64_t marketId) const;
    // The known markets, watched or not, in the order they were chosen.
    const std::vector<std::unique_ptr<TGuardedMarket>>& Markets() const { return Known; }

    // The guarded markets' timer: fetches those due, oldest first, within
    // the allowance of the current calendar second.
    void Tick(double refreshSeconds, int threshold);
    bool Running() const { return FetchRunning; }
    double Period() const { return CurrentPeriod; }
    int PricesRequests() const { return Requests; }  // GetPrices calls made

    // The session ended: nothing stays watched, answers on their way are dropped.
    void Logout();

private:
    struct TShared;
    struct TAnswer;
    IDeskEvents& Events;
    std::shared_ptr<TShared> Shared;
    std::vector<std::unique_ptr<TGuardedMarket>> Known;
    bool FetchRunning = false;
    double CurrentPeriod = 0;
    TDateTime CountSecond;
    int CountInSecond = 0;
    int Requests = 0;
    int Generation = 0;

    TGuardedMarket* FindMutable(std::int64_t marketId);
    void Completed(int generation, const std::vector<TAnswer>& answers);
};

// The unmatched or matched bets of a market as the lists would show them.
std::vector<TListedBet> ListedBets(const std::vector<TBetRecord>& bets, TListedBetKind kind,
                                   const std::string& currencySymbol);

}  // namespace torvex
