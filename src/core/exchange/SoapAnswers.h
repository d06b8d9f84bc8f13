#pragma once

// Readers that turn the exchange's answers (<OpResult> elements) into the
// program's text records. They read whatever the answer holds without
// trusting it: missing values read as absent, never out of bounds.

#include "core/exchange/BetdaqInternal.h"
#include "core/exchange/PriceList.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// `ladder line`s: price ("0.##") and representation per rung.
void ReadLadder(pugi::xml_node result, std::string& text);

// `top event line`s: Id, Name, 0, 0 per event classifier.
void ReadTopLevelEvents(pugi::xml_node result, std::string& text);

// The requested events' markets and, depth first, their child events with
// their markets: `menu market line`s and `menu event line`s.
void ReadEventSubTree(pugi::xml_node result, std::string& marketsText, std::string& eventsText);

// The first market of a GetPrices answer; false when it holds none.
bool ReadMarketPrices(pugi::xml_node result, bool full, const std::string& currency,
                      std::string& selectionsText, std::string& marketText,
                      std::string& pricesText);

// One ListSelectionTrades answer: adds backers' stake plus layers' liability
// of each trade above 1.0 to `into` by price.
struct TTradesPage final {
    bool HasSelection = false;  // false: the answer holds no SelectionTrades
    std::int64_t MaxTradeId = 0;
    std::int64_t MaxTradeIdReturned = 0;
};
TTradesPage ReadSelectionTrades(pugi::xml_node result, TPriceList& into);

// The orders of a ListBootstrapOrders or ListOrdersChangedSince answer.
std::vector<TStoredOrder> ReadOrders(pugi::xml_node result);

// The cancel call's own lines: order handle, "TRUE", "", cancelled stake, 0.
void ReadCancelAnswer(pugi::xml_node result, std::string& text);

// The runner table of the order-information page: the argument of its second
// "writeRows(" call; false when the page does not hold one.
bool ExtractOrderInfo(std::string_view page, std::string& text);

// The exchange's name of a return code ("ResetHasOccurred"), or "".
const char* ReturnCodeName(int code);

}  // namespace torvex
