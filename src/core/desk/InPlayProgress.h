#pragma once

// The lines of the "In-Play Progress" window: one per request sent while the
// market is in play, counting down the exchange's in-play delay once the
// queue has started the request. The window paints what this holds.

#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/DateTime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

enum class TProgressKind { Place, Cancel, Amend, Other };

TProgressKind ProgressKindOf(const TRequest& request);

// The caption of a line for a request just added: "Please wait. Placing
// bet(s)" (place), "... Canceling ..." (cancel), "... Amending ..." (amend),
// "Unknown" otherwise.
std::string WaitingCaption(const TRequest& request);

// The caption at `now` for a request started at its StartTime, counting the
// whole seconds left of `delaySeconds`.
std::string ProgressCaption(const TRequest& request, int delaySeconds, TDateTime now);

class TInPlayProgress final {
public:
    struct TLine {
        std::shared_ptr<TRequest> Request;
        std::string Caption;
    };

    // Inserts a line at the top; the first line of a new window captures the
    // in-play delay for the window's life.
    void AddLine(std::shared_ptr<TRequest> request, int inplayDelay);
    // No line for the request: nothing happens.
    void RemoveLine(const TRequest* request);
    void RefreshCaptions(TDateTime now);
    void Clear();

    // The window exists while it has lines.
    bool Active() const { return !Items.empty(); }
    int Delay() const { return DelaySeconds; }
    const std::vector<TLine>& Lines() const { return Items; }

    // Called after every change: `linesChanged` for an added or removed line
    // (the window grows, shows or goes), false for new captions (repaint).
    std::function<void(bool linesChanged)> OnChanged;

private:
    void Changed(bool lines) {
        if (OnChanged)
            OnChanged(lines);
    }

    std::vector<TLine> Items;
    int DelaySeconds = 0;
};

}  // namespace torvex
