/*
 * Keeps the planned faults and the per-user rate limit, and applies the faults that need no
 * knowledge of the answer's format. A call asks TFaultPlan::Take for a fault, which uses up one of
 * its counts, and ApplyCommonFault then changes the answer or marks how it is to be delivered. The
 * plan and the limiter each have their own mutex, so either can be used from several threads.
 */
#include "PracticeFaults.h"

#include "PracticeUtil.h"

#include <array>
#include <utility>

namespace torvex::practice {

namespace {

using EKind = TFault::EKind;

// Read in both directions, by FaultKindName and FaultKindFromName. A kind without a row here could
// not be planned by name and would be listed with an empty one.
constexpr std::array<std::pair<EKind, const char*>, 13> kKindNames = {{
    {EKind::Delay, "delay"},
    {EKind::Status, "status"},
    {EKind::Http500, "http500"},
    {EKind::Http, "http"},
    {EKind::SoapFault, "soapFault"},
    {EKind::Close, "close"},
    {EKind::Drop, "drop"},
    {EKind::Reset, "reset"},
    {EKind::Malformed, "malformed"},
    {EKind::GzipTruncated, "gzipTruncated"},
    {EKind::GzipCorrupt, "gzipCorrupt"},
    {EKind::Canned, "canned"},
    {EKind::SingleWriteRows, "singleWriteRows"},
}};

// Rounds down where C++ division rounds towards zero, so that each second covers 1000 ms before
// the epoch too: -1500 / 1000 is -1 with a remainder of -500, the signs differ, and the result is
// -2.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

const char* FaultKindName(TFault::EKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind)
            return name;
    return "";
}

std::optional<TFault::EKind> FaultKindFromName(std::string_view name) {
    for (const auto& [k, n] : kKindNames)
        if (name == n)
            return k;
    return std::nullopt;
}

bool CarriesRealAnswer(TFault::EKind kind) {
    return kind == EKind::Reset || kind == EKind::GzipTruncated || kind == EKind::GzipCorrupt ||
           kind == EKind::SingleWriteRows;
}

// The delivery kinds leave status and body alone, since the damage is done when the answer is
// sent. Http and Canned overwrite the body here.
bool ApplyCommonFault(const TFault& f, TWireAnswer& a) {
    switch (f.Kind) {
    case EKind::Http:
        a.HttpStatus = f.Code;
        a.ContentType = "text/html; charset=utf-8";
        a.Body = "<!DOCTYPE html><html><head><title>" + std::to_string(f.Code) +
                 "</title></head><body><h1>The service is unavailable.</h1></body></html>";
        return true;
    case EKind::Close: a.Delivery = EDelivery::CloseAfterHeaders; return true;
    case EKind::Drop: a.Delivery = EDelivery::Drop; return true;
    case EKind::Reset: a.Delivery = EDelivery::Reset; return true;
    case EKind::GzipTruncated: a.Delivery = EDelivery::GzipTruncated; return true;
    case EKind::GzipCorrupt: a.Delivery = EDelivery::GzipCorrupt; return true;
    case EKind::Canned:
        a.HttpStatus = 200;
        a.Body = f.Body;
        return true;
    case EKind::SingleWriteRows: return true;
    default: return false;
    }
}

bool IsDataRequest(std::string_view operation) {
    return operation == "GetPrices" || operation == "ListSelectionTrades" || operation == "ListOrdersChangedSince" ||
           operation == "ListBootstrapOrders";
}

TRateLimitConfig TRateLimiter::Config() const {
    std::scoped_lock lock(Mutex);
    return Conf;
}

void TRateLimiter::SetConfig(const TRateLimitConfig& config) {
    std::scoped_lock lock(Mutex);
    // Another clock makes the old seconds and blocks meaningless.
    if (config.ExchangeClock != Conf.ExchangeClock)
        Users.clear();
    Conf = config;
}

void TRateLimiter::Reset() {
    std::scoped_lock lock(Mutex);
    Users.clear();
}

bool TRateLimiter::Refuse(const std::string& user, bool dataRequest, int64_t nowMs) {
    std::scoped_lock lock(Mutex);
    if (!Conf.Enabled)
        return false;
    TUser& u = Users[user];
    // Tested before the kind of call, so a block stops the user's other calls as well. Calls
    // refused here are not counted and do not lengthen the block.
    if (nowMs < u.BlockedUntilMs)
        return true;
    if (!dataRequest)
        return false;
    const int64_t second = FloorDiv(nowMs, 1000);
    if (second != u.Second) {
        u.Second = second;
        u.Count = 0;
    }
    if (++u.Count <= Conf.PerSecond)
        return false;
    // With PerSecond 20 and BlockMs 10000, the 21st data request of a second, at 5300 ms, falls in
    // second 5 and blocks until 6000 + 10000 = 16000. A call at exactly 16000 passes again.
    u.BlockedUntilMs = (second + 1) * 1000 + Conf.BlockMs;
    return true;
}

std::string TRateLimiter::Json() const {
    std::scoped_lock lock(Mutex);
    return std::string("{\"enabled\":") + (Conf.Enabled ? "true" : "false") +
           ",\"perSecond\":" + std::to_string(Conf.PerSecond) + ",\"blockMs\":" + std::to_string(Conf.BlockMs) +
           ",\"clock\":\"" + (Conf.ExchangeClock ? "exchange" : "real") + "\"}";
}

void TFaultPlan::Add(TFault fault) {
    std::scoped_lock lock(Mutex);
    Faults.push_back(std::move(fault));
}

void TFaultPlan::Clear() {
    std::scoped_lock lock(Mutex);
    Faults.clear();
}

// The oldest matching fault wins and one call takes one fault, so two faults for the same
// operation work one after the other.
bool TFaultPlan::Take(std::string_view operation, TFault& fault) {
    std::scoped_lock lock(Mutex);
    const bool page = operation == kInfoPageOperation;
    for (auto it = Faults.begin(); it != Faults.end(); ++it) {
        if (it->Operation != operation && (page || it->Operation != "*"))
            continue;
        // Copied before the count goes down, because the erase below destroys the entry.
        fault = *it;
        // A count of 0 fails the first test and is never lowered, so the fault stays until Clear.
        if (it->Count > 0 && --it->Count == 0)
            Faults.erase(it);
        return true;
    }
    return false;
}

std::string TFaultPlan::ListJson() const {
    std::scoped_lock lock(Mutex);
    std::string out = "[";
    for (const auto& f : Faults) {
        if (out.size() > 1)
            out += ',';
        out += "{\"operation\":" + JsonEscape(f.Operation) + ",\"kind\":\"" + FaultKindName(f.Kind) + "\"";
        // Count is what is left, not what was asked for: a fault added for 3 calls shows 2 after
        // one Take.
        if (f.Count > 0)
            out += ",\"count\":" + std::to_string(f.Count);
        else
            out += ",\"untilCleared\":true";
        if (f.Kind == EKind::Delay)
            out += ",\"ms\":" + std::to_string(f.DelayMs);
        if (f.Kind == EKind::Status || f.Kind == EKind::Http)
            out += ",\"code\":" + std::to_string(f.Code);
        if (f.Run)
            out += ",\"run\":true";
        out += "}";
    }
    return out + "]";
}

}  // namespace torvex::practice
