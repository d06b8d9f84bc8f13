#pragma once

// The three ladders' side of the window: what the ladder feed pushes.

#include "core/desk/LadderRows.h"

namespace torvex {

// What the page shows besides the ladders.
struct TLadderPageState final {
    bool Unavailable = false;      // "That event is no longer available as it has been ..."
    bool FullDepthVisible = true;  // the "Full market depth" box
};

// What the feed shows in the window: each ladder's rows and the page around them.
class ILadderView {
public:
    virtual ~ILadderView() = default;
    virtual void LadderChanged(int index, const TLadderRows& rows) = 0;
    virtual void LadderPageChanged(const TLadderPageState& page) = 0;
};

}  // namespace torvex
