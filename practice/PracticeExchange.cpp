/*
 * Simulates a betting exchange in memory: markets with order books, traders' orders and positions,
 * and synthetic money that trades with them. RunFlowLocked brings all this up to the clock in
 * one-second steps, taking planned market steps first, then delayed orders, then random trading.
 * Matching goes through TakeLocked, which records each trade and has FillLocked update the orders,
 * positions and exposure. Methods ending in Locked take no lock themselves, so the caller must
 * hold the mutex. Level totals, order amounts and reserved liabilities describe the same money and
 * have to change together.
 */
#include "PracticeExchange.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace torvex::practice {

namespace {

constexpr int64_t kFlowStepMs = 1000;
constexpr int kMaxCatchUpSteps = 600;  // a long pause skips ahead rather than replaying hours
// The best level counts as the first of the twelve. RefillLocked tolerates synthetic money four
// rungs beyond this before it withdraws it.
constexpr int kDepth = 12;             // synthetic levels a side

int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Carriage returns count as blanks, so an accounts file with Windows line ends reads like any
// other. A string of blanks alone comes back empty.
std::string TrimCopy(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// A code without a case here is reported as SystemError, so a new code needs its own line.
const char* CodeName(int code) {
    switch (code) {
    case kSuccess: return "Success";
    case kEventClassifierDoesNotExist: return "EventClassifierDoesNotExist";
    case kMarketDoesNotExist: return "MarketDoesNotExist";
    case kSelectionDoesNotExist: return "SelectionDoesNotExist";
    case kMarketNotActive: return "MarketNotActive";
    case kMarketNeitherSuspendedNorActive: return "MarketNeitherSuspendedNorActive";
    case kSelectionNotActive: return "SelectionNotActive";
    case kOrderDoesNotExist: return "OrderDoesNotExist";
    case kNoUnmatchedAmount: return "NoUnmatchedAmount";
    case kResetHasOccurred: return "ResetHasOccurred";
    case kTradingCurrentlySuspended: return "TradingCurrentlySuspended";
    case kInvalidOdds: return "InvalidOdds";
    case kWithdrawalSequenceNumberIsInvalid: return "WithdrawalSequenceNumberIsInvalid";
    case kMaximumInputRecordsExceeded: return "MaximumInputRecordsExceeded";
    case kInsufficientPunterFunds: return "InsufficientPunterFunds";
    case kInRunningDelayInEffect: return "InRunningDelayInEffect";
    case kDuplicateOrderSpecified: return "DuplicateOrderSpecified";
    case kExpiryTimeInThePast: return "ExpiryTimeInThePast";
    case kNoChangeSpecified: return "NoChangeSpecified";
    case kSoapHeaderNotSupplied: return "SoapHeaderNotSupplied";
    case kIncorrectVersionNumber: return "IncorrectVersionNumber";
    case kNoUsernameSpecified: return "NoUsernameSpecified";
    case kInvalidParameters: return "InvalidParameters";
    case kNoPasswordSpecified: return "NoPasswordSpecified";
    case kInvalidUsername: return "InvalidUsername";
    default: return "SystemError";
    }
}

// Valid prices in hundredths, from 1.01 to 1000.00, built once on first use. The list is
// ascending, which the binary searches over it rely on, and a price's position in it is the ladder
// index used for fair prices.
const std::vector<int64_t>& LadderRungs() {
    static const std::vector<int64_t> rungs = [] {
        struct TStep {
            int64_t UpTo, Step;
        };
        const TStep steps[] = {{200, 1}, {300, 2}, {400, 5}, {600, 10}, {1000, 20},
                               {2000, 50}, {5000, 100}, {20000, 200}, {100000, 500}};
        std::vector<int64_t> out{101};
        int64_t p = 101;
        // p carries over from one band to the next, so a new band begins one of its own steps
        // above the old bound: 199, 200, then 202, and later 298, 300, then 305.
        for (const auto& s : steps)
            while (p + s.Step <= s.UpTo) {
                p += s.Step;
                out.push_back(p);
            }
        return out;
    }();
    return rungs;
}

// A price between two rungs gives -1, which the order checks turn into invalid odds. For example
// 202 is at index 100, while 201 is not on the ladder.
int LadderIndex(int64_t priceC) {
    const auto& r = LadderRungs();
    const auto it = std::lower_bound(r.begin(), r.end(), priceC);
    if (it == r.end() || *it != priceC)
        return -1;
    return static_cast<int>(it - r.begin());
}

// The second value is the smallest stake in hundredths, so 50 means 0.50 and SGD needs 1.00. The
// match is exact, including case, and the result points into a static table, so it stays valid.
const TCurrency* FindCurrency(std::string_view code) {
    static const TCurrency table[] = {{"GBP", 50}, {"EUR", 50}, {"USD", 50}, {"HKD", 50}, {"AUD", 50},
                                      {"CAD", 50}, {"DKK", 50}, {"NOK", 50}, {"SEK", 50}, {"SGD", 100}};
    for (const auto& c : table)
        if (code == c.Code)
            return &c;
    return nullptr;
}

// Hundredths times hundredths give ten-thousandths, the unit of the T amounts. A stake of 10.00 at
// 2.50 puts 1000 x 100 = 100000 (10.00) at risk for a back, and 1000 x 150 = 150000 (15.00) for a
// lay.
int64_t LiabilityT(int polarity, int64_t priceC, int64_t stakeC) {
    return polarity == 1 ? stakeC * kCents : stakeC * (priceC - kCents);
}

TPracticeExchange::TPracticeExchange(const TOptions& options) : Options(options) {
    ManualNowMs = options.ManualStartMs;
    // A RealNowMs of zero means the system time. Any other value becomes an offset, so the clock
    // starts there and still runs at normal speed.
    const int64_t start = options.ManualClock ? ManualNowMs : (options.RealNowMs ? options.RealNowMs : SystemNowMs());
    if (!options.ManualClock && options.RealNowMs)
        OffsetMs = options.RealNowMs - SystemNowMs();
    FlowMs = start;
    // Rounds down to midnight UTC. The remainder is taken twice so that a time before 1970 also
    // rounds down and not towards zero.
    const int64_t dayStart = start - ((start % 86400000) + 86400000) % 86400000;
    // A trader who starts the exchange at any hour finds markets ahead of
    // him: with a real clock the day begins a few minutes from now.
    const int64_t firstStart = options.ManualClock ? 0 : (start / 60000 + 1) * 60000;
    BuildTree(dayStart, firstStart);
    // Markets whose start has passed already keep trading as they are; the
    // others turn in-running when the clock reaches their start.
    for (auto& [id, m] : Markets)
        m.NextStepMs = m.StartMs > start ? m.StartMs : 0;
    // The balance is in hundredths, so the demo trader starts with 1000.00. A later SetAccounts
    // replaces this account as well.
    SetAccounts({TAccount{"demo", "demo", "GBP", 100000}});
}

// Replaces the accounts as a whole but leaves orders and positions alone. If a user appears twice,
// the later entry wins. The map copies the name as its key before the assignment moves the rest of
// the entry.
void TPracticeExchange::SetAccounts(std::vector<TAccount> accounts) {
    std::scoped_lock lock(Mutex);
    Accounts.clear();
    for (auto& a : accounts)
        Accounts[a.User] = std::move(a);
}

// One bad line refuses the whole file. The line number in the error also counts blank lines and
// comments, so it matches what an editor shows.
std::vector<TAccount> TPracticeExchange::ReadAccountsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read accounts file " + path);
    std::vector<TAccount> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        line = TrimCopy(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        size_t start = 0;
        // Splits at each comma, with no quoting, so a password cannot contain one. A trailing
        // comma adds an empty fifth field, and the line is then refused by the count below.
        for (;;) {
            const size_t comma = line.find(',', start);
            f.push_back(TrimCopy(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        int64_t balance = 0;
        bool exact = true;
        // The balance must fit hundredths exactly and lie between zero and kMaxAmountC. The
        // currency has to be in the table, as the smallest stake depends on it.
        if (f.size() != 4 || f[0].empty() || !FindCurrency(f[2]) || !ParseDecimal(f[3], 2, balance, exact) ||
            !exact || balance < 0 || balance > kMaxAmountC)
            throw std::runtime_error(path + ":" + std::to_string(n) +
                                     ": expected user, password, currency, balance");
        out.push_back(TAccount{f[0], f[1], f[2], balance});
    }
    if (out.empty())
        throw std::runtime_error(path + ": no accounts");
    return out;
}

// The pointer goes stale when SetAccounts clears the map, so it must not be kept beyond the lock.
const TAccount* TPracticeExchange::FindAccountLocked(std::string_view user) const {
    const auto it = Accounts.find(user);
    return it == Accounts.end() ? nullptr : &it->second;
}

int64_t TPracticeExchange::NowMsLocked() const {
    return Options.ManualClock ? ManualNowMs : SystemNowMs() + OffsetMs;
}

// Under a real clock the offset changes and the clock keeps running from the new time. When the
// time is set back, no flow runs until the clock has passed FlowMs again, since FlowMs itself is
// not moved back.
void TPracticeExchange::SetClockLocked(int64_t unixMs) {
    if (Options.ManualClock)
        ManualNowMs = unixMs;
    else
        OffsetMs = unixMs - SystemNowMs();
    RunFlowLocked();
}

void TPracticeExchange::AdvanceClockLocked(int64_t deltaMs) {
    if (Options.ManualClock)
        ManualNowMs += deltaMs;
    else
        OffsetMs += deltaMs;
    RunFlowLocked();
}

// Call this before reading prices or orders that should be current. It replays whole seconds since
// FlowMs, then handles what falls due in the unfinished second, while FlowMs stays at the last
// whole step for the next call.
void TPracticeExchange::RunFlowLocked() {
    const int64_t now = NowMsLocked();
    // The limit is 600 steps, or ten minutes. After a pause of an hour the first fifty minutes are
    // jumped and the last ten replayed.
    if (now - FlowMs > kMaxCatchUpSteps * kFlowStepMs) {
        // The skipped time still sees the planned steps, but no flow.
        const int64_t jumpTo = now - kMaxCatchUpSteps * kFlowStepMs;
        // StepNowMs is the time being replayed. Trades and planned steps made during the replay
        // carry it and not the time of the call.
        StepNowMs = jumpTo;
        RunLifeLocked(jumpTo);
        ReleasePendingLocked(jumpTo);
        FlowMs = jumpTo;
    }
    while (FlowMs + kFlowStepMs <= now) {
        FlowMs += kFlowStepMs;
        StepNowMs = FlowMs;
        // Planned steps come first, so that a market which is suspended or completed in this
        // second does not trade in it. Orders whose delay has ended enter the book before the
        // random takers arrive.
        RunLifeLocked(FlowMs);
        ReleasePendingLocked(FlowMs);
        for (auto& [id, market] : Markets) {
            if (LifeEnabled)
                RandomEventsLocked(market, FlowMs);
            // A market that has not been made live has no synthetic money yet, so there is nothing
            // to move. Its random events above are drawn all the same.
            if (!FlowEnabled || !market.Live || market.Status != kMarketActive)
                continue;
            for (int64_t sid : market.Selections) {
                TSelection& s = Selections.at(sid);
                if (s.Status == kSelectionActive)
                    StepSelectionLocked(s, market);
            }
        }
    }
    // Zero hands the time back to the clock. The two calls below then pick up steps and delays
    // that ended after the last whole second.
    StepNowMs = 0;
    RunLifeLocked(now);
    ReleasePendingLocked(now);
}

// Null for an unknown id, as with the finders that follow. The pointers lead into the exchange's
// own maps and belong under the lock.
const TEvent* TPracticeExchange::FindEventLocked(int64_t id) const {
    const auto it = Events.find(id);
    return it == Events.end() ? nullptr : &it->second;
}

TMarket* TPracticeExchange::FindMarketLocked(int64_t id) {
    const auto it = Markets.find(id);
    return it == Markets.end() ? nullptr : &it->second;
}

TSelection* TPracticeExchange::FindSelectionLocked(int64_t id) {
    const auto it = Selections.find(id);
    return it == Selections.end() ? nullptr : &it->second;
}

const TOrder* TPracticeExchange::FindOrderLocked(int64_t id) const {
    const auto it = Orders.find(id);
    return it == Orders.end() ? nullptr : &it->second;
}

// Gives a market its book and some past trades the first time it is needed. The flag makes later
// calls return at once, so each method that is about to touch a book can call it first.
void TPracticeExchange::MakeLiveLocked(TMarket& market) {
    if (market.Live)
        return;
    market.Live = true;
    const int64_t now = NowMsLocked();
    const int64_t top = static_cast<int64_t>(LadderRungs().size()) - 1;
    for (int64_t sid : market.Selections) {
        TSelection& s = Selections.at(sid);
        RefillLocked(s);
        // Some history, so that a fresh market shows traded volume.
        const int trades = static_cast<int>(s.Rng.Range(4, 16));
        for (int i = 0; i < trades; ++i) {
            const int64_t idx = std::clamp<int64_t>(s.FairIdx + s.Rng.Range(-3, 3), 0, top);
            // Between 5 and 60 percent of the selection's liquidity, plus 2.00. With a liquidity
            // of 100.00 the stakes run from 7.00 to 62.00.
            const int64_t stake = s.LiquidityC * s.Rng.Range(5, 60) / 100 + 200;
            RecordTradeLocked(s, LadderRungs()[static_cast<size_t>(idx)], stake, s.Rng.Chance(500) ? 1 : 2);
            // RecordTradeLocked has stamped the present, so the time is overwritten here. Four
            // trades become four, three, two and one minutes old, which keeps the list oldest
            // first.
            s.Trades.back().AtMs = now - (trades - i) * 60000;
            // The start of the run at one price was also stamped with the present. Taking the
            // smaller time moves it back to the first trade of the run.
            s.FirstAtSamePriceMs = std::min(s.FirstAtSamePriceMs, s.Trades.back().AtMs);
        }
    }
}

// Brings the synthetic money back into shape around the fair price: the fair rung and those below
// it for backers, the rungs above it for layers. Traders' orders in the same levels are left in
// their place.
void TPracticeExchange::RefillLocked(TSelection& s) {
    const auto& rungs = LadderRungs();
    const int top = static_cast<int>(rungs.size()) - 1;
    // Stale synthetic money far from the fair price is withdrawn.
    auto prune = [&](std::map<int64_t, TLevel>& side) {
        // An entry with order id 0 is synthetic. Beyond 16 rungs such entries go and traders'
        // entries stay. A level left empty must be erased, because other code takes the first or
        // last level of a side as its best price.
        for (auto it = side.begin(); it != side.end();) {
            const int idx = LadderIndex(it->first);
            if (idx >= 0 && std::abs(idx - s.FairIdx) <= kDepth + 4) {
                ++it;
                continue;
            }
            TLevel& level = it->second;
            std::erase_if(level.Queue, [](const TEntry& e) { return e.OrderId == 0; });
            level.TotalC -= level.SyntheticC;
            level.SyntheticC = 0;
            it = level.Queue.empty() ? side.erase(it) : std::next(it);
        }
    };
    prune(s.Book.ToBack);
    prune(s.Book.ToLay);
    int64_t amount = s.LiquidityC;
    // Each level away from the best gets 78 percent of the one before: 100.00, 78.00, 60.84. The
    // target then varies between 60 and 140 percent of that, with a floor of 2.00.
    for (int d = 0; d < kDepth; ++d, amount = amount * 78 / 100) {
        const int64_t target = std::max<int64_t>(amount * s.Rng.Range(60, 140) / 100, 200);
        const int back = s.FairIdx - d;
        if (back >= 0) {
            const int64_t price = rungs[static_cast<size_t>(back)];
            // Money is not added at or beyond the best price of the other side, which may be a
            // trader's order. Without this check the book could cross without a match.
            if (s.Book.ToLay.empty() || price < s.Book.ToLay.begin()->first) {
                TLevel& level = s.Book.ToBack[price];
                // A level is topped up only when it holds less than half its target. With a target
                // of 10.00, one holding 4.00 gets 6.00 more at the back of the queue, while one
                // holding 5.00 is left alone. A level just created holds nothing, so it is filled
                // at once and does not stay empty.
                if (level.SyntheticC * 2 < target) {
                    level.Queue.push_back({target - level.SyntheticC, 0});
                    level.TotalC += target - level.SyntheticC;
                    level.SyntheticC = target;
                }
            }
        }
        const int lay = s.FairIdx + 1 + d;
        if (lay <= top) {
            const int64_t price = rungs[static_cast<size_t>(lay)];
            // Mirror of the check above: layers' prices must stay above the best price for
            // backers.
            if (s.Book.ToBack.empty() || price > s.Book.ToBack.rbegin()->first) {
                TLevel& level = s.Book.ToLay[price];
                if (level.SyntheticC * 2 < target) {
                    level.Queue.push_back({target - level.SyntheticC, 0});
                    level.TotalC += target - level.SyntheticC;
                    level.SyntheticC = target;
                }
            }
        }
    }
}

// One second of random trading for one selection. The fair price may move by a rung, takers may
// hit either side, and money may be withdrawn or added.
void TPracticeExchange::StepSelectionLocked(TSelection& s, TMarket& m) {
    const auto& rungs = LadderRungs();
    // The last rung but one, because the rung above the fair price is read below.
    const int top = static_cast<int>(rungs.size()) - 2;
    // In running everything moves faster.
    const bool running = m.IsCurrentlyInRunning;
    if (s.Rng.Chance(running ? 350 : 120))
        s.FairIdx = std::clamp(s.FairIdx + (s.Rng.Chance(500) ? 1 : -1), 0, top);
    // A move of the fair price takes the money it passed through.
    const int64_t fair = rungs[static_cast<size_t>(s.FairIdx)];
    const int64_t above = rungs[static_cast<size_t>(s.FairIdx + 1)];
    // If the fair price rises from 2.00 to 2.02, money to lay at 2.02 is now at the fair price and
    // is taken. The total covers every level up to that price, so traders' backs resting there are
    // matched in full too.
    if (!s.Book.ToLay.empty() && s.Book.ToLay.begin()->first <= fair) {
        int64_t total = 0;
        for (auto it = s.Book.ToLay.begin(); it != s.Book.ToLay.end() && it->first <= fair; ++it)
            total += it->second.TotalC;
        TakeLocked(s, 2, fair, total, nullptr);
    }
    // The same for a fall. From 2.00 to 1.99 the rung above the fair price is 2.00, so money to
    // back at 2.00 is taken.
    if (!s.Book.ToBack.empty() && s.Book.ToBack.rbegin()->first >= above) {
        int64_t total = 0;
        for (auto it = s.Book.ToBack.rbegin(); it != s.Book.ToBack.rend() && it->first >= above; ++it)
            total += it->second.TotalC;
        TakeLocked(s, 1, above, total, nullptr);
    }
    // Takers at the best prices.
    if (s.Rng.Chance(running ? 450 : 250) && !s.Book.ToBack.empty()) {
        const auto& [price, level] = *s.Book.ToBack.rbegin();
        // Capped at the level's total, so this taker does not reach the next price. The amount is
        // worked out before the call, because TakeLocked may erase the level that these names
        // refer to.
        const int64_t want = std::min(level.TotalC, s.LiquidityC * s.Rng.Range(5, 45) / 100 + 100);
        TakeLocked(s, 1, price, want, nullptr);
    }
    if (s.Rng.Chance(running ? 450 : 250) && !s.Book.ToLay.empty()) {
        const auto& [price, level] = *s.Book.ToLay.begin();
        const int64_t want = std::min(level.TotalC, s.LiquidityC * s.Rng.Range(5, 45) / 100 + 100);
        TakeLocked(s, 2, price, want, nullptr);
    }
    // Uses the market's generator, so these withdrawals use up no numbers from the selection's
    // own.
    if (LifeEnabled && m.LifeRng.Chance(running ? 150 : 60))
        TakeSyntheticLocked(s, m.LifeRng);
    if (s.Rng.Chance(running ? 500 : 300))
        RefillLocked(s);
}

// Money goes as well as comes: part of the synthetic money at one of the
// best levels is withdrawn, the latest first.
void TPracticeExchange::TakeSyntheticLocked(TSelection& s, TRng& rng) {
    auto& side = rng.Chance(500) ? s.Book.ToBack : s.Book.ToLay;
    if (side.empty())
        return;
    // One of up to four best levels is picked, where 0 is the best price.
    const int64_t depth = std::min<int64_t>(4, static_cast<int64_t>(side.size()));
    const int64_t pick = rng.Range(0, depth - 1);
    // The best price to back is the highest and sits at the end of its map, while the best price
    // to lay is the lowest and sits at the beginning. The pick therefore counts from opposite
    // ends.
    auto it = &side == &s.Book.ToBack ? std::prev(side.end(), pick + 1) : std::next(side.begin(), pick);
    TLevel& level = it->second;
    // A share of the synthetic money alone. Where a level holds only traders' orders, or the share
    // rounds to zero, nothing is removed.
    int64_t remove = level.SyntheticC * rng.Range(20, 60) / 100;
    for (auto e = level.Queue.rbegin(); e != level.Queue.rend() && remove > 0; ++e) {
        if (e->OrderId != 0)
            continue;
        // m is the part this entry can give, and anything still to remove passes on to the entry
        // before it. Both level totals fall with the entry, or they would no longer agree with the
        // queue.
        const int64_t m = std::min(remove, e->StakeC);
        e->StakeC -= m;
        level.SyntheticC -= m;
        level.TotalC -= m;
        remove -= m;
    }
    std::erase_if(level.Queue, [](const TEntry& e) { return e.StakeC == 0; });
    if (level.Queue.empty())
        side.erase(it);
}

// Matches a back (polarity 1) or a lay against resting money, best price first and oldest entry
// first, and returns the amount matched. Trades are made at the resting price, so the taker may do
// better than the limit: a back of 10.00 at 2.00 that meets 6.00 at 2.04 and 9.00 at 2.00 gets
// 6.00 at 2.04 and 4.00 at 2.00. A null takerOrder means a synthetic taker.
int64_t TPracticeExchange::TakeLocked(TSelection& s, int polarity, int64_t limitC, int64_t stakeC,
                                      TOrder* takerOrder) {
    int64_t remaining = stakeC;
    auto& side = polarity == 1 ? s.Book.ToBack : s.Book.ToLay;
    while (remaining > 0 && !side.empty()) {
        const auto it = polarity == 1 ? std::prev(side.end()) : side.begin();
        // Levels are sorted, so the first price outside the limit ends the search.
        if (polarity == 1 ? it->first < limitC : it->first > limitC)
            break;
        const int64_t price = it->first;
        TLevel& level = it->second;
        while (remaining > 0 && !level.Queue.empty()) {
            TEntry& e = level.Queue.front();
            const int64_t m = std::min(remaining, e.StakeC);
            RecordTradeLocked(s, price, m, polarity);
            // A resting order gets its fill, while synthetic money has no order and just lowers
            // the level's synthetic share.
            if (e.OrderId != 0)
                FillLocked(Orders.at(e.OrderId), m, price, true);
            else
                level.SyntheticC -= m;
            if (takerOrder)
                FillLocked(*takerOrder, m, price, false);
            e.StakeC -= m;
            level.TotalC -= m;
            remaining -= m;
            // e refers to the front entry, so it is popped after its last use.
            if (e.StakeC == 0)
                level.Queue.pop_front();
        }
        // Empty levels are erased at once, so the ends of the map remain real best prices.
        if (level.Queue.empty())
            side.erase(it);
    }
    return stakeC - remaining;
}

void TPracticeExchange::RestLocked(TSelection& s, int polarity, int64_t priceC, int64_t stakeC, int64_t orderId) {
    // A back rests as money for layers; a lay as money for backers.
    TLevel& level = polarity == 1 ? s.Book.ToLay[priceC] : s.Book.ToBack[priceC];
    // New money joins the back of the queue, behind what was there earlier at this price. Callers
    // match first and pass in only the remainder, so that the book does not cross.
    level.Queue.push_back({stakeC, orderId});
    level.TotalC += stakeC;
    if (orderId == 0)
        level.SyntheticC += stakeC;
}

// Takes an order's entry out of the book and changes nothing else, so the caller has to adjust the
// order and the reserved liability. The level is found by the order's price, which means this must
// run before PriceC is changed. An order that is not in the book is ignored.
void TPracticeExchange::RemoveFromBookLocked(TSelection& s, const TOrder& order) {
    auto& side = order.Polarity == 1 ? s.Book.ToLay : s.Book.ToBack;
    const auto it = side.find(order.PriceC);
    if (it == side.end())
        return;
    TLevel& level = it->second;
    for (auto e = level.Queue.begin(); e != level.Queue.end(); ++e)
        if (e->OrderId == order.Id) {
            level.TotalC -= e->StakeC;
            level.Queue.erase(e);
            break;
        }
    if (level.Queue.empty())
        side.erase(it);
}

// Appends a trade and keeps two sets of totals, one for the selection and one for the current run
// of trades at the same price.
void TPracticeExchange::RecordTradeLocked(TSelection& s, int64_t priceC, int64_t backersStakeC, int type) {
    TTrade t;
    t.Id = ++TradeCounter;
    t.AtMs = LifeNowLocked();  // a flow step catching up stamps its own time
    t.PriceC = priceC;
    t.BackersStakeC = backersStakeC;
    // The layer's side of the bet in ten-thousandths: 10.00 at 2.50 gives 1000 x 150 = 150000, or
    // 15.00.
    t.LayersLiabilityT = backersStakeC * (priceC - kCents);
    t.Type = type;
    // Compares with the last trade, so the new one must not be in the list yet. A different price
    // starts a new run, even if that price was traded before.
    if (!s.Trades.empty() && s.Trades.back().PriceC == priceC) {
        s.SamePriceForC += backersStakeC;
        s.SamePriceAgainstT += t.LayersLiabilityT;
    } else {
        s.SamePriceForC = backersStakeC;
        s.SamePriceAgainstT = t.LayersLiabilityT;
        s.FirstAtSamePriceMs = t.AtMs;
    }
    s.MatchedForC += backersStakeC;
    s.MatchedAgainstT += t.LayersLiabilityT;
    s.Trades.push_back(t);
}

// Moves part of an order from unmatched to matched and carries it into the user's position. Stake
// and price are those of the trade, which may be better than the order's own price.
void TPracticeExchange::FillLocked(TOrder& order, int64_t stakeC, int64_t priceC, bool maker) {
    TPosition& pos = PositionLocked(order.User, order.MarketId);
    // The liability was reserved at the order's price, so it is released at that price. A lay of
    // 10.00 at 3.00 matched at 2.98 releases 20.00, while its possible loss below is 19.80.
    pos.UnmatchedLiabilityT -= LiabilityT(order.Polarity, order.PriceC, stakeC);
    auto& sel = pos.Selections[order.SelectionId];
    // What a backer wins on this part. A back of 10.00 at 3.00 adds 20.00 if the selection wins
    // and takes 10.00 if it loses, and a lay gets the same amounts with the signs turned.
    const int64_t win = stakeC * (priceC - kCents);
    if (order.Polarity == 1) {
        sel.IfWinsT += win;
        sel.IfLosesT -= stakeC * kCents;
    } else {
        sel.IfWinsT -= win;
        sel.IfLosesT += stakeC * kCents;
    }
    order.UnmatchedC -= stakeC;
    order.MatchedC += stakeC;
    // The sum of stake times price, so that MatchedValueT / MatchedC is the average price. With
    // 6.00 at 2.04 and 4.00 at 2.00 it is 202400 / 1000 = 202.4 hundredths.
    order.MatchedValueT += stakeC * priceC;
    order.MatchedAgainstT += win;
    (maker ? order.MakeC : order.TakeC) += stakeC;
    order.Status = order.UnmatchedC > 0 ? kOrderUnmatched : kOrderMatched;
    TouchLocked(order);
    UpdateExposureLocked(order.User, order.MarketId);
}

// Creates an empty position if the user has none in this market yet.
TPosition& TPracticeExchange::PositionLocked(const std::string& user, int64_t marketId) {
    return Positions[user][marketId];
}

// The most a user can lose in one market, in ten-thousandths: the worst result over the possible
// outcomes, plus the full liability of unmatched orders. A position that wins in each outcome
// counts as zero, so it does not offset the unmatched part.
int64_t TPracticeExchange::MarketExposureLocked(const TPosition& p, const TMarket& m) const {
    int64_t worst = 0;
    // With one winner each outcome is the sum of all losses with one runner's loss replaced by its
    // win. Backs of 10.00 at 3.00 on two runners give -20.00 if a third wins and +10.00 if either
    // of them does, so the exposure is 20.00, or zero when there is no third runner.
    if (m.NumberOfWinningSelections <= 1) {
        int64_t allLose = 0;
        for (const auto& [id, s] : p.Selections)
            allLose += s.IfLosesT;
        // Each runner winning is one outcome; one with no position wins at allLose.
        // A withdrawn selection cannot win, and its bets are void.
        bool open = false;
        for (int64_t sid : m.Selections)
            open |= !p.Selections.count(sid) && Selections.at(sid).Status != kSelectionWithdrawn;
        worst = open ? allLose : INT64_MAX;
        for (const auto& [id, s] : p.Selections)
            if (Selections.at(id).Status != kSelectionWithdrawn)
                worst = std::min(worst, allLose - s.IfLosesT + s.IfWinsT);
        // No outcome was found, which happens when no runner is left that could win. The sum of
        // losses stands in for it.
        if (worst == INT64_MAX)
            worst = allLose;
    } else {
        // With several winners each selection is taken at its own worse result, with no offset
        // between them.
        for (const auto& [id, s] : p.Selections)
            worst += std::min(s.IfWinsT, s.IfLosesT);
    }
    return std::max<int64_t>(0, -worst) + p.UnmatchedLiabilityT;
}

// Stores the result so that ExposureLocked only has to add. It must run after each change to a
// position or a reserved liability, or later funds checks would use an old figure.
void TPracticeExchange::UpdateExposureLocked(const std::string& user, int64_t marketId) {
    TPosition& p = PositionLocked(user, marketId);
    p.ExposureT = MarketExposureLocked(p, Markets.at(marketId));
}

// Adds up the markets one by one, so a sure profit in one market does not cover a risk in another.
// Settled markets have had their positions erased and count for nothing.
int64_t TPracticeExchange::ExposureLocked(std::string_view user) const {
    const auto it = Positions.find(user);
    if (it == Positions.end())
        return 0;
    int64_t total = 0;
    for (const auto& [id, p] : it->second)
        total += p.ExposureT;
    return total;
}

// Decides whether an order may be placed without changing anything. The first failing check gives
// the code, so the order of the checks decides what a client sees when several things are wrong.
// extraExposureT adds liability that the positions do not hold yet.
int TPracticeExchange::CheckPlaceLocked(const TAccount& account, const TPlaceRequest& r, int64_t extraExposureT,
                                        int64_t* liabilityT) const {
    const auto sit = Selections.find(r.SelectionId);
    if (sit == Selections.end())
        return kSelectionDoesNotExist;
    const TSelection& s = sit->second;
    const TMarket& m = Markets.at(s.MarketId);
    if (m.Status != kMarketActive)
        return kMarketNotActive;
    if (s.Status != kSelectionActive)
        return kSelectionNotActive;
    if (r.ExpectedSelectionResetCount != s.ResetCount)
        return kResetHasOccurred;
    // A number above the market's own cannot have been seen by a client and is refused. A lower
    // one is accepted, and PlaceLocked then applies the withdrawals that the client had missed.
    if (r.ExpectedWithdrawalSequenceNumber > m.WithdrawalSequenceNumber)
        return kWithdrawalSequenceNumberIsInvalid;
    // The price comes in ten-thousandths and has to be a whole number of hundredths on a rung:
    // 20200 passes as 2.02, while 20100 fails as 2.01 is not on the ladder and 20150 fails at the
    // remainder.
    if (r.PriceT % kCents != 0 || LadderIndex(r.PriceT / kCents) < 0)
        return kInvalidOdds;
    const TCurrency* currency = FindCurrency(account.Currency);
    if (r.StakeT % kCents != 0 || r.StakeT / kCents < (currency ? currency->MinStakeC : 50) ||
        r.StakeT / kCents > kMaxAmountC)
        return kInvalidOdds;
    if (r.ExpiresAtMs && *r.ExpiresAtMs <= NowMsLocked())
        return kExpiryTimeInThePast;
    const int64_t liability = LiabilityT(r.Polarity, r.PriceT / kCents, r.StakeT / kCents);
    // Both sides are in ten-thousandths. An order that brings the exposure exactly up to the
    // balance is accepted.
    if (ExposureLocked(account.User) + extraExposureT + liability > account.BalanceC * kCents)
        return kInsufficientPunterFunds;
    if (liabilityT)
        *liabilityT = liability;
    return kSuccess;
}

// Creates the order and sends it to the book, or holds it during the in-running delay. Nothing is
// checked again here, so CheckPlaceLocked must have answered kSuccess under the same lock.
int64_t TPracticeExchange::PlaceLocked(const TAccount& account, const TPlaceRequest& r) {
    TSelection& s = Selections.at(r.SelectionId);
    TMarket& m = Markets.at(s.MarketId);
    // The synthetic money has to be there before the order looks for a match.
    MakeLiveLocked(m);
    TOrder& o = Orders[NextOrderId];
    o.Id = NextOrderId++;
    o.User = account.User;
    o.MarketId = m.Id;
    o.SelectionId = s.Id;
    o.IssuedAtMs = NowMsLocked();
    o.Polarity = r.Polarity;
    o.PriceC = r.PriceT / kCents;
    o.UnmatchedC = r.StakeT / kCents;
    o.PunterReferenceNumber = r.PunterReferenceNumber;
    o.CancelOnInRunning = r.CancelOnInRunning;
    o.CancelIfSelectionReset = r.CancelIfSelectionReset;
    o.ExpectedSelectionResetCount = r.ExpectedSelectionResetCount;
    o.ExpectedWithdrawalSequenceNumber = r.ExpectedWithdrawalSequenceNumber;
    o.WithdrawalRepriceOption = r.WithdrawalRepriceOption.value_or(kReprice);
    o.KillType = r.KillType;
    if (r.FillOrKillThresholdT)
        o.FillOrKillThresholdC = *r.FillOrKillThresholdT / kCents;
    o.ExpiresAtMs = r.ExpiresAtMs;
    // Sent before the client knew of a withdrawal: accepted, and treated as
    // an order that was resting when the withdrawal came.
    if (o.ExpectedWithdrawalSequenceNumber < m.WithdrawalSequenceNumber && o.WithdrawalRepriceOption == kReprice)
        o.PriceC = RepricedLocked(m, o.ExpectedWithdrawalSequenceNumber, o.PriceC);
    UserOrders[o.User].push_back(o.Id);
    // Reserves the full liability before any matching, because fills and cancellations each
    // release their part of it. It comes after the repricing above, so that the reserve fits the
    // price the order now has.
    PositionLocked(o.User, m.Id).UnmatchedLiabilityT += LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    TouchLocked(o);
    // The order still gets an id and stays on record, but is cancelled before it can match.
    if (o.ExpectedWithdrawalSequenceNumber < m.WithdrawalSequenceNumber &&
        o.WithdrawalRepriceOption == kCancelOnWithdrawal) {
        CancelUnmatchedLocked(o);
        return o.Id;
    }
    // During the delay the order is in Pending and not in the book, so nobody can match it. Its
    // liability counts towards the exposure from now on.
    if (m.IsCurrentlyInRunning && m.InRunningDelaySeconds > 0) {
        o.PendingUntilMs = o.IssuedAtMs + m.InRunningDelaySeconds * 1000LL;
        Pending.push_back(o.Id);
        UpdateExposureLocked(o.User, m.Id);
        return o.Id;
    }
    EnterBookLocked(o);
    return o.Id;
}

// Matches what it can at once, then drops or rests the remainder. The order must already have its
// liability reserved.
void TPracticeExchange::EnterBookLocked(TOrder& o) {
    TSelection& s = Selections.at(o.SelectionId);
    TakeLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, &o);
    // Fill-and-kill and fill-or-kill with a threshold drop what did not match
    // at once; type 4 with no threshold rests like a normal order.
    const bool kill = o.KillType == 2 || o.KillType == 3;
    if (o.UnmatchedC > 0 && kill) {
        PositionLocked(o.User, o.MarketId).UnmatchedLiabilityT -= LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
        // With 4.00 matched out of 10.00 the other 6.00 is recorded as cancelled and the order
        // counts as matched. With nothing matched it counts as cancelled.
        o.CancelledC = o.UnmatchedC;
        o.UnmatchedC = 0;
        o.Status = o.MatchedC > 0 ? kOrderMatched : kOrderCancelled;
        TouchLocked(o);
    } else if (o.UnmatchedC > 0) {
        RestLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, o.Id);
    }
    UpdateExposureLocked(o.User, o.MarketId);
}

// Lets delayed orders and amendments through once their time has come, in the order in which they
// were held.
void TPracticeExchange::ReleasePendingLocked(int64_t upToMs) {
    std::vector<int64_t> waiting;
    for (int64_t id : Pending) {
        TOrder& o = Orders.at(id);
        // An order cancelled while it waited has nothing left to release and drops off the list.
        if (o.Status != kOrderUnmatched || o.PendingUntilMs == 0) {
            continue;
        }
        if (o.PendingUntilMs > upToMs) {
            waiting.push_back(id);
            continue;
        }
        // Cleared before either branch, since zero marks an order that is no longer held.
        o.PendingUntilMs = 0;
        const TMarket& m = Markets.at(o.MarketId);
        // A market that stopped trading meanwhile refuses the held order.
        if (m.Status != kMarketActive || Selections.at(o.SelectionId).Status != kSelectionActive)
            CancelUnmatchedLocked(o);
        else
            EnterBookLocked(o);
    }
    // The list is replaced after the loop. The calls inside must leave Pending alone while it is
    // being walked.
    Pending = std::move(waiting);
    // Held amendments are checked again when they arrive; a refused one is dropped.
    for (auto it = HeldUpdates.begin(); it != HeldUpdates.end();) {
        if (it->second.UntilMs > upToMs) {
            ++it;
            continue;
        }
        // Copied because the erase destroys the held entry, and erased first so that the amendment
        // no longer counts as on its way while it is applied.
        const TUpdateRequest r = it->second.Request;
        it = HeldUpdates.erase(it);
        TOrder& o = Orders.at(r.BetId);
        const TAccount* account = FindAccountLocked(o.User);
        if (account && CheckUpdateLocked(*account, r) == kSuccess)
            ApplyUpdateLocked(o, r);
    }
}

// Ends the unmatched part of an order and drops any amendment waiting for it. A part already
// matched stays in the position and is settled later, even though the status becomes
// kOrderCancelled.
void TPracticeExchange::CancelUnmatchedLocked(TOrder& o) {
    HeldUpdates.erase(o.Id);
    if (o.UnmatchedC <= 0)
        return;
    // A held order has not entered the book, so there is nothing to take out.
    if (o.PendingUntilMs == 0)
        RemoveFromBookLocked(Selections.at(o.SelectionId), o);
    o.PendingUntilMs = 0;
    // Uses UnmatchedC for the release, so it has to come before that field is set to zero.
    PositionLocked(o.User, o.MarketId).UnmatchedLiabilityT -= LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    o.CancelledC += o.UnmatchedC;
    o.UnmatchedC = 0;
    o.Status = kOrderCancelled;
    TouchLocked(o);
    UpdateExposureLocked(o.User, o.MarketId);
}

// Clears the planned resume, so that an earlier timed suspension cannot reopen a market whose
// status was set here.
void TPracticeExchange::SetMarketStatusLocked(TMarket& market, int status) {
    market.Status = status;
    market.ResumeAtMs = 0;
    if (status == kMarketActive)
        MakeLiveLocked(market);
}

// With zero or less for forMs there is no planned resume, and the market stays suspended until
// something else changes it. A second call replaces the earlier resume time, even with a sooner
// one. Completed and settled markets are left alone.
void TPracticeExchange::SuspendLocked(TMarket& market, int64_t forMs) {
    if (market.Status != kMarketActive && market.Status != kMarketSuspended)
        return;
    market.Status = kMarketSuspended;
    market.ResumeAtMs = forMs > 0 ? LifeNowLocked() + forMs : 0;
}

namespace {

// How long a market runs once in-running, and how long after that it settles;
// drawn by event, so that the markets of one race or match end together.
int64_t RunningMs(const TMarket& m, uint64_t seed) {
    // The generator is made anew from the seed and the event id, so the draw is the same on each
    // call and uses up no numbers from the market's own generator.
    TRng rng(MixSeed(seed, 0x72756e00ull + static_cast<uint64_t>(m.EventId)));
    switch (m.SportId) {
    case 100004: return rng.Range(60, 360) * 1000;           // a race
    case 100003: return rng.Range(105, 115) * 60 * 1000;     // a match with stoppages
    default: return rng.Range(60, 180) * 60 * 1000;
    }
}

int64_t SettleDelayMs(const TMarket& m, uint64_t seed) {
    TRng rng(MixSeed(seed, 0x73657400ull + static_cast<uint64_t>(m.EventId)));
    return (m.SportId == 100004 ? rng.Range(60, 300) : rng.Range(120, 600)) * 1000;
}

}  // namespace

// Turns a market in-running or back again, for the planned step as well as for direct calls.
void TPracticeExchange::SetInRunningLocked(TMarket& market, bool inRunning, int delaySeconds, int64_t suspendMs) {
    const int64_t now = LifeNowLocked();
    market.IsCurrentlyInRunning = inRunning;
    market.InRunningDelaySeconds = delaySeconds;
    if (!inRunning) {
        market.Stage = kStageWaiting;
        // Back to waiting. If the start has already passed, no step is planned, otherwise the
        // market would turn in-running again at once.
        market.NextStepMs = market.StartMs > now ? market.StartMs : 0;
        return;
    }
    // Only a waiting market gets an end planned, so a repeated call can change the delay without
    // moving the end. The opening suspension is added on top and does not shorten the running
    // time.
    if (market.Stage == kStageWaiting) {
        market.Stage = kStageRunning;
        market.NextStepMs = now + suspendMs + RunningMs(market, Options.Seed);
    }
    if (suspendMs > 0)
        SuspendLocked(market, suspendMs);
    // Orders still held by a delay are cancelled here too, since they also count as unmatched.
    for (auto& [id, o] : Orders)
        if (o.MarketId == market.Id && o.Status == kOrderUnmatched && o.CancelOnInRunning)
            CancelUnmatchedLocked(o);
}

namespace {

// 1 + (price - 1) x (1 - factor), scaled by 10^6 over hundredths.
__int128 ReduceWinnings(__int128 winningsE6, int64_t factorT) {
    constexpr int64_t kWhole = 100 * kTenThousandths;  // 100 percent
    // A factor of 100000 is 10 percent, so winnings of 2.00 become 1.80 and a price of 3.00
    // becomes 2.80. The result keeps the unit of the input, which lets the same function serve
    // prices and matched amounts. The 128-bit product leaves room for large amounts.
    return winningsE6 * (kWhole - factorT) / kWhole;
}

// The ladder rung nearest to a price given in hundredths x 10^6; ties go down.
int64_t NearestRungE6(__int128 priceE6) {
    const auto& rungs = LadderRungs();
    // Finds the first rung not below the price, so the nearest rung is either this one or the one
    // before it. A price of 2.01 lies halfway between 2.00 and 2.02 and goes to 2.00.
    const auto it = std::lower_bound(rungs.begin(), rungs.end(), priceE6,
                                     [](int64_t rung, __int128 v) { return __int128(rung) * 1000000 < v; });
    // Anything at or below the lowest rung stays at 1.01, so a reduction cannot push a price off
    // the ladder.
    if (it == rungs.begin())
        return rungs.front();
    if (it == rungs.end())
        return rungs.back();
    const __int128 up = __int128(*it) * 1000000 - priceE6;
    const __int128 down = priceE6 - __int128(*std::prev(it)) * 1000000;
    return up < down ? *it : *std::prev(it);
}

}  // namespace

// Applies the deductions that a price set at fromSequence has not yet seen. With deductions of 10
// and then 20 percent, 3.00 from sequence 0 goes 2.00, 1.80, 1.44 in winnings and ends at 2.44,
// while from sequence 1 it ends at 2.60. Rounding to a rung comes once, at the end, so that errors
// do not build up.
int64_t TPracticeExchange::RepricedLocked(const TMarket& m, int fromSequence, int64_t priceC) const {
    __int128 winnings = __int128(priceC - kCents) * 1000000;
    for (size_t i = static_cast<size_t>(std::max(fromSequence, 0)); i < m.DeductionsT.size(); ++i)
        winnings = ReduceWinnings(winnings, m.DeductionsT[i]);
    return NearestRungE6(__int128(kCents) * 1000000 + winnings);
}

// Moves an order to a new price, where it may match at once and otherwise joins the back of the
// queue. An unchanged price returns early, so the order keeps its place. The caller has to refresh
// the exposure afterwards, as WithdrawLocked does.
void TPracticeExchange::RepriceLocked(TOrder& o, int64_t newPriceC) {
    if (newPriceC == o.PriceC || o.UnmatchedC <= 0)
        return;
    TSelection& s = Selections.at(o.SelectionId);
    TPosition& pos = PositionLocked(o.User, o.MarketId);
    const bool inBook = o.PendingUntilMs == 0;
    // Has to come before PriceC changes, because the book entry is found by the old price.
    if (inBook)
        RemoveFromBookLocked(s, o);
    // For a back the two liabilities are equal, since a backer risks the stake at any price. For a
    // lay the reserve shrinks with the price.
    pos.UnmatchedLiabilityT += LiabilityT(o.Polarity, newPriceC, o.UnmatchedC) -
                               LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    o.PriceC = newPriceC;
    TouchLocked(o);
    if (inBook) {
        TakeLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, &o);
        if (o.UnmatchedC > 0)
            RestLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, o.Id);
    }
}

// Takes a runner out of its market. The order of steps matters: its own bets are voided, the
// deduction is recorded, the other books are formed again, matched bets are reduced, and unmatched
// orders are repriced last. The exposures are refreshed once all of that is done.
void TPracticeExchange::WithdrawLocked(TSelection& s, int64_t deductionFactorT, int64_t suspendMs) {
    TMarket& m = Markets.at(s.MarketId);
    MakeLiveLocked(m);
    std::vector<std::string> users;
    for (auto& [id, o] : Orders) {
        if (o.MarketId != m.Id)
            continue;
        // Collects the owner of each order in the market, not just on this runner, since the
        // deduction changes the other positions too. Duplicates are removed below.
        users.push_back(o.User);
        if (o.SelectionId != s.Id)
            continue;
        // Bets on a runner that does not run are void.
        if (o.Status == kOrderUnmatched)
            CancelUnmatchedLocked(o);
        // The unmatched part was cancelled just above, so a part-matched order also arrives here.
        // The comparison relies on the later states, such as void and settled, having higher
        // numbers than kOrderCancelled.
        if (o.MatchedC > 0 && o.Status <= kOrderCancelled) {
            o.Status = kOrderVoid;
            TouchLocked(o);
        }
    }
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    // With the runner's entry gone, its void bets count neither in the exposure nor at settlement.
    for (const std::string& user : users)
        PositionLocked(user, m.Id).Selections.erase(s.Id);
    // The traders' orders have left the book by now, so what is dropped here is synthetic money.
    s.Book = TBook{};
    s.Status = kSelectionWithdrawn;
    s.DeductionFactorT = deductionFactorT;
    // The number and the list grow together: the deduction at index n is the one that led from
    // sequence n to n + 1, which RepricedLocked relies on.
    ++m.WithdrawalSequenceNumber;
    m.DeductionsT.push_back(deductionFactorT);

    // The others shorten: their synthetic money is formed again around the
    // reduced fair price.
    for (int64_t sid : m.Selections) {
        TSelection& other = Selections.at(sid);
        if (sid == s.Id || other.Status == kSelectionWithdrawn)
            continue;
        const int64_t fair = LadderRungs()[static_cast<size_t>(other.FairIdx)];
        // Starting from the number before this withdrawal applies this deduction alone, as the
        // fair price already reflects the earlier ones.
        const int64_t reduced = RepricedLocked(m, m.WithdrawalSequenceNumber - 1, fair);
        // Synthetic money at the old prices goes completely. Traders' orders keep their entries
        // until they are repriced further down.
        for (auto* side : {&other.Book.ToBack, &other.Book.ToLay})
            for (auto it = side->begin(); it != side->end();) {
                TLevel& level = it->second;
                std::erase_if(level.Queue, [](const TEntry& e) { return e.OrderId == 0; });
                level.TotalC -= level.SyntheticC;
                level.SyntheticC = 0;
                it = level.Queue.empty() ? side->erase(it) : std::next(it);
            }
        // The reduced price is a rung, so its index is valid. The upper bound leaves a rung above
        // for StepSelectionLocked.
        other.FairIdx = std::clamp(LadderIndex(reduced), 0, static_cast<int>(LadderRungs().size()) - 2);
        RefillLocked(other);
    }
    // Matched bets on the others pay less: their winnings shrink by the
    // factor. This comes before any repricing, whose new matches are not reduced.
    for (auto& [id, o] : Orders) {
        if (o.MarketId != m.Id || o.SelectionId == s.Id || o.MatchedC <= 0 || o.Status > kOrderCancelled)
            continue;
        // A back of 10.00 at 3.00 had winnings of 200000. At 10 percent they become 180000, and
        // the matched value falls by the same 20000 from 300000 to 280000, so the average price
        // reads 2.80.
        const int64_t reduced = static_cast<int64_t>(ReduceWinnings(o.MatchedAgainstT, deductionFactorT));
        const int64_t delta = o.MatchedAgainstT - reduced;
        if (delta == 0)
            continue;
        o.MatchedAgainstT = reduced;
        o.MatchedValueT -= delta;
        auto& sel = PositionLocked(o.User, m.Id).Selections[o.SelectionId];
        // A backer stands to win less, and a layer stands to lose less by the same amount.
        // IfLosesT is unchanged, as the stakes are.
        sel.IfWinsT += o.Polarity == 1 ? -delta : delta;
        TouchLocked(o);
    }
    // The ids are gathered first, because repricing one order can match others in the same list.
    std::vector<int64_t> unmatched;
    for (auto& [id, o] : Orders)
        if (o.MarketId == m.Id && o.SelectionId != s.Id && o.Status == kOrderUnmatched && o.UnmatchedC > 0)
            unmatched.push_back(id);
    for (int64_t id : unmatched) {
        TOrder& o = Orders.at(id);
        if (o.Status != kOrderUnmatched)
            continue;  // matched meanwhile by another repriced order
        // An order with neither option keeps its price and its place.
        if (o.WithdrawalRepriceOption == kCancelOnWithdrawal)
            CancelUnmatchedLocked(o);
        else if (o.WithdrawalRepriceOption == kReprice)
            RepriceLocked(o, RepricedLocked(m, m.WithdrawalSequenceNumber - 1, o.PriceC));
    }
    // Comes after repricing, which changes the reserved liabilities without always refreshing the
    // exposure.
    for (const std::string& user : users)
        UpdateExposureLocked(user, m.Id);
    if (suspendMs > 0)
        SuspendLocked(m, suspendMs);
}

// Makes the market live whatever the new status is. Orders already in the book stay there.
void TPracticeExchange::SetSelectionStatusLocked(TSelection& s, int status) {
    MakeLiveLocked(Markets.at(s.MarketId));
    s.Status = status;
}

// Raises the count, so a later request that still expects the old one is answered with
// kResetHasOccurred. Orders without the cancel flag stay in the book.
void TPracticeExchange::ResetSelectionLocked(TSelection& s) {
    ++s.ResetCount;
    for (auto& [id, o] : Orders)
        if (o.SelectionId == s.Id && o.Status == kOrderUnmatched && o.CancelIfSelectionReset)
            CancelUnmatchedLocked(o);
}

// Ends trading: all unmatched orders are cancelled, and settlement is planned for a while later.
void TPracticeExchange::CompleteLocked(TMarket& m) {
    for (auto& [id, o] : Orders)
        if (o.MarketId == m.Id && o.Status == kOrderUnmatched)
            CancelUnmatchedLocked(o);
    m.Status = kMarketCompleted;
    m.ResumeAtMs = 0;
    // Completing a second time does not push the planned settlement back.
    if (m.Stage < kStageCompleted) {
        m.Stage = kStageCompleted;
        m.NextStepMs = LifeNowLocked() + SettleDelayMs(m, Options.Seed);
    }
}

// Pays out a market for the given winners and returns one line for each user with a result. An
// empty list of winners makes every selection a loser.
std::vector<TPracticeExchange::TSettlement> TPracticeExchange::SettleLocked(TMarket& m,
                                                                            const std::vector<int64_t>& winners) {
    // A market settled directly is completed first, which cancels unmatched orders and releases
    // their liability. The step that CompleteLocked plans is cleared again below.
    if (m.Stage < kStageCompleted || m.Status != kMarketCompleted)
        CompleteLocked(m);
    m.Status = kMarketSettled;
    m.Stage = kStageSettled;
    m.NextStepMs = 0;
    m.Winners = winners;
    for (int64_t sid : m.Selections) {
        TSelection& s = Selections.at(sid);
        if (s.Status != kSelectionWithdrawn)
            s.Status = kSelectionSettled;
    }
    auto won = [&](int64_t sid) { return std::find(winners.begin(), winners.end(), sid) != winners.end(); };
    for (auto& [id, o] : Orders) {
        // Void orders and orders already settled are passed over, so a second settlement does not
        // touch them.
        if (o.MarketId != m.Id || o.MatchedC <= 0 || o.Status > kOrderCancelled)
            continue;
        const bool wins = won(o.SelectionId);
        // Gross result per order, before commission. A back of 10.00 at 3.00 gives +20.00 if it
        // wins and -10.00 if it loses, and a lay gives the opposite.
        o.GrossSettlementT = o.Polarity == 1 ? (wins ? o.MatchedAgainstT : -o.MatchedC * kCents)
                                             : (wins ? -o.MatchedAgainstT : o.MatchedC * kCents);
        o.Status = kOrderSettled;
        TouchLocked(o);
    }
    std::vector<TSettlement> out;
    for (auto& [user, markets] : Positions) {
        const auto it = markets.find(m.Id);
        if (it == markets.end())
            continue;
        int64_t netT = 0;
        // The balance is paid from the position and not from the orders, as it already holds the
        // sum over them with any deductions applied.
        for (const auto& [sid, sel] : it->second.Selections)
            netT += won(sid) ? sel.IfWinsT : sel.IfLosesT;
        // Erasing the position frees its exposure. It is done after the last read and also
        // prevents a second payout.
        markets.erase(it);
        const int64_t half = kCents / 2;
        // From ten-thousandths to hundredths, with halves rounded away from zero: 150 becomes 2
        // and -150 becomes -2.
        const int64_t netC = netT >= 0 ? (netT + half) / kCents : -((-netT + half) / kCents);
        // Commission only on what the market won, never on a loss.
        const int64_t commissionC = netC > 0 ? (netC * CommissionBasisPoints + 5000) / 10000 : 0;
        const auto account = Accounts.find(user);
        // The account may have been replaced since the bet was placed. The result is then reported
        // but paid to nobody.
        if (account != Accounts.end())
            account->second.BalanceC += netC - commissionC;
        // Each winning order carries its part of the commission, by what it won.
        std::vector<TOrder*> winning;
        int64_t wonT = 0;
        for (auto& [id, o] : Orders)
            if (o.MarketId == m.Id && o.User == user && o.Status == kOrderSettled && o.GrossSettlementT > 0) {
                winning.push_back(&o);
                wonT += o.GrossSettlementT;
            }
        int64_t left = commissionC;
        for (size_t i = 0; i < winning.size(); ++i) {
            // Shares round down and the last order takes what is left, so the parts add up to the
            // commission. A commission of 10 over three equal winners is split 3, 3 and 4.
            const int64_t share = i + 1 == winning.size()
                                      ? left
                                      : static_cast<int64_t>(__int128(commissionC) * winning[i]->GrossSettlementT / wonT);
            winning[i]->CommissionC = share;
            left -= share;
        }
        // A user who ends exactly even is left out of the answer.
        if (netT != 0 || commissionC != 0)
            out.push_back({user, netC, commissionC});
    }
    return out;
}

// Draws a finishing order by name and returns the first runners of it as this market's selection
// ids, up to its number of winners.
std::vector<int64_t> TPracticeExchange::DrawWinnersLocked(TMarket& m) {
    std::vector<std::string> names;
    for (int64_t sid : m.Selections)
        names.push_back(Selections.at(sid).Name);
    // The markets of one event with the same runners agree on the result.
    auto& finish = FinishOrders[m.EventId];
    // The stored order is reused if it contains every runner of this market. A market with other
    // names gets a draw of its own.
    const bool shared = !finish.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
        return std::find(finish.begin(), finish.end(), n) != finish.end();
    });
    std::vector<std::string> order;
    if (shared) {
        order = finish;
    } else {
        // Each place drawn by the chance the fair price gives.
        std::vector<std::pair<std::string, int64_t>> left;
        for (int64_t sid : m.Selections) {
            const TSelection& s = Selections.at(sid);
            // The weight is the inverse of the price: 500000 at 2.00 and 250000 at 4.00, so the
            // first is twice as likely to be drawn.
            left.emplace_back(s.Name, 100000000 / LadderRungs()[static_cast<size_t>(s.FairIdx)]);
        }
        while (!left.empty()) {
            int64_t total = 0;
            for (const auto& l : left)
                total += l.second;
            // Walks along the weights until the number falls inside one. With weights 5 and 3, a
            // pick of 6 passes the first, leaves 1 and lands on the second. The drawn runner is
            // removed, and the next place is drawn among the rest.
            int64_t pick = m.LifeRng.Range(0, std::max<int64_t>(total - 1, 0));
            size_t i = 0;
            while (i + 1 < left.size() && pick >= left[i].second)
                pick -= left[i++].second;
            order.push_back(left[i].first);
            left.erase(left.begin() + static_cast<ptrdiff_t>(i));
        }
        // The first market drawn sets the result for its event, and a later draw with other
        // runners does not overwrite it.
        if (finish.empty())
            finish = order;
    }
    std::vector<int64_t> winners;
    for (const std::string& name : order)
        for (int64_t sid : m.Selections) {
            const TSelection& s = Selections.at(sid);
            // Withdrawn runners take part in the draw but are skipped here, so the next runner in
            // the order moves up.
            if (s.Name == name && s.Status != kSelectionWithdrawn &&
                static_cast<int>(winners.size()) < m.NumberOfWinningSelections)
                winners.push_back(sid);
        }
    return winners;
}

// The earlier of the resume and the planned step, or 0 for neither. A timed suspension ends even
// when LifeEnabled is off, so that it does not leave a market closed.
int64_t TPracticeExchange::NextLifeStepLocked(const TMarket& m) const {
    int64_t next = 0;
    if (m.ResumeAtMs > 0)
        next = m.ResumeAtMs;
    if (LifeEnabled && m.NextStepMs > 0 && (next == 0 || m.NextStepMs < next))
        next = m.NextStepMs;
    return next;
}

// Carries out one due step. If a resume and a planned step are both due, the resume goes first and
// the other waits for the next call.
void TPracticeExchange::StepLifeLocked(TMarket& m, int64_t atMs) {
    if (m.ResumeAtMs > 0 && m.ResumeAtMs <= atMs) {
        m.ResumeAtMs = 0;
        // The status may have changed since the suspension, and a completed market must not be
        // reopened.
        if (m.Status == kMarketSuspended)
            m.Status = kMarketActive;
        return;
    }
    if (m.NextStepMs == 0 || m.NextStepMs > atMs)
        return;
    // Cleared before the handlers run, since they plan the following step. Left in place, it would
    // stay due and RunLifeLocked would not end.
    m.NextStepMs = 0;
    const int64_t outer = StepNowMs;
    // The handlers measure from the time the step was due, so a late call does not shift the later
    // steps. The outer value is restored because this can run inside a replayed flow step.
    StepNowMs = atMs;
    switch (m.Stage) {
    case kStageWaiting:
        if (m.IsInRunningAllowed) {
            // Suspended for a moment while it turns.
            SetInRunningLocked(m, true, m.InRunningDelaySeconds, m.LifeRng.Range(2, 5) * 1000);
        } else {
            // A market that does not trade in running stays suspended, with no resume, until its
            // event is over.
            SuspendLocked(m, 0);
            m.Stage = kStageRunning;
            m.NextStepMs = atMs + RunningMs(m, Options.Seed);
        }
        break;
    case kStageRunning: CompleteLocked(m); break;
    case kStageCompleted: SettleLocked(m, DrawWinnersLocked(m)); break;
    default: break;
    }
    StepNowMs = outer;
}

// Takes the earliest due step over all markets, again and again, so that steps happen in time
// order across markets. A step may plan another that is also due: a market completed at 10:00 and
// settling at 10:03 does both in one call up to 10:05.
void TPracticeExchange::RunLifeLocked(int64_t upToMs) {
    for (;;) {
        TMarket* due = nullptr;
        int64_t at = INT64_MAX;
        for (auto& [id, m] : Markets) {
            const int64_t t = NextLifeStepLocked(m);
            if (t > 0 && t <= upToMs && t < at) {
                at = t;
                due = &m;
            }
        }
        if (!due)
            return;
        StepLifeLocked(*due, at);
    }
}

void TPracticeExchange::RandomEventsLocked(TMarket& m, int64_t atMs) {
    if (m.Status != kMarketActive)
        return;
    // In running: a suspension now and then (a fall, a goal, a review).
    if (m.Stage == kStageRunning && m.IsCurrentlyInRunning) {
        // A short break of 5 to 20 seconds, after which the market resumes by itself.
        if (m.LifeRng.Chance(1))
            SuspendLocked(m, m.LifeRng.Range(5, 20) * 1000);
        return;
    }
    // Before a race: now and then a runner is withdrawn, in every market of the race.
    if (m.Stage != kStageWaiting || m.Type != 1 || m.StartMs <= atMs || m.StartMs - atMs > 2 * 3600 * 1000 ||
        m.LifeRng.Next() % 50000 != 0)
        return;
    // With one draw a second over the last two hours before the start, roughly one such market in
    // seven reaches this point.
    std::vector<int64_t> running;
    for (int64_t sid : m.Selections)
        if (Selections.at(sid).Status != kSelectionWithdrawn)
            running.push_back(sid);
    // At least two runners have to remain after the withdrawal.
    if (running.size() < 3)
        return;
    const TSelection& gone = Selections.at(running[static_cast<size_t>(m.LifeRng.Range(0, static_cast<int64_t>(running.size()) - 1))]);
    // The name identifies the runner in the event's other markets, where it has a different
    // selection id.
    const std::string name = gone.Name;
    // The shorter the price, the bigger the deduction, in half percents.
    const int64_t price = LadderRungs()[static_cast<size_t>(gone.FairIdx)];
    // At 4.00 the factor is 225000, or 22.5 percent. At 7.00 it is 128571, cut down to 125000, or
    // 12.5 percent. Very short prices stop at 75 percent.
    const int64_t factor = std::min<int64_t>(750000, 90000000 / price / 5000 * 5000);
    const int64_t pause = m.LifeRng.Range(5, 15) * 1000;
    for (int64_t mid : Events.at(m.EventId).Markets) {
        TMarket& sibling = Markets.at(mid);
        for (int64_t sid : sibling.Selections) {
            TSelection& s = Selections.at(sid);
            if (s.Name == name && s.Status != kSelectionWithdrawn) {
                WithdrawLocked(s, factor, pause);
                break;
            }
        }
    }
}

// Decides whether an amendment may be applied, changing nothing. It runs when the request comes
// and again when a held amendment arrives, because the order may have been matched or repriced in
// between.
int TPracticeExchange::CheckUpdateLocked(const TAccount& account, const TUpdateRequest& r) const {
    const auto oit = Orders.find(r.BetId);
    // Another user's order is answered as if it did not exist.
    if (oit == Orders.end() || oit->second.User != account.User)
        return kOrderDoesNotExist;
    const TOrder& o = oit->second;
    const TSelection& s = Selections.at(o.SelectionId);
    const TMarket& m = Markets.at(o.MarketId);
    if (o.Status != kOrderUnmatched || o.UnmatchedC <= 0)
        return kNoUnmatchedAmount;
    if (m.Status != kMarketActive)
        return kMarketNotActive;
    if (s.Status != kSelectionActive)
        return kSelectionNotActive;
    if (r.ExpectedSelectionResetCount != s.ResetCount)
        return kResetHasOccurred;
    if (r.ExpectedWithdrawalSequenceNumber > m.WithdrawalSequenceNumber)
        return kWithdrawalSequenceNumberIsInvalid;
    // The change of stake may be negative, so it is bounded on both sides.
    if (r.PriceT % kCents != 0 || LadderIndex(r.PriceT / kCents) < 0 || r.DeltaStakeT % kCents != 0 ||
        r.DeltaStakeT / kCents > kMaxAmountC || r.DeltaStakeT / kCents < -kMaxAmountC)
        return kInvalidOdds;
    const int64_t newPrice = r.PriceT / kCents;
    // The change applies to the unmatched part alone. An order of 10.00 with 4.00 matched and a
    // change of +5.00 ends with 11.00 unmatched.
    const int64_t newStake = o.UnmatchedC + r.DeltaStakeT / kCents;
    const TCurrency* currency = FindCurrency(account.Currency);
    if (newStake < (currency ? currency->MinStakeC : 50))
        return kInvalidOdds;
    // A flag that was not sent counts as unchanged.
    const bool flagsChange = (r.CancelOnInRunning && *r.CancelOnInRunning != o.CancelOnInRunning) ||
                             (r.CancelIfSelectionReset && *r.CancelIfSelectionReset != o.CancelIfSelectionReset);
    if (newStake == o.UnmatchedC && newPrice == o.PriceC && !flagsChange)
        return kNoChangeSpecified;
    const int64_t oldLiability = LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    const int64_t newLiability = LiabilityT(o.Polarity, newPrice, newStake);
    // The old liability is already in the exposure, so just the increase is tested. An amendment
    // that lowers the risk passes even when the user has no funds left.
    if (newLiability > oldLiability &&
        ExposureLocked(account.User) + newLiability - oldLiability > account.BalanceC * kCents)
        return kInsufficientPunterFunds;
    return kSuccess;
}

// Applies an amendment at once, or holds it while the market has an in-running delay. A held one
// also answers kSuccess, although it may still be dropped when it arrives.
int TPracticeExchange::UpdateLocked(const TAccount& account, const TUpdateRequest& r) {
    const auto oit = Orders.find(r.BetId);
    // One change at a time: an order that is still held, or has an amendment on its way, takes no
    // second one.
    if (oit != Orders.end() && oit->second.User == account.User && oit->second.Status == kOrderUnmatched &&
        oit->second.UnmatchedC > 0 && (oit->second.PendingUntilMs != 0 || HeldUpdates.count(r.BetId)))
        return kInRunningDelayInEffect;
    const int code = CheckUpdateLocked(account, r);
    if (code != kSuccess)
        return code;
    TOrder& o = oit->second;
    const TMarket& m = Markets.at(o.MarketId);
    if (m.IsCurrentlyInRunning && m.InRunningDelaySeconds > 0) {
        // The order keeps its terms in the book until the amendment arrives.
        HeldUpdates[o.Id] = THeldUpdate{r, NowMsLocked() + m.InRunningDelaySeconds * 1000LL};
        return kSuccess;
    }
    ApplyUpdateLocked(o, r);
    return kSuccess;
}

// Puts checked terms into effect for an order that rests in the book. CheckUpdateLocked must have
// passed just before, as the new stake is not tested again.
void TPracticeExchange::ApplyUpdateLocked(TOrder& o, const TUpdateRequest& r) {
    TSelection& s = Selections.at(o.SelectionId);
    const TMarket& m = Markets.at(o.MarketId);
    int64_t newPrice = r.PriceT / kCents;
    const int64_t newStake = o.UnmatchedC + r.DeltaStakeT / kCents;
    // A price chosen before a withdrawal the client had not seen is repriced.
    if (r.ExpectedWithdrawalSequenceNumber < m.WithdrawalSequenceNumber && o.WithdrawalRepriceOption == kReprice)
        newPrice = RepricedLocked(m, r.ExpectedWithdrawalSequenceNumber, newPrice);
    const int64_t oldLiability = LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    const int64_t newLiability = LiabilityT(o.Polarity, newPrice, newStake);

    if (r.CancelOnInRunning)
        o.CancelOnInRunning = *r.CancelOnInRunning;
    if (r.CancelIfSelectionReset)
        o.CancelIfSelectionReset = *r.CancelIfSelectionReset;
    TPosition& pos = PositionLocked(o.User, o.MarketId);
    // A change of flags alone also comes this way, with a stake difference of zero, and so does
    // not cost the order its place.
    if (newPrice == o.PriceC && newStake <= o.UnmatchedC) {
        // A smaller stake at the same price keeps its place in the queue.
        auto& side = o.Polarity == 1 ? s.Book.ToLay : s.Book.ToBack;
        TLevel& level = side.at(o.PriceC);
        for (auto& e : level.Queue)
            if (e.OrderId == o.Id) {
                e.StakeC = newStake;
                break;
            }
        // The level's total has to fall by the same amount as the entry. The synthetic share is
        // untouched, as this is a trader's money.
        level.TotalC -= o.UnmatchedC - newStake;
        pos.UnmatchedLiabilityT += newLiability - oldLiability;
        o.UnmatchedC = newStake;
        TouchLocked(o);
    } else {
        // Anything else goes to the back of the queue at the new price, and may match.
        RemoveFromBookLocked(s, o);
        pos.UnmatchedLiabilityT += newLiability - oldLiability;
        o.PriceC = newPrice;
        o.UnmatchedC = newStake;
        // The new price and stake are in place before matching, because each fill releases its
        // liability at the order's current price.
        TouchLocked(o);
        TakeLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, &o);
        if (o.UnmatchedC > 0)
            RestLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, o.Id);
    }
    // Later withdrawals are counted from here, so those already applied to the new price are not
    // applied twice.
    o.ExpectedSelectionResetCount = r.ExpectedSelectionResetCount;
    o.ExpectedWithdrawalSequenceNumber = r.ExpectedWithdrawalSequenceNumber;
    UpdateExposureLocked(o.User, o.MarketId);
}

// cancelledC is set to zero first, so each refusal reports nothing cancelled.
int TPracticeExchange::CancelLocked(const TAccount& account, int64_t orderId, int64_t& cancelledC) {
    cancelledC = 0;
    const auto oit = Orders.find(orderId);
    if (oit == Orders.end() || oit->second.User != account.User)
        return kOrderDoesNotExist;
    TOrder& o = oit->second;
    if (o.Status != kOrderUnmatched || o.UnmatchedC <= 0)
        return kNoUnmatchedAmount;
    // Under an in-running delay (a placement or an amendment on its way) the
    // order is left alone and not reported.
    if (o.PendingUntilMs != 0 || HeldUpdates.count(o.Id))
        return kInRunningDelayInEffect;
    // Read before the call below, which sets UnmatchedC to zero.
    cancelledC = o.UnmatchedC;
    CancelUnmatchedLocked(o);
    return kSuccess;
}

// The user's orders with a sequence number above the given one, lowest first. A caller that passes
// the highest number it has seen gets only what changed since. The pointers lead to live orders
// and must be used under the lock.
std::vector<const TOrder*> TPracticeExchange::OrdersChangedLocked(std::string_view user, int64_t after) const {
    std::vector<const TOrder*> out;
    const auto it = UserOrders.find(user);
    if (it == UserOrders.end())
        return out;
    for (int64_t id : it->second) {
        const TOrder& o = Orders.at(id);
        if (o.SequenceNumber > after)
            out.push_back(&o);
    }
    std::sort(out.begin(), out.end(),
              [](const TOrder* a, const TOrder* b) { return a->SequenceNumber < b->SequenceNumber; });
    return out;
}

// Gives 0 for a user without orders.
int64_t TPracticeExchange::MaxSequenceLocked(std::string_view user) const {
    int64_t max = 0;
    const auto it = UserOrders.find(user);
    if (it != UserOrders.end())
        for (int64_t id : it->second)
            max = std::max(max, Orders.at(id).SequenceNumber);
    return max;
}

// In the order of placing, whatever their state.
std::vector<const TOrder*> TPracticeExchange::UserOrdersLocked(std::string_view user) const {
    std::vector<const TOrder*> out;
    const auto it = UserOrders.find(user);
    if (it != UserOrders.end())
        for (int64_t id : it->second)
            out.push_back(&Orders.at(id));
    return out;
}

// Adds money that belongs to no trader. It matches like an order up to the given price, and the
// remainder rests under order id 0, which marks it as synthetic. The return value is the part
// matched.
int64_t TPracticeExchange::AddMoneyLocked(TSelection& s, int polarity, int64_t priceC, int64_t stakeC) {
    MakeLiveLocked(Markets.at(s.MarketId));
    const int64_t matched = TakeLocked(s, polarity, priceC, stakeC, nullptr);
    if (stakeC > matched)
        RestLocked(s, polarity, priceC, stakeC - matched, 0);
    return matched;
}

// Replaces the synthetic money on both sides with the given prices and stakes. Traders' orders
// remain, so new money that meets one of them is matched and the book may end up with less than
// was given.
void TPracticeExchange::SetBookLocked(TSelection& s, const std::vector<std::pair<int64_t, int64_t>>& toBack,
                                      const std::vector<std::pair<int64_t, int64_t>>& toLay) {
    MakeLiveLocked(Markets.at(s.MarketId));
    for (auto* side : {&s.Book.ToBack, &s.Book.ToLay})
        for (auto it = side->begin(); it != side->end();) {
            TLevel& level = it->second;
            std::erase_if(level.Queue, [](const TEntry& e) { return e.OrderId == 0; });
            level.TotalC -= level.SyntheticC;
            level.SyntheticC = 0;
            it = level.Queue.empty() ? side->erase(it) : std::next(it);
        }
    // Given as money to take: ToBack money is what layers offer, so it rests as a lay.
    for (const auto& [price, stake] : toBack)
        AddMoneyLocked(s, 2, price, stake);
    for (const auto& [price, stake] : toLay)
        AddMoneyLocked(s, 1, price, stake);
}

// Changes the fair price alone and moves no money. The next flow step for this selection takes
// whatever the new price has passed.
void TPracticeExchange::SetFairLocked(TSelection& s, int ladderIndex) {
    MakeLiveLocked(Markets.at(s.MarketId));
    // The bound leaves one rung above, which StepSelectionLocked reads.
    s.FairIdx = std::clamp(ladderIndex, 0, static_cast<int>(LadderRungs().size()) - 2);
}

}  // namespace torvex::practice
