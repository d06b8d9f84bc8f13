/*
 * Works out what the bets on a selection win or lose, and the stake that would level the two
 * results. Figures flow upward: each bet part is turned into a pair of signed results, a trading
 * pair sums these over its back and lay bets, and the closing stake is the gap between the sums
 * divided by the odds, rounded to cents in integer arithmetic. The lookups return pointers into
 * the owning lists, null when nothing matches, and such a pointer lasts until its item is removed
 * or the list is reassigned. Nothing is cached, so every query walks the current bets again.
 */
#include "core/trading/BetUtils.h"

#include "core/exchange/OddsRangeUtils.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace torvex {

namespace {

// Values this close count as equal, as prices do.
constexpr double Tolerance = 0.001;

}  // namespace

// With both figures as integers, the remainder decides the rounding exactly. For 3.01 / 2, n is
// 3010000 and den 20000, so q is 150 with remainder 10000, a tie: HalfEven keeps 1.50, HalfUp
// gives 1.51. A negative amount is rounded by its size and negated, so HalfUp moves its ties away
// from zero.
double RoundQuotientToCents(double Amount, double Divisor, TCentRounding Mode) {
    if (std::isnan(Amount) || !(Divisor > 0)) throw std::domain_error("Invalid stake division");
    if (Amount < 0) return -RoundQuotientToCents(-Amount, Divisor, Mode);
    // Stake in cents = Amount * 100 / Divisor; with both in 1/10000 units the
    // quotient of two integers is rounded exactly.
    const double a = std::round(Amount * 10000.0);
    const double d = std::round(Divisor * 10000.0);
    // A positive divisor below 0.00005 becomes 0 in these units and would divide by zero further
    // down.
    if (d < 1) throw std::domain_error("Invalid stake division");
    // Beyond about 9.2e18 the product no longer fits a long long, so huge or infinite amounts are
    // divided as doubles, where ties are no longer exact.
    if (a * 100.0 > 9.0e18 || std::isinf(a)) {
        const double cents = Amount * 100.0 / Divisor;
        return (Mode == TCentRounding::HalfUp ? std::floor(cents + 0.5) : std::nearbyint(cents)) / 100.0;
    }
    const auto n = static_cast<long long>(a) * 100;
    const auto den = static_cast<long long>(d);
    long long q = n / den;
    const long long twiceRest = 2 * (n % den);
    if (twiceRest > den || (twiceRest == den && (Mode == TCentRounding::HalfUp || q % 2 != 0))) ++q;
    return static_cast<double>(q) / 100.0;
}

// Keeps eight decimals. NaN, infinities and amounts from 1e7 up pass unchanged; below that the
// scaled value stays under 1e15, where a double still holds every whole number.
double CleanMoney(double Amount) {
    if (!std::isfinite(Amount) || std::fabs(Amount) >= 1e7) return Amount;
    const double r = std::round(Amount * 1e8) / 1e8;
    return r == 0 ? 0.0 : r;  // no negative zero
}

TBetPL BetPL(TBidType Side, double Price, double Stake) {
    TBetPL r;
    BetOutcome(Side != TBidType::btBack, Price, Stake, r.IfWins, r.IfLoses);
    return r;
}

// ---- TCommonBet, TSingleBet, TPendingBet

void TCommonBet::Assign(const TCommonBet& Source) {
    EventId = Source.EventId;
    ContenderId = Source.ContenderId;
    SubEventId = Source.SubEventId;
    Odds = Source.Odds;
    Stake = Source.Stake;
    BidType = Source.BidType;
    BetPersistence = Source.BetPersistence;
    BetWithdrawal = Source.BetWithdrawal;
    BetCancelIfSelectionReset = Source.BetCancelIfSelectionReset;
}

// A source of another kind leaves this bet's reference, matched state, dates and handicap as they
// were.
void TSingleBet::Assign(const TCommonBet& Source) {
    if (const auto* s = dynamic_cast<const TSingleBet*>(&Source)) {
        BetRefId = s->BetRefId;
        Matched = s->Matched;
        PlacedDate = s->PlacedDate;
        MatchedDate = s->MatchedDate;
        Handicap = s->Handicap;
    }
    TCommonBet::Assign(Source);
}

// Id, Missing and MissingSince stay the target's own, even when the source is a pending bet.
void TPendingBet::Assign(const TCommonBet& Source) {
    if (const auto* s = dynamic_cast<const TPendingBet*>(&Source)) {
        FirstBetRef = s->FirstBetRef;
        FirstBetStake = s->FirstBetStake;
        FirstBetOdds = s->FirstBetOdds;
        FirstBetBidType = s->FirstBetBidType;
    }
    TCommonBet::Assign(Source);
}

// ---- TExistingBet

std::int64_t TExistingBet::BetRefId() const {
    return SingleBets.Empty() ? -1 : SingleBets[0].BetRefId;
}

std::int64_t TExistingBet::ContenderId() const {
    return SingleBets.Empty() ? -1 : SingleBets[0].ContenderId;
}

std::int64_t TExistingBet::SubEventId() const {
    return SingleBets.Empty() ? -1 : SingleBets[0].SubEventId;
}

TBidType TExistingBet::BidType() const {
    return SingleBets.Empty() ? TBidType::btBack : SingleBets[0].BidType;
}

double TExistingBet::TotalStake() const {
    double sum = 0;
    for (const TSingleBet& part : SingleBets) sum += part.Stake;
    return sum;
}

// ---- TExistingBets

TExistingBet* TExistingBets::FindByBetRefId(std::int64_t BetRefId) {
    // Compares the first part's reference of each bet. A bet without parts answers -1, so a search
    // for -1 finds the first such bet.
    for (TExistingBet& bet : *this)
        if (bet.BetRefId() == BetRefId) return &bet;
    return nullptr;
}

const TExistingBet* TExistingBets::FindByBetRefId(std::int64_t BetRefId) const {
    return const_cast<TExistingBets*>(this)->FindByBetRefId(BetRefId);
}

bool TExistingBets::HasMatched() const {
    for (const TExistingBet& bet : *this)
        for (const TSingleBet& part : bet.SingleBets)
            if (part.Matched) return true;
    return false;
}

// A partly matched bet makes both this and HasMatched true; without any parts both are false.
bool TExistingBets::HasUnmatched() const {
    for (const TExistingBet& bet : *this)
        for (const TSingleBet& part : bet.SingleBets)
            if (!part.Matched) return true;
    return false;
}

double TExistingBets::LowestMatchedOdds() const {
    double lowest = 0;
    bool any = false;
    // The flag lets the first matched part set the value; compared with the initial 0, no ordinary
    // price would ever be lower.
    for (const TExistingBet& bet : *this)
        for (const TSingleBet& part : bet.SingleBets)
            if (part.Matched && (!any || part.Odds < lowest)) {
                lowest = part.Odds;
                any = true;
            }
    return lowest;
}

double TExistingBets::HighestMatchedOdds() const {
    double highest = 0;
    bool any = false;
    for (const TExistingBet& bet : *this)
        for (const TSingleBet& part : bet.SingleBets)
            if (part.Matched && (!any || part.Odds > highest)) {
                highest = part.Odds;
                any = true;
            }
    return highest;
}

// ---- TTradingPair

namespace {

// Adds to the totals it is given, so callers zero them first and can run it over both sides in
// turn.
void AddOutcomes(const TExistingBets& Bets, bool MatchedOnly, double& PLW, double& PLL) {
    for (const TExistingBet& bet : Bets)
        for (const TSingleBet& part : bet.SingleBets) {
            if (MatchedOnly && !part.Matched) continue;
            const TBetPL pl = BetPL(part.BidType, part.Odds, part.Stake);
            PLW += pl.IfWins;
            PLL += pl.IfLoses;
        }
}

}  // namespace

bool TTradingPair::GetPL(double& PLW, double& PLL) const {
    PLW = 0;
    PLL = 0;
    AddOutcomes(BackBets, true, PLW, PLL);
    AddOutcomes(LayBets, true, PLW, PLL);
    PLW = CleanMoney(PLW);
    PLL = CleanMoney(PLL);
    return true;
}

// Leaves both outputs untouched when the pair has no bets.
bool TTradingPair::GetSelection(std::int64_t& SelectionId, std::int64_t& AsianLineId) const {
    const TExistingBets& bets = BackBets.Empty() ? LayBets : BackBets;
    if (bets.Empty()) return false;
    SelectionId = bets[0].ContenderId();
    AsianLineId = bets[0].SubEventId();
    return true;
}

// Equal results give btLay, though GreenLayStake then finds no stake to place.
bool TTradingPair::GreenSide(TBidType& Side) const {
    double plw, pll;
    GetPL(plw, pll);
    if (std::isnan(plw) || std::isnan(pll)) return false;
    Side = plw >= pll ? TBidType::btLay : TBidType::btBack;
    return true;
}

// A back bet of stake s narrows the gap by s * Odds, hence the division. With -20 if the selection
// wins and 10 if it loses, odds of 2.5 give 30 / 2.5 = 12, and both results become -2. The negated
// comparisons also turn away NaN, and Stake is written only on success.
bool TTradingPair::GreenBackStake(double Odds, double& Stake) const {
    double plw, pll;
    GetPL(plw, pll);
    if (!(pll >= plw) || !(Odds > 1) || !std::isfinite(Odds)) return false;
    const double stake = RoundQuotientToCents(pll - plw, Odds, TCentRounding::HalfEven);
    // An even position needs no bet, and a zero-stake order only earns an
    // exchange error that the stop loss would repeat at every check.
    if (stake <= 0) return false;
    Stake = stake;
    return true;
}

bool TTradingPair::GreenLayStake(double Odds, double& Stake) const {
    double plw, pll;
    GetPL(plw, pll);
    if (!(plw >= pll) || !(Odds > 1) || !std::isfinite(Odds)) return false;
    const double stake = RoundQuotientToCents(plw - pll, Odds, TCentRounding::HalfEven);
    // A small gap can round away: 0.01 at odds of 2 is half a cent, which goes to the even 0.
    if (stake <= 0) return false;
    Stake = stake;
    return true;
}

// Once unmatched parts are ruled out, summing all parts equals summing the matched ones. A pair
// that is level within the tolerance, or has no bets, satisfies both this and IsClosedInProfit.
bool TTradingPair::IsClosedAtLoss() const {
    if (HasUnmatched()) return false;
    double plw = 0, pll = 0;
    AddOutcomes(BackBets, false, plw, pll);
    AddOutcomes(LayBets, false, plw, pll);
    return !(plw > Tolerance) && !(pll > Tolerance);
}

bool TTradingPair::IsClosedInProfit() const {
    if (HasUnmatched()) return false;
    double plw = 0, pll = 0;
    AddOutcomes(BackBets, false, plw, pll);
    AddOutcomes(LayBets, false, plw, pll);
    return !(plw < -Tolerance) && !(pll < -Tolerance);
}

// Id, the stop loss flags and the trailing prices are not copied, so a copied pair starts with its
// own identity and fresh stop loss state.
void TTradingPair::Assign(const TTradingPair& Source) {
    BackBets.Assign(Source.BackBets);
    LayBets.Assign(Source.LayBets);
    Closed = Source.Closed;
}

// ---- TTradingPairs

TTradingPair* TTradingPairs::FindById(TBookId Id) {
    for (TTradingPair& p : *this)
        if (p.Id == Id)
            return &p;
    return nullptr;
}

// Searches one side of each pair, so a reference held on the other side is not found.
TTradingPair* TTradingPairs::FindByBetRefId(bool InLayBets, std::int64_t BetRefId) {
    for (TTradingPair& pair : *this)
        if ((InLayBets ? pair.LayBets : pair.BackBets).FindByBetRefId(BetRefId)) return &pair;
    return nullptr;
}

const TTradingPair* TTradingPairs::FindByBetRefId(bool InLayBets, std::int64_t BetRefId) const {
    return const_cast<TTradingPairs*>(this)->FindByBetRefId(InLayBets, BetRefId);
}

}  // namespace torvex
