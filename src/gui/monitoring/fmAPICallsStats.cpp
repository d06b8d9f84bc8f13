#include "gui/monitoring/fmAPICallsStats.h"

#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "gui/monitoring/GraphUtils.h"
#include "gui/settings/FormPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

namespace {

QPointer<TAPICallsStatsForm> OpenForm;
constexpr const char* PlacementName = "APICallsStatsForm";
// Call logs keep five minutes; the graph starts no earlier.
constexpr double ShownSpan = SecondsToDays(300);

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
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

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
    layout->addLayout(figures);
    resize(560, 240);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TAPICallsStatsForm::~TAPICallsStatsForm() = default;

TDateTime TAPICallsStatsForm::SecondStart(int i) const {
    // In whole milliseconds: a sum of day fractions could land a hair before the second.
    return TruncToSecond(TDateTime::FromUnixMs(TimeMs(Start) + 1000LL * i));
}

int TAPICallsStatsForm::CountSecond(int i) const {
    const TDateTime from = SecondStart(i);
    return Manager.DataRequestsBetween(from, from + MsToDays(999));
}

void TAPICallsStatsForm::Fill() {
    const TDateTime now = Clock().Now();
    TDateTime oldest;
    Start = TruncToSecond(Manager.OldestCallTime(oldest) ? std::max(oldest, now - ShownSpan) : now);
    for (int i = 0; CompareTimes(SecondStart(i), now) <= 0; ++i)
        BarGraph1->AddItem(SecondStart(i), CountSecond(i));
    Timer1->start();
}

void TAPICallsStatsForm::Timer1Timer() {
    const TDateTime now = Clock().Now();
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
}

void TAPICallsStatsForm::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    if (PlacementRestored)
        SaveFormPlacement(*this, PlacementName);
    // Not QDialog's: it would call reject, which closes again.
    event->accept();
    // Deleted later: a call meanwhile must build a new window, not show this one.
    if (OpenForm == this)
        OpenForm = nullptr;
}

void TAPICallsStatsForm::reject() { close(); }

void TAPICallsStatsForm::RestorePlacement() {
    PlacementRestored = true;
    RestoreFormPlacement(*this, PlacementName);
}

TAPICallsStatsForm* ShowCallStatistics(TDataRequestManager& manager, QWidget* parent) {
    if (!OpenForm) {
        auto* form = new TAPICallsStatsForm(manager, parent);
        try {
            form->Fill();
        } catch (...) {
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
