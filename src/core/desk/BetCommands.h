#pragma once

// The bet commands: what a click on a price, a ladder's own-bets column, a
// drag on a ladder, "Amend Bet...", "Cancel Selected", "Cancel All", dutching
// and back all / lay all turn into, the requests they hand to the request
// desk, and what their completions do. The window wires its widgets to the
// slots below; nothing here paints or asks the user itself.
//
// Four parts do the work, one a section (BetPlacing.h, BetAmending.h,
// MultiBets.h, TradeCloser.h), on what they share (BetCommandContext.h);
// this class owns them and hands each call to its part.

#include "core/desk/BetCommandTypes.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class IDeskDialogs;
class IDeskEvents;
class TMarketModel;
class TOptions;
class TRequestDesk;
struct TBetCommandContext;
class TBetPlacing;
class TBetAmending;
class TMultiBets;
class TTradeCloser;

class TBetCommands final {
public:
    // What the commands did goes to `events`, what the user must decide to
    // `dialogs`. Null book: one that keeps nothing.
    TBetCommands(TMarketModel& model, TRequestDesk& desk, const TOptions& options, IDeskEvents& events,
                 IDeskDialogs& dialogs, ITradeBook* book = nullptr);
    ~TBetCommands();
    TBetCommands(const TBetCommands&) = delete;
    TBetCommands& operator=(const TBetCommands&) = delete;

    void SetTradeBook(ITradeBook* book);

    // ---- Gestures
    // Grid price cell: columns 2-4 back, 6-8 lay; price 0 for an empty cell.
    void GridCellClick(int column, int row, double price);
    static bool GridCanClick(bool leftButton) { return leftButton; }
    void LadderClick(const TLadderClick& click, const std::vector<TListedBet>& unmatched);
    // A drag of the user's bets on one side of a ladder from one price to another.
    // The grid's green-up cell or a ladder's green-up button (the ladder's row).
    void GreenUpClick(int row);
    void MoveBets(std::int64_t selectionId, std::int64_t asianLineId, TBidType side,
                  double oldPrice, double newPrice, const std::vector<TListedBet>& unmatched);

    // ---- Placing
    void BetFromPrice(int row, TBidType side, const TLadderStake* ladder, double price);
    // Hands the lines to the queue; false when the queue refused them (shown).
    bool PlaceBets(const std::string& lines, TBidType clickedSide, const std::string& pendingLine,
                   bool trading, bool fillOrKill);
    // The line of a bet as built here: persistence by Use "Keep Bets", the
    // withdrawal word of its side, the in-play flag.
    std::string BuildOrderLine(std::int64_t selectionId, std::int64_t asianLineId, double price,
                               double stake, TBidType side) const;

    // ---- Commands
    static bool CanAmendBet(const TBetListsState& lists);
    bool CanCancelSelected(const TBetListsState& lists) const;
    bool CanCancelAll() const;
    bool CanDutch() const;  // also back all / lay all

    void AmendBet(const TBetListsState& lists);
    void CancelSelected(const TBetListsState& lists);
    void CancelAll(const std::vector<TListedBet>& unmatched);
    void Dutching(TBidType side);
    void MultiBets(TBidType side);  // "Back All..." / "Lay All..."

    // "Close Trade" (cmdStopLoss): with the trading bets list focused, on a
    // pair of the displayed market that has matched bets, is not closed, and
    // has no close in flight or possibly at the exchange unseen.
    bool CanCloseTrade(const TBetListsState& lists) const;
    // Cancels the pair's unmatched bets, and only once every one of them is
    // cancelled in full places the one bet that evens the matched stakes,
    // one tick inside the best price. A pair no longer in the displayed
    // market's book is left alone.
    void CloseTrade(TBookId pairId);

private:
    // The shared piece first: the parts keep a reference to it, and it goes last.
    std::unique_ptr<TBetCommandContext> Context;
    std::unique_ptr<TBetPlacing> Placing;
    std::unique_ptr<TBetAmending> Amending;
    std::unique_ptr<TMultiBets> Multi;
    std::unique_ptr<TTradeCloser> Closer;
};

}  // namespace torvex
