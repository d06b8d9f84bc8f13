#pragma once

// The "Positions" tab: one row per market with a position or a guard,
// displayed or not, as the desk pushes them. A double-click hands back the
// row's market id; the frame keeps ids only, never the desk's objects.

#include "core/desk/DeskViews.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QTableWidget;

namespace torvex {

class TPositionsFrame final : public QWidget, public IPositionsView {
    Q_OBJECT
public:
    explicit TPositionsFrame(QWidget* parent = nullptr);

    // The columns, left to right.
    enum TColumn { colStart, colMarket, colGuard, colBest, colWorst, colUnmatched, colStopAt,
                   colFillOrKill, colPending, ColumnCount };

    void PositionsChanged(const std::vector<TPositionRow>& rows) override;
    // A row was double-clicked: show its market.
    std::function<void(std::int64_t marketId)> OnShowMarket;

    QTableWidget* Table() const { return List; }
    std::int64_t MarketIdOfRow(int row) const;

private:
    QTableWidget* List;
    std::vector<std::int64_t> RowMarkets;
};

}  // namespace torvex
