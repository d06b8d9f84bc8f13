#pragma once

// "Betdaq Data Requests per second statistics": the data requests of every
// second as a live bar graph, the last complete second and the highest
// second since the start; below it, per operation, the calls and their
// round-trip times over the last minute, so that a slow exchange or a slow
// connection shows at once.

#include "core/platform/DateTime.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace torvex {

class TBarGraph;
class TDataRequestManager;

class TAPICallsStatsForm final : public QDialog {
public:
    TAPICallsStatsForm(TDataRequestManager& manager, QWidget* parent = nullptr);
    ~TAPICallsStatsForm() override;

    // One bar per second from the start time up to now; then the timer runs.
    void Fill();
    // The timer's tick: recounts the last two seconds, appends new ones, shows the figures.
    void Timer1Timer();

    // Refills the table of operations from the manager's round-trip record
    // (the timer does it twice a second).
    void UpdateTimings();

    // The saved position and size; from then on closing saves them.
    void RestorePlacement();

    TDateTime StartTime() const { return Start; }
    // The start of second i of the graph.
    TDateTime SecondStart(int i) const;

    TBarGraph* BarGraph1;
    QLabel* Label1;
    QLabel* lblReqPerSec;
    QLabel* Label2;
    QLabel* lblMaxReqPerSec;
    QPushButton* btnClose;
    QLabel* lblTimings;
    QTableWidget* tblTimings;  // Operation, Calls, Last min., Failed, Median ms, Worst ms
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Esc closes like "Close"

private:
    int CountSecond(int i) const;

    TDataRequestManager& Manager;
    TDateTime Start;
    TDateTime LastTimings;
    bool PlacementRestored = false;
};

// Shows the one statistics window, creating and filling it first when there
// is none; a window that cannot be filled is freed and the error passed on.
// Closing the window frees it, so the next call starts a fresh graph.
TAPICallsStatsForm* ShowCallStatistics(TDataRequestManager& manager, QWidget* parent = nullptr);
// The open window, or null.
TAPICallsStatsForm* CallStatisticsForm();

}  // namespace torvex
