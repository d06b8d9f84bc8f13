// The exchange client's order calls: the order poll and placing, changing
// and cancelling bets.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/BetdaqInternal.h"
#include "core/exchange/SoapAnswers.h"
#include "core/platform/Clock.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cctype>

namespace torvex {

namespace {

// Text that cannot be read counts as 0. In WriteMarketBets a stake of 0 writes no record, so an
// unreadable stake drops that part of the bet instead of failing the whole listing.
double Decimal(const std::string& text) {
    double v = 0;
    return ReadDecimal(text, v) ? v : 0.0;
}

// An unreadable time gives a default TDateTime, so the bet is still listed.
TDateTime IssuedLocal(const std::string& text) {
    TDateTime t;
    return TryReadXsDateTime(text, true, t) ? t : TDateTime();
}

// Orders with any other status are left out of the bootstrap and skipped when the bets are
// written. A poll stores them all the same, so that an order that has ended replaces its older,
// active copy.
bool Active(const TStoredOrder& o) { return o.Status >= 1 && o.Status <= 3; }

std::string RefusalText(int code) {
    const char* name = ReturnCodeName(code);
    // The name may be an empty string but must not be null, since its first character is read to
    // choose the fallback wording.
    return Format("%s. Error code: %d", *name ? name : "Refused by the exchange", code);
}

std::string BetText(TBidType side, double stake, double price, std::int64_t selectionId) {
    return std::string(side == btBack ? "Back " : "Lay ") + FormatDecimal(stake) + " at " +
           FormatDecimal(price) + " on selection " + std::to_string(selectionId);
}

// The bets of a request that the exchange did not take, each with its code.
struct TRefusals {
    // Add fills both lists together, so entry i of each belongs to the same refusal.
    std::vector<std::string> Texts;
    std::vector<int> Codes;

    void Add(std::string text, int code) {
        Texts.push_back(std::move(text));
        Codes.push_back(code);
    }
    // "The exchange did not place 1 of 2 bet(s):" and one line per refusal.
    void ThrowIfAny(const char* verb, std::size_t requested) {
        // Returns normally when nothing was refused, so callers can call it at the end without a
        // test of their own.
        if (Texts.empty())
            return;
        std::string msg = Format("The exchange did not %s %d of %d bet(s):", verb,
                                 static_cast<int>(Texts.size()), static_cast<int>(requested));
        for (const auto& t : Texts)
            msg += "\n" + t;
        // The codes travel beside the message, so whoever catches this need not pick them out of
        // the text.
        throw EBetsRefused(msg, Codes);
    }
};

}  // namespace

EBetsRefused::EBetsRefused(const std::string& message, std::vector<int> codes)
    : ETorvexError(message), ReturnCodes(std::move(codes)) {}

// --- order poll --------------------------------------------------------------

TMarketBets* TBetfairAPI::FindMarketBets(std::int64_t marketId) {
    for (auto& m : S->MarketBetsList)
        if (m->MarketId == marketId)
            return m.get();
    return nullptr;
}

TMarketBets* TBetfairAPI::FindOrAddMarketBets(std::int64_t marketId) {
    if (TMarketBets* m = FindMarketBets(marketId))
        return m;
    S->MarketBetsList.push_back(std::make_unique<TMarketBets>());
    S->MarketBetsList.back()->MarketId = marketId;
    return S->MarketBetsList.back().get();
}

// Accepts a null market and finds nothing in it. The result points into the Orders vector, so it
// must not be used after an order has been added to that market.
TStoredOrder* TBetfairAPI::FindOrder(TMarketBets* marketBets, std::int64_t orderId) {
    if (!marketBets)
        return nullptr;
    for (auto& o : marketBets->Orders)
        if (o.Id == orderId)
            return &o;
    return nullptr;
}

// The first call loads all orders page by page; later calls ask only for what changed since the
// highest sequence number seen. Either way the bets of one market are then written from the store.
// CallLock is held throughout, including the wait between polls. On false both texts are empty.
bool TBetfairAPI::GetBets(std::int64_t marketId, bool force, std::string& matchedText,
                          std::string& unmatchedText) {
    std::scoped_lock lock(S->CallLock);
    matchedText.clear();
    unmatchedText.clear();
    TCallSpec spec;
    spec.Secure = true;
    spec.Kind = ckOrders;

    if (!S->OrdersBootstrapped) {
        {
            // A bootstrap that failed halfway may have left orders behind, and the loop below adds
            // without looking for duplicates, so it must start from an empty list. The inner scope
            // releases StoreLock before the network call.
            std::scoped_lock store(S->StoreLock);
            S->MarketBetsList.clear();
        }
        // Starts below any real sequence number, so that the first page counts as moving on.
        std::int64_t next = -1;
        spec.Operation = "ListBootstrapOrders";
        // Each page starts after the last order of the previous one; a page
        // that does not move on ends the bootstrap rather than repeat itself.
        for (int page = 0; page < 100000; ++page) {
            TSoapRequest request(spec.Operation);
            AddElement(request.Request(), "SequenceNumber", std::to_string(next));
            TSoapAnswer answer;
            if (!Invoke(spec, request, answer))
                return false;
            spec.Kind = -1;  // the poll is accounted once
            // Later polls start from this number, so it has to be kept even when the page holds no
            // orders.
            S->OrderSequenceNumber = AttrInt64(answer.Result(), "MaximumSequenceNumber");
            const auto orders = ReadOrders(answer.Result());
            if (orders.empty())
                break;
            // Taken only after Invoke has returned, so StoredBets is not kept waiting by the
            // network.
            std::scoped_lock store(S->StoreLock);
            for (const auto& o : orders)
                if (Active(o))
                    FindOrAddMarketBets(o.MarketId)->Orders.push_back(o);
            const std::int64_t last = orders.back().SequenceNumber;
            // Ends when the page did not get past the last request or has reached the maximum.
            // With a maximum of 300, a page ending at 120 leads to a request from 120, and one
            // ending at 300 is the last.
            if (last <= next || last >= S->OrderSequenceNumber)
                break;
            next = last;
        }
        std::scoped_lock store(S->StoreLock);
        // Set after the paging has ended, so StoredBets returns false during the load instead of
        // showing half a list. An early return above leaves it false, and the next call begins the
        // bootstrap again.
        S->OrdersBootstrapped = true;
    } else {
        if (!force) {
            // Polls closer than half a second apart only load the exchange.
            const TDateTime now = Clock().Now();
            TDateTime until = S->LastOrdersPoll + MsToDays(500);
            // If the clock was set back, the last poll lies in the future and the wait could be
            // long; this caps it at half a second. Normally, with the last poll at 10.0 s and now
            // at 10.2 s, the wait runs to 10.5 s.
            if (until > now + MsToDays(500))
                until = now + MsToDays(500);
            if (until > now)
                Clock().WaitUntil(until);
        }
        // Stamped before the call, so a failed or forced poll also delays the next unforced one.
        S->LastOrdersPoll = Clock().Now();
        spec.Operation = "ListOrdersChangedSince";
        TSoapRequest request(spec.Operation);
        AddElement(request.Request(), "SequenceNumber", std::to_string(S->OrderSequenceNumber));
        TSoapAnswer answer;
        if (!Invoke(spec, request, answer))
            return false;
        std::scoped_lock store(S->StoreLock);
        for (const auto& o : ReadOrders(answer.Result())) {
            TMarketBets* m = FindOrAddMarketBets(o.MarketId);
            // A changed order replaces its stored copy whole, so each order id appears once in its
            // market. The pointer is used before anything is added to the vector.
            if (TStoredOrder* stored = FindOrder(m, o.Id))
                *stored = o;
            else
                m->Orders.push_back(o);
            // Keeps the highest number seen, so the order of the records in the answer does not
            // matter and the next poll does not go back.
            if (o.SequenceNumber > S->OrderSequenceNumber)
                S->OrderSequenceNumber = o.SequenceNumber;
        }
    }

    // The locks taken in the branches above have ended with their scopes. StoreLock is not
    // recursive, so it must not still be held here.
    std::scoped_lock store(S->StoreLock);
    WriteMarketBets(marketId, matchedText, unmatchedText);
    return true;
}

// Not under the call lock: a poll holds it while it waits for its pacing.
bool TBetfairAPI::StoredBets(std::int64_t marketId, std::string& matchedText, std::string& unmatchedText) {
    std::scoped_lock lock(S->StoreLock);
    matchedText.clear();
    unmatchedText.clear();
    // False means that no complete list has been loaded yet. True with two empty texts means that
    // the market has no active bets in the store.
    if (!S->OrdersBootstrapped)
        return false;
    WriteMarketBets(marketId, matchedText, unmatchedText);
    return true;
}

// The caller holds StoreLock and has cleared the texts, since this only appends. A partly matched
// order gives a record in each: with 6 of 10 matched, 4 goes to the unmatched text at the
// requested price and 6 to the matched text at the matched price.
void TBetfairAPI::WriteMarketBets(std::int64_t marketId, std::string& matchedText,
                                  std::string& unmatchedText) {
    const TMarketBets* m = FindMarketBets(marketId);
    if (!m)
        return;
    // Goes backwards, so orders added to the store last are written first.
    for (auto it = m->Orders.rbegin(); it != m->Orders.rend(); ++it) {
        const TStoredOrder& o = *it;
        if (!Active(o))
            continue;
        // The same coding as in TPlaceCall::Fill, where a lay is sent as 2 and a back as 1.
        const TBidType side = o.Polarity == 1 ? btBack : btLay;
        // Status 3 counts as having no unmatched stake, whatever the record says; its matched part
        // is still written below.
        const double unmatched = o.Status == 3 ? 0.0 : Decimal(o.UnmatchedStake);
        TBetRecord r;
        r.BetId = o.Id;
        r.SelectionId = o.SelectionId;
        r.Side = side;
        r.PlacedTime = r.SecondTime = IssuedLocal(o.IssuedAt);
        r.MarketId = o.MarketId;
        // A remainder of a thousandth or less is taken as nothing, so rounding does not produce an
        // unmatched bet.
        if (unmatched > 0.001) {
            r.Price = Decimal(o.RequestedPrice);
            r.Stake = unmatched;
            r.Persistence = o.CancelOnInRunning ? bpNone : bpIP;
            AppendLine(unmatchedText, WriteBetRecord(r));
        }
        const double matched = Decimal(o.MatchedStake);
        if (matched > 0) {
            // The same record is used again, so price, stake and persistence must all be set anew;
            // otherwise values of the unmatched part would carry over.
            r.Price = Decimal(o.MatchedPrice);
            r.Stake = matched;
            r.Persistence = bpNone;
            AppendLine(matchedText, WriteBetRecord(r));
        }
    }
}

// --- place, update, cancel ---------------------------------------------------

namespace {

// The records of an order call's text; every line of it counts as a bet.
// Every line is read before anything is sent: a bad line sends nothing.
template <class TLine>
struct TLinesCall {
    std::vector<TLine> Lines;
    int BetCount = 0;

    // BetCount goes up before the line is parsed, so it can exceed the number of records: three
    // lines, of which parse turns one down, give a count of 3 and two Lines. An exception from
    // parse leaves the constructor, before any request exists.
    TLinesCall(const std::string& text, bool (*parse)(std::string_view, TLine&)) {
        ForEachLine(TrimView(text), [&](std::string_view line) {
            ++BetCount;
            TLine r;
            if (parse(line, r))
                Lines.push_back(r);
        });
    }
    bool Empty() const { return Lines.empty(); }
};

// What PlaceBets sends: the orders of the text, each with its punter reference.
struct TPlaceCall : TLinesCall<TOrderLine> {
    explicit TPlaceCall(const std::string& betsText) : TLinesCall(betsText, ParseOrderLine) {}
    // The punter reference of the i-th order, by which its answer is found.
    static std::int64_t Reference(std::size_t i) { return static_cast<std::int64_t>(i) + 1; }
    // The orders go out in the order of Lines, and each carries the reference made from its index.
    // PlaceBets works out the same references again to match the answer.
    void Fill(TSoapRequest& request, int withdrawalSequenceNumber) const {
        auto list = request.Request().AddChild("Orders");
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            const TOrderLine& o = Lines[i];
            auto e = list.AddChild("Order");
            SetAttr(e, "SelectionId", o.SelectionId);
            SetAttr(e, "Stake", FormatDecimal(o.Stake));
            SetAttr(e, "Price", FormatDecimal(o.Price));
            SetAttr(e, "Polarity", o.Side == btLay ? 2 : 1);
            SetAttr(e, "ExpectedSelectionResetCount", o.ExpectedSelectionResetCount);
            SetAttr(e, "ExpectedWithdrawalSequenceNumber", withdrawalSequenceNumber);
            SetAttr(e, "CancelOnInRunning", o.Persistence == bpNone);
            SetAttr(e, "CancelIfSelectionReset", o.CancelIfSelectionReset);
            // Reprice is sent as 1, cancel as 2 and any other behaviour as 3.
            SetAttr(e, "WithdrawalRepriceOption",
                    o.WithdrawalBehaviour == wbReprice ? 1 : o.WithdrawalBehaviour == wbCancel ? 2 : 3);
            SetAttr(e, "KillType", 4);
            SetAttr(e, "FillOrKillThreshold", "0");
            SetAttr(e, "RestrictOrderToBroker", false);
            SetAttr(e, "PunterReferenceNumber", Reference(i));
        }
        AddElement(request.Request(), "WantAllOrNothingBehaviour", "false");
    }
};

// What UpdateBets sends.
struct TUpdateCall : TLinesCall<TAmendLine> {
    explicit TUpdateCall(const std::string& betsText) : TLinesCall(betsText, ParseAmendLine) {}
    void Fill(TSoapRequest& request, int withdrawalSequenceNumber) const {
        auto list = request.Request().AddChild("Orders");
        for (const auto& a : Lines) {
            auto e = list.AddChild("Order");
            SetAttr(e, "BetId", a.BetId);
            // The exchange is told the change in stake, not the new stake: going from 10 to 6
            // sends -4, from 6 to 10 sends 4, and a change of price alone sends 0.
            SetAttr(e, "DeltaStake", FormatDecimal(a.NewStake - a.CurrentStake));
            SetAttr(e, "Price", FormatDecimal(a.NewPrice));
            SetAttr(e, "ExpectedSelectionResetCount", a.ExpectedSelectionResetCount);
            SetAttr(e, "ExpectedWithdrawalSequenceNumber", withdrawalSequenceNumber);
            SetAttr(e, "CancelOnInRunning", a.NewPersistence != bpIP);
        }
    }
};

// What CancelBets sends.
struct TCancelCall {
    std::vector<std::int64_t> Ids;
    // Present because SendCallAhead and CallOrder read a BetCount from every call type; CancelSpec
    // ignores the value.
    int BetCount = 0;  // not counted

    explicit TCancelCall(const std::string& idsText) {
        ForEachLine(idsText, [&](std::string_view line) {
            // Blank lines are passed over, so a text of nothing but blank lines makes an empty
            // call and nothing is sent.
            if (!TrimView(line).empty())
                Ids.push_back(StrToInt64Strict(line));
        });
    }
    bool Empty() const { return Ids.empty(); }
    // The second parameter is unused; it is there so that the templates can fill every call type
    // in the same way.
    void Fill(TSoapRequest& request, int) const {
        for (auto id : Ids)
            AddElement(request.Request(), "OrderHandle", std::to_string(id));
    }
};

// The same arguments give the same key: the call that follows its send ahead.
std::string AheadKey(const char* operation, int withdrawalSequenceNumber, const std::string& text) {
    return std::string(operation) + '\n' + std::to_string(withdrawalSequenceNumber) + '\n' + text;
}

}  // namespace

// The early send and the real call both take their spec from here, so the two cannot differ in
// operation or accounting.
TBetfairAPI::TCallSpec TBetfairAPI::PlaceSpec(int betCount) {
    return {.Operation = "PlaceOrdersNoReceipt", .Secure = true, .Kind = ckPlace, .Order = true,
            .BetCount = betCount};
}
TBetfairAPI::TCallSpec TBetfairAPI::UpdateSpec(int betCount) {
    return {.Operation = "UpdateOrdersNoReceipt", .Secure = true, .Kind = ckUpdate, .Order = true,
            .BetCount = betCount};
}
// Order stays false: a cancel is neither entered in the transaction log nor given the long
// time-out of placing and updating.
TBetfairAPI::TCallSpec TBetfairAPI::CancelSpec(int) {
    return {.Operation = "CancelOrders", .Secure = true, .Kind = ckCancel};
}

// Reads the text, builds the spec and key just as CallOrder does and hands the request to
// SendAhead. A text without records returns false and sends nothing. The lambda refers to locals
// of this function, so it must not be kept after SendAhead returns.
template <class TCall>
bool TBetfairAPI::SendCallAhead(TCallSpec (*specOf)(int), const std::string& text,
                                int withdrawalSequenceNumber) {
    try {
        const TCall call(text);
        if (call.Empty())
            return false;
        const TCallSpec spec = specOf(call.BetCount);
        return SendAhead(spec, AheadKey(spec.Operation, withdrawalSequenceNumber, text),
                         [&](TSoapRequest& r) { call.Fill(r, withdrawalSequenceNumber); });
    } catch (...) {
        return false;  // the call itself reads the text again and reports
    }
}

// The key is made from the text as it came in, not from the parsed lines, so an earlier send is
// recognised only if its text was identical. The callers hold CallLock, which guards the call sent
// ahead.
template <class TCall>
bool TBetfairAPI::CallOrder(TCallSpec (*specOf)(int), const TCall& call, const std::string& text,
                            int withdrawalSequenceNumber, TSoapAnswer& answer) {
    const TCallSpec spec = specOf(call.BetCount);
    return OrderCall(spec, AheadKey(spec.Operation, withdrawalSequenceNumber, text),
                     [&](TSoapRequest& r) { call.Fill(r, withdrawalSequenceNumber); }, answer);
}

bool TBetfairAPI::SendPlaceAhead(const std::string& betsText, int withdrawalSequenceNumber) {
    return SendCallAhead<TPlaceCall>(PlaceSpec, betsText, withdrawalSequenceNumber);
}

bool TBetfairAPI::SendUpdateAhead(const std::string& betsText, int withdrawalSequenceNumber) {
    return SendCallAhead<TUpdateCall>(UpdateSpec, betsText, withdrawalSequenceNumber);
}

// Cancels have no withdrawal sequence number. CancelBets passes the same 0, and the keys would
// differ if only one of them changed.
bool TBetfairAPI::SendCancelAhead(const std::string& idsText) {
    return SendCallAhead<TCancelCall>(CancelSpec, idsText, 0);
}

// Sends all orders in one call and then accounts for each: placed, refused or not mentioned in the
// answer. Returns false when there is no order to send or the call fails. When some are refused it
// throws, with the lines of the placed bets already in text.
bool TBetfairAPI::PlaceBets(const std::string& betsText, int withdrawalSequenceNumber,
                            std::string& text) {
    std::scoped_lock lock(S->CallLock);
    text.clear();
    const TPlaceCall call(betsText);
    if (call.Empty())
        return false;
    struct TRequested {
        TOrderLine Line;
        std::int64_t Reference = 0;
        bool Reported = false;
    };
    std::vector<TRequested> orders;
    // The size is read before the order is added, so the references run 1, 2, 3, as Fill numbers
    // them.
    for (const auto& o : call.Lines)
        orders.push_back({o, TPlaceCall::Reference(orders.size()), false});

    TSoapAnswer answer;
    if (!CallOrder(PlaceSpec, call, betsText, withdrawalSequenceNumber, answer))
        return false;

    TRefusals refused;
    for (auto item : Children(Child(answer.Result(), "Orders"), "Order")) {
        // A missing reference becomes -1, which matches no order because references start at 1.
        const std::int64_t ref = AttrInt64(item, "PunterReferenceNumber", -1);
        auto it = std::find_if(orders.begin(), orders.end(),
                               [&](const TRequested& r) { return r.Reference == ref; });
        // An answer that cannot be tied to a bet sent in this call ends it with an exception,
        // since crediting it to some other bet would report a wrong side, stake or price.
        if (it == orders.end())
            throw ETorvexError(
                "Unable to get requested bet information by punter reference number.");
        it->Reported = true;
        const TOrderLine& o = it->Line;
        // A missing return code becomes -1 and so counts as a refusal, not as success.
        const int code = static_cast<int>(AttrInt64(item, "ReturnCode", -1));
        const std::int64_t handle = AttrInt64(item, "OrderHandle", 0);
        if (code == 0 && handle > 0) {
            AppendLine(text, WritePlacedBetLine({.BetId = handle, .SelectionId = o.SelectionId,
                                                 .Price = o.Price, .Stake = o.Stake,
                                                 .Side = o.Side}));
        } else {
            // A refused order has no bet id: it must not look like a placed bet.
            refused.Add(BetText(o.Side, o.Stake, o.Price, o.SelectionId) + ": " +
                            (code == 0 ? std::string("no bet id returned") : RefusalText(code)),
                        code);
        }
    }
    // Orders the answer passed over are reported too, under code -1. If three were sent and
    // answers came for references 1 and 3, the second bet is listed as not confirmed, because it
    // may or may not stand at the exchange.
    for (const auto& r : orders)
        if (!r.Reported)
            refused.Add(BetText(r.Line.Side, r.Line.Stake, r.Line.Price, r.Line.SelectionId) +
                            ": not confirmed by the exchange, check the unmatched bets",
                        -1);
    // Comes after both loops, so a single exception names every bet that failed.
    refused.ThrowIfAny("place", orders.size());
    return true;
}

// Works like PlaceBets, but matches answers by bet id, which the caller already has, so no
// references are needed. It too may throw after text has received the bets that were changed.
bool TBetfairAPI::UpdateBets(const std::string& betsText, int withdrawalSequenceNumber,
                             std::string& text) {
    std::scoped_lock lock(S->CallLock);
    text.clear();
    const TUpdateCall call(betsText);
    const std::vector<TAmendLine>& amends = call.Lines;
    if (amends.empty())
        return false;

    TSoapAnswer answer;
    if (!CallOrder(UpdateSpec, call, betsText, withdrawalSequenceNumber, answer))
        return false;

    TRefusals refused;
    for (auto item : Children(Child(answer.Result(), "Orders"), "Order")) {
        const std::int64_t betId = AttrInt64(item, "BetId", 0);
        const int code = static_cast<int>(AttrInt64(item, "ReturnCode", -1));
        auto it = std::find_if(amends.begin(), amends.end(),
                               [&](const TAmendLine& a) { return a.BetId == betId; });
        // An answer for a bet that was not in the request is passed over, unlike in PlaceBets,
        // where it ends the call.
        if (it == amends.end())
            continue;
        if (code == 0) {
            // Price and stake are those asked for, not read from the answer; the stake is the full
            // new one, although only the difference was sent.
            AppendLine(text, WritePlacedBetLine({.BetId = betId, .SelectionId = it->SelectionId,
                                                 .Price = it->NewPrice, .Stake = it->NewStake,
                                                 .Side = it->Side}));
        } else if (code != 306) {  // NoChangeSpecified: nothing was asked, nothing failed
            refused.Add("Bet " + std::to_string(betId) + ": " + RefusalText(code), code);
        }
    }
    refused.ThrowIfAny("change", amends.size());
    return true;
}

// Returns false when there is no id to cancel or the call fails. The answer is handed whole to
// ReadCancelAnswer, so no EBetsRefused is built here as for placing and changing.
bool TBetfairAPI::CancelBets(const std::string& idsText, std::string& text) {
    std::scoped_lock lock(S->CallLock);
    text.clear();
    const TCancelCall call(idsText);
    if (call.Empty())
        return false;
    TSoapAnswer answer;
    if (!CallOrder(CancelSpec, call, idsText, 0, answer))
        return false;
    ReadCancelAnswer(answer.Result(), text);
    return true;
}

// Goes to the orders client, not the main client that serves prices. The first argument is
// ignored. Without a client the result is false and the texts stay as they were.
bool ExchangeGetBets(std::int64_t, std::int64_t marketId, bool force, std::string& matchedText,
                     std::string& unmatchedText) {
    TBetfairAPI* orders = OrdersClient();
    if (!orders)
        return false;
    return orders->GetBets(marketId, force, matchedText, unmatchedText);
}

// Sends nothing and does not wait for a running poll, so it may return bets slightly older than
// those GetBets would fetch.
bool ExchangeStoredBets(std::int64_t, std::int64_t marketId, std::string& matchedText,
                        std::string& unmatchedText) {
    TBetfairAPI* orders = OrdersClient();
    if (!orders)
        return false;
    return orders->StoredBets(marketId, matchedText, unmatchedText);
}

}  // namespace torvex
