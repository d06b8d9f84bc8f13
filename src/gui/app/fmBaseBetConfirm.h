#pragma once

// The base of the bet confirmation dialogs: the event name, a live copy of
// the selection's grid row to pick prices from, Submit / Cancel / Help, and
// the order's what-if figures on the grid while the dialog is open (cleared
// when it closes, whatever the result).

#include "core/trading/PLUtils.h"

#include <QDialog>

#include <functional>

#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace torvex {

class TMarketModel;
class TMarketView;
class TOptions;

// The selection's row painted as the grid paints it; a press and release on
// a price cell picks that price.
class TPriceStrip final : public QWidget {
public:
    TPriceStrip(TMarketView& grid, int row, QWidget* parent);

    int PressedColumn() const { return Pressed; }
    std::function<void(int col, int row)> OnPricePicked;
    // (col, row) of a point, -1 outside the price columns.
    int ColumnAt(QPoint pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TMarketView& Grid;
    int Row;
    int Pressed = -1;
};

class TBaseBetConfirmForm : public QDialog {
public:
    ~TBaseBetConfirmForm() override;

    QLabel* lbEventName;
    TPriceStrip* plSelection;
    QWidget* Body;  // the dialog's own controls
    QPushButton* btnSubmit;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    const QString& HelpTopic() const { return FHelpTopic; }

protected:
    TBaseBetConfirmForm(TMarketView& grid, int row, TOptions& options, const std::string& eventName,
                        const QString& helpTopic, const char* placementName, QWidget* parent);

    TMarketView& Grid;
    TMarketModel& Model;
    TOptions& Options;
    int Row;
    bool Updating = false;  // the dialog sets its own edits

    void SetPriceStripVisible(bool visible);
    // Replaces the grid's what-if bets and repaints it.
    void ShowWhatIf(const std::vector<TWhatIfBet>& bets);
    virtual void PricePicked(int col, int row) = 0;
    std::string CurrencySymbol() const;
    void SaveOptions();

    void done(int result) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QString FHelpTopic;
    std::string FPlacement;
    QTimer* StripTimer;
    bool FPlaced = false;
    void ClearWhatIf();
};

class TFloatEdit;
class TOddsEdit;

// The captions "Your Odds" ... "P/L if Lose" over one bet's odds and stake
// edits and its two results, from column `first` of a panel's grid.
struct TBetRowWidgets {
    TOddsEdit* Odds;
    TFloatEdit* Stake;
    QLabel* IfWin;
    QLabel* IfLose;
};
TBetRowWidgets AddBetRow(QWidget* panel, QGridLayout* grid, int first, bool asianHandicap);

// Shared look of the dialogs' rows and figures.
QColor BackRowColour();
QColor LayRowColour();
// Money "0.00" with the symbol; red when negative if `coloured`.
void ShowMoney(QLabel* label, double amount, const std::string& symbol, bool coloured);
// A panel filled with a row colour.
QWidget* ColouredPanel(QWidget* parent, const QColor& colour);
void SetPanelColour(QWidget* panel, const QColor& colour);

}  // namespace torvex
