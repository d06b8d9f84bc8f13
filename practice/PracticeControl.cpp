/*
 * Answers the control interface of the practice exchange: a path names the action, a JSON object
 * carries its arguments, and the answer is a status with a JSON text. Handle tests the paths one
 * after another. The log and the fault controls are answered without the exchange's lock;
 * everything after them runs under one lock, held until the answer is built. Helpers check
 * arguments and write JSON fragments, and a refusal in any of them is thrown as EControl or EJson,
 * which Handle turns into an error answer. Names ending in C hold hundredths, those ending in T
 * ten-thousandths.
 */
#include "PracticeControl.h"

#include "Json.h"
#include "PracticeFaultControl.h"

#include <algorithm>
#include <stdexcept>

namespace torvex::practice {

namespace {

// Limits the lines held in memory; a log file, once opened, keeps growing.
constexpr size_t kLogKept = 20000;
constexpr int64_t kLatestMs = 253402300799000;  // 9999-12-31T23:59:59Z

// A refused request together with the status to answer. Handle catches this and EJson; other
// exceptions go on to its caller.
struct EControl : std::runtime_error {
    int Status;
    EControl(int status, const std::string& what) : std::runtime_error(what), Status(status) {}
};

// Takes hundredths and writes them as a JSON string, not a number, so that a client need not pass
// the amount through floating point.
std::string Price(int64_t c) { return JsonEscape(FormatDecimal(c, 2)); }

// The reference points into the exchange, so it may be used only while the caller holds the lock.
// A missing id is a 400 through EJson; an unknown one is a 404.
TSelection& SelectionOf(TPracticeExchange& ex, const TJson& j) {
    TSelection* s = ex.FindSelectionLocked(j.Long("selectionId"));
    if (!s)
        throw EControl(404, "no such selection");
    return *s;
}

// Returns the price in hundredths, not the index. After this check, LadderIndex of the result
// cannot be negative.
int64_t RungOf(const TJson& v) {
    const int64_t price = v.AsDecimal(2);
    if (LadderIndex(price) < 0)
        throw EControl(400, "price " + FormatDecimal(price, 2) + " is not on the ladder");
    return price;
}

// Works in hundredths, so 0.01 is the smallest stake accepted; 0.001 already fails in AsDecimal
// because it has too many places.
int64_t PositiveStake(const TJson& v) {
    const int64_t stake = v.AsDecimal(2);
    if (stake <= 0 || stake > kMaxAmountC)
        throw EControl(400, "a stake must be above 0 and at most a billion");
    return stake;
}

// An absent key gives an empty list, but a null or any other kind is refused. Order and repeated
// prices are handed on as given.
std::vector<std::pair<int64_t, int64_t>> Levels(const TJson& j, std::string_view key) {
    std::vector<std::pair<int64_t, int64_t>> out;
    const TJson* list = j.Find(key);
    if (!list)
        return out;
    if (list->Kind != TJson::EKind::Array)
        throw EControl(400, std::string(key) + " must be an array of [price, stake]");
    for (const TJson& level : list->Items) {
        if (level.Kind != TJson::EKind::Array || level.Items.size() != 2)
            throw EControl(400, std::string(key) + " must be an array of [price, stake]");
        out.emplace_back(RungOf(level.Items[0]), PositiveStake(level.Items[1]));
    }
    return out;
}

std::string OrderJson(const TOrder& o) {
    std::string s = "{\"id\":" + std::to_string(o.Id) + ",\"marketId\":" + std::to_string(o.MarketId) +
                    ",\"selectionId\":" + std::to_string(o.SelectionId) +
                    ",\"sequenceNumber\":" + std::to_string(o.SequenceNumber) +
                    ",\"polarity\":" + std::to_string(o.Polarity) + ",\"price\":" + Price(o.PriceC) +
                    ",\"unmatched\":" + Price(o.UnmatchedC) + ",\"matched\":" + Price(o.MatchedC) +
                    ",\"matchedAgainst\":" + JsonEscape(FormatDecimal(o.MatchedAgainstT, 4)) +
                    ",\"cancelled\":" + Price(o.CancelledC) + ",\"status\":" + std::to_string(o.Status);
    // Optional fields are left out rather than sent as null: the reference when none was given,
    // the settlement figures until the order is settled.
    if (o.PunterReferenceNumber)
        s += ",\"punterReferenceNumber\":" + std::to_string(*o.PunterReferenceNumber);
    if (o.Status == kOrderSettled)
        s += ",\"grossSettlement\":" + JsonEscape(FormatDecimal(o.GrossSettlementT, 4)) +
             ",\"commission\":" + Price(o.CommissionC);
    return s + "}";
}

// Seconds of a field as milliseconds (0 when absent).
int64_t Seconds(const TJson& j, std::string_view key) {
    const int64_t seconds = j.Long(key, 0);
    // The limit is one day. Checking it before the multiplication also keeps the milliseconds from
    // overflowing.
    if (seconds < 0 || seconds > 86400)
        throw EControl(400, std::string(key) + " must be 0 to 86400");
    return seconds * 1000;
}

const char* StageName(int stage) {
    switch (stage) {
    case kStageWaiting: return "waiting";
    case kStageRunning: return "running";
    case kStageCompleted: return "completed";
    default: return "settled";
    }
}

// The text in extra goes in raw before the closing brace, so it must be empty or begin with a
// comma, like ",\"time\":...".
std::string MarketJson(TPracticeExchange& ex, const TMarket& m, const std::string& extra = {}) {
    std::string winners = "[";
    for (int64_t w : m.Winners)
        winners += (winners.size() > 1 ? "," : "") + std::to_string(w);
    // Zero means that no step is planned and is sent as null.
    const int64_t next = ex.NextLifeStepLocked(m);
    return "{\"status\":" + std::to_string(m.Status) + ",\"inRunning\":" +
           (m.IsCurrentlyInRunning ? "true" : "false") + ",\"delaySeconds\":" +
           std::to_string(m.InRunningDelaySeconds) + ",\"withdrawalSequenceNumber\":" +
           std::to_string(m.WithdrawalSequenceNumber) + ",\"stage\":\"" + StageName(m.Stage) +
           "\",\"nextStep\":" + (next ? JsonEscape(FormatDateTime(next)) : std::string("null")) +
           ",\"winners\":" + winners + "]" + extra + "}";
}

// The map is sorted by rising price. The flag turns that round for the toBack side, so both sides
// list first the price nearest the other side.
std::string SideJson(const std::map<int64_t, TLevel>& side, bool descending) {
    std::string s = "[";
    auto add = [&](const std::pair<const int64_t, TLevel>& kv) {
        if (s.size() > 1)
            s += ',';
        s += "[" + Price(kv.first) + "," + Price(kv.second.TotalC) + "]";
    };
    if (descending)
        for (auto it = side.rbegin(); it != side.rend(); ++it)
            add(*it);
    else
        for (const auto& kv : side)
            add(kv);
    return s + "]";
}

}  // namespace

// Appends to an existing file. Without this call the log lives in memory only.
void TRequestLog::OpenFile(const std::string& path) {
    std::scoped_lock lock(Mutex);
    File.open(path, std::ios::app);
    if (!File)
        throw std::runtime_error("cannot write request log " + path);
}

// The line must itself be valid JSON, because Read joins the lines into an array without escaping
// them.
void TRequestLog::Add(const std::string& line) {
    std::scoped_lock lock(Mutex);
    if (File.is_open()) {
        File << line << '\n';
        // Flushed per line so that the file is up to date even if the process is ended abruptly.
        File.flush();
    }
    Lines.push_back(line);
    if (Lines.size() > kLogKept) {
        Lines.pop_front();
        // First is the number of the oldest line kept. Moving it with each dropped line keeps the
        // numbers of all the others unchanged.
        ++First;
    }
}

// Returns the kept lines numbered from and up, plus the number to ask for next time. With First 5
// and three lines kept, the numbers are 5 to 7: from 6 gives two lines and next 8, from 0 starts
// at 5, and from 9 gives none.
std::string TRequestLog::Read(int64_t from) const {
    std::scoped_lock lock(Mutex);
    std::string out = "{\"entries\":[";
    bool first = true;
    for (int64_t i = std::max(from, First); i < First + static_cast<int64_t>(Lines.size()); ++i) {
        if (!first)
            out += ',';
        first = false;
        out += Lines[static_cast<size_t>(i - First)];
    }
    return out + "],\"next\":" + std::to_string(First + static_cast<int64_t>(Lines.size())) + "}";
}

TControlAnswer TControlApi::Handle(const std::string& path, const std::string& body) {
    try {
        // An empty body counts as {}, so actions without arguments need no body.
        const TJson j = TJson::Parse(body.empty() ? std::string_view("{}") : std::string_view(body));
        if (j.Kind != TJson::EKind::Object)
            throw EControl(400, "the body must be a JSON object");
        if (path == "log")
            return {200, Log.Read(j.Long("from", 0))};
        // An empty result means that the path is not a fault control, and the search goes on
        // below.
        if (auto answer = HandleFaultControl(path, j, Faults))
            return *answer;

        // Needed by every call below whose name ends in Locked. References and pointers into the
        // exchange stay usable until the return.
        auto lock = Exchange.Lock();
        // A real clock has moved since the last step: every answer and change
        // starts from the exchange as the services would see it now.
        Exchange.RunFlowLocked();
        // Reads the clock when called, not here, so after a set or an advance it reports the new
        // time.
        auto clockJson = [&] {
            const int64_t now = Exchange.NowMsLocked();
            return TControlAnswer{200, "{\"time\":" + JsonEscape(FormatDateTime(now)) + ",\"unixMs\":" +
                                           std::to_string(now) + ",\"manual\":" +
                                           (Exchange.IsManualClock() ? "true" : "false") + "}"};
        };
        if (path == "clock")
            return clockJson();
        if (path == "clock/set") {
            int64_t target = 0;
            // When both forms are given, unixMs wins and time is not looked at.
            if (j.Find("unixMs"))
                target = j.Long("unixMs");
            else if (!ParseDateTime(j.String("time"), target))
                throw EControl(400, "time must be an xsd:dateTime");
            // The current time itself is accepted and moves nothing.
            if (target < Exchange.NowMsLocked() || target > kLatestMs)
                throw EControl(400, "the clock only moves forward, and not past 9999");
            Exchange.SetClockLocked(target);
            return clockJson();
        }
        if (path == "clock/advance") {
            const int64_t seconds = j.Long("seconds", 0);
            // Checked before the multiplication below, which a huge number of seconds could
            // overflow.
            if (seconds < 0 || seconds > kLatestMs / 1000)
                throw EControl(400, "the clock only moves forward, and not past 9999");
            const int64_t ms = j.Find("seconds") ? seconds * 1000 : j.Long("ms");
            // Compares with the time left instead of adding to the current time, so the check
            // itself cannot overflow. If neither seconds nor ms is given, the read of ms has
            // thrown already.
            if (ms < 0 || ms > kLatestMs - Exchange.NowMsLocked())
                throw EControl(400, "the clock only moves forward, and not past 9999");
            Exchange.AdvanceClockLocked(ms);
            return clockJson();
        }
        if (path == "markets") {
            const int64_t eventId = j.Long("eventId", 0);
            std::string out = "[";
            for (const auto& [id, m] : Exchange.MarketsLocked()) {
                // An eventId that is absent or 0 lists the markets of all events.
                if (eventId && m.EventId != eventId)
                    continue;
                if (out.size() > 1)
                    out += ',';
                out += "{\"id\":" + std::to_string(id) + ",\"eventId\":" + std::to_string(m.EventId) +
                       ",\"name\":" + JsonEscape(m.Name) + ",\"type\":" + std::to_string(m.Type) +
                       ",\"status\":" + std::to_string(m.Status) + ",\"inRunning\":" +
                       (m.IsCurrentlyInRunning ? "true" : "false") + ",\"stage\":\"" + StageName(m.Stage) +
                       "\",\"withdrawalSequenceNumber\":" + std::to_string(m.WithdrawalSequenceNumber) +
                       ",\"startTime\":" +
                       JsonEscape(FormatDateTime(m.StartMs)) + ",\"selections\":[";
                for (size_t i = 0; i < m.Selections.size(); ++i) {
                    // Relies on every id in a market's list belonging to a known selection; the
                    // result is not tested for null.
                    const TSelection& s = *Exchange.FindSelectionLocked(m.Selections[i]);
                    out += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(s.Id) + ",\"name\":" + JsonEscape(s.Name) +
                           "}";
                }
                out += "]}";
            }
            return {200, out + "]"};
        }
        if (path == "selection") {
            TSelection& s = SelectionOf(Exchange, j);
            // Comes before the book and the trades are read, so the answer shows the state that
            // this call leaves.
            Exchange.MakeLiveLocked(*Exchange.FindMarketLocked(s.MarketId));
            return {200, "{\"id\":" + std::to_string(s.Id) + ",\"marketId\":" + std::to_string(s.MarketId) +
                             ",\"fair\":" + Price(LadderRungs()[static_cast<size_t>(s.FairIdx)]) +
                             ",\"toBack\":" + SideJson(s.Book.ToBack, true) +
                             ",\"toLay\":" + SideJson(s.Book.ToLay, false) +
                             ",\"trades\":" + std::to_string(s.Trades.size()) +
                             ",\"lastTradeId\":" + std::to_string(s.Trades.empty() ? 0 : s.Trades.back().Id) +
                             ",\"matchedFor\":" + Price(s.MatchedForC) + "}"};
        }
        if (path == "selection/fair") {
            TSelection& s = SelectionOf(Exchange, j);
            // RungOf has refused prices off the ladder, so the index passed on is a valid one.
            Exchange.SetFairLocked(s, LadderIndex(RungOf(j.At("price"))));
            return {200, "{}"};
        }
        if (path == "selection/book") {
            TSelection& s = SelectionOf(Exchange, j);
            const auto toBack = Levels(j, "toBack");
            const auto toLay = Levels(j, "toLay");
            // The sides can only cross when both are given; an absent or empty side goes on to
            // SetBookLocked as an empty list.
            if (!toBack.empty() && !toLay.empty()) {
                int64_t maxBack = 0, minLay = INT64_MAX;
                for (const auto& l : toBack)
                    maxBack = std::max(maxBack, l.first);
                for (const auto& l : toLay)
                    minLay = std::min(minLay, l.first);
                // Equality is refused too: a highest toBack of 250 against a lowest toLay of 250
                // would put both sides on one price.
                if (maxBack >= minLay)
                    throw EControl(400, "every toBack price must be below every toLay price");
            }
            Exchange.SetBookLocked(s, toBack, toLay);
            return {200, "{}"};
        }
        if (path == "selection/money") {
            TSelection& s = SelectionOf(Exchange, j);
            const int64_t polarity = j.Long("polarity");
            if (polarity != 1 && polarity != 2)
                throw EControl(400, "polarity must be 1 (back) or 2 (lay)");
            // The arguments are all evaluated before the call starts, so a bad price or stake adds
            // no money. The answer tells how much of the stake was matched.
            const int64_t matched = Exchange.AddMoneyLocked(s, static_cast<int>(polarity), RungOf(j.At("price")),
                                                            PositiveStake(j.At("stake")));
            return {200, "{\"matched\":" + Price(matched) + "}"};
        }
        if (path == "selection/trade") {
            TSelection& s = SelectionOf(Exchange, j);
            const int64_t price = j.Decimal("price", 2);
            // A trade need not be on the ladder, hence no RungOf: any two-decimal price from 1.01
            // (101) to 10000 (1000000) will do.
            if (price <= 100 || price > 1000000)
                throw EControl(400, "a trade's price must be above 1 and at most 10000");
            const int64_t type = j.Long("tradeType", 1);
            if (type != 1 && type != 2)
                throw EControl(400, "tradeType must be 1 or 2");
            Exchange.MakeLiveLocked(*Exchange.FindMarketLocked(s.MarketId));
            Exchange.RecordTradeLocked(s, price, PositiveStake(j.At("stake")), static_cast<int>(type));
            // Relies on RecordTradeLocked having appended the new trade at the end.
            return {200, "{\"tradeId\":" + std::to_string(s.Trades.back().Id) + "}"};
        }
        // All market actions share this lookup, so an unknown market is reported before an unknown
        // action.
        if (path.rfind("market/", 0) == 0) {
            TMarket* m = Exchange.FindMarketLocked(j.Long("marketId"));
            if (!m)
                throw EControl(404, "no such market");
            // Either sign is enough, because market/status can set the status by itself.
            const bool over = m->Stage == kStageSettled || m->Status == kMarketSettled;
            if (path == "market/suspend") {
                Exchange.SuspendLocked(*m, Seconds(j, "seconds"));
                // Makes sure of the status where SuspendLocked has not left the market suspended.
                if (m->Status != kMarketSuspended)
                    Exchange.SetMarketStatusLocked(*m, kMarketSuspended);
            } else if (path == "market/resume") {
                // A market that is over does not trade again (market/status still can).
                if (over || m->Status == kMarketCompleted)
                    throw EControl(400, "the market is over");
                Exchange.SetMarketStatusLocked(*m, kMarketActive);
            }
            else if (path == "market/status") {
                const int64_t status = j.Long("status");
                if (status < 1 || status > 7 || status == 5)
                    throw EControl(400, "status must be 1, 2, 3, 4, 6 or 7");
                Exchange.SetMarketStatusLocked(*m, static_cast<int>(status));
            } else if (path == "market/inrunning") {
                // Without delaySeconds the market keeps its present delay; without inRunning the
                // request means true.
                const int64_t delay = j.Long("delaySeconds", m->InRunningDelaySeconds);
                if (delay < 0 || delay > 600)
                    throw EControl(400, "delaySeconds must be 0 to 600");
                Exchange.MakeLiveLocked(*m);
                Exchange.SetInRunningLocked(*m, j.Boolean("inRunning", true), static_cast<int>(delay),
                                            Seconds(j, "suspendSeconds"));
            } else if (path == "market/complete") {
                if (over || m->Status == kMarketCompleted)
                    throw EControl(400, "the market is completed already");
                Exchange.CompleteLocked(*m);
            } else if (path == "market/settle") {
                // A completed market may still be settled, so unlike market/complete only the
                // settled case is refused.
                if (over)
                    throw EControl(400, "the market is settled already");
                std::vector<int64_t> winners;
                // An absent list lets the exchange draw the winners, while an empty one settles
                // the market with no winner at all.
                if (const TJson* list = j.Find("winners")) {
                    if (list->Kind != TJson::EKind::Array)
                        throw EControl(400, "winners must be an array of selection ids");
                    for (const TJson& w : list->Items) {
                        const TSelection* s = Exchange.FindSelectionLocked(w.AsLong());
                        // Winners are checked one by one before SettleLocked runs, so a bad id in
                        // the list leaves the market unsettled.
                        if (!s || s->MarketId != m->Id)
                            throw EControl(400, "winner " + std::to_string(w.AsLong()) + " is not of the market");
                        if (s->Status == kSelectionWithdrawn)
                            throw EControl(400, "winner " + std::to_string(s->Id) + " is withdrawn");
                        if (std::find(winners.begin(), winners.end(), s->Id) != winners.end())
                            throw EControl(400, "winner " + std::to_string(s->Id) + " is named twice");
                        winners.push_back(s->Id);
                    }
                } else {
                    winners = Exchange.DrawWinnersLocked(*m);
                }
                std::string settled = "[";
                for (const auto& st : Exchange.SettleLocked(*m, winners))
                    settled += std::string(settled.size() > 1 ? "," : "") + "{\"user\":" + JsonEscape(st.User) +
                               ",\"net\":" + Price(st.NetC) + ",\"commission\":" + Price(st.CommissionC) + "}";
                // Built after the settlement, so the market's fields already show its outcome.
                return {200, MarketJson(Exchange, *m, ",\"settlements\":" + settled + "]")};
            } else {
                throw EControl(404, "no control '" + path + "'");
            }
            return {200, MarketJson(Exchange, *m)};
        }
        if (path == "clock/fastforward") {
            // To the market's next step: the end of a suspension, its start,
            // its completion or its settlement.
            TMarket* m = Exchange.FindMarketLocked(j.Long("marketId"));
            if (!m)
                throw EControl(404, "no such market");
            int64_t next = m->ResumeAtMs;
            // Takes the earlier of the two times, with 0 standing for none: 0 and 5000 give 5000,
            // and so do 8000 and 5000.
            if (m->NextStepMs > 0 && (next == 0 || m->NextStepMs < next))
                next = m->NextStepMs;
            if (next == 0)
                throw EControl(400, "nothing is planned for the market");
            // A step that is already due leaves the clock alone, since it must not go back.
            if (next > Exchange.NowMsLocked())
                Exchange.SetClockLocked(next);
            // With the life off the clock alone does not take the step.
            Exchange.StepLifeLocked(*m, Exchange.NowMsLocked());
            return {200, MarketJson(Exchange, *m, ",\"time\":" + JsonEscape(FormatDateTime(Exchange.NowMsLocked())))};
        }
        if (path == "selection/withdraw") {
            TSelection& s = SelectionOf(Exchange, j);
            // Percent with four places: 25.5 becomes 255000, and the limit of 1000000 is 100
            // percent. An absent factor is 0.
            const int64_t factor = j.Find("deductionFactor") ? j.Decimal("deductionFactor", 4) : 0;
            if (factor < 0 || factor > 1000000)
                throw EControl(400, "deductionFactor must be 0 to 100");
            if (s.Status == kSelectionWithdrawn)
                throw EControl(400, "the selection is withdrawn already");
            TMarket& m = *Exchange.FindMarketLocked(s.MarketId);
            // Completed counts as over here, whether the stage or only the status says so.
            if (m.Stage >= kStageCompleted || m.Status == kMarketCompleted || m.Status == kMarketSettled)
                throw EControl(400, "the market is over");
            Exchange.WithdrawLocked(s, factor, Seconds(j, "suspendSeconds"));
            return {200, MarketJson(Exchange, m)};
        }
        if (path == "selection/reset") {
            TSelection& s = SelectionOf(Exchange, j);
            Exchange.MakeLiveLocked(*Exchange.FindMarketLocked(s.MarketId));
            Exchange.ResetSelectionLocked(s);
            return {200, "{\"resetCount\":" + std::to_string(s.ResetCount) + "}"};
        }
        if (path == "selection/status") {
            TSelection& s = SelectionOf(Exchange, j);
            const int64_t status = j.Long("status");
            // Withdrawal has a path of its own because it also takes a deduction factor and a
            // suspension time.
            if (status < 1 || status > 3)
                throw EControl(400, "status must be 1, 2 or 3 (withdraw with selection/withdraw)");
            Exchange.SetSelectionStatusLocked(s, static_cast<int>(status));
            return {200, "{}"};
        }
        if (path == "orders") {
            const std::string user = j.String("user", "demo");
            std::string out = "[";
            for (const TOrder* o : Exchange.UserOrdersLocked(user)) {
                if (out.size() > 1)
                    out += ',';
                out += OrderJson(*o);
            }
            return {200, out + "]"};
        }
        if (path == "account") {
            const TAccount* a = Exchange.FindAccountLocked(j.String("user", "demo"));
            if (!a)
                throw EControl(404, "no such user");
            const int64_t exposure = Exchange.ExposureLocked(a->User);
            // The balance is in hundredths and the exposure in ten-thousandths, so the balance is
            // scaled up before the subtraction: 10.00 is 1000 and becomes 100000.
            return {200, "{\"user\":" + JsonEscape(a->User) + ",\"currency\":" + JsonEscape(a->Currency) +
                             ",\"balance\":" + Price(a->BalanceC) + ",\"exposure\":" +
                             JsonEscape(FormatDecimal(exposure, 4)) + ",\"available\":" +
                             JsonEscape(FormatDecimal(a->BalanceC * kCents - exposure, 4)) + "}"};
        }
        if (path == "config") {
            // Each setting defaults to its present value, so a request changes only what it names,
            // and an empty one just reads the settings.
            const int64_t bootstrap = j.Long("bootstrapPageSize", Exchange.BootstrapPageSize);
            const int64_t trades = j.Long("tradesPageSize", Exchange.TradesPageSize);
            if (bootstrap < 1 || trades < 1 || bootstrap > 100000 || trades > 100000)
                throw EControl(400, "page sizes must be 1 to 100000");
            // Percent with up to two decimals, kept in basis points.
            const int64_t commission =
                j.Find("commissionPercent") ? j.Decimal("commissionPercent", 2) : Exchange.CommissionBasisPoints;
            // 2.5 percent is 250 here, and 10000 is the whole.
            if (commission < 0 || commission > 10000)
                throw EControl(400, "commissionPercent must be 0 to 100");
            // The numbers are stored only after all three have passed their checks, so one out of
            // range changes none of them.
            Exchange.BootstrapPageSize = static_cast<int>(bootstrap);
            Exchange.TradesPageSize = static_cast<int>(trades);
            Exchange.CommissionBasisPoints = commission;
            Exchange.LifeEnabled = j.Boolean("life", Exchange.LifeEnabled);
            Exchange.FlowEnabled = j.Boolean("flow", Exchange.FlowEnabled);
            // Basis points are hundredths of a percent, so Price writes them as a percentage
            // without any conversion.
            return {200, "{\"bootstrapPageSize\":" + std::to_string(Exchange.BootstrapPageSize) +
                             ",\"tradesPageSize\":" + std::to_string(Exchange.TradesPageSize) +
                             ",\"commissionPercent\":" + Price(Exchange.CommissionBasisPoints) +
                             ",\"life\":" + (Exchange.LifeEnabled ? "true" : "false") +
                             ",\"flow\":" + (Exchange.FlowEnabled ? "true" : "false") + "}"};
        }
        // Reached when no test above matched; an unknown path under market/ has been refused in
        // its own branch.
        throw EControl(404, "no control '" + path + "'");
    } catch (const EControl& e) {
        return {e.Status, "{\"error\":" + JsonEscape(e.what()) + "}"};
    } catch (const EJson& e) {
        // Covers a body that does not parse as well as a member that is missing or of the wrong
        // kind. The lock was declared inside the try, so it is released before this answer is
        // built.
        return {400, "{\"error\":" + JsonEscape(e.what()) + "}"};
    }
}

}  // namespace torvex::practice
