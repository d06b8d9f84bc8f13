#pragma once

// What the four parts of the bet commands share: the desk objects they work
// on, the trade book, the liveness their completions check, and the steps
// every command takes (the market it is for, a request, its sending, a
// dialog, an error, an order line, a cancel). TBetCommands owns one; each
// part keeps a reference to it.

#include "core/desk/BetCommandTypes.h"
#include "core/desk/DeskEvents.h"
#include "core/desk/DeskViews.h"
#include "core/desk/RequestDesk.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

class TMarketModel;
class TOptions;

struct TBetCommandContext final {
    TBetCommandContext(TMarketModel& model, TRequestDesk& desk, const TOptions& options,
                       IDeskEvents& events, IDeskDialogs& dialogs, ITradeBook* book);
    TBetCommandContext(const TBetCommandContext&) = delete;
    TBetCommandContext& operator=(const TBetCommandContext&) = delete;

    TMarketModel& Model;
    TRequestDesk& Desk;
    const TOptions& Opts;
    IDeskEvents& Events;
    IDeskDialogs& Dialogs;
    TNullTradeBook NullBook;
    ITradeBook* Book;
    // Their requests' completions run only while the commands live.
    std::shared_ptr<bool> Alive;

    // Null: one that keeps nothing.
    void SetTradeBook(ITradeBook* book);

    bool InPlay() const;
    void Error(const std::string& text) const;
    void AfterRequest();
    void BookChanged();

    // The market a command is for, taken when the user acted.
    struct TMarketRef {
        std::int64_t Id = 0, Key = 0;
        int WithdrawalSequenceNumber = 0;
    };
    TMarketRef CurrentMarket() const;
    template <class TReq>
    std::shared_ptr<TReq> NewRequest(const TMarketRef& market);
    // Hands the request to the request desk with its completion, whose errors
    // are shown; false (shown) when the queue refused it.
    template <class TReq, class TFn>
    bool Send(const std::shared_ptr<TReq>& request, TFn done);
    // Runs a dialog: failing means not confirmed.
    template <class TArgs>
    bool Ask(bool (IDeskDialogs::*dialog)(TArgs&), TArgs& args);

    // The single bet confirmation of a line on a grid row's selection.
    TSingleConfirm SingleConfirm(TConfirmMode mode, int row, const std::string& line,
                                 const std::string& selectionName) const;

    std::string BuildOrderLine(std::int64_t selectionId, std::int64_t asianLineId, double price,
                               double stake, TBidType side) const;

    // Sends the cancel lines of a gesture or a command and applies what the
    // exchange cancelled to the book.
    void SubmitCancel(std::shared_ptr<TCancelReq> request, bool emptyIsFailure);

private:
    void CancelDone(TCancelReq& request, std::exception_ptr error, bool emptyIsFailure);
};

template <class TReq>
std::shared_ptr<TReq> TBetCommandContext::NewRequest(const TMarketRef& market) {
    auto r = std::make_shared<TReq>();
    r->MarketKey1 = market.Key;
    r->MarketKey2 = market.Id;
    return r;
}

template <class TReq, class TFn>
bool TBetCommandContext::Send(const std::shared_ptr<TReq>& request, TFn done) {
    try {
        Desk.Submit(request, Alive, [this, done](TRequest& sender, std::exception_ptr error) {
            try {
                done(static_cast<TReq&>(sender), error);
            } catch (const std::exception& e) {
                Error(e.what());
            } catch (...) {
                Error("Unknown error");
            }
        });
        return true;
    } catch (const std::exception& e) {
        Error(e.what());
        return false;
    }
}

template <class TArgs>
bool TBetCommandContext::Ask(bool (IDeskDialogs::*dialog)(TArgs&), TArgs& args) {
    try {
        return (Dialogs.*dialog)(args);
    } catch (const std::exception& e) {
        // A dialog that refuses its lines ("Different Selection Ids!") ends the command.
        Error(e.what());
        return false;
    }
}

// The line and row reading the parts share.
namespace betcmd {

constexpr double MinPrice = 1.01;
constexpr double MaxPrice = 1000;

bool SameStake(double a, double b);
bool TryParseOrderLine(const std::string& line, TOrderLine& out);
bool TryParsePlacedBetLine(std::string_view line, TPlacedBetLine& out);
bool TryParseAmendLine(std::string_view line, TAmendLine& out);
bool Blank(const std::string& s);
void AddLine(std::string& text, const std::string& line);
double RowPrice(const TListedBet& row);
double RowStake(const TListedBet& row);
// The cancel lines of the pair's unmatched bets, its back bets first.
std::string UnmatchedCancelLines(const TTradingPair& pair);

}  // namespace betcmd

}  // namespace torvex
