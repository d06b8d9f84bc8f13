#include "core/desk/UncertainClose.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/trading/BetUtils.h"

#include <algorithm>

namespace torvex {

bool MayHaveReachedExchange(std::exception_ptr error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const EBetsRefused& e) {
        // -1: an order the exchange answered for without saying what became of it.
        return std::find(e.Codes().begin(), e.Codes().end(), -1) != e.Codes().end();
    } catch (const EExchangeError&) {
        return false;  // the whole call was refused
    } catch (const ETransportError&) {
        return true;
    } catch (const EConvertError&) {
        return false;  // a line that could not be written was never sent
    } catch (const ETorvexError&) {
        return false;  // the client's own refusals: no queue, no session, nothing to send
    } catch (...) {
        return true;
    }
}

bool PairHoldsBet(const TTradingPair& pair, std::int64_t betId) {
    for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
        for (const TExistingBet& b : *bets)
            for (const TSingleBet& s : b.SingleBets)
                if (s.BetRefId == betId)
                    return true;
    return false;
}

}  // namespace torvex
