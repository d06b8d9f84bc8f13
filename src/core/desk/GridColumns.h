#pragma once

// The grid's price columns (and a dialog's price strip, which has the same
// layout): 2-4 the best three backs, best at 4; 6-8 the best three lays,
// best at 6.

namespace torvex {

inline bool IsBackPriceColumn(int column) { return column >= 2 && column <= 4; }
inline bool IsLayPriceColumn(int column) { return column >= 6 && column <= 8; }
inline bool IsPriceColumn(int column) { return IsBackPriceColumn(column) || IsLayPriceColumn(column); }

// 1 for the best price of the column's side, 3 for the third; 0 for no price column.
inline int PriceColumnDepth(int column) {
    if (IsBackPriceColumn(column))
        return 5 - column;
    if (IsLayPriceColumn(column))
        return column - 5;
    return 0;
}

}  // namespace torvex
