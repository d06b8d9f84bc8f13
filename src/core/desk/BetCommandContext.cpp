/*
 * Carries out the steps the bet commands share and the reading and writing of their text lines. A
 * cancel passes from SubmitCancel through Send to CancelDone, which reports an error or hands the
 * exchange's result to the book and announces the change. The helpers in betcmd keep no state;
 * they turn parser exceptions into false and join lines into one request text.
 */
#include "core/desk/BetCommandContext.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/RunJob.h"

#include <cmath>

namespace torvex {

using namespace betcmd;

// A null book is replaced by the context's own NullBook, so Book can be used without a test. Alive
// goes to the request desk with every Send.
TBetCommandContext::TBetCommandContext(TMarketModel& model, TRequestDesk& desk,
                                       const TOptions& options, IDeskEvents& events,
                                       IDeskDialogs& dialogs, ITradeBook* book)
    : Model(model), Desk(desk), Opts(options), Events(events), Dialogs(dialogs),
      Book(book ? book : &NullBook), Alive(std::make_shared<bool>(true)) {}

// Completions read Book when they run, so a result that arrives after a swap is applied to the new
// book.
void TBetCommandContext::SetTradeBook(ITradeBook* book) { Book = book ? book : &NullBook; }

bool TBetCommandContext::InPlay() const { return Model.InplayDelay > 0; }

void TBetCommandContext::Error(const std::string& text) const { Events.ShowError(text); }

void TBetCommandContext::AfterRequest() { Events.OrderCallCompleted(); }

void TBetCommandContext::BookChanged() { Events.BookChanged(); }

// Returned by value, so a caller can hold it across a dialog while the model changes. NewRequest
// puts Key in MarketKey1 and Id in MarketKey2.
TBetCommandContext::TMarketRef TBetCommandContext::CurrentMarket() const {
    return {Model.MarketId, Model.MarketKey, Model.WithdrawalSequenceNumber};
}

TSingleConfirm TBetCommandContext::SingleConfirm(TConfirmMode mode, int row,
                                                const std::string& line,
                                                const std::string& selectionName) const {
    TSingleConfirm s;
    s.Mode = mode;
    s.Row = row;
    s.OrderLine = line;
    s.AsianHandicap = Model.AHMarket;
    s.SelectionName = selectionName;
    s.EventName = Model.EventName;
    return s;
}

std::string TBetCommandContext::BuildOrderLine(std::int64_t selectionId, std::int64_t asianLineId,
                                               double price, double stake, TBidType side) const {
    return MakeOrderLine(Opts, InPlay(), selectionId, asianLineId, price, stake, side);
}

// The flag is captured by the completion, as the request itself does not carry it.
void TBetCommandContext::SubmitCancel(std::shared_ptr<TCancelReq> request, bool emptyIsFailure) {
    Send(request, [this, emptyIsFailure](TCancelReq& q, std::exception_ptr e) {
        CancelDone(q, e, emptyIsFailure);
    });
}

void TBetCommandContext::CancelDone(TCancelReq& q, std::exception_ptr error, bool emptyIsFailure) {
    AfterRequest();
    if (error) {
        Error(ExceptionText(error));
        return;
    }
    // Returns before the book is touched. Without the flag, a blank result is still passed to
    // ApplyCancelResults.
    if (emptyIsFailure && Blank(q.Result)) {
        Error("Cancel bets failed!");
        return;
    }
    Book->ApplyCancelResults(q.MarketKey2, q.Result, false);
    BookChanged();
}

namespace betcmd {

// Tolerates rounding below a thousandth: 10.0004 equals 10, while 10.002 does not.
bool SameStake(double a, double b) { return std::fabs(a - b) < 0.001; }

// Joins the parser's two ways of failing, a false return and EConvertError, into one false. Other
// exceptions still pass through. Use out only after true.
bool TryParseOrderLine(const std::string& line, TOrderLine& out) {
    try {
        return ParseOrderLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool TryParsePlacedBetLine(std::string_view line, TPlacedBetLine& out) {
    try {
        return ParsePlacedBetLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool TryParseAmendLine(std::string_view line, TAmendLine& out) {
    try {
        return ParseAmendLine(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool Blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The break goes before a line, not after it, so the text never ends in one added here. Adding
// "A", "" and "B" gives "A", a line break, then "B".
void AddLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    if (!text.empty())
        text += "\r\n";
    text += line;
}

double RowPrice(const TListedBet& row) { return StrToFloatLenient(row.PriceText); }
double RowStake(const TListedBet& row) { return StrToFloatLenient(DigitsOnly(row.StakeText)); }

// Walks both sides down to the single bets, since matched and unmatched ones can share an entry.
// With none unmatched the text is empty.
std::string UnmatchedCancelLines(const TTradingPair& pair) {
    std::string lines;
    for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
        for (const TExistingBet& e : *bets)
            for (const TSingleBet& b : e.SingleBets)
                if (!b.Matched)
                    AddLine(lines,
                            WritePlacedBetLine({.BetId = b.BetRefId, .SelectionId = b.ContenderId,
                                                .Price = b.Odds, .Stake = b.Stake,
                                                .Side = b.BidType, .AsianLineId = b.SubEventId}));
    return lines;
}

}  // namespace betcmd

}  // namespace torvex
