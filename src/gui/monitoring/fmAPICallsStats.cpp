/*
 * Shows the data request manager's call log as a live window: a bar graph of requests per second,
 * two figures and a table of round trips per operation. ShowCallStatistics builds the window,
 * fills it, restores its placement and only then records it in OpenForm, so at most one is on
 * offer at a time. Fill fixes Start and draws the past seconds; after that the timer recounts the
 * newest bars and adds new ones. Bar i stands for the second SecondStart(i), and the filling and
 * the ticking both rely on that match.
 */
#include "gui/monitoring/fmAPICallsStats.h"

#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "gui/monitoring/GraphUtils.h"
#include "gui/views/FormPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

namespace {

// A QPointer turns null by itself when the window is destroyed by another way than closing, for
// example along with its parent.
QPointer<TAPICallsStatsForm> OpenForm;
constexpr const char* PlacementName = "APICallsStatsForm";
// Call logs keep five minutes; the graph starts no earlier.
constexpr double ShownSpan = SecondsToDays(300);
// Round trips are summed over the last minute and refreshed twice a second.
constexpr double TimingsSpan = SecondsToDays(60);
constexpr double TimingsEvery = MsToDays(500);

// One decimal below 100 and none from there on: 7.26 reads "7.3" and 250.4 reads "250".
QString Ms(double ms) { return ms >= 100 ? QString::number(ms, 'f', 0) : QString::number(ms, 'f', 1); }

}  // namespace

TAPICallsStatsForm::TAPICallsStatsForm(TDataRequestManager& manager, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Manager(manager) {
    setObjectName("APICallsStatsForm");
    setWindowTitle("Betdaq Data Requests per second statistics");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    Label1 = new QLabel("Req/Sec:", this);
    Label1->setToolTip("The number of data requests per second for Torvex execution.");
    lblReqPerSec = new QLabel("0", this);
    lblReqPerSec->setObjectName("lblReqPerSec");
    lblReqPerSec->setToolTip("Betdaq API Calls Per Second");
    lblReqPerSec->setMinimumWidth(30);
    Label2 = new QLabel("Max. Req/Sec:", this);
    Label2->setToolTip("The maximum number of data requests per second since the program start.");
    lblMaxReqPerSec = new QLabel("0", this);
    lblMaxReqPerSec->setObjectName("lblMaxReqPerSec");
    lblMaxReqPerSec->setToolTip("Maximum Betdaq API Calls Per Second");
    lblMaxReqPerSec->setMinimumWidth(30);

    BarGraph1 = new TBarGraph(this);
    BarGraph1->setObjectName("BarGraph1");
    BarGraph1->SetItemWidth(4);
    BarGraph1->setMinimumSize(200, 80);

    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    // Buttons in a dialog are auto-default, so without this Enter would press Close.
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    lblTimings = new QLabel("Round trip per operation, last minute:", this);
    tblTimings = new QTableWidget(0, 6, this);
    tblTimings->setObjectName("tblTimings");
    tblTimings->setHorizontalHeaderLabels({"Operation", "Calls", "Last min.", "Failed", "Median ms", "Worst ms"});
    const char* const tips[6] = {"The exchange operation",
                                 "Calls since the program start",
                                 "Calls that ended in the last minute",
                                 "Calls of the last minute that got no answer",
                                 "Median round trip of the last minute, send to last byte of the answer",
                                 "Slowest round trip of the last minute"};
    for (int c = 0; c < 6; ++c)
        tblTimings->horizontalHeaderItem(c)->setToolTip(tips[c]);
    tblTimings->verticalHeader()->setVisible(false);
    tblTimings->verticalHeader()->setDefaultSectionSize(tblTimings->fontMetrics().height() + 6);
    tblTimings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTimings->setSelectionMode(QAbstractItemView::NoSelection);
    tblTimings->setFocusPolicy(Qt::NoFocus);
    tblTimings->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 6; ++c)
        tblTimings->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Room for the header and six rows, so the stretching graph cannot squeeze the table to
    // nothing.
    tblTimings->setMinimumHeight(tblTimings->horizontalHeader()->sizeHint().height() +
                                 6 * tblTimings->verticalHeader()->defaultSectionSize() + 4);

    auto* figures = new QHBoxLayout;
    figures->addWidget(Label1);
    figures->addWidget(lblReqPerSec);
    figures->addSpacing(16);
    figures->addWidget(Label2);
    figures->addWidget(lblMaxReqPerSec);
    figures->addStretch(1);
    figures->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(BarGraph1, 1);
    layout->addWidget(lblTimings);
    layout->addWidget(tblTimings, 1);
    layout->addLayout(figures);
    resize(600, 460);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Ticks come far more often than the figures need; Timer1Timer holds the table back to
    // TimingsEvery. The timer is started by Fill, so no tick comes before the graph has its start
    // time.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TAPICallsStatsForm::~TAPICallsStatsForm() = default;

// With Start at 12:00:00, i = 90 gives 12:01:30. An index past the last bar is allowed: that is
// how the loops find the seconds still to be added.
TDateTime TAPICallsStatsForm::SecondStart(int i) const {
    // In whole milliseconds: a sum of day fractions could land a hair before the second.
    return TruncToSecond(TDateTime::FromUnixMs(TimeMs(Start) + 1000LL * i));
}

// The range ends at .999 of the second, so a call stamped on the next full second falls outside
// this bar.
int TAPICallsStatsForm::CountSecond(int i) const {
    const TDateTime from = SecondStart(i);
    return Manager.DataRequestsBetween(from, from + MsToDays(999));
}

// Expects an empty graph, since a second run would append bars whose index no longer matches their
// second.
void TAPICallsStatsForm::Fill() {
    const TDateTime now = Clock().Now();
    TDateTime oldest;
    // A log reaching back 20 seconds starts the graph there, a longer one at five minutes ago, and
    // an empty one at the current second, which gives a single bar. At 12:10:00.5 with a full log
    // the start is 12:05:00, and bars 0 to 300 are drawn.
    Start = TruncToSecond(Manager.OldestCallTime(oldest) ? std::max(oldest, now - ShownSpan) : now);
    for (int i = 0; CompareTimes(SecondStart(i), now) <= 0; ++i)
        BarGraph1->AddItem(SecondStart(i), CountSecond(i));
    UpdateTimings();
    Timer1->start();
}

void TAPICallsStatsForm::UpdateTimings() {
    const TDateTime now = Clock().Now();
    LastTimings = now;
    const auto rows = Manager.Timings().Summary(now, TimingsSpan);
    tblTimings->setRowCount(static_cast<int>(rows.size()));
    // A cell's item is made the first time it is needed and afterwards only gets new text, so the
    // frequent refreshes do not rebuild the table.
    const auto set = [this](int row, int col, const QString& text) {
        QTableWidgetItem* item = tblTimings->item(row, col);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(col == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            tblTimings->setItem(row, col, item);
        }
        item->setText(text);
    };
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TOperationTiming& t = rows[static_cast<std::size_t>(r)];
        // Without a call in the last minute there is no median or worst time, and a zero would
        // read as a very fast answer; a dash is shown instead.
        const bool recent = t.RecentCalls > 0;
        set(r, 0, QString::fromStdString(t.Operation));
        set(r, 1, QString::number(t.Calls));
        set(r, 2, QString::number(t.RecentCalls));
        set(r, 3, QString::number(t.RecentFailures));
        set(r, 4, recent ? Ms(t.MedianMs) : "-");
        set(r, 5, recent ? Ms(t.WorstMs) : "-");
    }
}

void TAPICallsStatsForm::Timer1Timer() {
    const TDateTime now = Clock().Now();
    // Starts one bar before the last, because calls may have been logged in that second after its
    // final tick. With ten bars, 8 and 9 are recounted and 10 is added once its second begins.
    // After a stall the loop goes on until it has caught up with the clock.
    for (int i = std::max(0, BarGraph1->Count() - 2); CompareTimes(SecondStart(i), now) <= 0; ++i) {
        const int n = CountSecond(i);
        if (i < BarGraph1->Count())
            BarGraph1->SetValue(i, n);
        else
            BarGraph1->AddItem(SecondStart(i), n);
    }
    BarGraph1->update();
    lblReqPerSec->setText(QString::number(Manager.DataRequestsLastSecond()));
    lblMaxReqPerSec->setText(QString::number(Manager.MaxPerSecond()));
    // The second test covers a clock that was set back: the difference is then negative, and the
    // table would stand still until the old time was reached again.
    if (now - LastTimings >= TimingsEvery || now < LastTimings)
        UpdateTimings();
}

void TAPICallsStatsForm::closeEvent(QCloseEvent* event) {
    // The window is freed later, from the event loop, and must not go on ticking until then.
    Timer1->stop();
    // Still false when the window closes before RestorePlacement ran; its default geometry then
    // leaves the saved one alone.
    if (PlacementRestored)
        SaveFormPlacement(*this, PlacementName);
    // Not QDialog's: it would call reject, which closes again.
    event->accept();
    // Deleted later: a call meanwhile must build a new window, not show this one.
    if (OpenForm == this)
        OpenForm = nullptr;
}

// Sends Esc the same way as the Close button, so closeEvent stops the timer and saves the
// placement here too.
void TAPICallsStatsForm::reject() { close(); }

void TAPICallsStatsForm::RestorePlacement() {
    PlacementRestored = true;
    RestoreFormPlacement(*this, PlacementName);
}

// The arguments matter only when a window is built; one already open keeps the manager and parent
// it was made with.
TAPICallsStatsForm* ShowCallStatistics(TDataRequestManager& manager, QWidget* parent) {
    if (!OpenForm) {
        auto* form = new TAPICallsStatsForm(manager, parent);
        try {
            form->Fill();
        } catch (...) {
            // OpenForm is not set yet, so after a failure the next call tries again with a new
            // window.
            delete form;
            throw;
        }
        form->RestorePlacement();
        OpenForm = form;
    }
    OpenForm->show();
    OpenForm->raise();
    OpenForm->activateWindow();
    return OpenForm;
}

TAPICallsStatsForm* CallStatisticsForm() { return OpenForm; }

}  // namespace torvex
