#pragma once

// The plain data of the bet commands: the bet lists as they read them, the
// stakes and prices of a click, what the window's dialogs answer, and the
// trade book the completions record in. Apart from the commands, so that a
// widget or one of the commands' parts includes only these.

#include "core/desk/UncertainClose.h"
#include "core/exchange/ExchangeTypes.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"
#include "core/trading/GreeningUpUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvex {

class TOptions;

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

}  // namespace torvex
