// Feeds arbitrary bytes to the SOAP answer readers as the answer to every
// operation the client makes: none may crash, hang or read out of bounds,
// whatever an exchange (or something posing as one) sends back.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/PriceList.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace torvex;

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
        TPriceList prices;
        ReadSelectionTrades(result, prices);
        ReadOrders(result);
        ReadCancelAnswer(result, a);
    }
    return 0;
}
