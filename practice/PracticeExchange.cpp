#include "PracticeExchange.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace torvex::practice {

namespace {

constexpr int64_t kFlowStepMs = 1000;
constexpr int kMaxCatchUpSteps = 600;  // a long pause skips ahead rather than replaying hours
constexpr int kDepth = 12;             // synthetic levels a side

int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string TrimCopy(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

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

const std::vector<int64_t>& LadderRungs() {
    static const std::vector<int64_t> rungs = [] {
        struct TStep {
            int64_t UpTo, Step;
        };
        const TStep steps[] = {{200, 1}, {300, 2}, {400, 5}, {600, 10}, {1000, 20},
                               {2000, 50}, {5000, 100}, {20000, 200}, {100000, 500}};
        std::vector<int64_t> out{101};
        int64_t p = 101;
        for (const auto& s : steps)
            while (p + s.Step <= s.UpTo) {
                p += s.Step;
                out.push_back(p);
            }
        return out;
    }();
    return rungs;
}

int LadderIndex(int64_t priceC) {
    const auto& r = LadderRungs();
    const auto it = std::lower_bound(r.begin(), r.end(), priceC);
    if (it == r.end() || *it != priceC)
        return -1;
    return static_cast<int>(it - r.begin());
}

const TCurrency* FindCurrency(std::string_view code) {
    static const TCurrency table[] = {{"GBP", 50}, {"EUR", 50}, {"USD", 50}, {"HKD", 50}, {"AUD", 50},
                                      {"CAD", 50}, {"DKK", 50}, {"NOK", 50}, {"SEK", 50}, {"SGD", 100}};
    for (const auto& c : table)
        if (code == c.Code)
            return &c;
    return nullptr;
}

int64_t LiabilityT(int polarity, int64_t priceC, int64_t stakeC) {
    return polarity == 1 ? stakeC * kCents : stakeC * (priceC - kCents);
}

TPracticeExchange::TPracticeExchange(const TOptions& options) : Options(options) {
    ManualNowMs = options.ManualStartMs;
    const int64_t start = options.ManualClock ? ManualNowMs : (options.RealNowMs ? options.RealNowMs : SystemNowMs());
    if (!options.ManualClock && options.RealNowMs)
        OffsetMs = options.RealNowMs - SystemNowMs();
    FlowMs = start;
    const int64_t dayStart = start - ((start % 86400000) + 86400000) % 86400000;
    BuildTree(dayStart);
    SetAccounts({TAccount{"demo", "demo", "GBP", 100000}});
}

void TPracticeExchange::SetAccounts(std::vector<TAccount> accounts) {
    std::scoped_lock lock(Mutex);
    Accounts.clear();
    for (auto& a : accounts)
        Accounts[a.User] = std::move(a);
}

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
        for (;;) {
            const size_t comma = line.find(',', start);
            f.push_back(TrimCopy(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        int64_t balance = 0;
        bool exact = true;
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

const TAccount* TPracticeExchange::FindAccountLocked(std::string_view user) const {
    const auto it = Accounts.find(user);
    return it == Accounts.end() ? nullptr : &it->second;
}

int64_t TPracticeExchange::NowMsLocked() const {
    return Options.ManualClock ? ManualNowMs : SystemNowMs() + OffsetMs;
}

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

void TPracticeExchange::RunFlowLocked() {
    const int64_t now = NowMsLocked();
    ReleasePendingLocked();
    if (now - FlowMs > kMaxCatchUpSteps * kFlowStepMs)
        FlowMs = now - kMaxCatchUpSteps * kFlowStepMs;
    while (FlowMs + kFlowStepMs <= now) {
        FlowMs += kFlowStepMs;
        for (auto& [id, market] : Markets) {
            if (!market.Live || market.Status != kMarketActive)
                continue;
            for (int64_t sid : market.Selections) {
                TSelection& s = Selections.at(sid);
                if (s.Status == kSelectionActive)
                    StepSelectionLocked(s, FlowMs);
            }
        }
    }
}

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
            const int64_t stake = s.LiquidityC * s.Rng.Range(5, 60) / 100 + 200;
            RecordTradeLocked(s, LadderRungs()[static_cast<size_t>(idx)], stake, s.Rng.Chance(500) ? 1 : 2);
            s.Trades.back().AtMs = now - (trades - i) * 60000;
            s.FirstAtSamePriceMs = std::min(s.FirstAtSamePriceMs, s.Trades.back().AtMs);
        }
    }
}

void TPracticeExchange::RefillLocked(TSelection& s) {
    const auto& rungs = LadderRungs();
    const int top = static_cast<int>(rungs.size()) - 1;
    // Stale synthetic money far from the fair price is withdrawn.
    auto prune = [&](std::map<int64_t, TLevel>& side) {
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
    for (int d = 0; d < kDepth; ++d, amount = amount * 78 / 100) {
        const int64_t target = std::max<int64_t>(amount * s.Rng.Range(60, 140) / 100, 200);
        const int back = s.FairIdx - d;
        if (back >= 0) {
            const int64_t price = rungs[static_cast<size_t>(back)];
            if (s.Book.ToLay.empty() || price < s.Book.ToLay.begin()->first) {
                TLevel& level = s.Book.ToBack[price];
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

void TPracticeExchange::StepSelectionLocked(TSelection& s, int64_t) {
    const auto& rungs = LadderRungs();
    const int top = static_cast<int>(rungs.size()) - 2;
    if (s.Rng.Chance(120))
        s.FairIdx = std::clamp(s.FairIdx + (s.Rng.Chance(500) ? 1 : -1), 0, top);
    // A move of the fair price takes the money it passed through.
    const int64_t fair = rungs[static_cast<size_t>(s.FairIdx)];
    const int64_t above = rungs[static_cast<size_t>(s.FairIdx + 1)];
    if (!s.Book.ToLay.empty() && s.Book.ToLay.begin()->first <= fair) {
        int64_t total = 0;
        for (auto it = s.Book.ToLay.begin(); it != s.Book.ToLay.end() && it->first <= fair; ++it)
            total += it->second.TotalC;
        TakeLocked(s, 2, fair, total, nullptr);
    }
    if (!s.Book.ToBack.empty() && s.Book.ToBack.rbegin()->first >= above) {
        int64_t total = 0;
        for (auto it = s.Book.ToBack.rbegin(); it != s.Book.ToBack.rend() && it->first >= above; ++it)
            total += it->second.TotalC;
        TakeLocked(s, 1, above, total, nullptr);
    }
    // Takers at the best prices.
    if (s.Rng.Chance(250) && !s.Book.ToBack.empty()) {
        const auto& [price, level] = *s.Book.ToBack.rbegin();
        const int64_t want = std::min(level.TotalC, s.LiquidityC * s.Rng.Range(5, 45) / 100 + 100);
        TakeLocked(s, 1, price, want, nullptr);
    }
    if (s.Rng.Chance(250) && !s.Book.ToLay.empty()) {
        const auto& [price, level] = *s.Book.ToLay.begin();
        const int64_t want = std::min(level.TotalC, s.LiquidityC * s.Rng.Range(5, 45) / 100 + 100);
        TakeLocked(s, 2, price, want, nullptr);
    }
    if (s.Rng.Chance(300))
        RefillLocked(s);
}

int64_t TPracticeExchange::TakeLocked(TSelection& s, int polarity, int64_t limitC, int64_t stakeC,
                                      TOrder* takerOrder) {
    int64_t remaining = stakeC;
    auto& side = polarity == 1 ? s.Book.ToBack : s.Book.ToLay;
    while (remaining > 0 && !side.empty()) {
        const auto it = polarity == 1 ? std::prev(side.end()) : side.begin();
        if (polarity == 1 ? it->first < limitC : it->first > limitC)
            break;
        const int64_t price = it->first;
        TLevel& level = it->second;
        while (remaining > 0 && !level.Queue.empty()) {
            TEntry& e = level.Queue.front();
            const int64_t m = std::min(remaining, e.StakeC);
            RecordTradeLocked(s, price, m, polarity);
            if (e.OrderId != 0)
                FillLocked(Orders.at(e.OrderId), m, price, true);
            else
                level.SyntheticC -= m;
            if (takerOrder)
                FillLocked(*takerOrder, m, price, false);
            e.StakeC -= m;
            level.TotalC -= m;
            remaining -= m;
            if (e.StakeC == 0)
                level.Queue.pop_front();
        }
        if (level.Queue.empty())
            side.erase(it);
    }
    return stakeC - remaining;
}

void TPracticeExchange::RestLocked(TSelection& s, int polarity, int64_t priceC, int64_t stakeC, int64_t orderId) {
    // A back rests as money for layers; a lay as money for backers.
    TLevel& level = polarity == 1 ? s.Book.ToLay[priceC] : s.Book.ToBack[priceC];
    level.Queue.push_back({stakeC, orderId});
    level.TotalC += stakeC;
    if (orderId == 0)
        level.SyntheticC += stakeC;
}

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

void TPracticeExchange::RecordTradeLocked(TSelection& s, int64_t priceC, int64_t backersStakeC, int type) {
    TTrade t;
    t.Id = ++TradeCounter;
    t.AtMs = NowMsLocked();
    t.PriceC = priceC;
    t.BackersStakeC = backersStakeC;
    t.LayersLiabilityT = backersStakeC * (priceC - kCents);
    t.Type = type;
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

void TPracticeExchange::FillLocked(TOrder& order, int64_t stakeC, int64_t priceC, bool maker) {
    TPosition& pos = PositionLocked(order.User, order.MarketId);
    pos.UnmatchedLiabilityT -= LiabilityT(order.Polarity, order.PriceC, stakeC);
    auto& sel = pos.Selections[order.SelectionId];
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
    order.MatchedValueT += stakeC * priceC;
    order.MatchedAgainstT += win;
    (maker ? order.MakeC : order.TakeC) += stakeC;
    order.Status = order.UnmatchedC > 0 ? kOrderUnmatched : kOrderMatched;
    TouchLocked(order);
    UpdateExposureLocked(order.User, order.MarketId);
}

TPosition& TPracticeExchange::PositionLocked(const std::string& user, int64_t marketId) {
    return Positions[user][marketId];
}

int64_t TPracticeExchange::MarketExposureLocked(const TPosition& p, const TMarket& m) const {
    int64_t worst = 0;
    if (m.NumberOfWinningSelections <= 1) {
        int64_t allLose = 0;
        for (const auto& [id, s] : p.Selections)
            allLose += s.IfLosesT;
        // Each selection winning is one outcome; one with no position wins at allLose.
        worst = p.Selections.size() < m.Selections.size() ? allLose : INT64_MAX;
        for (const auto& [id, s] : p.Selections)
            worst = std::min(worst, allLose - s.IfLosesT + s.IfWinsT);
    } else {
        for (const auto& [id, s] : p.Selections)
            worst += std::min(s.IfWinsT, s.IfLosesT);
    }
    return std::max<int64_t>(0, -worst) + p.UnmatchedLiabilityT;
}

void TPracticeExchange::UpdateExposureLocked(const std::string& user, int64_t marketId) {
    TPosition& p = PositionLocked(user, marketId);
    p.ExposureT = MarketExposureLocked(p, Markets.at(marketId));
}

int64_t TPracticeExchange::ExposureLocked(std::string_view user) const {
    const auto it = Positions.find(user);
    if (it == Positions.end())
        return 0;
    int64_t total = 0;
    for (const auto& [id, p] : it->second)
        total += p.ExposureT;
    return total;
}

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
    if (r.ExpectedWithdrawalSequenceNumber > m.WithdrawalSequenceNumber)
        return kWithdrawalSequenceNumberIsInvalid;
    if (r.PriceT % kCents != 0 || LadderIndex(r.PriceT / kCents) < 0)
        return kInvalidOdds;
    const TCurrency* currency = FindCurrency(account.Currency);
    if (r.StakeT % kCents != 0 || r.StakeT / kCents < (currency ? currency->MinStakeC : 50) ||
        r.StakeT / kCents > kMaxAmountC)
        return kInvalidOdds;
    if (r.ExpiresAtMs && *r.ExpiresAtMs <= NowMsLocked())
        return kExpiryTimeInThePast;
    const int64_t liability = LiabilityT(r.Polarity, r.PriceT / kCents, r.StakeT / kCents);
    if (ExposureLocked(account.User) + extraExposureT + liability > account.BalanceC * kCents)
        return kInsufficientPunterFunds;
    if (liabilityT)
        *liabilityT = liability;
    return kSuccess;
}

int64_t TPracticeExchange::PlaceLocked(const TAccount& account, const TPlaceRequest& r) {
    TSelection& s = Selections.at(r.SelectionId);
    TMarket& m = Markets.at(s.MarketId);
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
    o.KillType = r.KillType;
    if (r.FillOrKillThresholdT)
        o.FillOrKillThresholdC = *r.FillOrKillThresholdT / kCents;
    o.ExpiresAtMs = r.ExpiresAtMs;
    UserOrders[o.User].push_back(o.Id);
    PositionLocked(o.User, m.Id).UnmatchedLiabilityT += LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    TouchLocked(o);
    if (m.IsCurrentlyInRunning && m.InRunningDelaySeconds > 0) {
        o.PendingUntilMs = o.IssuedAtMs + m.InRunningDelaySeconds * 1000LL;
        Pending.push_back(o.Id);
        UpdateExposureLocked(o.User, m.Id);
        return o.Id;
    }
    EnterBookLocked(o);
    return o.Id;
}

void TPracticeExchange::EnterBookLocked(TOrder& o) {
    TSelection& s = Selections.at(o.SelectionId);
    TakeLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, &o);
    // Fill-and-kill and fill-or-kill with a threshold drop what did not match
    // at once; type 4 with no threshold rests like a normal order.
    const bool kill = o.KillType == 2 || o.KillType == 3;
    if (o.UnmatchedC > 0 && kill) {
        PositionLocked(o.User, o.MarketId).UnmatchedLiabilityT -= LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
        o.CancelledC = o.UnmatchedC;
        o.UnmatchedC = 0;
        o.Status = o.MatchedC > 0 ? kOrderMatched : kOrderCancelled;
        TouchLocked(o);
    } else if (o.UnmatchedC > 0) {
        RestLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, o.Id);
    }
    UpdateExposureLocked(o.User, o.MarketId);
}

void TPracticeExchange::ReleasePendingLocked() {
    const int64_t now = NowMsLocked();
    std::vector<int64_t> waiting;
    for (int64_t id : Pending) {
        TOrder& o = Orders.at(id);
        if (o.Status != kOrderUnmatched || o.PendingUntilMs == 0) {
            continue;
        }
        if (o.PendingUntilMs > now) {
            waiting.push_back(id);
            continue;
        }
        o.PendingUntilMs = 0;
        const TMarket& m = Markets.at(o.MarketId);
        // A market that stopped trading meanwhile refuses the held order.
        if (m.Status != kMarketActive || Selections.at(o.SelectionId).Status != kSelectionActive)
            CancelUnmatchedLocked(o);
        else
            EnterBookLocked(o);
    }
    Pending = std::move(waiting);
}

void TPracticeExchange::CancelUnmatchedLocked(TOrder& o) {
    if (o.UnmatchedC <= 0)
        return;
    if (o.PendingUntilMs == 0)
        RemoveFromBookLocked(Selections.at(o.SelectionId), o);
    o.PendingUntilMs = 0;
    PositionLocked(o.User, o.MarketId).UnmatchedLiabilityT -= LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    o.CancelledC += o.UnmatchedC;
    o.UnmatchedC = 0;
    o.Status = kOrderCancelled;
    TouchLocked(o);
    UpdateExposureLocked(o.User, o.MarketId);
}

void TPracticeExchange::SetMarketStatusLocked(TMarket& market, int status) {
    market.Status = status;
    if (status == kMarketActive)
        MakeLiveLocked(market);
}

void TPracticeExchange::SetInRunningLocked(TMarket& market, bool inRunning, int delaySeconds) {
    MakeLiveLocked(market);
    market.IsCurrentlyInRunning = inRunning;
    market.InRunningDelaySeconds = delaySeconds;
    if (!inRunning)
        return;
    for (auto& [id, o] : Orders)
        if (o.MarketId == market.Id && o.Status == kOrderUnmatched && o.CancelOnInRunning)
            CancelUnmatchedLocked(o);
}

void TPracticeExchange::WithdrawLocked(TSelection& s, int64_t deductionFactorT) {
    TMarket& m = Markets.at(s.MarketId);
    MakeLiveLocked(m);
    for (auto& [id, o] : Orders)
        if (o.SelectionId == s.Id && o.Status == kOrderUnmatched)
            CancelUnmatchedLocked(o);
    s.Book = TBook{};
    s.Status = kSelectionWithdrawn;
    s.DeductionFactorT = deductionFactorT;
    ++m.WithdrawalSequenceNumber;
}

void TPracticeExchange::SetSelectionStatusLocked(TSelection& s, int status) {
    MakeLiveLocked(Markets.at(s.MarketId));
    s.Status = status;
}

int TPracticeExchange::UpdateLocked(const TAccount& account, const TUpdateRequest& r) {
    const auto oit = Orders.find(r.BetId);
    if (oit == Orders.end() || oit->second.User != account.User)
        return kOrderDoesNotExist;
    TOrder& o = oit->second;
    TSelection& s = Selections.at(o.SelectionId);
    TMarket& m = Markets.at(o.MarketId);
    if (o.Status != kOrderUnmatched || o.UnmatchedC <= 0)
        return kNoUnmatchedAmount;
    if (o.PendingUntilMs != 0)
        return kInRunningDelayInEffect;
    if (m.Status != kMarketActive)
        return kMarketNotActive;
    if (s.Status != kSelectionActive)
        return kSelectionNotActive;
    if (r.ExpectedSelectionResetCount != s.ResetCount)
        return kResetHasOccurred;
    if (r.ExpectedWithdrawalSequenceNumber > m.WithdrawalSequenceNumber)
        return kWithdrawalSequenceNumberIsInvalid;
    if (r.PriceT % kCents != 0 || LadderIndex(r.PriceT / kCents) < 0 || r.DeltaStakeT % kCents != 0 ||
        r.DeltaStakeT / kCents > kMaxAmountC || r.DeltaStakeT / kCents < -kMaxAmountC)
        return kInvalidOdds;
    const int64_t newPrice = r.PriceT / kCents;
    const int64_t newStake = o.UnmatchedC + r.DeltaStakeT / kCents;
    const TCurrency* currency = FindCurrency(account.Currency);
    if (newStake < (currency ? currency->MinStakeC : 50))
        return kInvalidOdds;
    const bool flagsChange = (r.CancelOnInRunning && *r.CancelOnInRunning != o.CancelOnInRunning) ||
                             (r.CancelIfSelectionReset && *r.CancelIfSelectionReset != o.CancelIfSelectionReset);
    if (newStake == o.UnmatchedC && newPrice == o.PriceC && !flagsChange)
        return kNoChangeSpecified;
    const int64_t oldLiability = LiabilityT(o.Polarity, o.PriceC, o.UnmatchedC);
    const int64_t newLiability = LiabilityT(o.Polarity, newPrice, newStake);
    if (newLiability > oldLiability &&
        ExposureLocked(account.User) + newLiability - oldLiability > account.BalanceC * kCents)
        return kInsufficientPunterFunds;

    if (r.CancelOnInRunning)
        o.CancelOnInRunning = *r.CancelOnInRunning;
    if (r.CancelIfSelectionReset)
        o.CancelIfSelectionReset = *r.CancelIfSelectionReset;
    TPosition& pos = PositionLocked(o.User, o.MarketId);
    if (newPrice == o.PriceC && newStake <= o.UnmatchedC) {
        // A smaller stake at the same price keeps its place in the queue.
        auto& side = o.Polarity == 1 ? s.Book.ToLay : s.Book.ToBack;
        TLevel& level = side.at(o.PriceC);
        for (auto& e : level.Queue)
            if (e.OrderId == o.Id) {
                e.StakeC = newStake;
                break;
            }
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
        TouchLocked(o);
        TakeLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, &o);
        if (o.UnmatchedC > 0)
            RestLocked(s, o.Polarity, o.PriceC, o.UnmatchedC, o.Id);
    }
    o.ExpectedSelectionResetCount = r.ExpectedSelectionResetCount;
    o.ExpectedWithdrawalSequenceNumber = r.ExpectedWithdrawalSequenceNumber;
    UpdateExposureLocked(o.User, o.MarketId);
    return kSuccess;
}

int TPracticeExchange::CancelLocked(const TAccount& account, int64_t orderId, int64_t& cancelledC) {
    cancelledC = 0;
    const auto oit = Orders.find(orderId);
    if (oit == Orders.end() || oit->second.User != account.User)
        return kOrderDoesNotExist;
    TOrder& o = oit->second;
    if (o.Status != kOrderUnmatched || o.UnmatchedC <= 0)
        return kNoUnmatchedAmount;
    if (o.PendingUntilMs != 0)
        return kInRunningDelayInEffect;
    cancelledC = o.UnmatchedC;
    CancelUnmatchedLocked(o);
    return kSuccess;
}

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

int64_t TPracticeExchange::MaxSequenceLocked(std::string_view user) const {
    int64_t max = 0;
    const auto it = UserOrders.find(user);
    if (it != UserOrders.end())
        for (int64_t id : it->second)
            max = std::max(max, Orders.at(id).SequenceNumber);
    return max;
}

std::vector<const TOrder*> TPracticeExchange::UserOrdersLocked(std::string_view user) const {
    std::vector<const TOrder*> out;
    const auto it = UserOrders.find(user);
    if (it != UserOrders.end())
        for (int64_t id : it->second)
            out.push_back(&Orders.at(id));
    return out;
}

int64_t TPracticeExchange::AddMoneyLocked(TSelection& s, int polarity, int64_t priceC, int64_t stakeC) {
    MakeLiveLocked(Markets.at(s.MarketId));
    const int64_t matched = TakeLocked(s, polarity, priceC, stakeC, nullptr);
    if (stakeC > matched)
        RestLocked(s, polarity, priceC, stakeC - matched, 0);
    return matched;
}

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

void TPracticeExchange::SetFairLocked(TSelection& s, int ladderIndex) {
    MakeLiveLocked(Markets.at(s.MarketId));
    s.FairIdx = std::clamp(ladderIndex, 0, static_cast<int>(LadderRungs().size()) - 2);
}

}  // namespace torvex::practice
