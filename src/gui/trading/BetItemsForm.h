#pragma once

// What the dutching and the back all / lay all dialogs share: the event
// name, the book value, the column captions, one bet item frame per
// selection, the notice, "Live Odds", "Swap All", the total stake and the
// buttons. While open, the grid shows the order's what-if figures; the
// market's price snapshots refresh the prices while "Live Odds" is ticked.

#include "core/desk/BetItemsDialogs.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace torvex {

class TBetItemFrame;
class TMarketView;

class TBetItemsForm : public QDialog {
public:
    ~TBetItemsForm() override;

    QLabel* lbEventName;
    QWidget* Top;  // the dialog's own controls above the book value
    QLabel* lbBookValue;
    QScrollArea* sbItems;
    QWidget* pnNotice;
    QLabel* lbNotice;
    QCheckBox* chkLiveOdds;
    QCheckBox* chkSwapAll;
    QLabel* lbTotalStake;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;
    QPushButton* btnRefreshOdds;
    QPushButton* btnSubmit;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    int FrameCount() const { return static_cast<int>(Frames.size()); }
    TBetItemFrame* Frame(int index) const;
    const QString& HelpTopic() const { return FHelpTopic; }

protected:
    TBetItemsForm(TMarketView& grid, const std::string& eventName, const QString& caption,
                  const QString& helpTopic, QWidget* parent);
    // Hooks the model's events and shows it; the subclass calls it last.
    void Attach(TBetItemsDialogModel& model, bool stakeEditable);
    // The rows and common figures; the subclass adds its own.
    virtual void ShowModel();
    // Text and visibility of the notice.
    void ShowNotice(bool visible, const std::string& text);
    void ShowBook(const TBookValue& book, bool red);
    void ShowTotalStake(const std::string& text);
    QWidget* ExtraPanel;  // below the rows (the place-market totals)

    TMarketView& Grid;
    // Unhooks the market and clears its what-if bets; a subclass calls it
    // in its destructor, before its model goes.
    void Detach();
    void done(int result) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TBetItemsDialogModel* Model = nullptr;
    bool StakeEditable = false;
    QVBoxLayout* RowsLayout = nullptr;
    std::vector<TBetItemFrame*> Frames;
    int Listener = 0;
    QString FHelpTopic;
};

}  // namespace torvex
