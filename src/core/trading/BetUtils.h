#pragma once

// The main window's picture of the user's bets on one market: bets held by
// the exchange (made of matched parts and an unmatched remainder), grouped per
// selection into trading pairs, and the bets the program will place by itself
// once a trigger bet is matched. Plain data with a few queries; only the UI
// thread touches these objects.

#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace torvex {

// How a quotient is brought to whole cents. The trading pair's closing stakes
// round ties to even; greening up rounds them up.
enum class TCentRounding { HalfEven, HalfUp };

// Amount / Divisor rounded to cents, for Amount >= 0 and Divisor > 0. Both are
// taken to 1/10000 first (money and prices carry at most four decimals), so a
// tie such as 3.03 / 2 = 1.515 is seen as a tie and not as binary noise.
double RoundQuotientToCents(double Amount, double Divisor, TCentRounding Mode);

// Drops the binary noise that sums of cents and prices leave behind
// (29.999999999999996 becomes 30), so that a figure that is zero is zero.
double CleanMoney(double Amount);

// The signed results of one bet: if its selection wins and if it loses.
struct TBetPL final {
    double IfWins = 0;
    double IfLoses = 0;
};
TBetPL BetPL(TBidType Side, double Price, double Stake);

// An owning list whose items keep their address while others come and go, so
// that list rows and requests may point at them. Removing an item frees it.
// Copies are deep and go through each item's Assign, as the bets' own copies do.
template <class T>
class TOwnedList {
public:
    TOwnedList() = default;
    TOwnedList(const TOwnedList& Other) { Assign(Other); }
    TOwnedList& operator=(const TOwnedList& Other) {
        if (this != &Other) Assign(Other);
        return *this;
    }
    TOwnedList(TOwnedList&&) noexcept = default;
    TOwnedList& operator=(TOwnedList&&) noexcept = default;

    T& Add() { return *FItems.emplace_back(std::make_unique<T>()); }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    T& Items(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
    const T& Items(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
    T& operator[](int Index) { return Items(Index); }
    const T& operator[](int Index) const { return Items(Index); }
    int IndexOf(const T* Item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == Item) return static_cast<int>(i);
        return -1;
    }
    void Delete(int Index) { FItems.erase(FItems.begin() + CheckedIndex(Index)); }
    // Frees the item when it belongs to this list; false otherwise.
    bool Remove(const T* Item) {
        const int i = IndexOf(Item);
        if (i < 0) return false;
        Delete(i);
        return true;
    }
    void Clear() { FItems.clear(); }
    void Assign(const TOwnedList& Source) {
        std::vector<std::unique_ptr<T>> copy;
        copy.reserve(Source.FItems.size());
        for (const auto& item : Source.FItems) {
            copy.push_back(std::make_unique<T>());
            copy.back()->Assign(*item);
        }
        FItems = std::move(copy);
    }

    template <class Ptr, class Ref>
    struct Iter {
        Ptr P;
        Ref operator*() const { return **P; }
        auto operator->() const { return P->get(); }
        Iter& operator++() {
            ++P;
            return *this;
        }
        bool operator==(const Iter&) const = default;
    };
    using iterator = Iter<typename std::vector<std::unique_ptr<T>>::iterator, T&>;
    using const_iterator = Iter<typename std::vector<std::unique_ptr<T>>::const_iterator, const T&>;
    iterator begin() { return {FItems.begin()}; }
    iterator end() { return {FItems.end()}; }
    const_iterator begin() const { return {FItems.cbegin()}; }
    const_iterator end() const { return {FItems.cend()}; }

private:
    std::ptrdiff_t CheckedIndex(int Index) const {
        if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
        return Index;
    }
    std::vector<std::unique_ptr<T>> FItems;
};

// The identity of a trading pair or a pending bet. What outlives a refresh
// (a dialog, a list row, a request in flight, a guard's note) keeps this and
// asks the book, never the address: a freed object's address comes back for
// the next one. Never reused in a process; a copy gets an id of its own.
using TBookId = std::uint64_t;
class TBookIdentity final {
public:
    TBookIdentity() : FValue(Next()) {}
    TBookIdentity(const TBookIdentity&) : FValue(Next()) {}
    TBookIdentity& operator=(const TBookIdentity&) { return *this; }
    operator TBookId() const { return FValue; }

private:
    static TBookId Next() {
        static std::atomic<TBookId> last{0};
        return ++last;
    }
    TBookId FValue;
};

// What a bet is: where, at what price, how much, which side, and what the
// exchange does with it in running, on a withdrawal and on a selection reset.
// EventId holds the market id, ContenderId the selection id and SubEventId
// the Asian line id (0 outside Asian handicap markets).
class TCommonBet {
public:
    virtual ~TCommonBet() = default;

    std::int64_t EventId = 0;
    std::int64_t ContenderId = 0;
    std::int64_t SubEventId = 0;
    double Odds = 0;
    double Stake = 0;
    TBidType BidType = TBidType::btBack;
    TBetPersistence BetPersistence = TBetPersistence::bpNone;
    TWithdrawalBehaviour BetWithdrawal = TWithdrawalBehaviour::wbReprice;
    bool BetCancelIfSelectionReset = false;

    // Copies the nine values above; a subclass adds its own when the source
    // is of its kind.
    virtual void Assign(const TCommonBet& Source);
};

// One part of a bet the exchange holds: a matched portion or the unmatched
// remainder, each with its own price, stake and dates.
class TSingleBet : public TCommonBet {
public:
    std::int64_t BetRefId = 0;
    bool Matched = false;
    TDateTime PlacedDate;  // 0 when unknown
    TDateTime MatchedDate;
    double Handicap = 0;

    void Assign(const TCommonBet& Source) override;
};
using TSingleBets = TOwnedList<TSingleBet>;

// A bet on the exchange, as its parts.
class TExistingBet {
public:
    TSingleBets SingleBets;  // at least one part in normal use

    void SetSingleBets(const TSingleBets& Parts) { SingleBets.Assign(Parts); }

    // Taken from the first part; -1 (btBack for the side) without parts.
    std::int64_t BetRefId() const;
    std::int64_t ContenderId() const;
    std::int64_t SubEventId() const;
    TBidType BidType() const;
    bool Partial() const { return SingleBets.Count() > 1; }
    double TotalStake() const;  // all parts, matched or not

    // Reconciliation bookkeeping of the trade book.
    bool Missing = false;
    TDateTime MissingSince;

    // Copies the parts only.
    void Assign(const TExistingBet& Source) { SingleBets.Assign(Source.SingleBets); }
};

class TExistingBets : public TOwnedList<TExistingBet> {
public:
    TExistingBet* FindByBetRefId(std::int64_t BetRefId);
    const TExistingBet* FindByBetRefId(std::int64_t BetRefId) const;
    bool HasMatched() const;
    bool HasUnmatched() const;
    // Over the matched parts of all bets; 0 when nothing is matched.
    double LowestMatchedOdds() const;
    double HighestMatchedOdds() const;
};

// The user's position on one selection, which the stop loss and the trading
// bets list evaluate as one.
class TTradingPair {
public:
    TBookIdentity Id;
    TExistingBets BackBets;
    TExistingBets LayBets;
    bool Closed = false;
    bool StopLossPlaced = false;
    double TrailBackHigh = 0;
    double TrailLayLow = 0;
    bool StopLossCancelDone = false;

    // The collection a new bet of that side belongs to.
    TExistingBets& BetsOfSide(TBidType Side) { return Side == TBidType::btBack ? BackBets : LayBets; }

    // Sums over the matched parts of both sides; always true.
    bool GetPL(double& PLW, double& PLL) const;
    // Selection of the first back bet, else of the first lay bet.
    bool GetSelection(std::int64_t& SelectionId, std::int64_t& AsianLineId) const;
    // Lay when the position gains more if the selection wins; false on NaN.
    bool GreenSide(TBidType& Side) const;
    // The stake that evens the two results at Odds, ties to even. False when
    // Odds is not above 1, the side is wrong for the position, or the stake
    // comes to nothing.
    bool GreenBackStake(double Odds, double& Stake) const;
    bool GreenLayStake(double Odds, double& Stake) const;
    // Fully matched and neither result above 0 (more than 0.001).
    bool IsClosedAtLoss() const;
    // Fully matched and neither result below 0 (more than 0.001).
    bool IsClosedInProfit() const;

    // Copies both collections and Closed.
    void Assign(const TTradingPair& Source);

private:
    bool HasUnmatched() const { return BackBets.HasUnmatched() || LayBets.HasUnmatched(); }
};

class TTradingPairs : public TOwnedList<TTradingPair> {
public:
    std::int64_t MarketId = 0;

    // The first pair whose lay bets (InLayBets) or back bets hold that bet.
    TTradingPair* FindByBetRefId(bool InLayBets, std::int64_t BetRefId);
    const TTradingPair* FindByBetRefId(bool InLayBets, std::int64_t BetRefId) const;
    TTradingPair* FindById(TBookId Id);
};

// A bet the program places by itself once its trigger bet is matched: the
// common values describe the bet to place, the FirstBet fields the trigger.
class TPendingBet : public TCommonBet {
public:
    TBookIdentity Id;
    std::int64_t FirstBetRef = 0;
    double FirstBetStake = 0;
    double FirstBetOdds = 0;
    TBidType FirstBetBidType = TBidType::btBack;

    bool Missing = false;
    TDateTime MissingSince;

    // The common values, and the trigger when the source is a pending bet
    // too (a pending bet without its trigger would never be placed).
    void Assign(const TCommonBet& Source) override;
};
using TPendingBets = TOwnedList<TPendingBet>;

}  // namespace torvex
