/*
 * Compares what the client believed about a day's orders with what the exchange holds. AddLog and
 * TakePicture gather evidence, and ReadMarkets fetches the exchange's orders and the ends of the
 * markets they were in. Reconcile then fills the lists of differences and gives the verdict, and
 * Print reports them, so it belongs after Reconcile. ReadMarkets and Reconcile append to their
 * results, so each is meant to run once per record.
 */
#include "day/Reconcile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own figure (its header is not installed with gcc 12).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
// The one switch by which MallocInUse and Sanitized tell the two kinds of build apart.
#define TORVEX_DAY_ASAN 1
#endif

namespace torvex::day {

namespace {

QJsonDocument Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)); }

// Takes a decimal sent either as text or as a JSON number. A missing field or text that is no
// number gives 0.
double Number(const QJsonValue& v) { return v.isString() ? v.toString().toDouble() : v.toDouble(); }

// Rounds to whole cents, halves away from zero: 1.236 becomes 1.24 and -1.236 becomes -1.24.
double Cents(double v) { return std::round(v * 100) / 100; }

std::string Money(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

std::string Mb(std::size_t bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1048576.0);
    return b;
}

}  // namespace

// Bytes the program has allocated and not freed. AddressSanitizer replaces malloc, so glibc's
// counters would miss its blocks and its own figure is used. Otherwise large blocks, which glibc
// maps separately, are in hblkhd and the rest in uordblks, so both are needed.
std::size_t MallocInUse() {
#ifdef TORVEX_DAY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The second field of statm is the resident size in pages, hence the multiplication. If the file
// cannot be read the result is 0.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool Sanitized() {
#ifdef TORVEX_DAY_ASAN
    return true;
#else
    return false;
#endif
}

// Entries must come in log order and once each, since the counts add up and Reconcile walks the
// placements by time. The orders are kept as compact JSON text; QJsonObject sorts its keys, so
// equal orders give equal text and can be compared as strings.
void TDayRecord::AddLog(const std::vector<test::TPracticeCall>& entries) {
    for (const test::TPracticeCall& c : entries) {
        ++Calls[c.Operation];
        if (!c.Injected.empty())
            ++Injected[c.Injected];
        if (c.Operation.rfind("PlaceOrders", 0) == 0)
            Placements.push_back({c.Ms, c.Injected,
                                  QJsonDocument(c.Fields["Orders"].toObject()).toJson(QJsonDocument::Compact).toStdString()});
    }
}

void TDayRecord::TakePicture(std::int64_t market, const TPicture& picture) {
    // emplace leaves a bet already seen under the market it was first seen in.
    for (const auto* list : {&picture.Matched, &picture.Unmatched})
        for (const TBetRecord& r : *list)
            SeenBets.emplace(r.BetId, market);
    // An empty picture is stored only when the market has none yet, so a later empty list does not
    // wipe out the bets that Reconcile needs for the profit.
    if (!picture.Matched.empty() || !picture.Unmatched.empty() || !Final.count(market))
        Final[market] = picture;
}

void TDayRecord::ReadMarkets(const test::TPracticeServer& server, const test::TPracticeControl&) {
    for (const QJsonValue v : Json(server.Control("orders", "{\"user\":\"demo\"}")).array()) {
        const QJsonObject o = v.toObject();
        TExchangeOrder e;
        e.Id = o["id"].toInteger();
        e.MarketId = o["marketId"].toInteger();
        e.SelectionId = o["selectionId"].toInteger();
        e.Polarity = o["polarity"].toInt();
        e.Status = o["status"].toInt();
        e.Price = Number(o["price"]);
        e.Matched = Number(o["matched"]);
        // The stake as first asked for, whatever became of it: 3 unmatched, 5 matched and 2
        // cancelled make 10. Twice compares this sum with the stake in the request.
        e.Stake = Number(o["unmatched"]) + e.Matched + Number(o["cancelled"]);
        // The presence of the field marks settlement, not its value, because a settled order may
        // have a gross of 0.
        e.Settled = o.contains("grossSettlement");
        e.Gross = Number(o["grossSettlement"]);
        e.Commission = Number(o["commission"]);
        Orders.push_back(e);
    }
    // Markets without an order have nothing to reconcile, so they are left out and cost no further
    // control calls.
    std::set<std::int64_t> traded;
    for (const TExchangeOrder& o : Orders)
        traded.insert(o.MarketId);
    for (const QJsonValue v : Json(server.Control("markets")).array()) {
        const QJsonObject m = v.toObject();
        const std::int64_t id = m["id"].toInteger();
        if (!traded.count(id))
            continue;
        TMarketEnd& end = Markets[id];
        end.Name = m["name"].toString().toStdString();
        end.Stage = m["stage"].toString().toStdString();
        end.Withdrawals = m["withdrawalSequenceNumber"].toInt();
        if (end.Stage != "settled")
            continue;
        // A settled market's status set again to settled answers its winners and changes nothing.
        const QJsonObject s =
            Json(server.Control("market/status", "{\"marketId\":" + std::to_string(id) + ",\"status\":6}")).object();
        for (const QJsonValue w : s["winners"].toArray())
            end.Winners.push_back(w.toInteger());
    }
}

// Whether each order of a placement's request is at the exchange more than once.
bool TDayRecord::Twice(const std::string& ordersJson) const {
    // A request with one order may hold a plain object in place of an array; it is wrapped so that
    // one loop serves both.
    const QJsonValue order = Json(ordersJson).object()["Order"];
    QJsonArray lines = order.isArray() ? order.toArray() : QJsonArray{order};
    for (const QJsonValue v : lines) {
        const QJsonObject o = v.toObject();
        const std::int64_t selection = o["SelectionId"].toString().toLongLong();
        const int polarity = o["Polarity"].toString().toInt();
        const double price = o["Price"].toString().toDouble(), stake = o["Stake"].toString().toDouble();
        int n = 0;
        // The tolerances absorb binary fractions: prices must be equal but for parsing noise,
        // while the stake, a sum of three parts, may be off by less than half a cent.
        for (const TExchangeOrder& e : Orders)
            n += e.SelectionId == selection && e.Polarity == polarity && std::fabs(e.Price - price) < 1e-9 &&
                 std::fabs(e.Stake - stake) < 0.005;
        if (n < 2)
            return false;
    }
    // Without this check a request with no orders would count as wholly duplicated.
    return !lines.isEmpty();
}

bool TDayRecord::Reconcile() {
    // Every order at the exchange the client showed, and nothing else.
    std::set<std::int64_t> atExchange;
    // An order counts as known if a picture showed it or the client recorded it as placed; one of
    // the two is enough.
    for (const TExchangeOrder& o : Orders) {
        atExchange.insert(o.Id);
        if (!SeenBets.count(o.Id) && !PlacedBets.count(o.Id))
            Missing.push_back(o.Id);
    }
    // A bet can be in both maps, so the search keeps it from being listed twice.
    for (const auto* known : {&SeenBets, &PlacedBets})
        for (const auto& [bet, market] : *known)
            if (!atExchange.count(bet) && std::find(Phantom.begin(), Phantom.end(), bet) == Phantom.end())
                Phantom.push_back(bet);

    // A placement whose answer was spoiled may have reached the exchange: the
    // same orders again, with no gesture of the trader between, were sent twice.
    std::sort(GestureMs.begin(), GestureMs.end());
    for (std::size_t i = 0; i < Placements.size(); ++i) {
        const TPlacement& first = Placements[i];
        if (first.Injected.empty())
            continue;
        // Looks for the same orders sent again within two minutes of a spoiled placement. Leaving
        // the loop at the first later one relies on the placements being in time order.
        for (std::size_t j = i + 1; j < Placements.size(); ++j) {
            const TPlacement& again = Placements[j];
            if (again.Ms - first.Ms > 120000)
                break;
            if (again.Orders != first.Orders)
                continue;
            // Finds the first gesture strictly after the spoiled call. With calls at 1000 and 5000
            // ms, a gesture at 3000 explains the second as the trader's own, and the pair is
            // passed over. One at exactly 1000 does not, as it is not later than the first call.
            const auto g = std::upper_bound(GestureMs.begin(), GestureMs.end(), first.Ms);
            if (g != GestureMs.end() && *g <= again.Ms)
                continue;
            // If the exchange holds each of the orders at least twice, the pair goes to Resent and
            // fails the day. Otherwise it goes to PlacedAgain, which is reported but has no part
            // in the verdict.
            const std::string what = first.Injected + " at " + std::to_string(first.Ms) + ": " + first.Orders;
            (Twice(first.Orders) ? Resent : PlacedAgain).push_back(what);
        }
    }

    // Each settled market: the client's matched bets at the winners against
    // the exchange's settlement.
    for (const auto& [id, end] : Markets) {
        if (end.Stage != "settled")
            continue;
        TPnl p;
        p.MarketId = id;
        for (const TExchangeOrder& o : Orders)
            if (o.MarketId == id && o.Settled) {
                p.Exchange += o.Gross;
                p.ExchangeCommission += o.Commission;
            }
        double rounding = 0;  // half a cent of price on each matched stake
        auto it = Final.find(id);
        // With no picture of the market the client's profit stays 0, so any real settlement at the
        // exchange shows up as a difference.
        if (it != Final.end())
            for (const TBetRecord& r : it->second.Matched) {
                // An average price shown to two decimals can be 0.005 off, so a matched stake of
                // 20 can shift the profit by 0.10. The allowances of all bets in the market add
                // up.
                rounding += r.Stake * 0.005;
                const bool won =
                    std::find(end.Winners.begin(), end.Winners.end(), r.SelectionId) != end.Winners.end();
                // A back of 10 at 3.0 wins 20 or loses 10; a lay of the same stake and price loses
                // 20 or wins 10.
                const double win = r.Stake * (r.Price - 1);
                p.Client += r.Side == btBack ? (won ? win : -r.Stake) : (won ? -win : r.Stake);
            }
        p.Client = Cents(p.Client);
        p.Exchange = Cents(p.Exchange);
        // Five per cent of positive net winnings, half a cent up, in whole cents.
        const long long net = std::llround(std::max(0.0, p.Client) * 100);
        // Whole-number arithmetic keeps the half cent exact. Winnings of 12.30 are 1230 cents, and
        // (1230 * 5 + 50) / 100 gives 62, so 61.5 cents is charged as 0.62. A loss was raised to 0
        // above and pays nothing.
        p.ClientCommission = static_cast<double>((net * 5 + 50) / 100) / 100;
        p.ExchangeCommission = Cents(p.ExchangeCommission);
        const double diff = std::fabs(p.Client - p.Exchange);
        p.Agrees = diff < 0.005;
        // Set only when Agrees is not, so that Print can add the two counts without counting a
        // market twice.
        p.WithinRounding = !p.Agrees && diff <= rounding + 0.005;
        const double commission = std::fabs(p.ClientCommission - p.ExchangeCommission);
        // Both commissions are whole cents, so below 0.005 means equal and below 0.015 means at
        // most one cent apart. That cent is allowed only where the profit itself differs by
        // rounding.
        p.CommissionAgrees = commission < 0.005 || (p.WithinRounding && commission < 0.015);
        Pnl.push_back(p);
    }

    Quiet = InFlightAtEnd == 0 && JobsAtEnd == 0 && QueuePendingAtEnd == 0 && !BackgroundAtEnd;
    // The heap after warm-up may grow by what a day's caches hold, not by a leak's rate.
    const std::size_t allowance = std::max<std::size_t>(4u << 20, Warm.Heap / 5);
    HeapFlat = End.Heap <= Warm.Heap + allowance;

    bool pnl = true;
    for (const TPnl& p : Pnl)
        pnl = pnl && (p.Agrees || p.WithinRounding) && p.CommissionAgrees;
    return Missing.empty() && Phantom.empty() && Resent.empty() && pnl && Quiet && HeapFlat;
}

void TDayRecord::Print(unsigned seed, std::FILE* out) const {
    int gestures = 0, faults = 0, injected = 0, placeCalls = 0;
    for (const auto& [k, n] : Gestures)
        gestures += n;
    for (const auto& [k, n] : Faults)
        faults += n;
    for (const auto& [k, n] : Injected)
        injected += n;
    for (const auto& [op, n] : Calls)
        if (op.rfind("PlaceOrders", 0) == 0)
            placeCalls += n;
    int matchedOrders = 0;
    for (const TExchangeOrder& o : Orders)
        matchedOrders += o.Matched > 0;
    // Whole hours, then the minutes left over: 12345 seconds give 3 and 25, printed as 3h25.
    const int h = SecondsRun / 3600, m = SecondsRun / 60 % 60;
    std::fprintf(out, "torvex-day seed %u: %dh%02d of the exchange's day in %.0f s of wall time%s\n", seed, h, m,
                 WallSeconds, OutOfTime ? " (stopped by --minutes-wall)" : "");
    std::fprintf(out, "gestures %d:", gestures);
    for (const auto& [k, n] : Gestures)
        std::fprintf(out, " %s %d,", k.c_str(), n);
    std::fprintf(out, "\nfaults planned %d, injected by the exchange %d:", faults, injected);
    for (const auto& [k, n] : Injected)
        std::fprintf(out, " %s %d,", k.c_str(), n);
    std::fprintf(out, "\nmessages shown %d; exchange calls:", Messages);
    for (const auto& [op, n] : Calls)
        std::fprintf(out, " %s %d,", op.c_str(), n);
    std::fprintf(out, "\norders at the exchange %zu (%d with a matched part) from %d placement calls; "
                      "the client placed %zu in %d requests and showed %zu\n",
                 Orders.size(), matchedOrders, placeCalls, PlacedBets.size(), PlacementRequests, SeenBets.size());
    std::fprintf(out, "  missing from the client: %zu   unknown to the exchange: %zu   sent twice: %zu"
                      "   (placed again after it was seen absent: %zu)\n",
                 Missing.size(), Phantom.size(), Resent.size(), PlacedAgain.size());
    // At most five are detailed. The ids came from Orders, so the scan finds each again with its
    // price and status; a market absent from Markets prints as "?".
    for (std::size_t i = 0; i < Missing.size() && i < 5; ++i)
        for (const TExchangeOrder& o : Orders)
            if (o.Id == Missing[i]) {
                const auto end = Markets.find(o.MarketId);
                std::fprintf(out, "    missing %lld: market %lld (%s), %s %.2f, matched %.2f, status %d%s\n",
                             static_cast<long long>(o.Id), static_cast<long long>(o.MarketId),
                             end == Markets.end() ? "?" : end->second.Stage.c_str(),
                             o.Polarity == 1 ? "back" : "lay", o.Price, o.Matched, o.Status,
                             Final.count(o.MarketId) ? "" : ", no final picture of its market");
            }
    for (std::size_t i = 0; i < Phantom.size() && i < 5; ++i)
        std::fprintf(out, "    unknown %lld\n", static_cast<long long>(Phantom[i]));
    for (std::size_t i = 0; i < Resent.size() && i < 5; ++i)
        std::fprintf(out, "    resent %s\n", Resent[i].c_str());
    int agree = 0, commissionAgree = 0, rounded = 0;
    double client = 0, exchange = 0;
    for (const TPnl& p : Pnl) {
        agree += p.Agrees;
        rounded += p.WithinRounding;
        commissionAgree += p.CommissionAgrees;
        client += p.Client;
        exchange += p.Exchange;
    }
    std::fprintf(out,
                 "settled markets %zu: P&L agrees on %d, within the average prices' rounding on %d "
                 "(client %s, exchange %s); commission on %d\n",
                 Pnl.size(), agree, rounded, Money(client).c_str(), Money(exchange).c_str(), commissionAgree);
    int shown = 0;
    for (const TPnl& p : Pnl) {
        // The counter moves only for markets that do not fully agree, because the test before it
        // short-circuits; matching markets therefore do not use up the six lines. Those within
        // rounding are shown as well.
        if ((p.Agrees && p.CommissionAgrees) || shown++ >= 6)
            continue;
        // Reconcile made each Pnl entry from an entry of Markets, so the lookup succeeds and is
        // used unchecked.
        const auto end = Markets.find(p.MarketId);
        std::fprintf(out, "    %lld %s%s%s: client %s / %s commission, exchange %s / %s\n",
                     static_cast<long long>(p.MarketId), end->second.Name.c_str(),
                     end->second.Withdrawals ? " (withdrawals)" : "", p.WithinRounding ? " (rounding)" : "", Money(p.Client).c_str(),
                     Money(p.ClientCommission).c_str(), Money(p.Exchange).c_str(),
                     Money(p.ExchangeCommission).c_str());
    }
    std::fprintf(out, "at the end: requests in flight %d, jobs %d, queued %d, background work %s\n", InFlightAtEnd,
                 JobsAtEnd, QueuePendingAtEnd, BackgroundAtEnd ? "yes" : "no");
    // Only the heap has a say in the verdict; the resident sizes are printed for information.
    std::fprintf(out, "heap after warm-up %s, at the end %s (%s); RSS %s -> %s%s\n", Mb(Warm.Heap).c_str(),
                 Mb(End.Heap).c_str(), HeapFlat ? "flat" : "GROWN", Mb(Warm.Rss).c_str(), Mb(End.Rss).c_str(),
                 Sanitized() ? " (the RSS includes AddressSanitizer's quarantine)" : "");
    // Repeats Reconcile's verdict from the stored results, so a change to either condition has to
    // be made in both or the printed line and the returned value will differ. With no settled
    // market both sums are 0 and the test passes.
    const bool pnlOk =
        agree + rounded == static_cast<int>(Pnl.size()) && commissionAgree == static_cast<int>(Pnl.size());
    const bool ok = Missing.empty() && Phantom.empty() && Resent.empty() && pnlOk && Quiet && HeapFlat;
    std::fprintf(out, "reconciliation: %s\n", ok ? "OK" : "FAILED");
}

}  // namespace torvex::day
