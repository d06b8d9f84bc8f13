// The exchange client's read calls: event tree, market information page,
// prices and traded volume.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/BetdaqInternal.h"
#include "core/exchange/MarketPrices.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/TradedVolumeCache.h"

namespace torvex {

// Holds the call lock from the clearing of the text to the reading of the answer, as the other
// SOAP reads here do. The text is emptied before Invoke, so a call that returns false leaves no
// old events behind. The spec keeps its defaults: not secure, and not accounted because Kind stays
// -1.
bool TBetfairAPI::GetTopLevelEvents(std::string& text) {
    std::scoped_lock lock(S->CallLock);
    text.clear();
    TCallSpec spec;
    spec.Operation = "ListTopLevelEvents";
    TSoapRequest request(spec.Operation);
    TSoapAnswer answer;
    if (!Invoke(spec, request, answer))
        return false;
    ReadTopLevelEvents(answer.Result(), text);
    return true;
}

// One answer fills both texts: ReadEventSubTree sorts it into markets and events.
// ExchangeGetMarketStatus uses the markets text to find the status of a single market.
bool TBetfairAPI::GetEventSubTree(std::int64_t eventId, bool directOnly, std::string& marketsText,
                                  std::string& eventsText) {
    std::scoped_lock lock(S->CallLock);
    marketsText.clear();
    eventsText.clear();
    TCallSpec spec;
    spec.Operation = "GetEventSubTreeNoSelections";
    spec.Kind = ckEventSubTree;
    TSoapRequest request(spec.Operation);
    SetAttr(request.Request(), "WantDirectDescendentsOnly", directOnly);
    AddElement(request.Request(), "EventClassifierIds", std::to_string(eventId));
    TSoapAnswer answer;
    if (!Invoke(spec, request, answer))
        return false;
    ReadEventSubTree(answer.Result(), marketsText, eventsText);
    return true;
}

// A web page, not a SOAP call: no call lock, so that it never waits behind a poll.
bool TBetfairAPI::GetOrderInfoText(std::int64_t marketId, std::string& text) {
    text.clear();
    TProxySettings proxy;
    TEndpoints ends;
    {
        // The settings are copied and the lock is released before the page is fetched, so a slow
        // web server does not hold up a thread that wants to read or change them.
        std::scoped_lock lock(S->SettingsLock);
        proxy = S->Proxy;
        ends = S->Ends;
    }
    std::string base = ends.WebUrl;
    // The path added below starts with a slash, so every trailing slash of the base goes first; a
    // base ending in two slashes loses both. An empty base ends the loop before back() is called.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // The client is local to this call. The shared transports belong to the call lock, which is
    // not held here.
    THttpClient http(proxy, ends.CaFile, ends.CallTimeoutMs);
    const std::string page = http.Get(base + "/UI/2.34/order/info.aspx?mIds=" +
                                      std::to_string(marketId) +
                                      "&lang=en&currentPreferences=1");
    return ExtractOrderInfo(page, text);
}

namespace {

// The request of both price readers: three prices a side or every price.
void FillPricesRequest(TSoapRequest& request, bool full, std::int64_t marketId) {
    auto r = request.Request();
    // The same depth goes to both sides: full gives -1 and -1, otherwise 3 and 3.
    const int depth = full ? -1 : 3;  // -1: every price
    SetAttr(r, "ThresholdAmount", "0.0");
    SetAttr(r, "NumberForPricesRequired", depth);
    SetAttr(r, "NumberAgainstPricesRequired", depth);
    SetAttr(r, "WantMarketMatchedAmount", true);
    SetAttr(r, "WantSelectionsMatchedAmounts", true);
    SetAttr(r, "WantSelectionMatchedDetails", true);
    AddElement(r, "MarketIds", std::to_string(marketId));
}

}  // namespace

// Sends the same request as GetPrices but has the answer read into a TMarketPrices instead of
// three texts. The currency is not part of the request; it goes only to the reader.
bool TBetfairAPI::GetPriceRows(std::int64_t marketId, const std::string& currency, bool full,
                               TMarketPrices& prices) {
    std::scoped_lock lock(S->CallLock);
    // Starts from an empty object, so a failed call does not leave the rows of an earlier market.
    prices = TMarketPrices();
    TCallSpec spec;
    spec.Operation = "GetPrices";
    // Full requests are accounted under a kind of their own, apart from the three-price ones.
    spec.Kind = full ? ckPricesFull : ckPrices;
    TSoapRequest request(spec.Operation);
    FillPricesRequest(request, full, marketId);
    TSoapAnswer answer;
    if (!Invoke(spec, request, answer))
        return false;
    ReadMarketPrices(answer.Result(), full, currency, prices);
    return true;
}

// Does the work for GetMarketPrices and GetMarketPricesFull. Those two take no lock themselves:
// CallLock is a plain std::mutex, and locking it again here on the same thread would deadlock.
bool TBetfairAPI::GetPrices(std::int64_t marketId, const std::string& currency, bool full,
                            std::string& selectionsText, std::string& marketText,
                            std::string& pricesText) {
    std::scoped_lock lock(S->CallLock);
    selectionsText.clear();
    marketText.clear();
    pricesText.clear();
    TCallSpec spec;
    spec.Operation = "GetPrices";
    spec.Kind = full ? ckPricesFull : ckPrices;
    TSoapRequest request(spec.Operation);
    FillPricesRequest(request, full, marketId);
    TSoapAnswer answer;
    if (!Invoke(spec, request, answer))
        return false;
    ReadMarketPrices(answer.Result(), full, currency, selectionsText, marketText, pricesText);
    return true;
}

bool TBetfairAPI::GetMarketPrices(std::int64_t marketId, const std::string& currency,
                                  std::string& selectionsText, std::string& marketText,
                                  std::string& pricesText) {
    return GetPrices(marketId, currency, false, selectionsText, marketText, pricesText);
}

bool TBetfairAPI::GetMarketPricesFull(std::int64_t marketId, const std::string& currency,
                                      std::string& selectionsText, std::string& marketText,
                                      std::string& pricesText) {
    return GetPrices(marketId, currency, true, selectionsText, marketText, pricesText);
}

// Fetches only the trades newer than those in the cache, merges them and writes the whole price
// list as text. The cached market is found by key1 and key2, the entry in it by selectionId.
// Without a cache the call returns false and sends nothing.
bool TBetfairAPI::GetTradedVolume(std::int64_t key1, std::int64_t key2, std::int64_t selectionId,
                                  const std::string& currency, std::string& text) {
    std::scoped_lock lock(S->CallLock);
    text.clear();
    TTradedVolumeCache* cache = TradedVolume();
    if (!cache)
        return false;
    TCallSpec spec;
    spec.Operation = "ListSelectionTrades";
    spec.Kind = ckTrades;
    auto market = cache->FindOrAdd(key1, key2);
    TPriceList prices;
    std::int64_t lastTradeId = 0;
    std::int64_t from = 0;
    // Trade ids are asked for inclusively, so the request starts one past the last cached trade:
    // with 500 cached it starts at 501. Without a cached entry it starts at 0.
    if (market->GetSelection(selectionId, lastTradeId, prices))
        from = lastTradeId + 1;
    // Kept because the loop moves from on; the merge below must compare with where the whole fetch
    // began.
    const std::int64_t firstFrom = from;

    // New trades are collected apart from the cached prices. If a later page fails, the function
    // returns before SetSelection, and the next call asks for the same range again.
    TPriceList fresh;
    bool answered = false;
    std::int64_t maxReturned = 0;
    // Each answer carries a page of trades; ask on from the last one returned
    // until the newest trade is in. Each page must move on, so a confused
    // answer cannot keep the loop asking for the same range. The exchange
    // counts every page against its data-request limit, so each one goes
    // through the throttle.
    for (int page = 0; page < 10000; ++page) {
        TSoapRequest request(spec.Operation);
        SetAttr(request.Request(), "currency", currency);
        auto sel = request.Request().AddChild("selectionRequests");
        SetAttr(sel, "selectionId", selectionId);
        SetAttr(sel, "fromTradeId", from);
        TSoapAnswer answer;
        if (!Invoke(spec, request, answer))
            return false;
        const TTradesPage got = ReadSelectionTrades(answer.Result(), fresh);
        // An answer without the selection ends the loop. If it was the first page, answered stays
        // false and the text is written from the cached prices alone.
        if (!got.HasSelection)
            break;
        answered = true;
        maxReturned = got.MaxTradeIdReturned;
        // Stops when nothing was returned, when the newest trade is in, or when the page did not
        // reach the range asked for. With from at 501 and a newest trade of 1200, a page ending at
        // 800 leads to a request from 801, and a page ending at 1200 ends the loop.
        if (maxReturned <= 0 || maxReturned >= got.MaxTradeId || maxReturned < from)
            break;
        from = maxReturned + 1;
    }
    // Merges only if the answer reached the range asked for. With firstFrom at 501 and 500
    // returned there is nothing new, so the cached entry stays as it is.
    if (answered && maxReturned >= firstFrom) {
        for (int i = 0; i < fresh.Count(); ++i)
            prices.Add(fresh.PriceAt(i), fresh.AmountAt(i));
        market->SetSelection(selectionId, maxReturned, prices);
    }
    // Writes cached and new volume together, so the caller gets the full list and not just the
    // change since the last call.
    for (int i = 0; i < prices.Count(); ++i)
        AppendLine(text, WriteTradedVolumeLine(prices.PriceAt(i), prices.AmountAt(i)));
    return true;
}

// --- facade ------------------------------------------------------------------

namespace {

// Without a main client this returns false and leaves the three texts untouched; they are cleared
// only once GetPrices runs.
bool MainClientPrices(std::int64_t marketId, bool full, std::string& selectionsText,
                      std::string& marketText, std::string& pricesText) {
    TBetfairAPI* main = MainClient();
    if (!main)
        return false;
    // Both methods have the same signature, so one member pointer serves for either depth.
    const auto call = full ? &TBetfairAPI::GetMarketPricesFull : &TBetfairAPI::GetMarketPrices;
    return (main->*call)(marketId, main->CurrencyCode(), selectionsText, marketText, pricesText);
}

}  // namespace

bool ExchangeGetMarketPrices(std::int64_t, std::int64_t marketId, std::string& selectionsText,
                             std::string& marketText, std::string& pricesText) {
    return MainClientPrices(marketId, false, selectionsText, marketText, pricesText);
}

bool ExchangeGetMarketPricesFull(std::int64_t, std::int64_t marketId, std::string& selectionsText,
                                 std::string& marketText, std::string& pricesText) {
    return MainClientPrices(marketId, true, selectionsText, marketText, pricesText);
}

bool ExchangeGetPriceRows(std::int64_t, std::int64_t marketId, bool full, TMarketPrices& prices) {
    TBetfairAPI* main = MainClient();
    if (!main)
        return false;
    return main->GetPriceRows(marketId, main->CurrencyCode(), full, prices);
}

// The two market numbers become the pair of keys under which the volume is cached. An empty
// currency means that of the main client.
bool ExchangeGetTradedVolume(std::int64_t marketKey, std::int64_t marketId,
                             std::int64_t selectionId, const std::string& currency,
                             std::string& text) {
    TBetfairAPI* main = MainClient();
    if (!main)
        return false;
    return main->GetTradedVolume(marketKey, marketId, selectionId,
                                 currency.empty() ? main->CurrencyCode() : currency, text);
}

bool ExchangeGetOrderInfo(std::int64_t marketId, std::string& text) {
    TBetfairAPI* main = MainClient();
    if (!main)
        return false;
    return main->GetOrderInfoText(marketId, text);
}

// Reads the markets directly under the event and picks out the one asked for. The result is 0 when
// there is no main client, when the call fails and when the market is not listed, so a caller
// cannot tell these apart.
int ExchangeGetMarketStatus(std::int64_t eventId, std::int64_t marketId) {
    TBetfairAPI* main = MainClient();
    std::string markets, events;
    if (!main || !main->GetEventSubTree(eventId, true, markets, events))
        return 0;
    int status = 0;
    ForEachLine(markets, [&](std::string_view line) {
        TMenuMarketLine m;
        try {
            // Testing status first means that lines after a match with a nonzero status are no
            // longer parsed. The try block sits inside the callback, so a broken line costs only
            // itself and the search goes on.
            if (!status && ParseMenuMarketLine(line, m) && m.MarketId == marketId)
                status = m.Status;
        } catch (const EConvertError&) {
            // a broken line names no market
        }
    });
    return status;
}

}  // namespace torvex
