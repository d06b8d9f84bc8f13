/*
 * Turns control requests about the fault plan into calls on TFaultPlan and its rate limiter, and
 * answers in JSON. HandleFaultControl picks the route, and the helpers read and check the whole
 * request before they touch the plan, so a refused request leaves it as it was. Adding a fault
 * answers with the full list and a rate limit change with the resulting settings.
 */
#include "PracticeFaultControl.h"

namespace torvex::practice {

namespace {

TControlAnswer Refuse(const std::string& why) { return {400, "{\"error\":" + JsonEscape(why) + "}"}; }

bool ForPageOnly(TFault::EKind k) { return k == TFault::EKind::SingleWriteRows; }
bool ForSoapOnly(TFault::EKind k) { return k == TFault::EKind::Status || k == TFault::EKind::SoapFault; }

std::optional<TControlAnswer> AddFault(const TJson& j, TFaultPlan& plan) {
    TFault f;
    f.Operation = j.String("operation", "*");
    const auto kind = FaultKindFromName(j.String("kind"));
    if (!kind)
        return Refuse("kind must be delay, status, http500, http, soapFault, close, drop, reset, malformed, "
                      "gzipTruncated, gzipCorrupt, canned or singleWriteRows");
    f.Kind = *kind;
    const bool untilCleared = j.Boolean("untilCleared", false);
    const int64_t count = j.Long("count", 1);
    f.DelayMs = j.Long("ms", 0);
    const int64_t code = j.Long("code", 0);
    // Body serves two kinds of fault, so the JSON field it is read from depends on the kind:
    // "text" for soapFault, "body" for the others.
    f.Body = j.String(f.Kind == TFault::EKind::SoapFault ? "text" : "body",
                      f.Kind == TFault::EKind::SoapFault ? "Server was unable to process request." : "");
    f.FaultCode = j.String("faultcode", "soap:Server");
    f.Run = j.Boolean("run", false);
    // count has a default of 1, so its value cannot show whether the caller sent it; the field
    // itself has to be looked up.
    if (untilCleared && j.Find("count"))
        return Refuse("count and untilCleared exclude each other");
    // The checks run on the 64-bit values, so that the later narrowing of count to int cannot
    // change it.
    if (count < 1 || count > 1000000 || f.DelayMs < 0 || f.DelayMs > 600000)
        return Refuse("count must be 1 or more and ms at most 600000");
    if (f.Kind == TFault::EKind::Status && (code <= 0 || code > 100000))
        return Refuse("a status fault needs a code above 0");
    if (f.Kind == TFault::EKind::Http && (code < 400 || code > 599))
        return Refuse("an http fault needs a code from 400 to 599");
    if (f.Kind == TFault::EKind::SoapFault && f.FaultCode != "soap:Server" && f.FaultCode != "soap:Client")
        return Refuse("faultcode must be soap:Server or soap:Client");
    // "*" is not the page's name, so singleWriteRows is refused for it and has to name the page.
    const bool page = f.Operation == kInfoPageOperation;
    if (page && ForSoapOnly(f.Kind))
        return Refuse(std::string(FaultKindName(f.Kind)) + " does not apply to the information page");
    if (!page && ForPageOnly(f.Kind))
        return Refuse("singleWriteRows applies to the information page only");
    f.Code = static_cast<int>(code);
    // 0 is the plan's mark for a fault without a limit, which is why a count below 1 was refused
    // above.
    f.Count = untilCleared ? 0 : static_cast<int>(count);
    plan.Add(std::move(f));
    return TControlAnswer{200, plan.ListJson()};
}

std::optional<TControlAnswer> RateLimit(const TJson& j, TFaultPlan& plan) {
    // Starts from the settings in force, so a field left out of the request keeps its value.
    TRateLimitConfig c = plan.RateLimit.Config();
    c.Enabled = j.Boolean("enabled", c.Enabled);
    const int64_t perSecond = j.Long("perSecond", c.PerSecond);
    const int64_t blockMs = j.Long("blockMs", c.BlockMs);
    const std::string clock = j.String("clock", c.ExchangeClock ? "exchange" : "real");
    if (perSecond < 1 || perSecond > 100000 || blockMs < 0 || blockMs > 3600000)
        return Refuse("perSecond must be 1 to 100000 and blockMs 0 to 3600000");
    if (clock != "real" && clock != "exchange")
        return Refuse("clock must be real or exchange");
    c.PerSecond = static_cast<int>(perSecond);
    c.BlockMs = blockMs;
    c.ExchangeClock = clock == "exchange";
    plan.RateLimit.SetConfig(c);
    if (j.Boolean("reset", false))
        plan.RateLimit.Reset();
    return TControlAnswer{200, plan.RateLimit.Json()};
}

}  // namespace

std::optional<TControlAnswer> HandleFaultControl(const std::string& path, const TJson& j, TFaultPlan& plan) {
    if (path == "faults")
        return TControlAnswer{200, plan.ListJson()};
    if (path == "faults/clear") {
        plan.Clear();
        return TControlAnswer{200, "{}"};
    }
    if (path == "faults/add")
        return AddFault(j, plan);
    if (path == "faults/ratelimit")
        return RateLimit(j, plan);
    return std::nullopt;
}

}  // namespace torvex::practice
