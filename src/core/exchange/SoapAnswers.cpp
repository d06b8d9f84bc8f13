/*
 * Walks a parsed result element by local child names, reads its attributes with defaults for what
 * is missing, and writes text records or fills structures. The readers keep no state between
 * calls: what they produce goes into strings, a price list or a return value handed over by the
 * caller. Most record texts are appended to, so a caller that wants a fresh text clears it first;
 * the market record and the order-information text are replaced instead. ExtractOrderInfo stands
 * apart, since it searches a raw page as text and uses no XML node.
 */
#include "core/exchange/SoapAnswers.h"

#include "core/exchange/BFParseUtils.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cctype>

namespace torvex {

namespace {

// Reads through the 64-bit reader and gives `def` for a number that does not fit an int, instead
// of a truncated one: 3000000000 yields 0 with the default `def`.
int AttrInt(pugi::xml_node n, const char* name, int def = 0) {
    const std::int64_t v = AttrInt64(n, name, def);
    return v < INT32_MIN || v > INT32_MAX ? def : static_cast<int>(v);
}

// The walk stops this deep; a real event tree is a handful of levels.
constexpr int MaxTreeDepth = 64;

// Appends the node's own markets first, then for each child event its line followed at once by
// everything below it, so a parent's line stands before those of its descendants.
void VisitEvent(pugi::xml_node node, int depth, std::string& marketsText,
                std::string& eventsText) {
    const std::int64_t nodeId = AttrInt64(node, "Id");
    for (auto m : Children(node, "Markets")) {
        TMenuMarketLine line;
        line.MarketId = AttrInt64(m, "Id");
        // The enclosing event's Id stands in only when the attribute is absent. One that is
        // present but unreadable counts as present and takes the number reader's default, not
        // `nodeId`.
        line.EventId = HasAttr(m, "EventClassifierId") ? AttrInt64(m, "EventClassifierId") : nodeId;
        line.Name = AttrText(m, "Name");
        line.ExchangeMarketType = AttrInt(m, "Type");
        line.MarketType = MarketTypeFromExchange(line.ExchangeMarketType);
        line.Variant = mvDefault;
        line.DisplayOrder = AttrInt(m, "DisplayOrder");
        TDateTime start;
        // An unreadable or missing start time leaves the field as TMenuMarketLine initialises it.
        if (TryReadXsDateTime(AttrText(m, "StartTime"), false, start))
            line.StartTimeUtc = start;
        line.InRunningDelay = AttrInt(m, "InRunningDelaySeconds");
        line.NumberOfWinners = AttrInt(m, "NumberOfWinningSelections");
        line.Status = AttrInt(m, "Status");
        AppendLine(marketsText, WriteMenuMarketLine(line));
    }
    // Tested after the markets loop, so a node at depth 64 still yields its markets but none of
    // its child events. This bounds the recursion whatever the answer's nesting.
    if (depth >= MaxTreeDepth)
        return;
    for (auto e : Children(node, "EventClassifiers")) {
        TMenuEventLine line;
        line.Id = AttrInt64(e, "Id");
        line.Name = AttrText(e, "Name");
        line.ParentId = HasAttr(e, "ParentId") ? AttrInt64(e, "ParentId") : nodeId;
        line.DisplayOrder = AttrInt(e, "DisplayOrder");
        line.Time = TDateTime::Encode(2000, 1, 1);
        line.Text = "none";
        AppendLine(eventsText, WriteMenuEventLine(line));
        VisitEvent(e, depth + 1, marketsText, eventsText);
    }
}

// Works byte by byte and keeps the length, so an offset found in the result is valid in the source
// text; ExtractOrderInfo depends on that. The lambda takes unsigned char because tolower is
// undefined for negative values.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An element name without its namespace prefix.
std::string_view LocalPart(const char* qualified) {
    const std::string_view n(qualified);
    const size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The search resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty: it would match at every position and the loop would not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

}  // namespace

// Rungs are written in answer order, unsorted. TOddsData::LoadFromText takes such records and
// refuses a ladder that does not ascend, so a disordered answer is caught there.
void ReadLadder(pugi::xml_node result, std::string& text) {
    for (auto rung : Children(result, "Ladder"))
        AppendLine(text, WriteLadderLine(AttrDouble(rung, "price"), AttrText(rung, "representation")));
}

// Takes direct children alone; events nested below them are the business of ReadEventSubTree.
void ReadTopLevelEvents(pugi::xml_node result, std::string& text) {
    for (auto e : Children(result, "EventClassifiers")) {
        TTopEventLine line;
        line.Id = AttrInt64(e, "Id");
        line.Name = AttrText(e, "Name");
        AppendLine(text, WriteTopEventLine(line));
    }
}

// Each requested event starts its own walk at depth 0, so the depth limit counts from that event.
void ReadEventSubTree(pugi::xml_node result, std::string& marketsText, std::string& eventsText) {
    // The requested event itself yields no event line, only its contents.
    for (auto e : Children(result, "EventClassifiers"))
        VisitEvent(e, 0, marketsText, eventsText);
}

// When it returns false the three output strings are untouched. Otherwise the selection and price
// texts grow by one line each per selection of status 2, in the same order, while `marketText` is
// overwritten. Selections of status 4 go into the market record's removed list, and those of any
// other status are left out.
bool ReadMarketPrices(pugi::xml_node result, bool full, const std::string& currency,
                      std::string& selectionsText, std::string& marketText,
                      std::string& pricesText) {
    auto market = Child(result, "MarketPrices");
    if (!market)
        return false;
    // Gathered during the loop because the market record that carries it is written after the last
    // selection.
    std::string removed;
    std::vector<TExchangePrice> b, l;  // reused from selection to selection
    for (auto s : Children(market, "Selections")) {
        const int status = AttrInt(s, "Status");
        if (status == 4) {
            AddRemovedSelection(removed, AttrText(s, "Name"), AttrDouble(s, "DeductionFactor"));
            continue;
        }
        if (status != 2)
            continue;
        const std::int64_t id = AttrInt64(s, "Id");
        const double last = AttrDouble(s, "LastMatchedPrice");
        // Both sides' matched stakes count: 120.5 for and 79.5 against give 200.
        const double matched = AttrDouble(s, "MatchedSelectionForStake") +
                               AttrDouble(s, "MatchedSelectionAgainstStake");
        const double deduction = AttrDouble(s, "DeductionFactor");
        const int resetCount = AttrInt(s, "ResetCount");
        // The full form passes on all prices of both sides; the short form takes the first three
        // of each side as they stand in the answer, without sorting.
        if (full) {
            // One walk over the selection's prices, kept in answer order per side.
            b.clear();
            l.clear();
            for (auto p = s.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element)
                    continue;
                const std::string_view name = LocalPart(p.name());
                // Points at the vector for this element's side, or is null for any other child,
                // which is then skipped.
                auto* side = name == "ForSidePrices"       ? &b
                             : name == "AgainstSidePrices" ? &l
                                                           : nullptr;
                // The price is handed on as its trimmed text, while the stake is converted to a
                // number.
                if (side)
                    side->push_back(
                        {Trim(p.attribute("Price").value()), AttrDouble(p, "Stake")});
            }
            TFullPriceLine line;
            line.SelectionId = id;
            line.LastMatchedPrice = last;
            line.TotalMatched = matched;
            line.DeductionFactor = deduction;
            line.ResetCount = resetCount;
            line.Ladder = MakePriceLadder(b, l);
            AppendLine(pricesText, WriteFullPriceLine(line));
        } else {
            const auto back = Children(s, "ForSidePrices");
            const auto lay = Children(s, "AgainstSidePrices");
            TPriceLine line;
            line.SelectionId = id;
            // A side with fewer than three prices leaves the remaining slots at the line's initial
            // values; the size checks keep the index within the answer.
            for (size_t i = 0; i < 3; ++i) {
                if (i < back.size())
                    line.Back[i] = {AttrDouble(back[i], "Price"), AttrDouble(back[i], "Stake")};
                if (i < lay.size())
                    line.Lay[i] = {AttrDouble(lay[i], "Price"), AttrDouble(lay[i], "Stake")};
            }
            line.LastMatchedPrice = last;
            line.TotalMatched = matched;
            line.DeductionFactor = deduction;
            line.ResetCount = resetCount;
            AppendLine(pricesText, WritePriceLine(line));
        }
        TSelectionLine sel;
        sel.SelectionId = id;
        sel.Name = AttrText(s, "Name");
        AppendLine(selectionsText, WriteSelectionLine(sel));
    }
    TMarketRecord rec;
    rec.MarketId = AttrInt64(market, "Id");
    rec.Status = MarketStatusText(AttrInt(market, "Status"));
    rec.NumberOfWinners = AttrInt(market, "NumberOfWinningSelections");
    rec.RemovedSelections = removed;
    rec.Currency = currency;
    // The delay counts only while the market is in running: an answer with a delay of 5 seconds
    // and IsCurrentlyInRunning false is recorded as 0.
    rec.InRunningDelay =
        AttrBool(market, "IsCurrentlyInRunning") ? AttrInt(market, "InRunningDelaySeconds") : 0;
    rec.WithdrawalSequenceNumber = AttrInt(market, "WithdrawalSequenceNumber");
    rec.TotalMatched = AttrDouble(market, "TotalMatchedAmount");
    marketText = WriteMarketRecord(rec);
    return true;
}

// `into` is added to and not cleared here, so successive pages can be summed into one list; the
// caller must empty it before the first page. Without a SelectionTrades element it stays
// unchanged.
TTradesPage ReadSelectionTrades(pugi::xml_node result, TPriceList& into) {
    TTradesPage page;
    auto sel = Child(result, "SelectionTrades");
    if (!sel)
        return page;
    page.HasSelection = true;
    page.MaxTradeId = AttrInt64(sel, "maxTradeId");
    page.MaxTradeIdReturned = AttrInt64(sel, "maxTradeIdReturned");
    for (auto t : Children(sel, "TradeItems")) {
        const double price = AttrDouble(t, "price");
        const double amount = AttrDouble(t, "backersStake") + AttrDouble(t, "layersLiability");
        // Trades at the same price key add up: at 2.5, a backers' stake of 10 with a liability of
        // 15 adds 25, and a further trade of 5 makes 30.
        if (price > 1)
            into.Add(price, amount);
    }
    return page;
}

// A missing Orders element gives a null node, whose children are none, so the result is an empty
// vector and not an error. Stakes, prices and commission rates stay as the answer's text, which
// avoids rounding them through a double.
std::vector<TStoredOrder> ReadOrders(pugi::xml_node result) {
    std::vector<TStoredOrder> out;
    for (auto o : Children(Child(result, "Orders"), "Order")) {
        TStoredOrder s;
        s.Id = AttrInt64(o, "Id");
        s.MarketId = AttrInt64(o, "MarketId");
        s.SelectionId = AttrInt64(o, "SelectionId");
        s.SequenceNumber = AttrInt64(o, "SequenceNumber");
        s.IssuedAt = AttrText(o, "IssuedAt");
        s.Polarity = AttrInt(o, "Polarity");
        s.UnmatchedStake = AttrText(o, "UnmatchedStake");
        s.RequestedPrice = AttrText(o, "RequestedPrice");
        s.MatchedPrice = AttrText(o, "MatchedPrice");
        s.MatchedStake = AttrText(o, "MatchedStake");
        s.TotalForSideMakeStake = AttrText(o, "TotalForSideMakeStake");
        s.TotalForSideTakeStake = AttrText(o, "TotalForSideTakeStake");
        s.MatchedAgainstStake = AttrText(o, "MatchedAgainstStake");
        s.Status = AttrInt(o, "Status");
        s.RestrictOrderToBroker = AttrBool(o, "RestrictOrderToBroker");
        s.PunterReferenceNumber = AttrInt64(o, "PunterReferenceNumber");
        s.CancelOnInRunning = AttrBool(o, "CancelOnInRunning");
        s.CancelIfSelectionReset = AttrBool(o, "CancelIfSelectionReset");
        s.IsCurrentlyInRunning = AttrBool(o, "IsCurrentlyInRunning");
        s.PunterCommissionBasis = AttrInt(o, "PunterCommissionBasis");
        s.MakeCommissionRate = AttrText(o, "MakeCommissionRate");
        s.TakeCommissionRate = AttrText(o, "TakeCommissionRate");
        // The element is optional; the flag lets a reader tell its absence from empty amounts.
        if (auto c = Child(o, "OrderCommissionInformation")) {
            s.HasCommissionInformation = true;
            s.GrossSettlementAmount = AttrText(c, "GrossSettlementAmount");
            s.OrderCommission = AttrText(c, "OrderCommission");
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Every order listed in the answer is reported as cancelled, with the stake given there. An order
// the answer does not mention gets no line, and an answer without orders leaves `text` as it was.
void ReadCancelAnswer(pugi::xml_node result, std::string& text) {
    for (auto o : Children(Child(result, "Orders"), "Order")) {
        TCancelAnswerLine line;
        line.OrderHandle = AttrInt64(o, "OrderHandle");
        line.Cancelled = true;
        line.CancelledStake = AttrDouble(o, "cancelledForSideStake");
        AppendLine(text, WriteCancelAnswerLine(line));
    }
}

// Finds the second call's argument, strips quotes and blanks around it and decodes two entities:
// from writeRows('a'); writeRows( "b" ); it takes b. `text` is cleared first, so it is empty
// whenever the result is false.
bool ExtractOrderInfo(std::string_view page, std::string& text) {
    text.clear();
    static constexpr std::string_view Marker = "writerows(";
    // Makes the search ignore case; the argument itself is cut from `page` at the same offsets and
    // keeps its case.
    const std::string lower = Lower(page);
    const size_t first = lower.find(Marker);
    if (first == std::string::npos)
        return false;
    const size_t second = lower.find(Marker, first + Marker.size());
    if (second == std::string::npos)
        return false;
    const size_t from = second + Marker.size();
    // The argument runs to the first ");" after the marker, whether or not that stands inside
    // quotes.
    const size_t end = lower.find(");", from);
    if (end == std::string::npos)
        return false;
    std::string t = Trim(page.substr(from, end - from));
    size_t b = 0, e = t.size();
    // Removes whole runs of either quote character. Both loops stop when the bounds meet, so a
    // text of quotes alone ends up empty and still counts as found.
    while (b < e && (t[b] == '\'' || t[b] == '"'))
        ++b;
    while (e > b && (t[e - 1] == '\'' || t[e - 1] == '"'))
        --e;
    // Trimmed again for blanks that stood inside the quotes.
    t = Trim(std::string_view(t).substr(b, e - b));
    ReplaceAll(t, "&lt;", "<");
    ReplaceAll(t, "&gt;", ">");
    text = std::move(t);
    return true;
}

// Returns string literals, so the pointer is never null, stays valid for the whole run and must
// not be freed.
const char* ReturnCodeName(int code) {
    switch (code) {
    case 0: return "Success";
    case 1: return "ResourceError";
    case 2: return "SystemError";
    case 5: return "EventClassifierDoesNotExist";
    case 8: return "MarketDoesNotExist";
    case 11: return "SelectionDoesNotExist";
    case 15: return "MarketNotActive";
    case 16: return "MarketNeitherSuspendedNorActive";
    case 17: return "SelectionNotActive";
    case 19: return "InsufficientVirtualPunterFunds";
    case 21: return "OrderDoesNotExist";
    case 22: return "NoUnmatchedAmount";
    case 114: return "ResetHasOccurred";
    case 128: return "TradingCurrentlySuspended";
    case 131: return "InvalidOdds";
    case 136: return "WithdrawalSequenceNumberIsInvalid";
    case 137: return "MaximumInputRecordsExceeded";
    case 208: return "PunterSuspended";
    case 240: return "PunterProhibitedFromPlacingOrders";
    case 241: return "InsufficientPunterFunds";
    case 271: return "OrderAPIInProgress";
    case 274: return "PunterOrderMismatch";
    case 293: return "InRunningDelayInEffect";
    case 299: return "DuplicateOrderSpecified";
    case 302: return "PunterIsSuspendedFromTrading";
    case 305: return "ExpiryTimeInThePast";
    case 306: return "NoChangeSpecified";
    case 406: return "PunterIsBlacklisted";
    case 533: return "PunterNotAuthorisedForAPI";
    default: return "";
    }
}

}  // namespace torvex
