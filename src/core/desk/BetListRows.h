#pragma once

// The "My Bets" lists and the account group as the window draws them: plain
// values that cross into the view without the bets refresh behind them.

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

enum class TBetList : std::uint8_t { Pending, Unmatched, Matched };

// What one row draws, top to bottom.
struct TBetRowDrawing final {
    std::string Seconds;   // fill-or-kill seconds left ("" when not watched), bold red
    std::string Caption;   // bold, one line, ellipsis
    std::string InfoLine;  // grey: "Ref: ..." or the pending text; "" without "Bet Info"
    bool InPlayLine = false;  // "At In-Play: " + InPlayAction
    std::string InPlayAction;  // "Cancel", "Keep", "Take SP"
    int Lines = 1;
    bool BoldCells = true;       // "Odds" and "Stake": not bold in the matched list
    bool UnderlinedCells = false;  // pending list
    std::uint32_t Background = 0;  // BackColor or LayColor (0x00BBGGRR)
};

// A row as a list shows it: its drawing and the "Odds" and "Stake" cells.
struct TBetRowView final {
    TBetRowDrawing Drawing;
    std::string Odds;
    std::string Stake;
    bool Selected = false;
};

struct TBetListView final {
    int RowHeight = 16;
    std::vector<TBetRowView> Rows;
};

// The account group's texts.
struct TFundsLabel final {
    bool Visible = false;
    std::string Caption = "This market:";
    std::string Amount;
};

}  // namespace torvex
