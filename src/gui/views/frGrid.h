#pragma once

// The grid with its header: selection count, the BACK and LAY panels with the
// book percentages, and the WoM label, kept aligned with the grid's columns.

#include "gui/views/BetfairMarketView.h"

#include <QWidget>

class QLabel;
class QFrame;

namespace torvex {

class TGridFrame final : public QWidget {
public:
    static constexpr int HeaderHeight = 33;

    explicit TGridFrame(TMarketModel& model, QWidget* parent = nullptr);

    TMarketView* Grid() const { return View; }
    void UpdateHeader();
    void UpdateSelectionCount();
    void BookPercentages();
    // Re-reads the view options (grid and header swatches) after they change.
    void ApplyOptions(const TOptions& o);

    QString SelectionCountText() const;
    QString BackBookText() const;
    QString LayBookText() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMarketView* View;
    QWidget* Header;
    QLabel* lbSelections;
    QLabel* lbCount;
    QFrame* pnBack;
    QFrame* pnLay;
    QLabel* lbBack;
    QLabel* lbLay;
    QLabel* lbBackBook;
    QLabel* lbLayBook;
    QLabel* lbWoM;
};

}  // namespace torvex
