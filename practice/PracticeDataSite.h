#pragma once

#include "PracticeExchange.h"

#include <string>
#include <string_view>

namespace torvex::practice {

// The exchange's data site, as far as the client's chart window uses it: the
// chart page at the site's root. The client puts the market, currency and
// selection in the address's fragment ("/#/gbe.exchange.datasite/<market>/1/
// <currency>/<selection>"), which never reaches a server, so the page's own
// script reads it and asks kDataSiteTradesPath for the selection's trades.
// The page is self-contained: nothing is fetched from anywhere else.
constexpr const char* kDataSitePagePath = "/";
constexpr const char* kDataSiteTradesPath = "/datasite/trades";

std::string DataSitePage();

struct TDataSiteAnswer {
    int HttpStatus = 200;
    std::string Body;  // JSON
};

// {"selectionId","marketId","name","trades":[[unixMs,"price","stake"],...]} with
// the selection's trades oldest first; 400 for a malformed id, 404 for an
// unknown selection. Takes the exchange's lock.
TDataSiteAnswer DataSiteTrades(TPracticeExchange& exchange, std::string_view selectionIdText);

}  // namespace torvex::practice
