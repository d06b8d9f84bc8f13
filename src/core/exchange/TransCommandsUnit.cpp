/*
 * Answers questions about requests and builds the text a cancel reports. The membership tests scan
 * the ids a request carries, RequestLines picks the line text by base class, and MergeCancelResult
 * joins a cancel request's lines to the answer by bet id.
 */
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/TransCommandsUnit.h"

#include <algorithm>

namespace torvex {

bool TPlacePendingBetsReq::HoldsPendingBet(std::uint64_t betId) const {
    return std::find(PendingBetIds.begin(), PendingBetIds.end(), betId) != PendingBetIds.end();
}

bool TPlaceAutoSLBetsReq::RefersTo(std::uint64_t pairId) const {
    return std::any_of(BetInfos.begin(), BetInfos.end(),
                       [pairId](const TSLBetInfo& i) { return i.PairId == pairId; });
}

bool TAutoSLCancelBetsReq::RefersTo(std::uint64_t pairId) const {
    return std::any_of(BetInfos.begin(), BetInfos.end(),
                       [pairId](const TCancelBetInfo& i) { return i.PairId == pairId; });
}

// The pointer aims into the request itself, so it must not outlive it; a logout request gives
// null.
const std::string* RequestLines(const TRequest& request) {
    if (auto* p = dynamic_cast<const TPlaceReq*>(&request))
        return &p->Bets;
    if (auto* c = dynamic_cast<const TCancelReq*>(&request))
        return &c->Bets;
    if (auto* a = dynamic_cast<const TAmendReq*>(&request))
        return &a->Bets;
    return nullptr;
}

std::string MergeCancelResult(const std::string& requestLines, const std::string& cancelAnswer) {
    std::vector<TPlacedBetLine> sent;
    for (const auto& l : SplitLines(requestLines)) {
        TPlacedBetLine p;
        if (ParsePlacedBetLine(l, p))
            sent.push_back(p);
    }
    std::string out;
    // The answer drives the output: with bets 7 and 8 sent and 8 and 9 answered, 8 gets its price
    // and side, 9 goes out without them, and 7 yields no line.
    for (const auto& l : SplitLines(cancelAnswer)) {
        TCancelAnswerLine a;
        if (!ParseCancelAnswerLine(l, a))
            continue;
        TCancelResultLine r;
        r.BetId = a.OrderHandle;
        r.Cancelled = a.Cancelled;
        r.ResultText = a.Text;
        // Taken from the answer, not from the request line.
        r.Stake = a.CancelledStake;
        auto it = std::find_if(sent.begin(), sent.end(),
                               [&](const TPlacedBetLine& p) { return p.BetId == a.OrderHandle; });
        r.HasRequestLine = it != sent.end();
        if (r.HasRequestLine) {
            r.Price = it->Price;
            r.Side = it->Side;
        }
        if (!out.empty())
            out += "\r\n";
        out += WriteCancelResultLine(r);
    }
    return out;
}

}  // namespace torvex
