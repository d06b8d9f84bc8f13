#pragma once

#include "PracticeExchange.h"

#include <string>
#include <string_view>

namespace torvex::practice {

constexpr const char* kInfoPagePath = "/UI/2.34/order/info.aspx";

struct TInfoPage {
    int HttpStatus = 200;
    std::string Body;  // HTML
};

// The exchange web site's market information page for the market id in
// `marketIdText` (the "mIds" query value). Its script carries the market's
// rows in the second of two "writeRows(" calls (only one with
// `singleWriteRows`, for tests of a page that lacks them). Takes the
// exchange's lock; fills a race's runner details on first use.
TInfoPage BuildInfoPage(TPracticeExchange& exchange, std::string_view marketIdText, bool singleWriteRows = false);

// The rows alone, as the client reads them once the page is unescaped: a
// rules row, then one row a selection of comma-separated values with
// quoted texts. A horse's row carries its race-card details as values 19 to 29.
std::string InfoRowsLocked(TPracticeExchange& exchange, TMarket& market);

// A race's runner details, drawn from the seed, the race and the runner's
// place in the field, so that a race's win and place markets agree.
TRunnerDetails DrawRunnerDetails(uint64_t seed, int64_t eventId, int runnerIndex, int fieldSize);

}  // namespace torvex::practice
