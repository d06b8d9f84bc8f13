/*
 * Translates typed calls into the JSON of the practice server's control interface, and its answers
 * back into plain structs. Requests are put together as text with the small helpers below and sent
 * through Server.Control; answers are read with Qt's JSON classes. The methods are const because
 * what they change lives in the server, not in this object. Reading is lenient: an absent field
 * turns into zero, false or an empty string, so a test sees a default value and not an error.
 */
#include "support/PracticeControl.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace torvex::test {

namespace {

// Text that is not JSON gives a null document, whose array and object are empty, so the readers
// return empty lists or zeros for it.
QJsonDocument Parse(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)); }

// The exchange writes money as decimal text.
double Number(const QJsonValue& v) { return v.isString() ? v.toString().toDouble() : v.toDouble(); }

// Leaves the escaping of quotes, backslashes and control characters to Qt. The text is wrapped in
// a one-element array, as in ["demo"], and the two brackets are then cut off, which leaves "demo"
// with its quotes.
std::string Quoted(const std::string& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1)
        .toStdString();
}

// Levels become pairs of strings, so two of them read [["2.5","10"],["2.6","4"]]. Prices and
// stakes stay text and are not rounded through a double. A size above 1 means that a level already
// follows the opening bracket and a comma is due.
std::string SideJson(const TLevels& levels) {
    std::string s = "[";
    for (const auto& [price, stake] : levels)
        s += std::string(s.size() > 1 ? "," : "") + "[" + Quoted(price) + "," + Quoted(stake) + "]";
    return s + "]";
}

// The reverse of SideJson, as numbers: price first, then stake, in the order the server sent them.
std::vector<std::pair<double, double>> SideOf(const QJsonValue& v) {
    std::vector<std::pair<double, double>> out;
    for (const auto level : v.toArray())
        out.emplace_back(Number(level.toArray()[0]), Number(level.toArray()[1]));
    return out;
}

// Leaves the object open on purpose: marketId and 7 give {"marketId":7 and the caller adds further
// fields, if it has some, and the closing brace.
std::string Id(const char* key, std::int64_t id) { return "{\"" + std::string(key) + "\":" + std::to_string(id); }

}  // namespace

std::vector<TPracticeOrder> TPracticeControl::Orders(const std::string& user) const {
    std::vector<TPracticeOrder> out;
    for (const auto v : Parse(Server.Control("orders", "{\"user\":" + Quoted(user) + "}")).array()) {
        const QJsonObject o = v.toObject();
        TPracticeOrder p;
        // Ids are read as 64-bit integers; toInt would not carry the larger ones.
        p.Id = o["id"].toInteger();
        p.Sequence = o["sequenceNumber"].toInteger();
        p.MarketId = o["marketId"].toInteger();
        p.SelectionId = o["selectionId"].toInteger();
        p.Polarity = o["polarity"].toInt();
        p.Price = Number(o["price"]);
        p.Unmatched = Number(o["unmatched"]);
        p.Matched = Number(o["matched"]);
        p.Cancelled = Number(o["cancelled"]);
        p.Status = o["status"].toInt();
        out.push_back(p);
    }
    return out;
}

// Filters the orders of the default user. A selectionId of 0 matches every selection. Prices are
// doubles, so they are compared with a margin of 0.001, well under the smallest ladder step of
// 0.01: 1.99 and 2 stay apart.
std::vector<TPracticeOrder> TPracticeControl::OrdersAt(int polarity, double price,
                                                      std::int64_t selectionId) const {
    std::vector<TPracticeOrder> out;
    for (const TPracticeOrder& o : Orders())
        if ((selectionId == 0 || o.SelectionId == selectionId) && o.Polarity == polarity &&
            std::abs(o.Price - price) < 0.001)
            out.push_back(o);
    return out;
}

std::vector<TPracticeMarket> TPracticeControl::Markets() const {
    std::vector<TPracticeMarket> out;
    for (const auto v : Parse(Server.Control("markets")).array()) {
        const QJsonObject m = v.toObject();
        TPracticeMarket market;
        market.Id = m["id"].toInteger();
        market.EventId = m["eventId"].toInteger();
        market.Name = m["name"].toString().toStdString();
        market.Status = m["status"].toInt();
        market.InRunning = m["inRunning"].toBool();
        market.StartTime = m["startTime"].toString().toStdString();
        for (const auto s : m["selections"].toArray())
            market.Selections.push_back(s.toObject()["id"].toInteger());
        out.push_back(std::move(market));
    }
    return out;
}

TPracticeBook TPracticeControl::Book(std::int64_t selectionId) const {
    const QJsonObject s = Parse(Server.Control("selection", Id("selectionId", selectionId) + "}")).object();
    // The order matters: both sides have the same type, so swapping them would still compile.
    return {SideOf(s["toBack"]), SideOf(s["toLay"])};
}

double TPracticeControl::Available(const std::string& user) const {
    return Number(Parse(Server.Control("account", "{\"user\":" + Quoted(user) + "}")).object()["available"]);
}

// Reads the log from entry number `from` on. Passing the returned Next to a later call gives only
// the entries added since.
TPracticeLog TPracticeControl::Log(std::int64_t from) const {
    TPracticeLog log;
    const QJsonObject answer = Parse(Server.Control("log", "{\"from\":" + std::to_string(from) + "}")).object();
    for (const auto v : answer["entries"].toArray()) {
        const QJsonObject e = v.toObject();
        const QString time = e["time"].toString();
        TPracticeCall c;
        c.Operation = e["operation"].toString().toStdString();
        c.Code = e["code"].toInt();
        // The time looks like 2026-01-01T12:00:00.0000000+00:00. Its first 19 characters reach to
        // the second, its first 23 to the millisecond; the remaining digits and the offset are
        // dropped.
        c.Second = time.left(19).toStdString();
        QDateTime t = QDateTime::fromString(time.left(23), "yyyy-MM-ddTHH:mm:ss.zzz");
        // The parsed value counts as local time until now. Setting the zone keeps the clock
        // reading and declares it UTC; without this Ms would shift by the offset of the machine
        // that runs the test. It relies on the server writing its times in UTC.
        t.setTimeZone(QTimeZone::utc());
        c.Ms = t.toMSecsSinceEpoch();
        c.Injected = e["injected"].toString().toStdString();
        c.Fields = e["fields"].toObject();
        log.Entries.push_back(std::move(c));
    }
    log.Next = answer["next"].toInteger();
    return log;
}

std::vector<TPracticeCall> TPracticeControl::Calls(const std::string& operation, std::int64_t from) const {
    std::vector<TPracticeCall> out;
    // The loop keeps the temporary log alive until it ends, so its entries can be moved out
    // instead of copied.
    for (TPracticeCall& c : Log(from).Entries)
        if (c.Operation == operation)
            out.push_back(std::move(c));
    return out;
}

// Both sides are sent each time; an empty list goes out as [] and is not left out.
void TPracticeControl::SetBook(std::int64_t selectionId, const TLevels& toBack, const TLevels& toLay) const {
    Server.Control("selection/book", Id("selectionId", selectionId) + ",\"toBack\":" + SideJson(toBack) +
                                         ",\"toLay\":" + SideJson(toLay) + "}");
}

// Returns the matched amount that the server reports for this money, or 0 if the answer has none.
double TPracticeControl::AddMoney(std::int64_t selectionId, int polarity, const std::string& price,
                                  const std::string& stake) const {
    const std::string answer =
        Server.Control("selection/money", Id("selectionId", selectionId) + ",\"polarity\":" + std::to_string(polarity) +
                                              ",\"price\":" + Quoted(price) + ",\"stake\":" + Quoted(stake) + "}");
    return Number(Parse(answer).object()["matched"]);
}

void TPracticeControl::Trade(std::int64_t selectionId, const std::string& price, const std::string& stake,
                             int tradeType) const {
    Server.Control("selection/trade", Id("selectionId", selectionId) + ",\"price\":" + Quoted(price) +
                                          ",\"stake\":" + Quoted(stake) +
                                          ",\"tradeType\":" + std::to_string(tradeType) + "}");
}

void TPracticeControl::SetFair(std::int64_t selectionId, const std::string& price) const {
    Server.Control("selection/fair", Id("selectionId", selectionId) + ",\"price\":" + Quoted(price) + "}");
}

// Sends only what differs from the defaults: a Code or Ms of zero is left out, and so is a Count
// of 1. A Count of 0 does not mean no fault but one that stays until ClearFaults, sent as
// untilCleared. A Count of 3 becomes "count":3.
void TPracticeControl::AddFault(const std::string& operation, const TPracticeFault& fault) const {
    std::string json = "{\"operation\":" + Quoted(operation) + ",\"kind\":" + Quoted(fault.Kind);
    if (fault.Code)
        json += ",\"code\":" + std::to_string(fault.Code);
    if (fault.Ms)
        json += ",\"ms\":" + std::to_string(fault.Ms);
    if (fault.Count == 0)
        json += ",\"untilCleared\":true";
    else if (fault.Count != 1)
        json += ",\"count\":" + std::to_string(fault.Count);
    if (fault.Run)
        json += ",\"run\":true";
    Server.Control("faults/add", json + "}");
}

void TPracticeControl::ClearFaults() const { Server.Control("faults/clear"); }

// Sends reset along with the switch, whether the limit is turned on or off.
void TPracticeControl::RateLimitOnExchangeClock(bool enabled) const {
    Server.Control("faults/ratelimit", std::string("{\"enabled\":") + (enabled ? "true" : "false") +
                                           ",\"clock\":\"exchange\",\"reset\":true}");
}

void TPracticeControl::Hang(int ms) const { Server.Control("server/hang", "{\"ms\":" + std::to_string(ms) + "}"); }

void TPracticeControl::Outage(int ms) const {
    Server.Control("server/outage", "{\"ms\":" + std::to_string(ms) + "}");
}

// Sends just the settings that hold a value, so the others are not mentioned to the server. Life
// set to false and a page size of 50 give {"life":false,"tradesPageSize":50}.
void TPracticeControl::Configure(const TPracticeConfig& config) const {
    std::string json;
    // The first field opens the object and later ones begin with a comma, so an empty text at the
    // end means that nothing was set.
    auto add = [&](const char* key, const std::string& value) {
        json += std::string(json.empty() ? "{" : ",") + "\"" + key + "\":" + value;
    };
    // Tests whether a value is present, not whether it is true; a false still has to be sent.
    if (config.Life)
        add("life", *config.Life ? "true" : "false");
    if (config.Flow)
        add("flow", *config.Flow ? "true" : "false");
    if (config.TradesPageSize)
        add("tradesPageSize", std::to_string(*config.TradesPageSize));
    Server.Control("config", json.empty() ? "{}" : json + "}");
}

void TPracticeControl::SetMarketStatus(std::int64_t marketId, int status) const {
    Server.Control("market/status", Id("marketId", marketId) + ",\"status\":" + std::to_string(status) + "}");
}

void TPracticeControl::Suspend(std::int64_t marketId) const {
    Server.Control("market/suspend", Id("marketId", marketId) + "}");
}

// Can only turn in-running on, as the flag is fixed to true; the delay is in seconds.
void TPracticeControl::SetInRunning(std::int64_t marketId, int delaySeconds) const {
    Server.Control("market/inrunning", Id("marketId", marketId) + ",\"inRunning\":true,\"delaySeconds\":" +
                                           std::to_string(delaySeconds) + "}");
}

void TPracticeControl::SetSelectionStatus(std::int64_t selectionId, int status) const {
    Server.Control("selection/status",
                   Id("selectionId", selectionId) + ",\"status\":" + std::to_string(status) + "}");
}

// An empty factor leaves the field out altogether, so the server does not receive an empty string
// as a number.
void TPracticeControl::Withdraw(std::int64_t selectionId, const std::string& deductionFactor) const {
    const std::string factor = deductionFactor.empty() ? "" : ",\"deductionFactor\":" + Quoted(deductionFactor);
    Server.Control("selection/withdraw", Id("selectionId", selectionId) + factor + "}");
}

void TPracticeControl::AdvanceClock(int seconds) const {
    Server.Control("clock/advance", "{\"seconds\":" + std::to_string(seconds) + "}");
}

// Uses the same command as AdvanceClock but another field, for steps finer than a second. Both are
// relative, whereas SetClock names an absolute time.
void TPracticeControl::AdvanceClockMs(std::int64_t ms) const {
    Server.Control("clock/advance", "{\"ms\":" + std::to_string(ms) + "}");
}

void TPracticeControl::SetClock(std::int64_t unixMs) const {
    Server.Control("clock/set", "{\"unixMs\":" + std::to_string(unixMs) + "}");
}

}  // namespace torvex::test
