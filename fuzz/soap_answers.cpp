// Feeds arbitrary bytes to the SOAP answer readers as the answer to every
// operation the client makes: none may crash, hang or read out of bounds,
// whatever an exchange (or something posing as one) sends back. The price
// answer's typed rows must also say what its records say, value for value:
// a difference aborts the run.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/MarketPrices.h"
#include "core/exchange/PriceList.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

using namespace torvex;

namespace {

bool SameItems(const TPriceItems& a, const TPriceItems& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Key != b[i].Key || a[i].Price != b[i].Price || a[i].Amount != b[i].Amount)
            return false;
    return true;
}

// NaN never comes out of either reader; == is the comparison wanted.
bool SameRows(const TMarketPrices& a, const TMarketPrices& b) {
    if (a.HasMarket != b.HasMarket || a.Market.has_value() != b.Market.has_value() ||
        a.Rows.size() != b.Rows.size() || a.Selections.size() != b.Selections.size())
        return false;
    if (a.Market) {
        const TMarketRecord& x = *a.Market;
        const TMarketRecord& y = *b.Market;
        if (x.MarketId != y.MarketId || x.Status != y.Status || x.NumberOfWinners != y.NumberOfWinners ||
            x.Commission != y.Commission || x.InRunningDelay != y.InRunningDelay ||
            x.WithdrawalSequenceNumber != y.WithdrawalSequenceNumber || x.TotalMatched != y.TotalMatched)
            return false;
    }
    for (std::size_t i = 0; i < a.Selections.size(); ++i) {
        const TSelectionLine& x = a.Selections[i];
        const TSelectionLine& y = b.Selections[i];
        if (x.SelectionId != y.SelectionId || x.AsianLineId != y.AsianLineId || x.Name != y.Name)
            return false;
    }
    for (std::size_t i = 0; i < a.Rows.size(); ++i) {
        const TPriceRow& x = a.Rows[i];
        const TPriceRow& y = b.Rows[i];
        if (x.SelectionId != y.SelectionId || x.AsianLineId != y.AsianLineId ||
            x.LastMatchedPrice != y.LastMatchedPrice || x.TotalMatched != y.TotalMatched ||
            x.DeductionFactor != y.DeductionFactor || x.Handicap != y.Handicap ||
            x.ResetCount != y.ResetCount || !SameItems(x.Back, y.Back) || !SameItems(x.Lay, y.Lay))
            return false;
    }
    return true;
}

void CheckPriceRows(pugi::xml_node result, bool full) {
    std::string selections, market, prices;
    ReadMarketPrices(result, full, "GBP", selections, market, prices);
    TMarketPrices rows;
    ReadMarketPrices(result, full, "GBP", rows);
    if (!SameRows(rows, MarketPricesFromTexts(selections, market, prices, full)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text;
    ExtractOrderInfo(input, text);

    static const char* const Operations[] = {
        "GetAccountBalances",  "GetOddsLadder",        "ListTopLevelEvents",
        "GetEventSubTreeNoSelections", "GetPrices",    "ListSelectionTrades",
        "ListBootstrapOrders", "ListOrdersChangedSince", "PlaceOrdersNoReceipt",
        "UpdateOrdersNoReceipt", "CancelOrders"};
    for (const char* op : Operations) {
        TSoapAnswer answer;
        try {
            answer.Parse(THttpAnswer{size % 2 ? 200L : 500L, "text/xml", input}, op);
        } catch (const std::exception&) {
            continue;  // a fault or a broken answer is an error text, as it should be
        }
        const auto result = answer.Result();
        try {
            CheckReturnStatus(result);
        } catch (const EExchangeError&) {
        }
        std::string a, b, c;
        ReadLadder(result, a);
        ReadTopLevelEvents(result, a);
        ReadEventSubTree(result, a, b);
        ReadMarketPrices(result, false, "GBP", a, b, c);
        ReadMarketPrices(result, true, "GBP", a, b, c);
        CheckPriceRows(result, false);
        CheckPriceRows(result, true);
        TPriceList prices;
        ReadSelectionTrades(result, prices);
        ReadOrders(result);
        ReadCancelAnswer(result, a);
    }
    return 0;
}
