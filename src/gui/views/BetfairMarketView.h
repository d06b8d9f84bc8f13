#pragma once

// The market grid: one row per selection with its three best back and lay
// prices, weight of money, favourite rank and a small price chart behind the
// name. It paints a TMarketModel and turns clicks into events.

#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/trading/PLUtils.h"
#include "gui/views/CtrlUtils.h"

#include <QAbstractScrollArea>

#include <array>
#include <functional>
#include <string>

class QPainter;

namespace torvex {

class TOptions;

// A scrolling control whose content has a size of its own.
class TCustomScrollControl : public QAbstractScrollArea {
public:
    explicit TCustomScrollControl(QWidget* parent = nullptr);
    void SetContentSize(int width, int height);
    int HorzOffset() const;
    int VertOffset() const;
    std::function<void()> OnHScroll;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    virtual void ContentResized() {}

private:
    int ContentWidth = 0, ContentHeight = 0;
    void UpdateBars();
};

struct TColumnBounds final {
    int Left = 0;
    int Width = 0;
};
using TGridColumns = std::array<TColumnBounds, 9>;

class TMarketView final : public TCustomScrollControl {
    Q_OBJECT
public:
    static constexpr int RowHeight = 34;

    explicit TMarketView(TMarketModel& model, QWidget* parent = nullptr);

    TMarketModel& Model() const { return M; }

    // A left click released on a price cell: columns 2-4 back, 6-8 lay. A
    // plain slot, not a signal: a bet's click goes straight to its owner.
    std::function<void(int col, int row)> OnCellClick;

    // View options
    bool ShowPL = true;
    bool ShowJointCoFavs = false;
    bool ShowWhatIf = true;
    bool ShowPriceCharts = true;
    bool ShowWoM = true;
    TColor WoMColorIfPriceLengthens = 0x6AFF6A;
    TColor WoMColorIfPriceShortens = 0x6A6AFF;
    bool WoMHighlightIfExceeds = false;
    int WoMHighlightThreshold = 200;
    bool WoMOldStyle = false;
    TWoMType WoMType = wmType1;
    TColor BackColor = 0xE9E1D2;
    TColor LayColor = 0xDBCBEA;
    bool ShowFavPos = true;
    int FavCount = 3;
    TColor SmallGraphColor = 0xF0A0A0;
    TColor SmallGraphInPlayColor = 0xF04040;
    // Takes both groups of view options.
    void ApplyOptions(const TOptions& o);

    // The desk's profit figures: the P&L line under a row's name and the
    // green-up cell's caption. None: neither is drawn.
    void SetFigures(const TProfitFigures* figures) { Figures = figures; }

    // Column layout for a width (scroll bar already taken off).
    TGridColumns GetColumnBounds(int width) const;
    TGridColumns GetColumnBounds() const;
    // (col, row) of a client point; (-1, -1) outside.
    void HitTest(QPoint client, int& col, int& row) const;
    double GetPrice(int col, int row) const;
    // Paints one row at (left, top) for the given width, on any painter.
    void PaintRow(QPainter& p, int left, int top, int row, bool withGreenUp, int width) const;
    void UpdateScrollBars();
    // The model changed: the rows repaint, and the scroll range follows a
    // new row count (a 20-runner race after a 3-runner match).
    void ModelChanged();
    int HoveredRow() const { return Hovered; }
    // The runner hint's lines for a row; empty for a selection without details.
    static std::vector<std::pair<std::string, std::string>> RunnerHintLines(const TContender& c);

signals:
    void GreenUpClicked(int row);
    void NameClicked(int row);  // opens the selection chart

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    TMarketModel& M;
    const TProfitFigures* Figures = nullptr;
    int PressedCol = -1, PressedRow = -1;
    int GreenUpPressed = -1;
    int Hovered = -1;
    int RowsLaidOut = 0;  // rows the scroll range was set for
    std::vector<int> Ranks;
    void PaintCell(QPainter& p, const QRect& r, int col, int row, const TContender& c,
                   const TGridColumns& cols, bool withGreenUp) const;
    void PaintWoM(QPainter& p, QRect r, const TContender& c) const;
    void PaintChart(QPainter& p, const QRect& r, const TContender& c) const;
    bool OnName(QPoint client, int& row) const;
    int GreenUpRowAt(QPoint client) const;
    void ShowHint(int row, QPoint global);
};

// The sunken edge of a pressed price cell (cell rectangle one pixel larger
// than its column), as the grid and the dialogs' price strips draw it.
void PaintPressedCell(QPainter& p, const QRect& cell, int col);
// The colours of a favourite-rank box (ranks 0..8), as the grid draws them.
void FavouriteBoxColours(int rank, QColor& brush, QColor& text);

}  // namespace torvex
