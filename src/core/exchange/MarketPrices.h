#pragma once

// A GetPrices answer as typed rows: what the market display applies to the
// market model, read on the fetch thread straight from the answer, so that
// no record text lies between the answer and the model. The records of
// BFParseUtils.h stay for what needs text (logs, files, tests, the fuzzers);
// MarketPricesFromTexts reads them into the same rows, and the rows of both
// agree value for value: decimals are held as a "0.##" field reads back.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BaseContender.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvex {

// One selection's prices, ready to replace the selection's own lists.
struct TPriceRow final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    // Sorted by price key as TBaseContender keeps them; amounts in whole units.
    TPriceItems Back, Lay;
    double LastMatchedPrice = 0;
    double TotalMatched = 0;
    double DeductionFactor = 0;
    double Handicap = 0;
    int ResetCount = 0;
};

struct TMarketPrices final {
    bool HasMarket = false;               // the answer held a market
    std::optional<TMarketRecord> Market;  // its record, when readable
    std::vector<TSelectionLine> Selections;
    std::vector<TPriceRow> Rows;  // in answer order, one per priced selection
};

// The first market of a GetPrices answer; false (and HasMarket false) when it
// holds none. `full`: every price (the ladder), else three a side.
bool ReadMarketPrices(pugi::xml_node result, bool full, const std::string& currency,
                      TMarketPrices& out);

// The rows that selection lines, a market record and price lines (full price
// lines when `full`) say; unreadable lines are skipped.
TMarketPrices MarketPricesFromTexts(const std::string& selections, const std::string& market,
                                    const std::string& prices, bool full);

}  // namespace torvex
