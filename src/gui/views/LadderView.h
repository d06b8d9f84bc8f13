#pragma once

// One price ladder: every rung from 1000 down to 1.01 in six columns (own
// stakes, back amounts, price, lay amounts, own stakes of the other side,
// traded volume). It paints the rows the ladder feed builds and reports
// clicks and stake drags; which bet they make is the owner's business.

#include "core/desk/LadderRows.h"
#include "gui/views/BetfairMarketView.h"

#include <functional>

namespace torvex {

// Centred on one line; a text too wide for the rectangle gets a smaller font
// rather than losing digits.
void DrawFittedText(QPainter& p, const QRect& r, const QString& text, QFont font);

class TLadderView final : public TCustomScrollControl {
public:
    explicit TLadderView(QWidget* parent = nullptr);

    void SetRows(const TLadderRows& rows);
    const TLadderRows& Rows() const { return R; }

    int VertCellPadding() const { return VPad; }
    void SetVertCellPadding(int value);
    int HorzCellPadding() const { return HPad; }
    void SetHorzCellPadding(int value);
    bool ShowTradedColumn() const { return R.ShowTraded; }
    void SetShowTradedColumn(bool value);
    bool ReverseLadder() const { return R.Reversed; }
    void SetReverseLadder(bool value);
    bool RelativeTradedVolume = true;  // bars to the largest volume, else to the total
    TColor BackColor = 15327698;
    TColor LayColor = 14404586;
    TColor BestPricesBackColor = 16744576;
    TColor BestPricesLayColor = 16744703;
    TColor VolumeColor = 0x00FF00;

    // Geometry: one row per rung, six columns of one width (the volume
    // column 0 wide when hidden); the view's width follows them.
    int RowHeight() const { return RowH; }
    int ColumnWidth() const { return ColW; }
    int ColumnLeft(int column) const;
    int ContentWidth() const;
    int RowCount() const { return static_cast<int>(R.Rungs.size()); }
    double PriceAtRow(int row) const;
    int RowOfPrice(double price) const { return LadderRowOfPrice(R, price); }
    // (column, row) of a viewport point; (-1, -1) outside the cells.
    void HitTest(QPoint point, int& column, int& row) const;
    // A cell in viewport coordinates.
    QRect CellRect(int column, int row) const;
    int TopRow() const;

    void CentreOnPrice(double price);
    void CentreOnBestPrices();

    // (column, row, left button): a release over the cells, but the price column.
    std::function<void(int column, int row, bool left)> OnCellClick;
    std::function<void(const TLadderMove& move)> OnMoveBet;
    // The view's width changed with its font, padding or volume column.
    std::function<void()> OnWidthChanged;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TLadderRows R;
    int VPad = 3, HPad = 3;
    int RowH = 0, ColW = 0;
    int AppliedCentre = 0;
    bool CentrePending = false;
    // The press and the drag of a stake.
    QPoint PressPos;
    bool PressLeft = false;
    bool DragArmed = false, Dragging = false;
    int DragColumn = -1, DragRow = -1, DropColumn = -1, DropRow = -1;
    TWheelNotches Wheel;

    void Measure();
    void UpdateGeometry();
    void ScrollToRow(int row);
    void ApplyCentre();
    void PaintCell(QPainter& p, int column, int row, const QRect& r) const;
    void EndDrag();
};

}  // namespace torvex
