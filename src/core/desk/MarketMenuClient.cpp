#include "core/desk/MarketMenuModel.h"

#include "core/exchange/BetdaqAPI.h"

namespace torvex {

TMenuBackend ClientMenuBackend(TBetfairAPI* client) {
    TMenuBackend b;
    if (!client)
        return b;
    // The shared clients live until the program's finalisation, after every job.
    b.LoggedIn = [client] { return client->IsLoggedIn(); };
    b.GetTopLevelEvents = [client](std::string& text) { return client->GetTopLevelEvents(text); };
    b.GetEventSubTree = [client](std::int64_t eventId, bool directOnly, std::string& marketsText,
                                 std::string& eventsText) {
        return client->GetEventSubTree(eventId, directOnly, marketsText, eventsText);
    };
    return b;
}

}  // namespace torvex
