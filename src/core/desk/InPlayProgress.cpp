/*
 * Keeps the list of requests being waited on and words each one's caption from its run-time type,
 * its start time and the delay captured with the first line. Adding, removing and clearing report
 * a change of lines, while a caption refresh reports new captions only. Calls that find nothing to
 * do report nothing.
 */
#include "core/desk/InPlayProgress.h"

#include "core/platform/Errors.h"

#include <algorithm>
#include <cmath>

namespace torvex {

TProgressKind ProgressKindOf(const TRequest& request) {
    if (dynamic_cast<const TPlaceReq*>(&request))
        return TProgressKind::Place;
    if (dynamic_cast<const TCancelReq*>(&request))
        return TProgressKind::Cancel;
    if (dynamic_cast<const TAmendReq*>(&request))
        return TProgressKind::Amend;
    return TProgressKind::Other;
}

std::string WaitingCaption(const TRequest& request) {
    switch (ProgressKindOf(request)) {
        case TProgressKind::Place:
            return "Please wait. Placing bet(s)";
        case TProgressKind::Cancel:
            return "Please wait. Canceling bet(s)";
        case TProgressKind::Amend:
            return "Please wait. Amending bet(s)";
        case TProgressKind::Other:
            break;
    }
    return "Unknown";
}

std::string ProgressCaption(const TRequest& request, int delaySeconds, TDateTime now) {
    const TProgressKind kind = ProgressKindOf(request);
    if (kind == TProgressKind::Other)
        return "Unknown";
    const TDateTime s = request.StartTime;
    // A start later than now would make the elapsed time negative and the countdown longer than
    // the delay, so it still reads as waiting.
    if (!request.Started() || s > now)
        return WaitingCaption(request);
    if (kind == TProgressKind::Cancel)
        return "Canceling bet(s)";
    // Whole milliseconds first, so that exactly one second reads as one.
    const long long elapsedMs = std::llround((now - s) * TDateTime::MsPerDay);
    // The division drops the part second: with a delay of 5 and 2,300 ms elapsed, 5 - 2 leaves 3.
    // At 5,000 ms the caption says 0 seconds, and from 6,000 ms the countdown is left out.
    const long long remaining = delaySeconds - elapsedMs / 1000;
    const char* verb = kind == TProgressKind::Place ? "Placing" : "Amending";
    if (remaining < 0)
        return Format("%s bet(s)", verb);
    return Format("%s bet(s) in %lld seconds", verb, remaining);
}

void TInPlayProgress::AddLine(std::shared_ptr<TRequest> request, int inplayDelay) {
    if (!request)
        return;
    if (Items.empty())
        DelaySeconds = inplayDelay;
    // Worded before the insert, because the request is moved into the line there.
    std::string caption = WaitingCaption(*request);
    Items.insert(Items.begin(), TLine{std::move(request), std::move(caption)});
    Changed(true);
}

void TInPlayProgress::RemoveLine(const TRequest* request) {
    auto it = std::find_if(Items.begin(), Items.end(),
                           [request](const TLine& l) { return l.Request.get() == request; });
    if (it == Items.end())
        return;
    Items.erase(it);
    Changed(true);
}

void TInPlayProgress::RefreshCaptions(TDateTime now) {
    if (Items.empty())
        return;
    for (auto& l : Items)
        l.Caption = ProgressCaption(*l.Request, DelaySeconds, now);
    Changed(false);
}

void TInPlayProgress::Clear() {
    if (Items.empty())
        return;
    Items.clear();
    Changed(true);
}

}  // namespace torvex
