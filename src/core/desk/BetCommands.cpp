/*
 * Gives the window one object to call for clicks, placing, amending, cancelling, dutching and
 * closing a trade, and passes each call on with its arguments unchanged. The parts that do the
 * work are built on one shared context, which holds what they have in common. No betting decision
 * is taken here, so a change of behaviour belongs in the part concerned or in the context.
 */
#include "core/desk/BetCommands.h"

#include "core/desk/BetAmending.h"
#include "core/desk/BetCommandContext.h"
#include "core/desk/BetPlacing.h"
#include "core/desk/MultiBets.h"
#include "core/desk/TradeCloser.h"

namespace torvex {

// Members are initialised in the order the class declares them, not the order written here.
// Context has to stay declared first, since each part is built from *Context; declared below them,
// it would be read before it was constructed. Destruction runs in reverse, so the parts go before
// the context they refer to.
TBetCommands::TBetCommands(TMarketModel& model, TRequestDesk& desk, const TOptions& options,
                           IDeskEvents& events, IDeskDialogs& dialogs, ITradeBook* book)
    : Context(std::make_unique<TBetCommandContext>(model, desk, options, events, dialogs, book)),
      Placing(std::make_unique<TBetPlacing>(*Context)),
      Amending(std::make_unique<TBetAmending>(*Context)),
      Multi(std::make_unique<TMultiBets>(*Context)),
      Closer(std::make_unique<TTradeCloser>(*Context)) {}

// Defaulted here and not in the header, because unique_ptr needs the complete part types to delete
// them and the header only forward-declares them.
TBetCommands::~TBetCommands() = default;

// Set on the shared context, so the parts need not be rebuilt for another book.
void TBetCommands::SetTradeBook(ITradeBook* book) { Context->SetTradeBook(book); }

// ---- Gestures

void TBetCommands::GridCellClick(int column, int row, double price) {
    Placing->GridCellClick(column, row, price);
}

void TBetCommands::LadderClick(const TLadderClick& click, const std::vector<TListedBet>& unmatched) {
    Placing->LadderClick(click, unmatched);
}

void TBetCommands::GreenUpClick(int row) { Placing->GreenUpClick(row); }

void TBetCommands::MoveBets(std::int64_t selectionId, std::int64_t asianLineId, TBidType side,
                            double oldPrice, double newPrice,
                            const std::vector<TListedBet>& unmatched) {
    Placing->MoveBets(selectionId, asianLineId, side, oldPrice, newPrice, unmatched);
}

// ---- Placing

void TBetCommands::BetFromPrice(int row, TBidType side, const TLadderStake* ladder, double price) {
    Placing->BetFromPrice(row, side, ladder, price);
}

bool TBetCommands::PlaceBets(const std::string& lines, TBidType clickedSide,
                             const std::string& pendingLine, bool trading, bool fillOrKill) {
    return Placing->PlaceBets(lines, clickedSide, pendingLine, trading, fillOrKill);
}

std::string TBetCommands::BuildOrderLine(std::int64_t selectionId, std::int64_t asianLineId,
                                         double price, double stake, TBidType side) const {
    // Answered by the context directly, not by one of the parts.
    return Context->BuildOrderLine(selectionId, asianLineId, price, stake, side);
}

// ---- Amend and cancel

bool TBetCommands::CanAmendBet(const TBetListsState& lists) {
    return TBetAmending::CanAmendBet(lists);
}

bool TBetCommands::CanCancelSelected(const TBetListsState& lists) const {
    return Amending->CanCancelSelected(lists);
}

bool TBetCommands::CanCancelAll() const { return Amending->CanCancelAll(); }

void TBetCommands::AmendBet(const TBetListsState& lists) { Amending->AmendBet(lists); }

void TBetCommands::CancelSelected(const TBetListsState& lists) { Amending->CancelSelected(lists); }

void TBetCommands::CancelAll(const std::vector<TListedBet>& unmatched) {
    Amending->CancelAll(unmatched);
}

// ---- Dutching, back all and lay all

bool TBetCommands::CanDutch() const { return Multi->CanDutch(); }

void TBetCommands::Dutching(TBidType side) { Multi->Dutching(side); }

void TBetCommands::MultiBets(TBidType side) { Multi->MultiBets(side); }

// ---- Close Trade

bool TBetCommands::CanCloseTrade(const TBetListsState& lists) const {
    return Closer->CanCloseTrade(lists);
}

void TBetCommands::CloseTrade(TBookId pairId) { Closer->CloseTrade(pairId); }

}  // namespace torvex
