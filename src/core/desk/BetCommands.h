#pragma once

// The bet commands: what a click on a price, a ladder's own-bets column, a
// drag on a ladder, "Amend Bet...", "Cancel Selected", "Cancel All", dutching
// and back all / lay all turn into, the requests they hand to the request
// desk, and what their completions do. The window wires its widgets to the
// slots below; nothing here paints or asks the user itself.

#include "core/desk/UncertainClose.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"
#include "core/trading/GreeningUpUtils.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class IDeskDialogs;
class IDeskEvents;
class TMarketModel;
class TOptions;
class TRequestDesk;

// What the completions hand to the book of trading pairs and pending bets.
class ITradeBook {
public:
    virtual ~ITradeBook() = default;
    // The bets of a "Trading" placement (one line when consecutive).
    virtual void RecordPlacedBets(const TPlaceBetsReq& request, bool consecutive) = 0;
    // The second leg of a consecutive trade, waiting for `trigger` to be matched.
    virtual void RecordPendingBet(const TPlaceBetsReq& request, const std::string& pendingLine,
                                  const TPlacedBetLine& trigger) = 0;
    virtual void ApplyCancelResults(std::int64_t marketId, const std::string& cancelResults,
                                    bool forceClose) = 0;
    virtual void ApplyAmendResult(std::int64_t marketId, const std::string& amendLine,
                                  const std::string& result) = 0;
    // The pending bet of that id in some market's pending bets; null when gone.
    virtual TPendingBet* FindPendingBet(TBookId betId) = 0;
    // Deletes the pending bet of that id; false when no market holds it.
    virtual bool DeletePendingBet(TBookId betId) = 0;
    // The market's pair of that id; null when the market no longer holds it.
    virtual TTradingPair* FindPair(std::int64_t /*marketId*/, TBookId /*pairId*/) { return nullptr; }
    // The market's pending bets in the order they were recorded.
    virtual std::vector<TPendingBet*> PendingBets(std::int64_t /*marketId*/) const { return {}; }
};

// Keeps nothing: the commands work without a book.
class TNullTradeBook final : public ITradeBook {
public:
    void RecordPlacedBets(const TPlaceBetsReq&, bool) override {}
    void RecordPendingBet(const TPlaceBetsReq&, const std::string&, const TPlacedBetLine&) override {}
    void ApplyCancelResults(std::int64_t, const std::string&, bool) override {}
    void ApplyAmendResult(std::int64_t, const std::string&, const std::string&) override {}
    TPendingBet* FindPendingBet(TBookId) override { return nullptr; }
    bool DeletePendingBet(TBookId) override { return false; }
};

// An order line as the commands build it: persistence by Use "Keep Bets",
// the withdrawal word of its side, the in-play flag; the AsianLineId travels
// in the reset-count field until the hand-over fills it.
std::string MakeOrderLine(const TOptions& options, bool inPlay, std::int64_t selectionId,
                          std::int64_t asianLineId, double price, double stake, TBidType side);

// The stakes of a side's matched parts, summed to whole cents.
double MatchedStakeSum(const TExistingBets& bets);

// ---- Stakes and prices of a click

// The stake source of a click: the top bar, or a ladder's stake buttons.
struct TLadderStake final {
    bool PanelExpanded = false;  // a collapsed panel leaves the top bar in charge
    double ButtonStake = 0;      // the active button's stake (StakeButtonValue)
};

enum TStakeButton : std::uint8_t { sb1, sb2, sb3, sb4, sb5, sb6, sbNET };

// Stake1..Stake6 for sb1..sb6, netStake for sbNET.
double StakeButtonValue(TStakeButton button, const TOptions& options, double netStake);

// The top bar's values that decide a click's stakes and offset.
struct TStakeSettings final {
    double BackStake = 10;  // "Back Stake"
    double LayStake = 10;   // "Lay Stake"
    bool LayStakeIsLiability = false;
    bool Trading = false;
    int Offset = 1;  // ticks
    bool SmartBets = true;
};
TStakeSettings StakeSettingsOf(const TOptions& options);

// The bet or the two bets (with "Trading") of a click on a price.
struct TBetPlan final {
    double Price = 0;         // 1.01 for an empty cell
    bool ForceConfirm = false;  // an empty cell is never placed unseen
    bool HasBack = false, HasLay = false;
    double BackPrice = 0, BackStake = 0;
    double LayPrice = 0, LayStake = 0;
};
// Side, price and stakes of a click; ladder null for the grid.
TBetPlan PlanBetFromPrice(TBidType side, double price, const TStakeSettings& settings,
                          const TLadderStake* ladder);

// ---- The bet lists as the commands read them

enum class TListedBetKind : std::uint8_t { Unmatched, Matched, Pending };

// One row of the unmatched, matched or pending list.
struct TListedBet final {
    TListedBetKind Kind = TListedBetKind::Unmatched;
    std::string PriceText;  // as shown, "0.##"
    std::string StakeText;  // as shown, with the currency symbol
    std::int64_t BetId = 0;  // 0 for a pending row ("none")
    TBidType Side = btBack;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TBetPersistence Persistence = bpNone;
    TBookId PendingId = 0;  // pending rows only: the trade book's id of the leg
};

// The "NET" stake button of a ladder: |matched lay stakes - matched back
// stakes| over the matched rows of the selection, and its caption, "NET"
// while the selection has no matched bets.
double NetStake(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                std::int64_t asianLineId);
std::string NetButtonCaption(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                             std::int64_t asianLineId);

// The cancel line of an unmatched row: bet id; selection id; price as shown;
// the stake's digits; side; AsianLineId.
std::string CancelLineOf(const TListedBet& row);

// Which bets list has the focus, and what is selected there.
enum class TBetsFocus : std::uint8_t { None, Unmatched, Pending, TradingBets };
struct TBetListsState final {
    TBetsFocus Focus = TBetsFocus::None;
    std::vector<TListedBet> Selected;           // rows selected in the focused list
    TBookId SelectedPairId = 0;  // the trading bets frame's pair; 0: none
};

// ---- What the window answers

enum class TConfirmMode : std::uint8_t { Normal, Amend, Pending };

// The single bet confirmation: the line comes back edited.
struct TSingleConfirm final {
    TConfirmMode Mode = TConfirmMode::Normal;
    int Row = -1;  // the grid row of the selection
    std::string OrderLine;
    bool AsianHandicap = false;
    std::string SelectionName;
    std::string EventName;
};

// The dual bet confirmation of a "Trading" click: both lines and the
// consecutive-placement choice come back edited.
struct TDualConfirm final {
    int Row = -1;
    std::string BackLine, LayLine;
    bool ClickedLay = false;
    bool AsianHandicap = false;
    std::string SelectionName;
    std::string EventName;
    bool PlaceConsecutively = false;
    int ConsecutiveOption = 0;  // TTradeConsecutively
};

// The close-trade confirmation: the closing line comes back edited.
struct TCloseTradeConfirm final {
    int Row = -1;  // the grid row of the selection
    std::string OrderLine;
    bool AsianHandicap = false;
    // The pair's pending bet as it was when the dialog opened, if it had one.
    bool HasPendingBet = false;
    TCommonBet PendingBet;
    std::string SelectionName;
    std::string EventName;
    // The pair, asked for whenever the dialog needs it: refreshes go on while
    // it is open and may close or free the trade. Null: gone (or unset).
    std::function<const TTradingPair*()> Pair;
};

// What a command on a trade says when the trade closed or went since it was shown.
extern const char* const TradeClosedText;

// The dutching or back all / lay all dialog: returns an order text.
struct TMultiBetDialog final {
    TBidType Side = btBack;
    int PersistenceIndex = 0;  // of Use "Keep Bets"
    std::string EventName;
    std::string OrderText;  // out
};

// A click on one of the three ladders.
struct TLadderClick final {
    int Column = 2;  // 0 and 4 own bets, 1 and 3 amounts, 2 prices
    double Price = 0;
    bool HasSelection = false;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    bool Reversed = false;        // ReverseLadder
    bool OwnAmountShown = false;  // the ladder shows own bets on the clicked side and price
    TLadderStake Stake;
};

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
    TMarketModel& Model;
    TRequestDesk& Desk;
    const TOptions& Opts;
    IDeskEvents& Events;
    IDeskDialogs& Dialogs;
    TNullTradeBook NullBook;
    ITradeBook* Book;
    // Their requests' completions run only while the commands live.
    std::shared_ptr<bool> Alive;

    bool InPlay() const;
    void Error(const std::string& text) const;
    void AfterRequest();
    void BookChanged();
    // Hands the request to the request desk with its completion, whose errors
    // are shown; false (shown) when the queue refused it.
    template <class TReq, class TFn>
    bool Send(const std::shared_ptr<TReq>& request, TFn done);
    // Runs a dialog: failing means not confirmed.
    template <class TArgs>
    bool Ask(bool (IDeskDialogs::*dialog)(TArgs&), TArgs& args);
    // The market a command is for, taken when the user acted.
    struct TMarketRef {
        std::int64_t Id = 0, Key = 0;
        int WithdrawalSequenceNumber = 0;
    };
    TMarketRef CurrentMarket() const;
    bool PlaceBetsFor(const TMarketRef& market, const std::string& lines, TBidType clickedSide,
                      const std::string& pendingLine, bool trading, bool fillOrKill);
    template <class TReq>
    std::shared_ptr<TReq> NewRequest(const TMarketRef& market);
    void AmendUnmatched(const TListedBet& row);
    void AmendPending(TBookId betId);
    void SubmitCancel(std::shared_ptr<TCancelReq> request, bool emptyIsFailure);

    void PlaceDone(TPlaceBetsReq& request, std::exception_ptr error);
    void CancelDone(TCancelReq& request, std::exception_ptr error, bool emptyIsFailure);
    void AmendDone(TAmendBetReq& request, std::exception_ptr error);
    void ModifyDone(TModifyOddsReq& request, std::exception_ptr error);
    template <class TReq>
    void PlaceFromMultiDialog(TBidType side, bool (IDeskDialogs::*dialog)(TMultiBetDialog&),
                              const char* emptyText);
    void MultiDone(TPlaceReq& request, std::exception_ptr error, const char* emptyText);

    // Close Trade's steps.
    struct TClosePlan {
        int Row = -1;
        std::int64_t SelectionId = 0, AsianLineId = 0;
        TBidType Side = btBack;
        std::string ClosingLine;
        std::string CancelLines;
        double BackSum = 0, LaySum = 0;  // matched stakes
        TPendingBet* Pending = nullptr;  // valid until the book changes
    };
    bool PlanClose(TTradingPair& pair, TClosePlan& plan) const;
    void SubmitClosingBet(const TMarketRef& market, TBookId pairId, const std::string& line);
    void CloseTradeCancelDone(TSLCancelBetReq& request, std::exception_ptr error);
    void CloseTradePlaceDone(TPlaceSLBetReq& request, std::exception_ptr error);
};

}  // namespace torvex
