/*
 * Turns a SOAP request body into an answer and a JSON log line. TSoapService::Handle parses the
 * envelope, finds the operation in kOps, applies a planned fault if there is one, checks the
 * header and the rate limit, and hands the request element to a TCall. TCall reads the fields,
 * works on the exchange and writes the result through TOut. The field readers throw EInvalid or
 * ECallCode, which Handle turns into return codes. Handle takes the exchange's lock before the
 * header checks and keeps it to the end, so a call sees one state and one time.
 */
#include "PracticeSoap.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <thread>

namespace torvex::practice {

namespace {

// A required field missing or malformed: the call answers InvalidParameters.
struct EInvalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The call answers this code and nothing else.
struct ECallCode : std::runtime_error {
    // Ends up as the ReturnStatus code when Handle catches the exception.
    int Code;
    explicit ECallCode(int code) : std::runtime_error(CodeName(code)), Code(code) {}
};

// The most ids, selection requests or orders one call may carry: 50 pass, 51 answer
// kMaximumInputRecordsExceeded.
constexpr size_t kMaxIds = 50;

// Name is at once the operation's element name, the key for planned faults and the text TCall::Run
// compares; Inner is the element inside it that holds the fields.
struct TOpInfo {
    const char* Name;
    const char* Inner;
    EService Service;
};
const TOpInfo kOps[] = {
    {"GetAccountBalances", "getAccountBalancesRequest", EService::Secure},
    {"GetOddsLadder", "getOddsLadderRequest", EService::ReadOnly},
    {"ListTopLevelEvents", "listTopLevelEventsRequest", EService::ReadOnly},
    {"GetEventSubTreeNoSelections", "getEventSubTreeNoSelectionsRequest", EService::ReadOnly},
    {"GetPrices", "getPricesRequest", EService::ReadOnly},
    {"ListSelectionTrades", "listSelectionTradesRequest", EService::ReadOnly},
    {"ListBootstrapOrders", "listBootstrapOrdersRequest", EService::Secure},
    {"ListOrdersChangedSince", "listOrdersChangedSinceRequest", EService::Secure},
    {"PlaceOrdersNoReceipt", "placeOrdersNoReceiptRequest", EService::Secure},
    {"UpdateOrdersNoReceipt", "updateOrdersNoReceiptRequest", EService::Secure},
    {"CancelOrders", "cancelOrdersRequest", EService::Secure},
};

// "soap:Body" gives "Body", and a name without a prefix comes back whole. The view points into the
// given text, so it must not outlive the document.
std::string_view LocalName(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// pugixml does not resolve namespaces, so this looks for the nearest declaration by hand, from the
// node up through its parents. For "soap:Body" it searches for "xmlns:soap", for a plain "Body"
// for "xmlns". The result is empty when nothing declares the prefix.
std::string_view NamespaceOf(pugi::xml_node node) {
    std::string_view n(node.name());
    const auto colon = n.find(':');
    const std::string attr =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(n.substr(0, colon));
    for (pugi::xml_node p = node; p && p.type() == pugi::node_element; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(attr.c_str()))
            return a.value();
    return {};
}

// Compares local name and namespace, so the prefix a client picks makes no difference.
bool Is(pugi::xml_node node, std::string_view local, std::string_view ns) {
    return node.type() == pugi::node_element && LocalName(node.name()) == local && NamespaceOf(node) == ns;
}

// Gives the first match, or a null node. pugixml lets a null node be searched like any other, so
// calls can be nested, as Handle does for the header, and tested once at the end.
pugi::xml_node Child(pugi::xml_node parent, std::string_view local, std::string_view ns = kApiNamespace) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (Is(c, local, ns))
            return c;
    return {};
}

// Keeps document order; elements of another name or namespace are passed over without an error.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (Is(c, local, kApiNamespace))
            out.push_back(c);
    return out;
}

// Leaves the call at once. Handle answers kInvalidParameters for it, and the text given here does
// not reach the answer.
[[noreturn]] void Invalid(const std::string& what) { throw EInvalid(what); }

// Field readers. A present but malformed value is as bad as a missing required one.
std::optional<std::string_view> Raw(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    // A missing attribute and an empty one stay apart: the first gives nullopt, the second an
    // empty text. Handle relies on this when it tests the header.
    if (!a)
        return std::nullopt;
    return std::string_view(a.value());
}

// Reads an attribute with `parse` (text -> T, false when unreadable).
template <class T, class F>
std::optional<T> OptAttr(pugi::xml_node n, const char* name, const char* what, F parse) {
    const auto raw = Raw(n, name);
    if (!raw)
        return std::nullopt;
    T v{};
    if (!parse(*raw, v))
        Invalid(std::string(name) + " is not " + what);
    return v;
}
// The same for a child element's text.
template <class T, class F>
std::optional<T> OptChild(pugi::xml_node parent, const char* name, const char* what, F parse) {
    pugi::xml_node c = Child(parent, name);
    if (!c)
        return std::nullopt;
    T v{};
    // An element that is present but empty is parsed as empty text, so it does not count as
    // missing.
    if (!parse(std::string_view(c.text().get()), v))
        Invalid(std::string(name) + " is not " + what);
    return v;
}
// Turns an optional reader into a required one; the Req and Child helpers below are built on it.
template <class T>
T Required(const std::optional<T>& v, const char* name) {
    if (!v)
        Invalid(std::string(name) + " is missing");
    return *v;
}

bool ParseLongText(std::string_view t, int64_t& v) { return ParseLong(t, v); }
bool ParseBoolText(std::string_view t, bool& v) { return ParseBool(t, v); }

std::optional<int64_t> OptLong(pugi::xml_node n, const char* name) {
    return OptAttr<int64_t>(n, name, "a whole number", ParseLongText);
}
int64_t ReqLong(pugi::xml_node n, const char* name) { return Required(OptLong(n, name), name); }
std::optional<int> OptUByte(pugi::xml_node n, const char* name) {
    const auto v = OptLong(n, name);
    // The value is read as a 64-bit number first, so that 256 or -1 is refused here instead of
    // being wrapped into the range.
    if (v && (*v < 0 || *v > 255))
        Invalid(std::string(name) + " is out of range");
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}
int ReqUByte(pugi::xml_node n, const char* name) { return Required(OptUByte(n, name), name); }
std::optional<bool> OptBool(pugi::xml_node n, const char* name) {
    return OptAttr<bool>(n, name, "a boolean", ParseBoolText);
}
bool ReqBool(pugi::xml_node n, const char* name) { return Required(OptBool(n, name), name); }
// A decimal in ten-thousandths. Digits below that make the value -1, which
// every price and stake check refuses as not allowed rather than malformed.
std::optional<int64_t> OptDecimal(pugi::xml_node n, const char* name) {
    return OptAttr<int64_t>(n, name, "a decimal", [](std::string_view t, int64_t& v) {
        bool exact = true;
        // Four decimals are kept: "2.5" becomes 25000, while "1.00001" is not exact and becomes
        // -1. A caller that tests for a negative number itself, as with ThresholdAmount and
        // FillOrKillThreshold, answers InvalidParameters for such a value.
        if (!ParseDecimal(t, 4, v, exact))
            return false;
        if (!exact)
            v = -1;
        return true;
    });
}
int64_t ReqDecimal(pugi::xml_node n, const char* name) { return Required(OptDecimal(n, name), name); }
std::optional<int64_t> OptDateTime(pugi::xml_node n, const char* name) {
    return OptAttr<int64_t>(n, name, "a dateTime", [](std::string_view t, int64_t& v) { return ParseDateTime(t, v); });
}
int64_t ChildLong(pugi::xml_node parent, const char* name) {
    return Required(OptChild<int64_t>(parent, name, "a whole number", ParseLongText), name);
}
std::optional<bool> ChildBool(pugi::xml_node parent, const char* name) {
    return OptChild<bool>(parent, name, "a boolean", ParseBoolText);
}
// Returns between one and kMaxIds ids in the order sent. The ids are read before they are counted,
// so a malformed one among 60 answers InvalidParameters and not the code for too many records.
std::vector<int64_t> ChildIds(pugi::xml_node parent, const char* name) {
    std::vector<int64_t> ids;
    for (pugi::xml_node c : Children(parent, name)) {
        int64_t v = 0;
        if (!ParseLong(c.text().get(), v))
            Invalid(std::string(name) + " is not a whole number");
        ids.push_back(v);
    }
    if (ids.empty())
        Invalid(std::string(name) + " is missing");
    if (ids.size() > kMaxIds)
        throw ECallCode(kMaximumInputRecordsExceeded);
    return ids;
}
// Takes a copy on purpose: sorting the caller's own list would change the order in which the
// answer is written.
bool HasDuplicates(std::vector<int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// Response writing.
class TOut {
public:
    // Callers also append ready-made tags to this directly. Only what goes through A or Text is
    // escaped.
    std::string S;
    // Leaves the tag unfinished so that attributes can follow. Afterwards call either End, for an
    // element without content, or Gt and later Close with the same name.
    void Open(const char* name) {
        S += '<';
        S += name;
    }
    TOut& A(const char* name, std::string_view value) {
        S += ' ';
        S += name;
        S += "=\"";
        S += XmlEscape(value);
        S += '"';
        return *this;
    }
    TOut& A(const char* name, int64_t value) { return A(name, std::string_view(std::to_string(value))); }
    // Has its own name because a bool given to A would convert to int64_t and be written as 1 or
    // 0.
    TOut& B(const char* name, bool value) { return A(name, std::string_view(value ? "true" : "false")); }
    // C is for amounts in hundredths and T for amounts in ten-thousandths. Choosing the wrong one
    // puts the value out by a factor of 100, and the compiler cannot notice, as both take int64_t.
    TOut& C(const char* name, int64_t cents) { return A(name, std::string_view(FormatDecimal(cents, 2))); }
    TOut& T(const char* name, int64_t tenThousandths) {
        return A(name, std::string_view(FormatDecimal(tenThousandths, 4)));
    }
    TOut& D(const char* name, int64_t unixMs) { return A(name, std::string_view(FormatDateTime(unixMs))); }
    void End() { S += "/>"; }
    void Gt() { S += '>'; }
    void Close(const char* name) {
        S += "</";
        S += name;
        S += '>';
    }
    void Text(const char* name, std::string_view text) {
        S += '<';
        S += name;
        S += '>';
        S += XmlEscape(text);
        Close(name);
    }
};

// Puts inner in as it stands, so it must already be escaped XML.
std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoapNamespace) +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
           inner + "</soap:Body></soap:Envelope>";
}

std::string Fault(const std::string& text) {
    return Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>" + XmlEscape(text) +
                    "</faultstring><detail /></soap:Fault>");
}

// The request's fields as JSON for the request log: attributes, then child
// elements (text when they hold only text, arrays when repeated).
void ElementJson(pugi::xml_node n, std::string& out, int depth) {
    // Bounds the recursion, so that a deeply nested request cannot grow the stack or the log
    // without limit; what lies deeper is logged as null.
    if (depth > 8) {
        out += "null";
        return;
    }
    bool hasElements = false;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        hasElements |= c.type() == pugi::node_element;
    // A bare text element becomes a JSON string. The depth test keeps the outermost element an
    // object even when it is empty, so "fields" in the log line always has the same shape.
    if (!hasElements && !n.first_attribute() && depth > 0) {
        out += JsonEscape(n.text().get());
        return;
    }
    out += '{';
    bool first = true;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name(a.name());
        // Namespace declarations are attributes to pugixml, but they are not fields of the
        // request.
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += JsonEscape(name) + ":" + JsonEscape(a.value());
    }
    // Names already written. Repeated elements are gathered at their first occurrence, since a
    // second key of that name would hide the first in most JSON readers: two OrderHandle elements
    // become one key with a list of two.
    std::vector<std::string> done;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string name(LocalName(c.name()));
        if (std::find(done.begin(), done.end(), name) != done.end())
            continue;
        done.push_back(name);
        std::vector<pugi::xml_node> same;
        for (pugi::xml_node d = c; d; d = d.next_sibling())
            if (d.type() == pugi::node_element && LocalName(d.name()) == name)
                same.push_back(d);
        if (!first)
            out += ',';
        first = false;
        out += JsonEscape(name) + ":";
        // A list appears only for repeated elements, so a request with one order logs an object
        // and one with two logs an array. A reader of the log has to take both.
        if (same.size() == 1) {
            ElementJson(c, out, depth + 1);
        } else {
            out += '[';
            for (size_t i = 0; i < same.size(); ++i) {
                if (i)
                    out += ',';
                ElementJson(same[i], out, depth + 1);
            }
            out += ']';
        }
    }
    out += '}';
}

void WriteOrder(TOut& o, const TOrder& order, const TMarket& market, int64_t commissionBasisPoints) {
    o.Open("Order");
    o.A("Id", order.Id).A("MarketId", order.MarketId).A("SelectionId", order.SelectionId);
    o.A("SequenceNumber", order.SequenceNumber).D("IssuedAt", order.IssuedAtMs).A("Polarity", order.Polarity);
    o.C("UnmatchedStake", order.UnmatchedC).C("RequestedPrice", order.PriceC);
    // The average matched price, rounded to the nearest hundredth with halves going up. One cent
    // at 2.00 and one at 2.01 make a value of 401 over a stake of 2, and (802 + 2) / 4 gives 201,
    // or 2.01. An order with nothing matched leaves the attribute out, which also avoids dividing
    // by zero.
    if (order.MatchedC > 0)
        o.C("MatchedPrice", (order.MatchedValueT * 2 + order.MatchedC) / (order.MatchedC * 2));
    o.C("MatchedStake", order.MatchedC);
    o.C("TotalForSideMakeStake", order.MakeC).C("TotalForSideTakeStake", order.TakeC);
    o.T("MatchedAgainstStake", order.MatchedAgainstT).A("Status", order.Status);
    o.B("RestrictOrderToBroker", false);
    if (order.PunterReferenceNumber)
        o.A("PunterReferenceNumber", *order.PunterReferenceNumber);
    o.B("CancelOnInRunning", order.CancelOnInRunning).B("CancelIfSelectionReset", order.CancelIfSelectionReset);
    o.B("IsCurrentlyInRunning", market.IsCurrentlyInRunning).A("PunterCommissionBasis", 1);
    // The rate is a percentage; the exchange keeps it in basis points.
    o.C("MakeCommissionRate", commissionBasisPoints).C("TakeCommissionRate", commissionBasisPoints);
    o.A("ExpectedSelectionResetCount", order.ExpectedSelectionResetCount);
    o.A("ExpectedWithdrawalSequenceNumber", order.ExpectedWithdrawalSequenceNumber);
    o.A("OrderFillType", order.KillType);
    if (order.FillOrKillThresholdC)
        o.C("FillOrKillThreshold", *order.FillOrKillThresholdC);
    // Only a settled order has a child element; the others are closed here as empty elements.
    if (order.Status != kOrderSettled) {
        o.End();
        return;
    }
    o.Gt();
    o.Open("OrderCommissionInformation");
    o.T("GrossSettlementAmount", order.GrossSettlementT);
    if (order.CommissionC)
        o.C("OrderCommission", order.CommissionC);
    o.End();
    o.Close("Order");
}

// Adds attributes to a tag the caller has already opened, and leaves it open so the caller can add
// its own. Both the event tree and the price answers use it, so a change here shows in both.
void WriteMarketCommon(TOut& o, const TMarket& m) {
    o.A("Id", m.Id).A("Name", m.Name).A("Type", m.Type).B("IsPlayMarket", m.IsPlayMarket).A("Status", m.Status);
    o.A("NumberOfWinningSelections", m.NumberOfWinningSelections).D("StartTime", m.StartMs);
    o.A("WithdrawalSequenceNumber", m.WithdrawalSequenceNumber).A("DisplayOrder", m.DisplayOrder);
    o.B("IsEnabledForMultiples", m.IsEnabledForMultiples).B("IsInRunningAllowed", m.IsInRunningAllowed);
}

struct TCallResult {
    int Code = 0;
    // Begins with a space when it is not empty, because TOut::A writes one before each attribute;
    // Handle puts it straight after the element name.
    std::string Attrs;  // on the ...Result element
    std::string Body;   // after ReturnStatus and Timestamp
};

// Carries out one request. It is built and run while Handle holds the exchange's lock, which the
// Locked methods it calls need, and it serves for a single Run because Done moves the collected
// output away.
class TCall {
public:
    TCall(TPracticeExchange& ex, const TAccount& account, pugi::xml_node request)
        : Ex(ex), Account(account), Req(request) {}

    TCallResult Run(std::string_view op) {
        if (op == "GetAccountBalances") return GetAccountBalances();
        if (op == "GetOddsLadder") return GetOddsLadder();
        if (op == "ListTopLevelEvents") return ListTopLevelEvents();
        if (op == "GetEventSubTreeNoSelections") return GetEventSubTree();
        if (op == "GetPrices") return GetPrices();
        if (op == "ListSelectionTrades") return ListSelectionTrades();
        if (op == "ListBootstrapOrders") return ListBootstrapOrders();
        if (op == "ListOrdersChangedSince") return ListOrdersChangedSince();
        if (op == "PlaceOrdersNoReceipt") return PlaceOrders();
        if (op == "UpdateOrdersNoReceipt") return UpdateOrders();
        // Takes whatever name is left, so an operation added to kOps needs its own line above or
        // it would be run as a cancellation.
        return CancelOrders();
    }

private:
    TPracticeExchange& Ex;
    const TAccount& Account;
    // A null node when the request element is missing. The readers then find no fields, so the
    // first required one answers InvalidParameters.
    pugi::xml_node Req;
    TOut O;

    // Empties O, so nothing may be written after it. For a code other than 0 Handle drops the body
    // again, except for PlaceOrdersNoReceipt.
    TCallResult Done(int code = 0, std::string attrs = {}) { return {code, std::move(attrs), std::move(O.S)}; }

    TCallResult GetAccountBalances() {
        const int64_t exposure = Ex.ExposureLocked(Account.User);
        // A second writer, because these values belong on the result element and not in the body
        // that O collects.
        TOut a;
        a.A("Currency", Account.Currency).C("Balance", Account.BalanceC).T("Exposure", exposure);
        // The balance is in hundredths and the exposure in ten-thousandths, so kCents raises the
        // balance first: 100.00 is 10000 and becomes 1000000; less an exposure of 250000 that
        // leaves 750000, or 75.00.
        a.T("AvailableFunds", Account.BalanceC * kCents - exposure).A("Credit", "0");
        return Done(0, a.S);
    }

    TCallResult GetOddsLadder() {
        const int format = ReqUByte(Req, "PriceFormat");
        if (format < 1 || format > 3)
            Invalid("PriceFormat is out of range");
        for (int64_t p : LadderRungs()) {
            const std::string text = FormatDecimal(p, 2);
            O.Open("Ladder");
            O.A("price", text).A("representation", text);
            O.End();
        }
        return Done();
    }

    // withContent decides whether this event's children and markets are written, recurse whether
    // the children get theirs. Passing recurse for both flags one level down means that (true,
    // false) lists the children with attributes alone, while (true, true) writes the whole tree
    // below the event.
    void WriteEvent(const TEvent& e, bool withContent, bool recurse) {
        O.Open("EventClassifiers");
        O.A("Id", e.Id).A("Name", e.Name).A("DisplayOrder", e.DisplayOrder);
        O.B("IsEnabledForMultiples", e.IsEnabledForMultiples);
        if (e.ParentId)
            O.A("ParentId", e.ParentId);
        // An event without content to show is closed as an empty element, so the closing tag at
        // the end belongs only to the other path.
        if (!withContent || (e.Children.empty() && e.Markets.empty())) {
            O.End();
            return;
        }
        O.Gt();
        for (int64_t c : e.Children)
            WriteEvent(*Ex.FindEventLocked(c), recurse, recurse);
        for (int64_t mid : e.Markets) {
            const TMarket& m = *Ex.FindMarketLocked(mid);
            O.Open("Markets");
            WriteMarketCommon(O, m);
            if (!m.RaceGrade.empty())
                O.A("RaceGrade", m.RaceGrade);
            O.B("IsManagedWhenInRunning", m.IsManagedWhenInRunning);
            O.B("IsCurrentlyInRunning", m.IsCurrentlyInRunning).A("InRunningDelaySeconds", m.InRunningDelaySeconds);
            O.A("EventClassifierId", m.EventId);
            if (m.PlacePayoutT)
                O.T("PlacePayout", *m.PlacePayoutT);
            O.End();
        }
        O.Close("EventClassifiers");
    }

    TCallResult ListTopLevelEvents() {
        // Read only so that a malformed value is refused; the value does not change the answer.
        // The request element itself may be missing here.
        if (Req)
            OptBool(Req, "WantPlayMarkets");
        for (int64_t id : Ex.TopLevelLocked())
            WriteEvent(*Ex.FindEventLocked(id), false, false);
        return Done();
    }

    TCallResult GetEventSubTree() {
        const bool direct = OptBool(Req, "WantDirectDescendentsOnly").value_or(false);
        OptBool(Req, "WantPlayMarkets");
        const std::vector<int64_t> ids = ChildIds(Req, "EventClassifierIds");
        if (HasDuplicates(ids))
            Invalid("EventClassifierIds repeats an id");
        // All ids are looked up before anything is written, which lets the second loop use the
        // pointers without a test.
        for (int64_t id : ids)
            if (!Ex.FindEventLocked(id))
                return Done(kEventClassifierDoesNotExist);
        for (int64_t id : ids)
            WriteEvent(*Ex.FindEventLocked(id), true, !direct);
        return Done();
    }

    TCallResult GetPrices() {
        const int64_t threshold = ReqDecimal(Req, "ThresholdAmount");
        const int64_t nFor = ReqLong(Req, "NumberForPricesRequired");
        const int64_t nAgainst = ReqLong(Req, "NumberAgainstPricesRequired");
        const bool wantMarket = OptBool(Req, "WantMarketMatchedAmount").value_or(false);
        const bool wantSelections = OptBool(Req, "WantSelectionsMatchedAmounts").value_or(false);
        const bool wantDetails = OptBool(Req, "WantSelectionMatchedDetails").value_or(false);
        // A count of -1 means no limit and 0 means no prices of that side, so only values below -1
        // are refused. A threshold with too many decimals arrives as -1 and is refused here too.
        if (threshold < 0 || nFor < -1 || nAgainst < -1)
            Invalid("a price count or the threshold is negative");
        const std::vector<int64_t> ids = ChildIds(Req, "MarketIds");
        if (HasDuplicates(ids))
            Invalid("MarketIds repeats an id");
        // All markets are checked before the first one is made live, so a refused call does not
        // leave some of them changed.
        for (int64_t id : ids) {
            const TMarket* m = Ex.FindMarketLocked(id);
            if (!m)
                return Done(kMarketDoesNotExist);
            if (m->Status != kMarketActive && m->Status != kMarketSuspended)
                return Done(kMarketNeitherSuspendedNorActive);
        }
        for (int64_t id : ids) {
            TMarket& m = *Ex.FindMarketLocked(id);
            // Comes before the sums and the prices, which are read from the books and totals of a
            // live market.
            Ex.MakeLiveLocked(m);
            int64_t forC = 0, againstT = 0;
            for (int64_t sid : m.Selections) {
                const TSelection& s = *Ex.FindSelectionLocked(sid);
                forC += s.MatchedForC;
                againstT += s.MatchedAgainstT;
            }
            O.Open("MarketPrices");
            WriteMarketCommon(O, m);
            O.B("IsManagedWhenInRunning", m.IsManagedWhenInRunning).B("IsCurrentlyInRunning", m.IsCurrentlyInRunning);
            O.A("InRunningDelaySeconds", m.InRunningDelaySeconds);
            // Adds backers' stakes and layers' amounts in one unit: 10.00 for is 1000 and becomes
            // 100000, and with 150000 against the total is 250000, or 25.00.
            if (wantMarket)
                O.T("TotalMatchedAmount", forC * kCents + againstT);
            if (m.PlacePayoutT)
                O.T("PlacePayout", *m.PlacePayoutT);
            if (wantMarket)
                O.C("MatchedMarketForStake", forC).T("MatchedMarketAgainstStake", againstT);
            O.Gt();
            for (int64_t sid : m.Selections)
                WriteSelectionPrices(*Ex.FindSelectionLocked(sid), threshold, nFor, nAgainst, wantSelections,
                                     wantDetails);
            O.Close("MarketPrices");
        }
        return Done();
    }

    void WriteSelectionPrices(const TSelection& s, int64_t thresholdT, int64_t nFor, int64_t nAgainst,
                              bool wantSelections, bool wantDetails) {
        O.Open("Selections");
        O.A("Id", s.Id).A("Name", s.Name).A("Status", s.Status).A("ResetCount", s.ResetCount);
        O.T("DeductionFactor", s.DeductionFactorT);
        if (wantSelections) {
            O.C("MatchedSelectionForStake", s.MatchedForC).A("SelectionOpenInterest", "0");
            O.A("MarketWinnings", "0").A("MarketPositiveWinnings", "0");
            O.T("MatchedSelectionAgainstStake", s.MatchedAgainstT);
        }
        // A selection that has not traded yet leaves these attributes out, as there is no last
        // trade to describe.
        if (wantDetails && !s.Trades.empty()) {
            const TTrade& last = s.Trades.back();
            O.D("LastMatchedOccurredAt", last.AtMs).C("LastMatchedPrice", last.PriceC);
            O.C("LastMatchedForSideAmount", last.BackersStakeC).T("LastMatchedAgainstSideAmount", last.LayersLiabilityT);
            O.C("MatchedForSideAmountAtSamePrice", s.SamePriceForC);
            O.T("MatchedAgainstSideAmountAtSamePrice", s.SamePriceAgainstT);
            O.D("FirstMatchAtSamePriceOccurredAt", s.FirstAtSamePriceMs);
            // Counts the queue entries at all prices on both sides, synthetic money as well as
            // users' orders. The same figure is given for orders and for punters.
            size_t entries = 0;
            for (const auto* side : {&s.Book.ToBack, &s.Book.ToLay})
                for (const auto& [p, level] : *side)
                    entries += level.Queue.size();
            O.A("NumberOrders", static_cast<int64_t>(entries)).A("NumberPunters", static_cast<int64_t>(entries));
        }
        O.Gt();
        int64_t n = 0;
        // Runs from the highest price down, which is best first for a backer. Only written levels
        // count towards nFor: asked for two, with 3.00 and 2.96 above the threshold and 2.98 below
        // it, the answer holds 3.00 and 2.96.
        for (auto it = s.Book.ToBack.rbegin(); it != s.Book.ToBack.rend() && (nFor < 0 || n < nFor); ++it) {
            if (it->second.TotalC * kCents < thresholdT)
                continue;
            O.Open("ForSidePrices");
            O.C("Price", it->first).C("Stake", it->second.TotalC);
            O.End();
            ++n;
        }
        n = 0;
        // The lay side has its best price at the lowest key, so this one runs forwards, with its
        // own count.
        for (auto it = s.Book.ToLay.begin(); it != s.Book.ToLay.end() && (nAgainst < 0 || n < nAgainst); ++it) {
            if (it->second.TotalC * kCents < thresholdT)
                continue;
            O.Open("AgainstSidePrices");
            O.C("Price", it->first).C("Stake", it->second.TotalC);
            O.End();
            ++n;
        }
        O.Close("Selections");
    }

    TCallResult ListSelectionTrades() {
        const auto currency = Raw(Req, "currency");
        if (!currency)
            Invalid("currency is missing");
        if (!FindCurrency(*currency))
            Invalid("currency is not known");
        const auto requests = Children(Req, "selectionRequests");
        if (requests.empty())
            Invalid("selectionRequests is missing");
        // Counted before any field is read, so too many requests answer this code even if some of
        // them are malformed.
        if (requests.size() > kMaxIds)
            return Done(kMaximumInputRecordsExceeded);
        std::vector<std::pair<int64_t, int64_t>> asked;
        // Without a fromTradeId the search starts from 0.
        for (pugi::xml_node r : requests)
            asked.emplace_back(ReqLong(r, "selectionId"), OptLong(r, "fromTradeId").value_or(0));
        std::vector<int64_t> ids;
        for (const auto& a : asked)
            ids.push_back(a.first);
        if (HasDuplicates(ids))
            Invalid("selectionRequests repeats a selection");
        // Settles that each selection exists before any market is made live, so a refused call
        // changes none.
        for (int64_t id : ids)
            if (!Ex.FindSelectionLocked(id))
                return Done(kSelectionDoesNotExist);
        for (const auto& [id, from] : asked) {
            TSelection& s = *Ex.FindSelectionLocked(id);
            // Done before the iterators below are taken, so that trades added by going live are
            // included and cannot invalidate them.
            Ex.MakeLiveLocked(*Ex.FindMarketLocked(s.MarketId));
            // The search needs the trades in rising id order. It is inclusive: from 51 starts with
            // trade 51 if there is one, else with the next higher.
            const auto first = std::lower_bound(s.Trades.begin(), s.Trades.end(), from,
                                                [](const TTrade& t, int64_t v) { return t.Id < v; });
            const int64_t maxId = s.Trades.empty() ? 0 : s.Trades.back().Id;
            // Takes one page or what is left, whichever is smaller, so the iterator never passes
            // the end. With trades 1 to 120, a page of 50 and a start at 1, trades 1 to 50 are
            // sent with maxTradeId 120 and maxTradeIdReturned 50; the client sees that more remain
            // and can ask again from 51.
            const auto last = std::min(s.Trades.end(), first + std::min<ptrdiff_t>(Ex.TradesPageSize, s.Trades.end() - first));
            O.Open("SelectionTrades");
            O.A("selectionId", id).A("maxTradeId", maxId).A("maxTradeIdReturned", last == first ? 0 : (last - 1)->Id);
            if (first == last) {
                O.End();
                continue;
            }
            O.Gt();
            for (auto t = first; t != last; ++t) {
                O.Open("TradeItems");
                O.D("occurredAt", t->AtMs).C("price", t->PriceC).C("backersStake", t->BackersStakeC);
                O.T("layersLiability", t->LayersLiabilityT).A("tradeType", t->Type);
                O.End();
            }
            O.Close("SelectionTrades");
        }
        return Done();
    }

    void WriteOrders(const std::vector<const TOrder*>& orders) {
        // With no orders the Orders element is left out altogether, not written empty.
        if (orders.empty())
            return;
        O.S += "<Orders>";
        for (const TOrder* o : orders)
            WriteOrder(O, *o, *Ex.FindMarketLocked(o->MarketId), Ex.CommissionBasisPoints);
        O.S += "</Orders>";
    }

    TCallResult ListBootstrapOrders() {
        const int64_t after = ChildLong(Req, "SequenceNumber");
        // Checked for form only; the order list does not depend on it.
        ChildBool(Req, "wantSettledOrdersOnUnsettledMarkets");
        // The pointers lead into the exchange's own orders, so they hold only while the lock does.
        std::vector<const TOrder*> orders = Ex.OrdersChangedLocked(Account.User, after);
        if (static_cast<int>(orders.size()) > Ex.BootstrapPageSize)
            orders.resize(static_cast<size_t>(Ex.BootstrapPageSize));
        WriteOrders(orders);
        TOut a;
        // The highest number of the whole account, not of the page cut above, so a client can tell
        // that orders are still to come.
        a.A("MaximumSequenceNumber", Ex.MaxSequenceLocked(Account.User));
        return Done(0, a.S);
    }

    TCallResult ListOrdersChangedSince() {
        const int64_t after = ChildLong(Req, "SequenceNumber");
        // A negative number is refused here, while ListBootstrapOrders has no such test. This list
        // is also not cut to a page.
        if (after < 0)
            Invalid("SequenceNumber is negative");
        WriteOrders(Ex.OrdersChangedLocked(Account.User, after));
        return Done();
    }

    // Reads all orders before it checks or places any, so a malformed field in the last one means
    // that none is placed. After that, each order gets its own return code in the answer.
    TCallResult PlaceOrders() {
        pugi::xml_node wrapper = Child(Req, "Orders");
        if (!wrapper)
            Invalid("Orders is missing");
        const auto items = Children(wrapper, "Order");
        if (items.empty())
            Invalid("Orders holds no Order");
        const auto allOrNothing = ChildBool(Req, "WantAllOrNothingBehaviour");
        if (!allOrNothing)
            Invalid("WantAllOrNothingBehaviour is missing");
        if (items.size() > kMaxIds)
            return Done(kMaximumInputRecordsExceeded);
        std::vector<TPlaceRequest> requests;
        for (pugi::xml_node n : items) {
            TPlaceRequest r;
            r.SelectionId = ReqLong(n, "SelectionId");
            r.StakeT = ReqDecimal(n, "Stake");
            r.PriceT = ReqDecimal(n, "Price");
            r.Polarity = ReqUByte(n, "Polarity");
            if (r.Polarity != 1 && r.Polarity != 2)
                Invalid("Polarity is out of range");
            r.ExpectedSelectionResetCount = ReqUByte(n, "ExpectedSelectionResetCount");
            r.ExpectedWithdrawalSequenceNumber = ReqUByte(n, "ExpectedWithdrawalSequenceNumber");
            r.CancelOnInRunning = ReqBool(n, "CancelOnInRunning");
            r.CancelIfSelectionReset = ReqBool(n, "CancelIfSelectionReset");
            r.ExpiresAtMs = OptDateTime(n, "ExpiresAt");
            const auto reprice = OptUByte(n, "WithdrawalRepriceOption");
            if (reprice && (*reprice < 1 || *reprice > 3))
                Invalid("WithdrawalRepriceOption is out of range");
            // When the option is absent the request keeps it unset, so the exchange can tell that
            // apart from a value that was sent.
            if (reprice)
                r.WithdrawalRepriceOption = static_cast<int>(*reprice);
            r.KillType = OptUByte(n, "KillType").value_or(1);
            if (r.KillType < 1 || r.KillType > 5)
                Invalid("KillType is out of range");
            r.FillOrKillThresholdT = OptDecimal(n, "FillOrKillThreshold");
            if (r.FillOrKillThresholdT && *r.FillOrKillThresholdT < 0)
                Invalid("FillOrKillThreshold is negative");
            // Read only to refuse a malformed value; the request does not carry it.
            OptBool(n, "RestrictOrderToBroker");
            r.PunterReferenceNumber = OptLong(n, "PunterReferenceNumber");
            requests.push_back(r);
        }
        // Codes and handles run parallel to requests. A handle of 0 marks an order that was not
        // placed.
        std::vector<int> codes(requests.size(), kSuccess);
        std::vector<int64_t> handles(requests.size(), 0);
        int firstFailure = kSuccess;
        if (*allOrNothing) {
            // The liability of the orders in this call that have passed so far. None is placed
            // yet, so each later check is given the sum: with two orders of 60.00 the second is
            // checked with 60.00 already spoken for.
            int64_t extra = 0;
            for (size_t i = 0; i < requests.size(); ++i) {
                // Checking goes on after a failure so that each order gets its own code; the first
                // failure becomes the code of the whole call.
                int64_t liability = 0;
                codes[i] = Ex.CheckPlaceLocked(Account, requests[i], extra, &liability);
                if (codes[i] == kSuccess)
                    extra += liability;
                else if (firstFailure == kSuccess)
                    firstFailure = codes[i];
            }
            // Placing starts only when the last check has passed, which is what makes the call all
            // or nothing.
            if (firstFailure == kSuccess)
                for (size_t i = 0; i < requests.size(); ++i)
                    handles[i] = Ex.PlaceLocked(Account, requests[i]);
        } else {
            // Each order stands alone here. It is checked after the earlier ones were placed, so
            // no extra liability is passed, and a failure shows only in that order's own code
            // while the call still answers success.
            for (size_t i = 0; i < requests.size(); ++i) {
                codes[i] = Ex.CheckPlaceLocked(Account, requests[i], 0, nullptr);
                if (codes[i] == kSuccess)
                    handles[i] = Ex.PlaceLocked(Account, requests[i]);
            }
        }
        if (std::any_of(handles.begin(), handles.end(), [](int64_t h) { return h != 0; })) {
            O.S += "<OrderHandles>";
            for (int64_t h : handles)
                if (h)
                    O.Text("OrderHandle", std::to_string(h));
            O.S += "</OrderHandles>";
        }
        O.S += "<Orders>";
        // One element for each order sent, in the order sent, whether placed or not, so a client
        // can match them by position. A missing reference number is written as 0.
        for (size_t i = 0; i < requests.size(); ++i) {
            O.Open("Order");
            if (handles[i])
                O.A("OrderHandle", handles[i]);
            O.A("ReturnCode", codes[i]).A("PunterReferenceNumber", requests[i].PunterReferenceNumber.value_or(0));
            O.End();
        }
        O.S += "</Orders>";
        // A failure code goes out together with the body here; Handle makes an exception for this
        // operation so that the codes of the single orders arrive.
        return Done(firstFailure);
    }

    TCallResult UpdateOrders() {
        pugi::xml_node wrapper = Child(Req, "Orders");
        if (!wrapper)
            Invalid("Orders is missing");
        const auto items = Children(wrapper, "Order");
        if (items.empty())
            Invalid("Orders holds no Order");
        if (items.size() > kMaxIds)
            return Done(kMaximumInputRecordsExceeded);
        std::vector<TUpdateRequest> requests;
        std::vector<int64_t> ids;
        for (pugi::xml_node n : items) {
            TUpdateRequest r;
            r.BetId = ReqLong(n, "BetId");
            r.DeltaStakeT = ReqDecimal(n, "DeltaStake");
            r.PriceT = ReqDecimal(n, "Price");
            r.ExpectedSelectionResetCount = ReqUByte(n, "ExpectedSelectionResetCount");
            r.ExpectedWithdrawalSequenceNumber = ReqUByte(n, "ExpectedWithdrawalSequenceNumber");
            // These two stay unset when absent, so the exchange can tell "not sent" from "false".
            r.CancelOnInRunning = OptBool(n, "CancelOnInRunning");
            r.CancelIfSelectionReset = OptBool(n, "CancelIfSelectionReset");
            OptBool(n, "SetToBeSPIfUnmatched");
            requests.push_back(r);
            ids.push_back(r.BetId);
        }
        // Tested before the first update, so a bet named twice changes nothing at all.
        if (HasDuplicates(ids))
            return Done(kDuplicateOrderSpecified);
        O.S += "<Orders>";
        // Updates are applied one by one and do not depend on each other. A refused one shows in
        // its own ReturnCode, and the call as a whole still answers success.
        for (const auto& r : requests) {
            const int code = Ex.UpdateLocked(Account, r);
            O.Open("Order");
            O.A("BetId", r.BetId).A("ReturnCode", code);
            O.End();
        }
        O.S += "</Orders>";
        return Done();
    }

    TCallResult CancelOrders() {
        const std::vector<int64_t> ids = ChildIds(Req, "OrderHandle");
        if (HasDuplicates(ids))
            return Done(kDuplicateOrderSpecified);
        // An order of another user gets the same code as one that does not exist, so the answer
        // does not reveal it. One such id refuses the whole call before anything is cancelled.
        for (int64_t id : ids) {
            const TOrder* o = Ex.FindOrderLocked(id);
            if (!o || o->User != Account.User)
                return Done(kOrderDoesNotExist);
        }
        std::vector<std::pair<int64_t, int64_t>> cancelled;
        // Matters only when nothing was cancelled: one order held by the delay then makes the call
        // answer kInRunningDelayInEffect instead of kNoUnmatchedAmount. If at least one was
        // cancelled, the others are just left out of the answer.
        bool delayed = false;
        for (int64_t id : ids) {
            int64_t stake = 0;
            const int code = Ex.CancelLocked(Account, id, stake);
            if (code == kSuccess)
                cancelled.emplace_back(id, stake);
            delayed |= code == kInRunningDelayInEffect;
        }
        // Orders held by an in-running delay are left out.
        if (cancelled.empty())
            return Done(delayed ? kInRunningDelayInEffect : kNoUnmatchedAmount);
        O.S += "<CancelledOrdersHandles>";
        for (const auto& c : cancelled)
            O.Text("OrderHandle", std::to_string(c.first));
        O.S += "</CancelledOrdersHandles><Orders>";
        for (const auto& [id, stake] : cancelled) {
            O.Open("Order");
            O.A("OrderHandle", id).C("cancelledForSideStake", stake);
            O.A("PunterReferenceNumber", Ex.FindOrderLocked(id)->PunterReferenceNumber.value_or(0));
            O.End();
        }
        O.S += "</Orders>";
        return Done();
    }
};

// What a failed call still carries: .NET writes required value-type
// attributes with their defaults.
std::string ErrorAttrs(std::string_view op) {
    // Starts with a space, like the attributes TOut writes, because Handle appends it straight to
    // the element name.
    if (op == "GetAccountBalances")
        return " Balance=\"0\" Exposure=\"0\" AvailableFunds=\"0\" Credit=\"0\"";
    if (op == "ListBootstrapOrders")
        return " MaximumSequenceNumber=\"0\"";
    return {};
}

// Depends on nothing but seed and call number, so a rerun with the same seed repeats its ids. The
// number itself can be read in the last group: call 26 ends in 00000000001a.
std::string CallId(int64_t n, uint64_t seed) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08llx-0000-4000-8000-%012llx",
                  static_cast<unsigned long long>(MixSeed(seed, static_cast<uint64_t>(n)) & 0xffffffffull),
                  static_cast<unsigned long long>(n));
    return buf;
}

// Answered by Handle when the rate limit refuses a call.
constexpr int kPunterIsBlacklisted = 406;

// Names of the codes an injected status may carry beyond those the exchange answers itself.
const char* Description(int code) {
    switch (code) {
    case 1: return "ResourceError";
    case 19: return "InsufficientVirtualPunterFunds";
    case 208: return "PunterSuspended";
    case 240: return "ProhibitedFromPlacingOrders";
    case 271: return "OrderAPIInProgress";
    case 274: return "PunterOrderMismatch";
    case 302: return "PunterIsSuspendedFromTrading";
    case kPunterIsBlacklisted: return "PunterIsBlacklisted";
    case 533: return "PunterNotAuthorisedForAPI";
    default: return CodeName(code);
    }
}

// What an injected fault answers in place of the call's answer.
void ApplyFault(const TFault& fault, TSoapAnswer& answer, const std::string& op) {
    // True means the fault was dealt with there; the switch below covers the kinds that need SOAP
    // text.
    if (ApplyCommonFault(fault, answer))
        return;
    switch (fault.Kind) {
    case TFault::EKind::Http500:
        answer.HttpStatus = 500;
        answer.Body = Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to "
                               "process request.</faultstring><detail /></soap:Fault>");
        break;
    case TFault::EKind::SoapFault:
        answer.HttpStatus = 500;
        answer.Body = Envelope("<soap:Fault><faultcode>" + fault.FaultCode + "</faultcode><faultstring>" +
                               XmlEscape(fault.Body) + "</faultstring><detail /></soap:Fault>");
        break;
    case TFault::EKind::Malformed:
        // Keeps status 200 but stops inside an attribute value, so the client meets the failure in
        // its XML parser and not in the HTTP status.
        answer.HttpStatus = 200;
        answer.Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
                      std::string(kSoapNamespace) + "\"><soap:Body><" + op + "Response xmlns=\"" + kApiNamespace +
                      "\"><" + op + "Result><ReturnStatus Code=\"0";
        break;
    default:
        break;
    }
}

}  // namespace

// With the ExchangeClock setting the rate limit follows the exchange's time; otherwise, or without
// a fault plan, it follows the system clock.
int64_t TSoapService::LimiterNowMs(int64_t exchangeNowMs) const {
    if (Faults && Faults->RateLimit.Config().ExchangeClock)
        return exchangeNowMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Requests that cannot be tied to an operation are answered with a SOAP fault, HTTP 500 and Code
// -1. Once the operation is known, a failed check gives a ReturnStatus code inside a normal
// response instead.
TSoapAnswer TSoapService::Handle(EService service, std::string_view body) {
    TSoapAnswer answer;
    const char* serviceName = service == EService::Secure ? "Secure" : "ReadOnly";
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default,
                                                          pugi::encoding_utf8);
    // Takes the exchange's lock itself to read the time, so it may be used only before Handle
    // takes that lock for the call.
    auto faultAnswer = [&](const std::string& text) {
        answer.HttpStatus = 500;
        answer.Code = -1;
        answer.Body = Fault(text);
        int64_t now;
        {
            auto lock = Exchange.Lock();
            now = Exchange.NowMsLocked();
        }
        answer.LogLine = "{\"time\":" + JsonEscape(FormatDateTime(now)) + ",\"service\":\"" + serviceName +
                         "\",\"operation\":" + JsonEscape(answer.Operation) + ",\"fault\":" + JsonEscape(text) + "}";
        return answer;
    };
    if (!parsed)
        return faultAnswer(std::string("The request is not well-formed XML: ") + parsed.description());
    pugi::xml_node envelope = doc.document_element();
    if (!Is(envelope, "Envelope", kSoapNamespace))
        return faultAnswer("The root element is not a SOAP 1.1 Envelope.");
    // A missing Body gives a null node, whose loop finds nothing, so it gets the same fault as an
    // empty Body.
    pugi::xml_node soapBody = Child(envelope, "Body", kSoapNamespace);
    pugi::xml_node opNode;
    for (pugi::xml_node c = soapBody.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            // The first element counts; text or comments before it are skipped and further
            // elements are ignored.
            opNode = c;
            break;
        }
    if (!opNode)
        return faultAnswer("The SOAP Body holds no operation.");
    const TOpInfo* op = nullptr;
    // Namespace, name and service must all match, so a Secure operation sent to the read-only
    // service is not recognised.
    if (NamespaceOf(opNode) == kApiNamespace)
        for (const auto& info : kOps)
            if (LocalName(opNode.name()) == info.Name && info.Service == service)
                op = &info;
    if (!op)
        return faultAnswer("Server did not recognize the value of HTTP Header SOAPAction: " +
                     std::string(LocalName(opNode.name())) + ".");
    answer.Operation = op->Name;
    TFault fault;
    // Asked before the header is looked at, so a fault that replaces the answer can also hit a
    // call with a wrong user or password.
    bool injected = Faults && Faults->Take(op->Name, fault);
    if (injected && fault.Kind == TFault::EKind::Delay) {
        // Sleeps before the exchange's lock is taken, so other calls go on meanwhile. Afterwards
        // the call is handled as if no fault had been planned.
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.DelayMs));
        injected = false;
    }
    // Most faults answer instead of the call; with "run" the call runs first
    // (so that an order is placed and its answer lost), and the ones that
    // damage an answer on the way always carry the call's own answer.
    const bool replaces = injected && fault.Kind != TFault::EKind::Status;
    // The call is not carried out on this path: the lock is taken just to read the time, and the
    // log line names the fault but has no code or fields.
    if (replaces && !fault.Run && !CarriesRealAnswer(fault.Kind)) {
        int64_t now;
        {
            auto lock = Exchange.Lock();
            now = Exchange.NowMsLocked();
        }
        answer.Code = -1;
        answer.LogLine = "{\"time\":" + JsonEscape(FormatDateTime(now)) + ",\"service\":\"" + serviceName +
                         "\",\"operation\":\"" + op->Name + "\",\"injected\":\"" + FaultKindName(fault.Kind) + "\"}";
        ApplyFault(fault, answer, op->Name);
        return answer;
    }

    pugi::xml_node header = Child(Child(envelope, "Header", kSoapNamespace), "ExternalApiHeader");
    pugi::xml_node request = Child(opNode, op->Inner);
    const auto user = Raw(header, "username");
    const auto password = Raw(header, "password");
    const auto appId = Raw(header, "applicationIdentifier");

    std::string fields;
    // If the expected inner element is missing, the operation element is logged in its place, so
    // the log still shows what was sent.
    ElementJson(request ? request : opNode, fields, 0);

    auto lock = Exchange.Lock();
    // With a running clock the exchange's flow is brought up to date before the call reads
    // anything; with a manual clock this step is left out. The time is read afterwards and serves
    // for the rate limit, the timestamp and the log alike.
    if (!Exchange.IsManualClock())
        Exchange.RunFlowLocked();
    const int64_t now = Exchange.NowMsLocked();

    TCallResult result;
    const TAccount* account = nullptr;
    int64_t version = 0;
    bool exact = true;
    // The first check that fails decides the code, so the order of the branches is part of the
    // behaviour: header, version, language, user name, password, account, rate limit. The version
    // is read with one decimal, so "2.0" gives 20 and passes, while "2.05" is not exact and fails.
    if (!header) {
        result.Code = kSoapHeaderNotSupplied;
    } else if (!Raw(header, "version") || !ParseDecimal(*Raw(header, "version"), 1, version, exact) ||
               version != 20 || !exact) {
        result.Code = kIncorrectVersionNumber;
    } else if (!Raw(header, "languageCode")) {
        // The attribute has to be there, but its value is not looked at.
        result.Code = kInvalidParameters;
    } else if (!user || user->empty()) {
        result.Code = kNoUsernameSpecified;
    } else if (service == EService::Secure && (!password || password->empty())) {
        result.Code = kNoPasswordSpecified;
    } else if (!(account = Exchange.FindAccountLocked(*user)) ||
               (password && !password->empty() && *password != account->Password)) {
        // Read-only calls go by the user name; a password given must still be right.
        result.Code = kInvalidUsername;
    } else if (Faults && Faults->RateLimit.Refuse(account->User, IsDataRequest(op->Name), LimiterNowMs(now))) {
        // Reached only for a known account with no wrong password, as the limit goes by the
        // account's user. It comes before an injected status, so a refused call reports this code.
        result.Code = kPunterIsBlacklisted;
    } else if (injected && !replaces) {
        result.Code = fault.Code;  // an injected answer; the call does nothing
    } else {
        try {
            // The operations read all their fields before they change the exchange, so an
            // exception from a reader leaves no half-done work behind.
            result = TCall(Exchange, *account, request).Run(op->Name);
        } catch (const EInvalid&) {
            result = TCallResult{kInvalidParameters, {}, {}};
        } catch (const ECallCode& e) {
            result = TCallResult{e.Code, {}, {}};
        }
    }
    // A failed call sends no partial body, only the default attributes. PlaceOrdersNoReceipt is
    // left out because its body tells which order failed and why.
    if (result.Code != kSuccess && std::string_view(op->Name) != "PlaceOrdersNoReceipt") {
        result.Body.clear();
        result.Attrs = ErrorAttrs(op->Name);
    }
    if (result.Code != kSuccess && std::string_view(op->Name) == "PlaceOrdersNoReceipt" && result.Body.empty())
        result.Attrs.clear();

    const std::string name = op->Name;
    std::string inner;
    inner.reserve(result.Body.size() + 512);
    // The status and the timestamp have to come first inside the result element, with the
    // operation's own content after them.
    inner += "<" + name + "Response xmlns=\"" + kApiNamespace + "\"><" + name + "Result" + result.Attrs + ">";
    inner += "<ReturnStatus Code=\"" + std::to_string(result.Code) + "\" Description=\"" + Description(result.Code) +
             "\" CallId=\"" + CallId(Exchange.NextCallIdLocked(), Exchange.Seed()) + "\"/>";
    inner += "<Timestamp>" + FormatDateTime(now) + "</Timestamp>";
    inner += result.Body;
    inner += "</" + name + "Result></" + name + "Response>";
    answer.Body = Envelope(inner);
    answer.Code = result.Code;
    // Records whether a password was sent, never the password itself. The closing brace is held
    // back so that the name of an injected fault can still be added.
    answer.LogLine = "{\"time\":" + JsonEscape(FormatDateTime(now)) + ",\"service\":\"" + serviceName +
                     "\",\"operation\":\"" + name + "\",\"username\":" + JsonEscape(user.value_or("")) +
                     ",\"applicationIdentifier\":" + JsonEscape(appId.value_or("")) +
                     ",\"passwordPresent\":" + (password && !password->empty() ? "true" : "false") +
                     ",\"code\":" + std::to_string(result.Code) + ",\"fields\":" + fields;
    // Here the call has already run and its effects stand; only the answer is replaced or damaged.
    // The log line keeps the code the call really had, next to the fault's name.
    if (replaces) {
        answer.LogLine += std::string(",\"injected\":\"") + FaultKindName(fault.Kind) + "\"";
        ApplyFault(fault, answer, op->Name);
    }
    answer.LogLine += "}";
    return answer;
}

}  // namespace torvex::practice
